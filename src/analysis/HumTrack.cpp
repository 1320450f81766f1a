/*
 * Follows each mains harmonic's complex amplitude over time and renders it back as audio. trackHum
 * measures every harmonic in every channel once per hop, only in frames whose window lies wholly
 * inside a pause, with phases referred to position 0. interpolateHarmonicTrack drops harmonics
 * whose measurements do not hold together, smooths the rest within runs of consecutive frames and
 * fills gaps and ends using each run's phase step per frame. renderHumTrack interpolates those
 * per-frame values linearly between frames and adds the harmonics' sum to a buffer, as the
 * spectrum's hum removal does with gain -1.
 */
#include "analysis/HumTrack.h"

#include "analysis/BlackmanHarris.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
using Complex = std::complex<double>;

constexpr double twoPi = 6.283185307179586;
constexpr double hopSeconds = 0.1;
constexpr std::int32_t smallestHop = 16;
constexpr double highestHarmonicShare = 0.45;  // of the sample rate
constexpr std::int64_t framesPerRead = 50;

// Interpolation of a harmonic's measurements.
constexpr std::size_t runsShorterBorrowStep = 5;   // runs this short also use their neighbours' phase steps
constexpr std::size_t steadyBlock = 10;            // measurements per block of the steadiness test
constexpr std::size_t steadyLeast = 6;             // a block needs this many, and this many after it
constexpr std::size_t steadyLeastCounted = 10;     // the test judges only with this many measurements
constexpr double steadyShare = 0.5;                // coherent share below which a harmonic is noise
constexpr std::int64_t smoothingReach = 5;         // frames on each side
constexpr double smoothingSpread = 0.125;          // exp(-0.125 d^2): a Gaussian of two frames
constexpr std::size_t runsShorterUseRunStep = 8;   // shorter runs give their whole-run step at their ends
constexpr std::size_t endPairs = 10;               // pairs at a run's end for its closing step
constexpr std::size_t startPairs = 9;              // pairs at a run's start for its opening step

// Rounds toward minus infinity, so a position before 0 lands in the frame before 0: floorDiv (-1,
// 4800) is -1 where plain division gives 0.
std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept
{
    const auto q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

//==============================================================================
/** A stretch of consecutive frames among one harmonic's measurements: [begin, end) indices. */
struct Run
{
    std::size_t begin = 0, end = 0;
    std::size_t size() const noexcept { return end - begin; }
};

/** The phase advance per frame of one harmonic's measurements, by runs. */
class HarmonicRuns
{
public:
    explicit HarmonicRuns (const std::vector<HarmonicMeasurement>& m) : measurements (m)
    {
        for (std::size_t j = 0; j < m.size(); ++j)
        {
            // A new run starts wherever a frame number does not follow the previous measurement's
            // by exactly one.
            if (j == 0 || m[j].frame != m[j - 1].frame + 1)
                runs.push_back ({ j, j });
            runs.back().end = j + 1;
        }
        for (std::size_t r = 0; r < runs.size(); ++r)
        {
            auto p = pairSum (runs[r].begin, runs[r].end);
            // The step is the angle of the summed products, so larger values weigh more. A run
            // shorter than 5 also adds its neighbouring runs' sums, and a lone value with no pairs
            // anywhere gets step 0.
            if (runs[r].size() < runsShorterBorrowStep)
            {
                if (r > 0)
                    p += pairSum (runs[r - 1].begin, runs[r - 1].end);
                if (r + 1 < runs.size())
                    p += pairSum (runs[r + 1].begin, runs[r + 1].end);
            }
            steps.push_back (angleOr (p, 0.0));
        }
    }

    Complex value (std::size_t j) const noexcept { return { measurements[j].re, measurements[j].im }; }
    std::int64_t frame (std::size_t j) const noexcept { return measurements[j].frame; }

    /** Sum of V_j conj(V_(j-1)) over the pairs inside [begin, end). */
    Complex pairSum (std::size_t begin, std::size_t end) const noexcept
    {
        Complex p;
        for (auto j = begin + 1; j < end; ++j)
            p += value (j) * std::conj (value (j - 1));
        return p;
    }

    /** The phase step at the end of run r. */
    double endStep (std::size_t r) const noexcept
    {
        const auto& run = runs[r];
        // Runs shorter than 8 use their whole-run step; longer ones take it from their last 10
        // pairs (11 values), the ones next to the gap that follows.
        if (run.size() < runsShorterUseRunStep)
            return steps[r];
        return angleOr (pairSum (run.end - std::min (endPairs + 1, run.size()), run.end), steps[r]);
    }

    /** The phase step at the start of run r. */
    double startStep (std::size_t r) const noexcept
    {
        const auto& run = runs[r];
        // Likewise the first 9 pairs (10 values) give the opening step.
        if (run.size() < runsShorterUseRunStep)
            return steps[r];
        return angleOr (pairSum (run.begin, run.begin + std::min (startPairs + 1, run.size())), steps[r]);
    }

    /** False when the measurements in long pauses do not hold together as a
        steady tone (their blocks' coherent power below half their power).
    */
    bool isSteady() const noexcept
    {
        double coherent = 0.0, total = 0.0;
        std::size_t counted = 0;
        for (std::size_t r = 0; r < runs.size(); ++r)
        {
            const auto& run = runs[r];
            // A block counts only when at least 6 values follow it in its run, so a run's last
            // block never counts and runs of 15 or fewer add nothing: a run of 16 counts only its
            // first 10.
            for (auto start = run.begin; start + steadyLeast <= run.end; start += steadyBlock)
            {
                const auto blockEnd = std::min (start + steadyBlock, run.end);
                if (run.end - blockEnd < steadyLeast)
                    continue;
                Complex sum;
                for (auto j = start; j < blockEnd; ++j)
                {
                    // Turned back by the step times the distance from the block's first frame, a
                    // steady tone adds up in phase and norm (sum) / n equals the block's power,
                    // while values of random phase give about a 1 / n share of it.
                    sum += value (j) * std::polar (1.0, -steps[r] * (double) (frame (j) - frame (start)));
                    total += std::norm (value (j));
                }
                const auto n = blockEnd - start;
                coherent += std::norm (sum) / (double) n;
                counted += n;
            }
        }
        // With fewer than 10 counted values the test does not judge and lets the harmonic through.
        return ! (counted >= steadyLeastCounted && coherent < steadyShare * total);
    }

    static double angleOr (Complex p, double fallback) noexcept
    {
        // A zero sum has no angle, so the caller's fallback stands in.
        return std::abs (p) > 0.0 ? std::atan2 (p.imag(), p.real()) : fallback;
    }

    // Held by reference: the measurements must outlive this object.
    const std::vector<HarmonicMeasurement>& measurements;
    std::vector<Run> runs;
    std::vector<double> steps;
};

//==============================================================================
/** Everything the tracking reads from while it measures: the window, the
    kernel split into cosines and sines, and the chunk's audio. */
struct TrackingWork
{
    std::vector<double> window, windowed;
    std::vector<std::vector<double>> cosines, sines;   // per harmonic, hop values
    std::vector<std::vector<float>> audio;            // per channel, one chunk
    std::vector<float*> channelPointers;
};
} // namespace

//==============================================================================
std::int32_t humTrackHop (double sampleRate) noexcept
{
    const auto hop = std::lround (hopSeconds * sampleRate);
    // Rounds 0.1 s to samples within 16 to 2^28: 4800 at 48 kHz, 4410 at 44.1 kHz.
    return (std::int32_t) std::clamp<long> (hop, smallestHop, 1L << 28);
}

HumTrack trackHum (const RecordingReader& reader, std::int32_t channels, std::int64_t length, double sampleRate,
                   double fundamentalHz, const std::vector<Interval>& pauses, const StopQuery& stop)
{
    HumTrack track;
    track.sampleRate = sampleRate;
    track.fundamentalHz = fundamentalHz;
    track.hop = humTrackHop (sampleRate);
    track.channels = std::max<std::int32_t> (channels, 1);
    // Two extra frames ensure the frame after the last sample's segment exists: sample length - 1
    // lies in segment (length - 1) / hop, whose closing frame is at most length / hop + 1.
    track.frameCount = std::max<std::int64_t> (length, 0) / track.hop + 2;

    std::int32_t harmonics = 0;
    // Counts harmonics while the next stays below 45 % of the sample rate and within
    // humTrackMaxHarmonics; a fundamental of 0 or less gives none, and the track returns empty.
    while (harmonics < humTrackMaxHarmonics && (harmonics + 1) * fundamentalHz < highestHarmonicShare * sampleRate
           && fundamentalHz > 0.0)
        ++harmonics;
    track.harmonics = harmonics;
    if (harmonics == 0)
        return track;

    const auto hop = track.hop;
    const auto numChannels = track.channels;
    std::vector<double> omega ((std::size_t) harmonics);
    TrackingWork work;
    work.window = blackmanHarrisWindow (hop, 0.5, (double) hop);
    work.windowed.resize ((std::size_t) hop);
    track.kernel.resize ((std::size_t) harmonics * (std::size_t) hop);
    for (std::int32_t h = 1; h <= harmonics; ++h)
    {
        omega[(std::size_t) h - 1] = twoPi * h * fundamentalHz / sampleRate;
        auto& c = work.cosines.emplace_back ((std::size_t) hop);
        auto& s = work.sines.emplace_back ((std::size_t) hop);
        for (std::int32_t n = 0; n < hop; ++n)
        {
            // exp (i n omega) over one hop per harmonic; renderHumTrack reads the kernel as
            // interleaved doubles, while the cosine and sine copies feed the measurement.
            const auto k = std::polar (1.0, (double) n * omega[(std::size_t) h - 1]);
            track.kernel[(std::size_t) (h - 1) * (std::size_t) hop + (std::size_t) n] = k;
            c[(std::size_t) n] = k.real();
            s[(std::size_t) n] = k.imag();
        }
    }

    std::vector<std::vector<HarmonicMeasurement>> measured ((std::size_t) numChannels * (std::size_t) harmonics);
    // Fewer frames at a time for a wide recording, at least one.
    const auto framesAtOnce = std::max<std::int64_t> (1, readBlockFrames (framesPerRead * hop, numChannels) / hop);
    work.audio.assign ((std::size_t) numChannels, std::vector<float> ((std::size_t) (framesAtOnce * hop)));
    for (auto& a : work.audio)
        work.channelPointers.push_back (a.data());

    const auto half = (std::int64_t) (hop / 2);
    for (const auto& pause : pauses)
    {
        // k0 is the first frame whose window (centred at k hop, starting half a hop before) begins
        // inside the pause, and k1 the last whose window ends by both the pause's end and the
        // recording's: with hop 4800 and a pause [10000, 30000), k0 is 3 (window 12000 to 16800)
        // and k1 is 5 (21600 to 26400).
        const auto k0 = (std::max<std::int64_t> (pause.start, 0) - 1 + hop + half) / hop;
        const auto k1 = (std::min (length, pause.end) + half - hop) / hop;
        for (auto first = k0; first <= k1; first += framesAtOnce)
        {
            // Stopping returns a default track, dropping everything measured so far.
            if (stop && stop())
                return {};
            const auto frames = std::min (framesAtOnce, k1 - first + 1);
            const auto spanStart = first * hop - half;
            // One read covers consecutive frames, frame i's window starting i hop samples into the
            // chunk.
            reader (spanStart, (std::int32_t) (frames * hop), work.channelPointers.data(), numChannels);

            for (std::int64_t i = 0; i < frames; ++i)
            {
                const auto k = first + i;
                const auto windowStart = k * hop - half;
                for (std::int32_t c = 0; c < numChannels; ++c)
                {
                    const float* x = work.audio[(std::size_t) c].data() + i * hop;
                    for (std::int32_t t = 0; t < hop; ++t)
                        work.windowed[(std::size_t) t] = work.window[(std::size_t) t] * (double) x[t];
                    for (std::int32_t h = 1; h <= harmonics; ++h)
                    {
                        const auto hi = (std::size_t) h - 1;
                        // Pairing the windowed hop with the cosines and the negated sines
                        // correlates it with exp (-i omega n) from the window's start.
                        const Complex sum { sumOfProducts (work.cosines[hi].data(), work.windowed.data(), hop),
                                            -sumOfProducts (work.sines[hi].data(), work.windowed.data(), hop) };
                        // Turning by -omega times the window's start refers the phase to position
                        // 0, so a steady tone gives about the same value in every frame; fmod
                        // keeps the angle small in long recordings.
                        const auto theta = std::fmod (omega[hi] * (double) windowStart, twoPi);
                        const auto v = sum * std::polar (1.0, -theta);
                        measured[(std::size_t) c * (std::size_t) harmonics + hi].push_back ({ k, v.real(), v.imag() });
                    }
                }
            }
        }
    }

    // Laid out per channel, then per harmonic, then per frame, so series c harmonics + h - 1 owns
    // frameCount consecutive values.
    track.values.assign ((std::size_t) numChannels * (std::size_t) harmonics * (std::size_t) track.frameCount, {});
    for (std::int32_t c = 0; c < numChannels; ++c)
        for (std::int32_t h = 1; h <= harmonics; ++h)
        {
            const auto series = (std::size_t) c * (std::size_t) harmonics + (std::size_t) h - 1;
            interpolateHarmonicTrack (measured[series], track.values.data() + series * (std::size_t) track.frameCount,
                                      track.frameCount);
        }
    return track;
}

//==============================================================================
void interpolateHarmonicTrack (const std::vector<HarmonicMeasurement>& measurements, std::complex<float>* out,
                               std::int64_t frameCount)
{
    // Zeroed first, so an empty or unsteady series leaves the harmonic silent.
    std::fill (out, out + std::max<std::int64_t> (frameCount, 0), std::complex<float>());
    if (measurements.empty() || frameCount <= 0)
        return;

    const HarmonicRuns runs (measurements);
    if (! runs.isSteady())
        return;

    const auto put = [&] (std::int64_t frame, Complex v)
    {
        if (frame >= 0 && frame < frameCount)
            out[frame] = std::complex<float> ((float) v.real(), (float) v.imag());
    };

    // Smoothed values where measured, the phase of each neighbour brought to
    // the frame in hand with its run's step.
    std::vector<Complex> smoothed (measurements.size());
    for (std::size_t r = 0; r < runs.runs.size(); ++r)
    {
        const auto& run = runs.runs[r];
        for (auto q = run.begin; q < run.end; ++q)
        {
            Complex sum;
            double weights = 0.0;
            // Neighbours reach up to 5 frames each side without leaving the run; weights exp
            // (-0.125 d^2) give 0.88 at d = 1, 0.61 at d = 2 and 0.04 at d = 5, and turning each
            // neighbour back by the step times d lets a rotating phase average without cancelling.
            const auto from = q - std::min<std::size_t> ((std::size_t) smoothingReach, q - run.begin);
            const auto to = std::min (q + (std::size_t) smoothingReach + 1, run.end);
            for (auto p = from; p < to; ++p)
            {
                const auto d = (double) (runs.frame (p) - runs.frame (q));
                const auto g = std::exp (-smoothingSpread * d * d);
                sum += g * runs.value (p) * std::polar (1.0, -runs.steps[r] * d);
                weights += g;
            }
            // weights holds at least 1 from the frame itself, so the division is defined.
            smoothed[q] = sum / weights;
            put (runs.frame (q), smoothed[q]);
        }
    }

    // Between runs: amplitude straight across, phase along a cubic that leaves
    // with the earlier run's step and arrives with the later one's, turning
    // the whole number of times those steps make most likely.
    for (std::size_t r = 0; r + 1 < runs.runs.size(); ++r)
    {
        const auto a = runs.runs[r].end - 1, b = runs.runs[r + 1].begin;
        const auto gap = runs.frame (b) - runs.frame (a);
        const auto sa = smoothed[a], sb = smoothed[b];
        const auto w = std::arg (sb * std::conj (sa));
        const auto g1 = runs.endStep (r), g2 = runs.startStep (r + 1);
        // turns picks the whole number of extra turns that brings the phase gain closest to the
        // mean step times the gap: with both steps 0.3 rad and a gap of 30 frames, 9 rad are
        // expected, w is 9 - 2 pi (about 2.72), so turns is 1 and advance is 9 rad.
        const auto turns = std::round (((g1 + g2) * 0.5 * (double) gap - w) / twoPi);
        const auto advance = twoPi * turns + w;
        const auto ampA = std::abs (sa), ampB = std::abs (sb), phaseA = std::arg (sa);
        const auto g = (double) gap;
        // Runs split where frames are not consecutive, so gap is at least 2 and gap - 1 frames are
        // filled.
        for (std::int64_t l = 1; l < gap; ++l)
        {
            const auto u = (double) l / g;
            // Hermite basis: (u^3 - 2u^2 + u) and (u^3 - u^2) carry the slopes, scaled by g since
            // u spans the gap, and (3u^2 - 2u^3) rises from 0 to 1 so the curve reaches phaseA +
            // advance at u = 1.
            const auto phase = phaseA + (u * u * u - 2.0 * u * u + u) * g1 * g + (3.0 * u * u - 2.0 * u * u * u) * advance
                             + (u * u * u - u * u) * g2 * g;
            put (runs.frame (a) + l, std::polar (ampA + u * (ampB - ampA), phase));
        }
    }

    // Before the first measurement the phase runs backwards at the opening
    // step; after the last it runs on at the closing step.
    const auto firstFrame = runs.frame (0);
    const auto s0 = runs.startStep (0);
    for (std::int64_t d = 0; d < std::min (firstFrame, frameCount); ++d)
        put (d, smoothed.front() * std::polar (1.0, -s0 * (double) (firstFrame - d)));

    const auto lastIndex = measurements.size() - 1;
    const auto lastFrame = runs.frame (lastIndex);
    const auto s1 = runs.endStep (runs.runs.size() - 1);
    for (std::int64_t d = 1; lastFrame + d < frameCount; ++d)
        put (lastFrame + d, smoothed[lastIndex] * std::polar (1.0, s1 * (double) d));
}

//==============================================================================
void renderHumTrack (const HumTrack& track, std::int32_t channel, std::int32_t harmonics, std::int64_t start,
                     std::int32_t count, float* dest, float gain) noexcept
{
    const auto n = std::min (track.harmonics, harmonics);
    // A track whose sizes do not match its counts, or with fewer than two frames, writes nothing.
    if (n < 1 || count < 1 || track.frameCount < 2 || track.channels < 1 || track.hop < 1
        || track.values.size() < (std::size_t) track.channels * (std::size_t) track.harmonics * (std::size_t) track.frameCount
        || track.kernel.size() < (std::size_t) track.harmonics * (std::size_t) track.hop)
        return;

    // A negative channel renders all channels together; one past the last is clamped to it.
    const auto firstChannel = channel < 0 ? 0 : std::min (channel, track.channels - 1);
    const auto endChannel = channel < 0 ? track.channels : firstChannel + 1;
    // Twice the mean of the chosen channels' values.
    const double scale = 2.0 / (double) (endChannel - firstChannel);
    const std::int64_t hop = track.hop;
    const auto lastFrame = track.frameCount - 1;

    // Per segment, each harmonic's value moves linearly from a to a + b hop
    // (the channels summed, the segment's phase folded in), and the sample at
    // offset o gets Re ((a + b o) kernel[o]).
    constexpr std::int32_t chunk = 256;
    // Working in chunks of 256 keeps the sum in a fixed stack buffer.
    double accumulator[chunk];
    Complex from[humTrackMaxHarmonics], slope[humTrackMaxHarmonics];

    std::int32_t pos = 0;
    while (pos < count)
    {
        const auto p = start + pos;
        const auto q = floorDiv (p, hop);
        // Segment q runs from q hop to (q + 1) hop between frames q and q + 1, clamped to the
        // first or last frame outside the track: with hop 4800, start 10000 and count 10000, the
        // segments hold 4400, 4800 and 800 samples over frames 2-3, 3-4 and 4-5.
        const auto segmentEnd = (std::int32_t) std::min<std::int64_t> (count, (q + 1) * hop - start);
        const auto frameA = std::clamp<std::int64_t> (q, 0, lastFrame);
        const auto frameB = std::clamp<std::int64_t> (q + 1, 0, lastFrame);

        for (std::int32_t h = 1; h <= n; ++h)
        {
            Complex va, vb;
            for (auto c = firstChannel; c < endChannel; ++c)
            {
                const auto* values = track.valuesOf (c, h);
                va += Complex (values[frameA]);
                vb += Complex (values[frameB]);
            }
            const auto omega = twoPi * h * track.fundamentalHz / track.sampleRate;
            // Turning by omega q hop moves each value from position-0 phase to the segment's
            // start, and kernel[o] = exp (i omega o) supplies the rest.
            const auto rotation = std::polar (1.0, std::fmod (omega * (double) (q * hop), twoPi));
            from[h - 1] = va * rotation;
            // The change per sample, so a + b hop reaches the next frame's value at the segment's
            // end.
            slope[h - 1] = (vb - va) * rotation / (double) hop;
        }

        for (auto segmentPos = pos; segmentPos < segmentEnd; segmentPos += chunk)
        {
            const auto length = std::min (chunk, segmentEnd - segmentPos);
            const auto firstOffset = start + segmentPos - q * hop;
            std::fill (accumulator, accumulator + length, 0.0);
            for (std::int32_t h = 1; h <= n; ++h)
            {
                // std::complex<double> is stored as real then imaginary, so kernel[2 i] and
                // kernel[2 i + 1] are the cosine and sine at offset firstOffset + i.
                const double* kernel = reinterpret_cast<const double*> (track.kernel.data()
                                                                        + (std::size_t) (h - 1) * (std::size_t) hop
                                                                        + (std::size_t) firstOffset);
                const auto ar = from[h - 1].real(), ai = from[h - 1].imag();
                const auto br = slope[h - 1].real(), bi = slope[h - 1].imag();
                for (std::int32_t i = 0; i < length; ++i)
                {
                    const auto o = (double) (firstOffset + i);
                    // Re ((a + b o)(kr + i ki)) written out: (ar + br o) kr - (ai + bi o) ki.
                    accumulator[i] += (ar + br * o) * kernel[2 * i] - (ai + bi * o) * kernel[2 * i + 1];
                }
            }
            for (std::int32_t i = 0; i < length; ++i)
                dest[segmentPos + i] += (float) (accumulator[i] * scale) * gain;
        }
        pos = segmentEnd;
    }
}

} // namespace vellora
