/*
 * Gathers what the hum detection measures: window positions inside the pauses (or spread over the
 * whole recording when the pauses hold fewer than three), thinned to at most 60 and read with up
 * to a second of pre-roll each, then their averaged spectrum, then up to a minute of excerpts from
 * the two-minute span richest in long pauses. buildHumScan runs these steps in that order, since
 * the spectrum is computed from the frames already read. A stop ends the reading early but keeps
 * what was read. collectHumPauses separately turns per-block levels into trimmed pause ranges.
 */
#include "analysis/HumScan.h"

#include "analysis/HumSpectrum.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr std::int32_t smallestFftSize = 1024;
constexpr double windowSeconds = 0.6;          // the window spans at least this long
constexpr std::size_t leastPauseFrames = 3;    // fewer frames in pauses: the whole recording is used
constexpr double preRollSeconds = 1.0;
constexpr double shortestExcerptSeconds = 0.2;
// Excerpts come from the 120 s span whose long pauses add up the most, read until 60 s in total; a
// best span with under 3 s of pause falls back to the recording's start.
constexpr double busiestSpanSeconds = 120.0;
constexpr double excerptTotalSeconds = 60.0;
constexpr double leastExcerptSeconds = 3.0;
constexpr double pauseMarginSeconds = 0.03;
constexpr double shortestTrackPauseSeconds = 0.2;

/** Window positions wholly inside the pauses, half a window apart. */
std::vector<std::int64_t> framePositionsInPauses (const std::vector<Interval>& pauses, std::int64_t n)
{
    std::vector<std::int64_t> positions;
    for (const auto& pause : pauses)
        for (auto t = pause.start; t + n <= pause.end; t += n / 2)
            positions.push_back (t);
    return positions;
}

/** Up to the most frames a scan keeps, spread evenly from the start to the end. */
std::vector<std::int64_t> framePositionsOverAll (std::int64_t length, std::int64_t n)
{
    // Fewer samples than one window give no positions; exactly one window's worth gives position 0
    // alone.
    const auto count = std::min<std::int64_t> (humScanMaxFrames, length / n);
    std::vector<std::int64_t> positions;
    if (count == 1)
        positions.push_back (0);
    // The first window starts at 0 and the last ends at the recording's end: with length 10 n,
    // count is 10 and the windows lie at 0, n, ..., 9 n.
    for (std::int64_t i = 0; count >= 2 && i < count; ++i)
        positions.push_back (i * (length - n) / (count - 1));
    return positions;
}

// Keeps the positions at index c i / 60, so they stay in order and evenly spread by index; 120
// positions keep every second one, starting with the first.
std::vector<std::int64_t> thinOut (const std::vector<std::int64_t>& positions)
{
    const auto c = (std::int64_t) positions.size();
    if (c <= humScanMaxFrames)
        return positions;
    std::vector<std::int64_t> kept;
    for (std::int64_t i = 0; i < humScanMaxFrames; ++i)
        kept.push_back (positions[(std::size_t) (c * i / humScanMaxFrames)]);
    return kept;
}

void readFrames (HumScan& scan, const MonoReader& reader, const std::vector<std::int64_t>& positions,
                 const StopQuery& stop)
{
    const auto n = scan.fftSize;
    const auto preRoll = (std::int64_t) std::llround (scan.sampleRate * preRollSeconds);
    for (const auto t : positions)
    {
        if (stop && stop())
            return;
        // Windows near the start get a shorter pre-roll, so a read never begins before position 0.
        const auto pre = std::min (preRoll, t);
        HumScan::Frame frame;
        frame.samples.assign ((std::size_t) (pre + n), 0.0f);
        frame.windowOffset = (std::int32_t) pre;
        frame.readStart = t - pre;
        reader (frame.readStart, (std::int32_t) frame.samples.size(), frame.samples.data());
        scan.frames.push_back (std::move (frame));
    }
}

/** The long pauses within the two minutes that hold most of them, as
    [first, end) indices into the sorted stretches, with their total length.
*/
struct BusiestWindow
{
    std::size_t first = 0, end = 0;
    std::int64_t total = -1;
};

BusiestWindow findBusiestWindow (const std::vector<Interval>& stretches, std::int64_t span)
{
    BusiestWindow best;
    for (std::size_t i = 0; i < stretches.size(); ++i)
    {
        std::int64_t sum = 0;
        auto j = i;
        // Adds every following stretch that ends within span of stretch i's start. The strict
        // comparison below keeps the earliest of equal sums; a first stretch longer than span sums
        // to 0, and an empty list leaves total at -1.
        for (; j < stretches.size() && stretches[j].end - stretches[i].start <= span; ++j)
            sum += stretches[j].length();
        if (sum > best.total)
            best = { i, j, sum };
    }
    return best;
}

void readExcerpts (HumScan& scan, const MonoReader& reader, std::int64_t length, const std::vector<Interval>& pauses,
                   const StopQuery& stop)
{
    const auto rate = scan.sampleRate;
    const auto shortest = (std::int64_t) (shortestExcerptSeconds * rate);
    std::vector<Interval> stretches;
    for (const auto& pause : pauses)
        if (pause.length() >= shortest)
            stretches.push_back (pause);
    std::stable_sort (stretches.begin(), stretches.end(),
                      [] (const Interval& a, const Interval& b) { return a.start < b.start; });

    const auto best = findBusiestWindow (stretches, (std::int64_t) (busiestSpanSeconds * rate));
    const auto limit = (std::int64_t) (excerptTotalSeconds * rate);

    if (best.total < (std::int64_t) (leastExcerptSeconds * rate))
    {
        // Too little pause to measure in: the first minute stands in.
        if (length > 0)
        {
            // Set here as well, so inPauses ends false when either the frames or the excerpts left
            // the pauses.
            scan.inPauses = false;
            HumScan::Excerpt excerpt;
            excerpt.samples.assign ((std::size_t) std::min (limit, length), 0.0f);
            reader (0, (std::int32_t) excerpt.samples.size(), excerpt.samples.data());
            scan.excerpts.push_back (std::move (excerpt));
        }
        return;
    }

    std::int64_t total = 0;
    // Stretches are taken in order until 60 s are gathered, the last one cut short: stretches of
    // 25 s each give excerpts of 25, 25 and 10 s.
    for (auto i = best.first; i < best.end && total < limit; ++i)
    {
        if (stop && stop())
            return;
        HumScan::Excerpt excerpt;
        excerpt.start = stretches[i].start;
        excerpt.samples.assign ((std::size_t) std::min (limit - total, stretches[i].length()), 0.0f);
        reader (excerpt.start, (std::int32_t) excerpt.samples.size(), excerpt.samples.data());
        total += (std::int64_t) excerpt.samples.size();
        scan.excerpts.push_back (std::move (excerpt));
    }
}
} // namespace

std::int32_t humScanFftSize (double sampleRate) noexcept
{
    std::int32_t n = smallestFftSize;
    // Doubles from 1024 until it covers 0.6 s, capped at 2^30: at 44.1 kHz, 26460 samples give
    // 32768.
    while ((double) n < windowSeconds * sampleRate && n < (1 << 30))
        n *= 2;
    return n;
}

HumScan buildHumScan (const MonoReader& reader, std::int64_t length, double sampleRate,
                      const std::vector<Interval>& pauses, const StopQuery& stop)
{
    HumScan scan;
    scan.sampleRate = sampleRate;
    scan.fftSize = humScanFftSize (sampleRate);
    scan.binHz = sampleRate / scan.fftSize;
    const auto n = (std::int64_t) scan.fftSize;

    auto positions = framePositionsInPauses (pauses, n);
    // Too few windows fit in the pauses, so the frames are spread over the whole recording
    // instead.
    if (positions.size() < leastPauseFrames)
    {
        scan.inPauses = false;
        positions = framePositionsOverAll (length, n);
    }
    readFrames (scan, reader, thinOut (positions), stop);

    // Measured as recorded, with no hum removed; it needs the frames read just above.
    scan.spectrum = computeHumSpectrum (scan, nullptr, 0);
    readExcerpts (scan, reader, length, pauses, stop);
    return scan;
}

std::vector<Interval> collectHumPauses (const std::vector<float>& levels, std::int32_t blockSize, float thresholdDb,
                                        std::int64_t length, double sampleRate)
{
    std::vector<Interval> pauses;
    const auto margin = (std::int64_t) (pauseMarginSeconds * sampleRate);
    const auto shortest = (std::int64_t) (shortestTrackPauseSeconds * sampleRate);
    const auto block = (std::int64_t) blockSize;
    const auto quiet = [&] (std::size_t i) { return levels[i] < thresholdDb; }; // NaN is loud

    for (std::size_t i = 0; i < levels.size();)
    {
        if (! quiet (i))
        {
            ++i;
            continue;
        }
        auto j = i;
        while (j < levels.size() && quiet (j))
            ++j;
        const auto start = (std::int64_t) i * block;
        const auto end = std::min ((std::int64_t) j * block, length);
        // A run is kept only when 0.2 s remain after 30 ms come off both ends: at 48 kHz a run of
        // 14400 samples keeps [start + 1440, end - 1440), 11520 samples.
        if (end - 2 * margin - start >= shortest)
            pauses.push_back ({ start + margin, end - margin });
        i = j;
    }
    return pauses;
}

} // namespace vellora
