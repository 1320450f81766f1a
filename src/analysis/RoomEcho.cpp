#include "analysis/RoomEcho.h"

#include "analysis/Fft.h"
#include "analysis/HannWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace vellora
{
namespace
{
using Complex = std::complex<double>;

constexpr int historyFrames = 12;      // frames before a second that its first usable frame looks back on
constexpr int mostSeconds = 40;
// The audio of the chosen seconds held at once, in samples: every channel of
// an ordinary recording (stereo at 48 kHz takes under 5 million), while a
// very wide one is read again for each group of channels that fits.
constexpr std::int64_t mostHeldSamples = std::int64_t { 1 } << 25;
constexpr float busyAboveLoudDb = 12.0f;
constexpr float busyAboveQuietDb = 12.0f;
constexpr int busyShareDivisor = 5;    // a fifth of a second's frames must be busy
constexpr int stopCheckBins = 64;
constexpr int reweightings = 3;
constexpr double silentBinPower = 1e-24;
constexpr double weightFloorShare = 1e-4;
constexpr double diagonalLoading = 0.001;
constexpr double smallestPivot = 1e-30;
constexpr int lagCount = roomEchoDelay + roomEchoTaps; // 13 lags of products, 0 .. 12

/** a / b, scaled by the larger component of b so that neither overflows. */
Complex divide (Complex a, Complex b) noexcept
{
    if (std::abs (b.real()) >= std::abs (b.imag()))
    {
        const double r = b.imag() / b.real();
        const double d = b.real() + b.imag() * r;
        return { (a.real() + a.imag() * r) / d, (a.imag() - a.real() * r) / d };
    }
    const double r = b.real() / b.imag();
    const double d = b.imag() + b.real() * r;
    return { (a.real() * r + a.imag()) / d, (a.imag() * r - a.real()) / d };
}

/** One second's audio, with the history frames before it. */
struct Span
{
    std::int64_t firstFrame = 0;  // index of its first transform frame (start at firstFrame x hop)
    std::int64_t frames = 0;      // transform frames in the span
    std::vector<std::vector<float>> samples; // per channel of the group, from firstFrame x hop on; 0 outside the recording
};

/** Taps of one bin from its spectral series; `series` holds every frame, the
    segments start at `markers` (the last marker is the total). */
class BinSolver
{
public:
    void solve (const std::complex<float>* series, const std::vector<std::int64_t>& markers,
                std::complex<float>* taps)
    {
        const auto total = static_cast<std::size_t> (markers.back());
        weights.resize (total);
        inverseWeights.resize (total);
        products.resize (total * lagCount);

        double powerSum = 0.0;
        std::int64_t usable = 0;
        forUsable (markers, [&] (std::int64_t t)
        {
            powerSum += std::norm (series[t]);
            ++usable;
        });
        const double meanPower = powerSum / static_cast<double> (std::max<std::int64_t> (1, usable));
        if (meanPower <= silentBinPower)
            return;

        const auto weightFloor = static_cast<float> (meanPower * weightFloorShare);
        for (std::size_t t = 0; t < total; ++t)
            weights[t] = std::max (std::norm (series[t]), weightFloor);

        // products[s][d] = X_s conj(X_{s-d}) within a segment: every entry of the
        // normal equations is a weighted sum of these.
        for (std::size_t m = 0; m + 1 < markers.size(); ++m)
            for (auto s = markers[m]; s < markers[m + 1]; ++s)
            {
                const Complex xs (series[s]);
                for (int d = 0; d < lagCount; ++d)
                    products[static_cast<std::size_t> (s) * lagCount + d] =
                        s - d >= markers[m] ? xs * std::conj (Complex (series[s - d])) : Complex();
            }

        ComplexVector10 good {};
        for (int round = 0; round < reweightings; ++round)
        {
            for (std::size_t t = 0; t < total; ++t)
                inverseWeights[t] = 1.0 / static_cast<double> (weights[t]);

            ComplexMatrix10 normal {};
            ComplexVector10 target {};
            accumulate (markers, normal, target);

            double trace = 0.0;
            for (int k = 0; k < roomEchoTaps; ++k)
                trace += normal[k][k].real();
            const double loading = diagonalLoading * trace / roomEchoTaps;
            for (int k = 0; k < roomEchoTaps; ++k)
                normal[k][k] += loading;

            if (! solveComplexSystem (normal, target))
                break;
            good = target;

            if (round + 1 < reweightings)
                reweight (series, markers, good, weightFloor);
        }

        for (int k = 0; k < roomEchoTaps; ++k)
            taps[k] = std::complex<float> (good[static_cast<std::size_t> (k)]);
    }

private:
    template <typename Visit>
    static void forUsable (const std::vector<std::int64_t>& markers, Visit&& visit)
    {
        for (std::size_t m = 0; m + 1 < markers.size(); ++m)
            for (auto t = markers[m] + historyFrames; t < markers[m + 1]; ++t)
                visit (t);
    }

    /** R[i][j] = sum of x_i conj(x_j) / w and r[i] = sum of x_i conj(X) / w over the
        usable frames, with x_i = X_{t - 3 - i}. Frame after frame, so that the
        products a frame needs are near each other in memory; each entry is still
        summed in time order. */
    void accumulate (const std::vector<std::int64_t>& markers, ComplexMatrix10& normal, ComplexVector10& target) const
    {
        Complex upper[roomEchoTaps][roomEchoTaps] {}; // upper[i][d] = R[i][i + d]
        Complex right[roomEchoTaps] {};
        forUsable (markers, [&] (std::int64_t t)
        {
            const double u = inverseWeights[static_cast<std::size_t> (t)];
            for (int i = 0; i < roomEchoTaps; ++i)
            {
                const Complex* p = products.data() + static_cast<std::size_t> (t - roomEchoDelay - i) * lagCount;
                for (int d = 0; i + d < roomEchoTaps; ++d)
                    upper[i][d] += p[d] * u;
            }
            const Complex* own = products.data() + static_cast<std::size_t> (t) * lagCount + roomEchoDelay;
            for (int i = 0; i < roomEchoTaps; ++i)
                right[i] += std::conj (own[i]) * u;
        });
        for (int i = 0; i < roomEchoTaps; ++i)
        {
            for (int d = 0; i + d < roomEchoTaps; ++d)
            {
                normal[i][i + d] = upper[i][d];
                normal[i + d][i] = std::conj (upper[i][d]);
            }
            target[static_cast<std::size_t> (i)] = right[i];
        }
    }

    void reweight (const std::complex<float>* series, const std::vector<std::int64_t>& markers,
                   const ComplexVector10& taps, float weightFloor)
    {
        forUsable (markers, [&] (std::int64_t t)
        {
            Complex prediction;
            for (int k = 0; k < roomEchoTaps; ++k)
                prediction += std::conj (taps[static_cast<std::size_t> (k)]) * Complex (series[t - roomEchoDelay - k]);
            const auto residual = static_cast<float> (std::norm (Complex (series[t]) - prediction));
            weights[static_cast<std::size_t> (t)] = std::max (residual, weightFloor);
        });
    }

    std::vector<float> weights;
    std::vector<double> inverseWeights;
    std::vector<Complex> products;
};
} // namespace

bool solveComplexSystem (ComplexMatrix10& a, ComplexVector10& b) noexcept
{
    constexpr int n = roomEchoTaps;
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;
        double largest = std::abs (a[col][col]);
        for (int row = col + 1; row < n; ++row)
        {
            const double size = std::abs (a[row][col]);
            if (size > largest)
            {
                largest = size;
                pivot = row;
            }
        }
        if (! (largest >= smallestPivot))
            return false;
        if (pivot != col)
        {
            std::swap (a[pivot], a[col]);
            std::swap (b[static_cast<std::size_t> (pivot)], b[static_cast<std::size_t> (col)]);
        }
        for (int row = col + 1; row < n; ++row)
        {
            const Complex factor = divide (a[row][col], a[col][col]);
            for (int k = col; k < n; ++k)
                a[row][k] -= factor * a[col][k];
            b[static_cast<std::size_t> (row)] -= factor * b[static_cast<std::size_t> (col)];
        }
    }
    for (int row = n - 1; row >= 0; --row)
    {
        Complex sum = b[static_cast<std::size_t> (row)];
        for (int k = row + 1; k < n; ++k)
            sum -= a[row][k] * b[static_cast<std::size_t> (k)];
        b[static_cast<std::size_t> (row)] = divide (sum, a[row][row]);
    }
    return true;
}

std::vector<std::int64_t> chooseRoomEchoSeconds (const CleanupFeatures& record)
{
    const auto fps = std::max<std::int64_t> (1, std::llround (record.sampleRate / std::max (1, record.hop)));
    const auto seconds = static_cast<std::int64_t> (record.levelDb.size()) / fps;
    const float threshold = std::max (record.loudLevelDb - busyAboveLoudDb, record.quietLevelDb + busyAboveQuietDb);
    const auto leastBusy = fps / busyShareDivisor;

    struct Candidate
    {
        std::int64_t busyFrames, second;
    };
    std::vector<Candidate> candidates;
    for (std::int64_t j = 0; j < seconds; ++j)
    {
        const auto first = record.levelDb.begin() + j * fps;
        const auto busy = std::count_if (first, first + fps, [threshold] (float level) { return level >= threshold; });
        if (busy >= leastBusy)
            candidates.push_back ({ busy, j });
    }
    if (candidates.size() < 2)
        return {};

    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const Candidate& a, const Candidate& b) { return a.busyFrames > b.busyFrames; });
    if (candidates.size() > static_cast<std::size_t> (mostSeconds))
        candidates.resize (static_cast<std::size_t> (mostSeconds));

    std::vector<std::int64_t> chosen;
    for (const auto& c : candidates)
        chosen.push_back (c.second);
    std::sort (chosen.begin(), chosen.end());
    return chosen;
}

std::vector<std::vector<std::complex<float>>> learnRoomEcho (const RecordingReader& reader, std::int32_t channelCount,
                                                             std::int64_t length, const CleanupFeatures& record,
                                                             const StopQuery& stopRequested)
{
    const int channels = std::max (1, channelCount);
    const int size = record.fftSize;
    if (size < 16 || (size & (size - 1)) != 0 || length <= 0)
        return {};
    const int hop = size / 4;
    const int bins = size / 2 + 1;
    const auto stop = [&stopRequested] { return stopRequested && stopRequested(); };

    const auto seconds = chooseRoomEchoSeconds (record);
    if (seconds.empty())
        return {};

    // Each chosen second with its history: where its frames lie. Its audio
    // is read once, just before the first channel's transforms of it.
    const std::int64_t secondSamples = static_cast<std::int64_t> (std::max (1, record.hop))
                                       * std::max<std::int64_t> (1, std::llround (record.sampleRate / std::max (1, record.hop)));
    std::vector<Span> spans;
    for (const auto j : seconds)
    {
        const std::int64_t start = secondSamples * j;
        Span span;
        span.firstFrame = start / hop - historyFrames;
        span.frames = (start + secondSamples) / hop - 1 - span.firstFrame + 1;
        spans.push_back (std::move (span));
    }

    // The channels whose spans are held at once: all of them, but for a wide
    // recording, whose spans are read once for each group of channels that
    // fits, a piece at a time, with the other channels skipped.
    const auto spanSamples = [hop, size] (const Span& span) { return (span.frames - 1) * hop + size; };
    std::int64_t allSpanSamples = 0;
    for (const auto& span : spans)
        allSpanSamples += spanSamples (span);
    const auto group = static_cast<int> (std::clamp<std::int64_t> (mostHeldSamples / std::max<std::int64_t> (1, allSpanSamples),
                                                                   1, channels));
    const auto pieceFrames = group == channels ? std::numeric_limits<std::int32_t>::max() : readBlockFrames (mostHeldSamples, channels);
    std::vector<float*> pointers (static_cast<std::size_t> (channels));

    // Reads one span of channels [first, first + group); false when told to stop meanwhile.
    const auto readSpan = [&] (Span& span, int first)
    {
        const std::int64_t from = span.firstFrame * hop;
        const std::int64_t count = spanSamples (span);
        const auto held = std::min (group, channels - first);
        span.samples.assign (static_cast<std::size_t> (held), std::vector<float> (static_cast<std::size_t> (count), 0.0f));

        const std::int64_t readFrom = std::max<std::int64_t> (0, from);
        const std::int64_t readTo = std::min (length, from + count);
        for (auto at = readFrom; at < readTo && reader; at += pieceFrames)
        {
            if (group < channels && stop())
                return false;
            std::fill (pointers.begin(), pointers.end(), nullptr);
            for (int g = 0; g < held; ++g)
                pointers[static_cast<std::size_t> (first + g)] = span.samples[static_cast<std::size_t> (g)].data() + (at - from);
            reader (at, static_cast<std::int32_t> (std::min (pieceFrames, readTo - at)), pointers.data(), channels);
        }

        for (auto& channel : span.samples)
            for (auto& x : channel)
                if (! std::isfinite (x))
                    x = 0.0f;
        return true;
    };

    std::vector<std::int64_t> markers { 0 };
    for (const auto& span : spans)
        markers.push_back (markers.back() + span.frames);
    const auto total = markers.back();

    const auto window = makeHannWindow (size, true);
    std::vector<std::complex<float>> buffer (static_cast<std::size_t> (size));
    // Bin after bin; every value is written before it is read, so the store
    // is taken uncleared: clearing tens of megabytes at once would hold up a
    // stop for a long moment, while the transforms touch it a second at a time.
    const std::unique_ptr<std::complex<float>, decltype (&std::free)> seriesStore (
        static_cast<std::complex<float>*> (std::malloc (sizeof (std::complex<float>) * static_cast<std::size_t> (total * bins))),
        &std::free);
    if (seriesStore == nullptr)
        return {};
    auto* const series = seriesStore.get();
    BinSolver solver;

    std::vector<std::vector<std::complex<float>>> model (static_cast<std::size_t> (channels),
                                                          std::vector<std::complex<float>> (static_cast<std::size_t> (bins * roomEchoTaps)));
    for (int c = 0; c < channels; ++c)
    {
        for (std::size_t s = 0; s < spans.size(); ++s)
        {
            if (c % group == 0 && ! readSpan (spans[s], c))
                return {};

            const auto& samples = spans[s].samples[static_cast<std::size_t> (c % group)];
            for (std::int64_t f = 0; f < spans[s].frames; ++f)
            {
                const float* x = samples.data() + f * hop;
                for (int i = 0; i < size; ++i)
                    buffer[static_cast<std::size_t> (i)] = { x[i] * window[static_cast<std::size_t> (i)], 0.0f };
                fft (buffer);
                const auto t = markers[s] + f;
                for (int b = 0; b < bins; ++b)
                    series[static_cast<std::size_t> (b * total + t)] = buffer[static_cast<std::size_t> (b)];
            }

            // After each second analysed (read and transformed) the pass may stop.
            if (stop())
                return {};
        }

        auto& taps = model[static_cast<std::size_t> (c)];
        for (int b = 1; b < bins; ++b)
        {
            if (b % stopCheckBins == 0 && stop())
                return {};
            solver.solve (series + static_cast<std::size_t> (b) * static_cast<std::size_t> (total), markers,
                          taps.data() + static_cast<std::size_t> (b * roomEchoTaps));
        }
    }
    return model;
}

} // namespace vellora
