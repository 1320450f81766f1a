/*
 * Decides whether a recording carries mains hum, and at what frequency, from the excerpts and
 * spectrum of a HumScan. buildHarmonicSeries demodulates the excerpts at one frequency into
 * windowed complex values phase-referenced to sample 0. dftPowerAt retunes such a series by a
 * small offset, and measureSeriesNoise takes the median power over offsets within 2.5 Hz as its
 * noise reference. scanHum picks 50 or 60 Hz and a coarse, then fine offset. It tests each
 * harmonic against that reference, the room noise and two halves of the excerpts, and then calls
 * listSteadyTones to list other spectrum peaks away from the harmonics.
 */
#include "analysis/HumFinding.h"

#include "analysis/BlackmanHarris.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vellora
{
namespace
{
using Complex = std::complex<double>;

constexpr double twoPi = 6.283185307179586;
constexpr double seriesWindowSeconds = 0.1;
constexpr std::int32_t shortestSeriesWindow = 4;
constexpr double powerFloor = 1e-30;

// The noise reference: the median over offsets of up to 2.5 Hz each way.
constexpr double noiseSweepHz = 2.5;
constexpr double noiseSweepStepHz = 0.0125;

// The search for the mains frequency.
constexpr double mainsChoices[] = { 50.0, 60.0 };
constexpr std::int32_t coarseHarmonics = 6;
constexpr double coarseHeadroom = 1.01;       // a harmonic searched must lie this far below the top
constexpr double coarseSpanHz = 0.25;         // coarse step: this over the excerpts' span in seconds
constexpr double topShare = 0.45;             // of the sample rate
constexpr double topHz = 1000.0;
constexpr std::int32_t seriesHarmonics = 16;

// What counts as found.
constexpr double roomBlockSeconds = 0.1;
constexpr double roomPercentile = 0.2;
constexpr double floorBelowRoomDb = 25.0;
constexpr float lowestLevelDb = -100.0f;
constexpr std::size_t leastExcerptsForHalves = 4;
constexpr double halvesLeastDb = 6.0;
constexpr double harmonicLeastDb = 10.0;
constexpr double foundAloneDb = 15.0;
constexpr std::int32_t largestHarmonicGap = 3;

// The other steady tones.
constexpr std::size_t leastSpectrumBins = 16;
constexpr double toneNeighbourhoodHz = 40.0;
constexpr double tonePeakHz = 6.0;
constexpr double toneLowestHz = 70.0;
constexpr double toneTopHz = 1300.0;
constexpr float toneProminenceDb = 8.0f;
constexpr double toneNearHarmonicHz = 5.0;
constexpr std::size_t mostTones = 6;
constexpr double toneSpacingHz = 45.0;

// The power at the offset over the series' noise reference in dB; the floor keeps log10 finite
// when the power is 0.
double levelAboveNoise (const HarmonicSeries& series, double offsetHz)
{
    return 10.0 * std::log10 (dftPowerAt (series, offsetHz) / series.noiseRef + powerFloor);
}

HarmonicSeries measuredSeries (const std::vector<const HumScan::Excerpt*>& excerpts, double sampleRate,
                               double frequencyHz)
{
    auto series = buildHarmonicSeries (excerpts, sampleRate, frequencyHz);
    measureSeriesNoise (series);
    return series;
}

// Every stride-th excerpt from first: (0, 2) and (1, 2) split the scan into the even and odd
// halves that the consistency test compares.
std::vector<const HumScan::Excerpt*> excerptsOf (const HumScan& scan, std::size_t first, std::size_t stride)
{
    std::vector<const HumScan::Excerpt*> list;
    for (auto i = first; i < scan.excerpts.size(); i += stride)
        list.push_back (&scan.excerpts[i]);
    return list;
}

/** The 20th percentile of the mean square of the excerpts' 100 ms blocks, in dB;
    none when no excerpt holds a whole block.
*/
std::optional<double> roomNoiseOf (const HumScan& scan)
{
    // 100 ms in samples and at least one; 48000 Hz gives 4800.
    const auto block = std::max<std::int64_t> ((std::int64_t) (roomBlockSeconds * scan.sampleRate), 1);
    std::vector<double> powers;
    for (const auto& excerpt : scan.excerpts)
        for (std::int64_t at = 0; at + block <= (std::int64_t) excerpt.samples.size(); at += block)
        {
            double sum = 0.0;
            for (std::int64_t j = at; j < at + block; ++j)
                sum += (double) excerpt.samples[(std::size_t) j] * (double) excerpt.samples[(std::size_t) j];
            powers.push_back (sum / (double) block);
        }
    if (powers.empty())
        return std::nullopt;
    // The index is rounded down: 10 blocks put nth at index 2, the third quietest.
    const auto nth = powers.begin() + (std::ptrdiff_t) ((double) powers.size() * roomPercentile);
    std::nth_element (powers.begin(), nth, powers.end());
    return 10.0 * std::log10 (*nth + powerFloor);
}
} // namespace

//==============================================================================
HarmonicSeries buildHarmonicSeries (const HumScan& scan, double frequencyHz)
{
    return buildHarmonicSeries (excerptsOf (scan, 0, 1), scan.sampleRate, frequencyHz);
}

HarmonicSeries buildHarmonicSeries (const std::vector<const HumScan::Excerpt*>& excerpts, double sampleRate,
                                    double frequencyHz)
{
    HarmonicSeries series;
    // A 100 ms window of at least 4 samples, advanced by half its length; 48000 Hz gives 4800 with
    // a hop of 2400.
    const auto m = std::max<std::int32_t> (shortestSeriesWindow, (std::int32_t) std::lround (seriesWindowSeconds * sampleRate));
    const auto hop = m / 2;
    const auto omega = twoPi * frequencyHz / sampleRate;

    // The window and the phasor of every point, folded into one table: each
    // value is then two dot products and one rotation to its start.
    const auto window = blackmanHarrisWindow (m, 0.0, (double) (m - 1));
    std::vector<double> cosines ((std::size_t) m), sines ((std::size_t) m);
    for (std::int32_t k = 0; k < m; ++k)
    {
        cosines[(std::size_t) k] = window[(std::size_t) k] * std::cos (omega * k);
        // The negated sine makes each dot product one term of x times e^(-i omega k), the DFT at
        // frequencyHz.
        sines[(std::size_t) k] = -window[(std::size_t) k] * std::sin (omega * k);
    }

    for (const auto* excerpt : excerpts)
    {
        const auto size = (std::int64_t) excerpt->samples.size();
        for (std::int64_t g = 0; g + m <= size; g += hop)
        {
            const auto position = excerpt->start + g;
            const float* x = excerpt->samples.data() + g;
            const Complex sum { sumOfProducts (cosines.data(), x, m), sumOfProducts (sines.data(), x, m) };
            // Rotating by -omega times the position refers each value's phase to sample 0, so a
            // steady tone at exactly frequencyHz gives the same phase in every window and every
            // excerpt; fmod keeps the angle small at large positions.
            series.values.push_back (sum * std::polar (1.0, -std::fmod (omega * (double) position, twoPi)));
            // Each value's time is its window's centre.
            series.timesSec.push_back (((double) position + (double) m * 0.5) / sampleRate);
            // false marks the first window of an excerpt, whose time step from the previous value
            // is not one hop.
            series.continues.push_back (g > 0);
        }
    }
    return series;
}

double dftPowerAt (const HarmonicSeries& series, double offsetHz)
{
    Complex sum, phasor, step;
    const auto count = series.values.size();
    for (std::size_t j = 0; j < count; ++j)
    {
        if (! series.continues[j])
        {
            // At each excerpt's first value the phasor comes from the absolute time; after that it
            // advances by the step between its first two values, one multiplication per value
            // instead of a polar.
            phasor = std::polar (1.0, -twoPi * offsetHz * series.timesSec[j]);
            step = j + 1 < count ? std::polar (1.0, -twoPi * offsetHz * (series.timesSec[j + 1] - series.timesSec[j]))
                                 : Complex (1.0);
        }
        else
        {
            phasor *= step;
        }
        sum += series.values[j] * phasor;
    }
    // The norm of the coherent sum over all windows is the power at frequencyHz plus offsetHz.
    return std::norm (sum);
}

void measureSeriesNoise (HarmonicSeries& series)
{
    std::vector<double> powers;
    // 401 offsets from -2.5 to +2.5 Hz, with the epsilon keeping +2.5 despite rounding in the sum;
    // the median, index 200, is little moved by a peak at 0.
    for (double d = -noiseSweepHz; d <= noiseSweepHz + 1e-9; d += noiseSweepStepHz)
        powers.push_back (dftPowerAt (series, d));
    const auto middle = powers.begin() + (std::ptrdiff_t) (powers.size() / 2);
    std::nth_element (powers.begin(), middle, powers.end());
    // The floor keeps the division in levelAboveNoise finite.
    series.noiseRef = std::max (*middle, powerFloor);
}

//==============================================================================
HumFinding scanHum (const HumScan& scan)
{
    HumFinding finding;
    finding.inPauses = scan.inPauses;
    // No excerpts, or a rate that is not above 0 (or NaN), leaves everything but inPauses at its
    // defaults.
    if (scan.excerpts.empty() || ! (scan.sampleRate > 0.0))
        return finding;

    const auto rate = scan.sampleRate;
    const auto& lastExcerpt = scan.excerpts.back();
    const auto spanSec = (double) (lastExcerpt.start + (std::int64_t) lastExcerpt.samples.size() - scan.excerpts.front().start) / rate;
    // The coarse step narrows with the span: 10 s gives 0.025 Hz, and anything under 1 s uses 0.25
    // Hz.
    const auto coarseStep = coarseSpanHz / std::max (spanSec, 1.0);
    // The top is 45% of the rate but at most 1000 Hz: 44100 Hz gives 1000, 2000 Hz gives 900.
    const auto top = std::min (topShare * rate, topHz);
    const auto all = excerptsOf (scan, 0, 1);

    // Which mains, and roughly how far off it: the strongest peak near the
    // first few harmonics of 50 and of 60 Hz.
    double best = -1.0, mains = 60.0, offset = 0.0;
    std::int32_t bestHarmonic = 1;
    for (const auto c : mainsChoices)
        for (std::int32_t j = 1; j * c * coarseHeadroom < top && j <= coarseHarmonics; ++j)
        {
            const auto series = measuredSeries (all, rate, j * c);
            for (std::int64_t i = 0;; ++i)
            {
                // Harmonic j is swept over plus or minus 0.5 j Hz, which is plus or minus 0.5 Hz
                // at the fundamental; j = 3 with a peak at d = 0.9 gives offset 0.3.
                const auto d = -0.5 * j + (double) i * coarseStep;
                if (d > 0.5 * j)
                    break;
                if (const auto level = levelAboveNoise (series, d); level > best)
                {
                    best = level;
                    mains = c;
                    offset = d / j;
                    bestHarmonic = j;
                }
            }
        }

    std::vector<HarmonicSeries> series;
    // The series are built at exact multiples of mains; the offset is applied later through
    // dftPowerAt, so each series serves every offset tried.
    for (std::int32_t i = 1; i * (mains + offset) < top && i <= seriesHarmonics; ++i)
        series.push_back (measuredSeries (all, rate, i * mains));
    const auto k = (std::int32_t) series.size();

    // The fine offset: where the harmonics together stand out most.
    const auto reach = 2.0 * coarseStep / bestHarmonic;
    const auto fineStep = k >= 2 ? coarseStep / k : coarseStep;
    double bestScore = -1.0, fineOffset = offset;
    for (std::int64_t s = 0;; ++s)
    {
        const auto d = offset - reach + (double) s * fineStep;
        if (d > offset + reach + 1e-12)
            break;
        double score = 0.0;
        for (std::int32_t i = 1; i <= k; ++i)
            score += std::max (0.0, levelAboveNoise (series[(std::size_t) i - 1], i * d));
        if (score > bestScore)
        {
            bestScore = score;
            fineOffset = d;
        }
    }
    finding.fundamentalHz = mains + fineOffset;

    const auto room = roomNoiseOf (scan);
    if (room)
        finding.roomNoiseDb = (float) *room;
    // The floor lies 25 dB below the room noise but never below -100 dB.
    const auto floorDb = std::max ((double) finding.roomNoiseDb - floorBelowRoomDb, (double) lowestLevelDb);

    // Half the excerpts each: hum that is really there shows in both.
    const bool halves = scan.excerpts.size() >= leastExcerptsForHalves;
    std::vector<HarmonicSeries> halfA, halfB;
    if (halves)
    {
        const auto even = excerptsOf (scan, 0, 2), odd = excerptsOf (scan, 1, 2);
        for (std::int32_t i = 1; i <= k; ++i)
        {
            halfA.push_back (measuredSeries (even, rate, i * mains));
            halfB.push_back (measuredSeries (odd, rate, i * mains));
        }
    }

    std::int32_t last = 0;
    for (std::int32_t i = 1; i <= k; ++i)
    {
        const auto& s = series[(std::size_t) i - 1];
        const auto d = i * (finding.fundamentalHz - mains);
        const auto above = levelAboveNoise (s, d);
        const auto n = s.values.size();
        // The level is 2 sqrt(power) / n, the coherent magnitude per window doubled, in dB; 1e-12
        // keeps log10 finite.
        const auto level = n >= 1 ? 20.0 * std::log10 (2.0 * std::sqrt (dftPowerAt (s, d)) / (double) n + 1e-12)
                                  : (double) lowestLevelDb;
        finding.harmonicAboveNoiseDb.push_back ((float) above);
        finding.harmonicLevelDb.push_back ((float) level);

        const bool consistent = ! halves
                             || (levelAboveNoise (halfA[(std::size_t) i - 1], d) >= halvesLeastDb
                                 && levelAboveNoise (halfB[(std::size_t) i - 1], d) >= halvesLeastDb);
        // A harmonic counts only within three of the last one counted, so with 1 and 2 found, 6 is
        // rejected and last stays 2, which rejects every higher harmonic too; the first one
        // counted must be 3 or lower.
        if (above >= harmonicLeastDb && level >= floorDb && consistent && i - last <= largestHarmonicGap)
        {
            finding.foundHarmonics.push_back (i);
            finding.strongestAboveNoiseDb = std::max (finding.strongestAboveNoiseDb, (float) above);
            finding.strongestLevelDb = std::max (finding.strongestLevelDb, (float) level);
            last = i;
        }
    }

    // One harmonic at 15 dB or more above its noise, or at least two counted, makes a finding;
    // otherwise the counted list is emptied.
    finding.found = finding.strongestAboveNoiseDb >= foundAloneDb || finding.foundHarmonics.size() >= 2;
    if (! finding.found)
        finding.foundHarmonics.clear();
    finding.highestHarmonic = finding.foundHarmonics.empty() ? 0 : finding.foundHarmonics.back();

    // Other tones are listed whether or not hum was found, against the same floor.
    listSteadyTones (scan, finding, (float) floorDb);
    return finding;
}

//==============================================================================
void listSteadyTones (const HumScan& scan, HumFinding& finding, float floorDb)
{
    const auto& spectrum = scan.spectrum;
    const auto bins = (std::int64_t) spectrum.size();
    const auto binHz = scan.binHz;
    // Fewer than 16 bins, or a bin width that is not above 0, lists nothing.
    if ((std::size_t) bins < leastSpectrumBins || ! (binHz > 0.0))
        return;

    // v is the 40 Hz background half-width and e the 6 Hz peak half-width, in bins: binHz 2 gives
    // v = 20, e = 3.
    const auto v = std::max<std::int64_t> (2, std::llround (toneNeighbourhoodHz / binHz));
    const auto e = std::max<std::int64_t> (1, std::llround (tonePeakHz / binHz));
    // first and end keep i - v and i + v inside the spectrum, between 70 Hz and the lower of 1300
    // Hz and 45% of the rate.
    const auto first = std::max<std::int64_t> (v + 1, (std::int64_t) std::ceil (toneLowestHz / binHz));
    const auto end = std::min<std::int64_t> ((std::int64_t) (std::min (topShare * scan.sampleRate, toneTopHz) / binHz),
                                             bins - v - 1);
    const auto value = [&] (std::int64_t i) { return spectrum[(std::size_t) i]; };

    struct Candidate
    {
        float level, prominence;
        double hz;
    };
    std::vector<Candidate> candidates;
    std::vector<float> around;
    for (auto i = first; i < end; ++i)
    {
        bool peak = true;
        // A peak must be strictly highest within e bins; among equal values only the lowest index
        // counts, so a flat top yields one peak.
        for (auto j = i - e; j <= i + e && peak; ++j)
            if (j != i && (value (j) > value (i) || (value (j) == value (i) && j < i)))
                peak = false;
        if (! peak || value (i) < floorDb)
            continue;

        around.clear();
        // The peak's own 2e + 1 bins are left out, so the median is the local background: v = 20,
        // e = 3 leave 34 values.
        for (auto j = i - v; j <= i + v; ++j)
            if (std::abs (j - i) > e)
                around.push_back (value (j));
        const auto middle = around.begin() + (std::ptrdiff_t) (around.size() / 2);
        std::nth_element (around.begin(), middle, around.end());
        const auto prominence = value (i) - *middle;
        if (prominence < toneProminenceDb)
            continue;

        // The peak's centre from the parabola through it and its neighbours.
        const double a = value (i - 1), c = value (i + 1);
        const auto den = a - 2.0 * value (i) + c;
        // The parabola's vertex moves the centre by 0.5 (a - c) / den, only when den < 0 (a true
        // maximum) and by at most half a bin: a = -20, centre -10, c = -14 give 0.214 bins toward
        // c.
        const auto delta = den < 0.0 ? std::clamp (0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
        const auto hz = ((double) i + delta) * binHz;

        const auto n = std::llround (hz / finding.fundamentalHz);
        // A peak within 5 Hz of any multiple of the fundamental is skipped.
        if (n >= 1 && std::abs (hz - (double) n * finding.fundamentalHz) < toneNearHarmonicHz)
            continue; // a mains harmonic, found or not

        candidates.push_back ({ value (i), prominence, hz });
    }

    // Loudest first, with ties going to the lower frequency.
    std::stable_sort (candidates.begin(), candidates.end(), [] (const Candidate& x, const Candidate& y)
                      { return x.level > y.level || (x.level == y.level && x.hz < y.hz); });

    std::vector<double> held;
    for (const auto& candidate : candidates)
    {
        if (held.size() >= mostTones)
            break;
        // At most six tones, each at least 45 Hz from every one kept; the spacing uses the
        // unrounded frequency while the output is rounded to 0.01 Hz.
        if (std::any_of (held.begin(), held.end(), [&] (double hz) { return std::abs (hz - candidate.hz) < toneSpacingHz; }))
            continue;
        held.push_back (candidate.hz);
        finding.toneHz.push_back (std::round (candidate.hz * 100.0) / 100.0);
        finding.toneLevelDb.push_back (candidate.level);
        finding.toneProminenceDb.push_back (candidate.prominence);
    }
}

} // namespace vellora
