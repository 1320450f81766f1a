#include "analysis/SibilanceMap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellora
{
namespace
{
constexpr int nearSpeechBlocks = 30;       // a block this close to speech counts as near it
constexpr float usableLevelDb = -99.0f;    // levels at or below this are silence
constexpr float candidateOverQuietDb = 10.0f;
constexpr float candidateBandShareDb = -3.0f; // the band above Above within 3 dB of the whole block
constexpr int longestCandidateGap = 2;     // candidates this far apart join one event
constexpr int shortestEvent = 4;           // blocks
constexpr int localHalfWidth = 150;        // the speech level is taken over 301 blocks around an event
constexpr int fewestLocalSpeechBlocks = 5;
constexpr double noLimitDb = 1000.0;
constexpr int fewestEventsForLimit = 8;
constexpr double limitOverMedianDb = 12.0, limitPerSensitivityDb = 0.12;
constexpr double thresholdPerSensitivityDb = 0.3;
constexpr double fullReductionOverDb = 12.0;  // (peak - T) / 12 + 0.5 reaches 1 at 6 dB over
constexpr float neighbourShare = 0.6f, secondNeighbourShare = 0.25f;
constexpr int longestStretchGap = 3;       // reduced blocks this far apart join one stretch
constexpr float maxReductionDb = 20.0f, maxSensitivity = 100.0f;

constexpr float histogramFloorDb = -99.0f, histogramStepsPerDb = 10.0f;
constexpr int histogramBins = 2400;        // 0.1 dB bins from -99 dB up; louder levels share the last

/** The element at index count / 10 of the levels above the usable floor, in
    order; -100 when none. Found through a histogram of 0.1 dB bins and a
    partial sort of the one bin that holds it, so that no copy of the whole
    list is made.
*/
float quietReference (std::span<const float> rmsDb, std::size_t n)
{
    const auto binOf = [] (float v)
    { return (std::size_t) std::clamp ((v - histogramFloorDb) * histogramStepsPerDb, 0.0f, (float) (histogramBins - 1)); };

    std::array<std::uint32_t, histogramBins> counts {};
    std::size_t usable = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (rmsDb[i] > usableLevelDb)
        {
            ++counts[binOf (rmsDb[i])];
            ++usable;
        }
    }
    if (usable == 0)
        return -100.0f;

    auto rank = usable / 10;
    std::size_t bin = 0;
    while (rank >= counts[bin])
        rank -= counts[bin++];

    std::vector<float> inBin;
    inBin.reserve (counts[bin]);
    for (std::size_t i = 0; i < n; ++i)
        if (rmsDb[i] > usableLevelDb && binOf (rmsDb[i]) == bin)
            inBin.push_back (rmsDb[i]);

    const auto at = inBin.begin() + (std::ptrdiff_t) rank;
    std::nth_element (inBin.begin(), at, inBin.end());
    return *at;
}

/** The working lists of one map, kept between calls on the same thread: the
    map follows the sliders on the message thread, and an hour's lists are
    megabytes that would otherwise be fresh memory, touched page by page, on
    every move.
*/
struct Scratch
{
    std::vector<double> power;       // prefix sums of the speech blocks' power
    std::vector<std::int32_t> speech; // prefix counts of the speech blocks
    std::vector<char> candidate;
    std::vector<float> reduction;    // per block before smoothing
};

Scratch& scratchOfThisThread()
{
    thread_local Scratch scratch;
    return scratch;
}
} // namespace

SibilanceMap computeSibilanceMap (std::span<const float> highDb, std::span<const float> rmsDb,
                                  std::span<const float> peakDb, float thresholdDb, std::int32_t blockSize,
                                  std::int64_t length, const SibilanceSettings& settings)
{
    SibilanceMap map;
    map.blockSize = blockSize;

    // Without a block size no block has a place on the timeline.
    if (blockSize < 1)
        return map;

    const auto n = std::min ({ highDb.size(), rmsDb.size(), peakDb.size() });
    map.values.assign (n, 0.0f);
    if (n == 0)
        return map;

    // Prefix sums of the speech blocks' power and count.
    auto& scratch = scratchOfThisThread();
    auto& power = scratch.power;
    auto& speech = scratch.speech;
    power.resize (n + 1);
    speech.resize (n + 1);
    power[0] = 0.0;
    speech[0] = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const bool talking = peakDb[i] >= thresholdDb;
        power[i + 1] = power[i] + (talking ? std::pow (10.0, (double) rmsDb[i] / 10.0) : 0.0);
        speech[i + 1] = speech[i] + (talking ? 1 : 0);
    }

    const auto speechBetween = [&] (std::size_t from, std::size_t to) { return speech[to] - speech[from]; };
    const auto s = (double) std::clamp (settings.sensitivity, 0.0f, maxSensitivity);
    const auto offset = -thresholdPerSensitivityDb * s;
    const auto q10 = quietReference (rmsDb, n);

    auto& candidate = scratch.candidate;
    candidate.resize (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto from = i >= (std::size_t) nearSpeechBlocks ? i - nearSpeechBlocks : 0;
        const auto to = std::min (n, i + nearSpeechBlocks + 1);
        candidate[i] = speechBetween (from, to) > 0 && rmsDb[i] > usableLevelDb
                    && highDb[i] >= q10 + candidateOverQuietDb && highDb[i] - rmsDb[i] >= candidateBandShareDb;
    }

    struct Event
    {
        std::size_t first, last;
        double peak, local;
    };
    std::vector<Event> events;

    for (std::size_t i = 0; i < n; ++i)
    {
        if (! candidate[i])
            continue;

        auto e = i;
        for (bool grew = true; grew;)
        {
            grew = false;
            for (std::size_t next = e + 1; next <= e + longestCandidateGap && next < n; ++next)
            {
                if (candidate[next])
                {
                    e = next;
                    grew = true;
                    break;
                }
            }
        }

        if (e - i + 1 >= (std::size_t) shortestEvent)
        {
            float peak = -100.0f;
            for (auto b = i; b <= e; ++b)
                peak = std::max (peak, highDb[b]);

            const auto m = (i + e) / 2;
            const auto lo = m <= (std::size_t) localHalfWidth ? 0 : m - localHalfWidth;
            const auto hi = std::min (m + localHalfWidth + 1, n);
            const auto k = speechBetween (lo, hi);
            const auto local = k < fewestLocalSpeechBlocks
                                 ? noLimitDb
                                 : 10.0 * std::log10 ((power[hi] - power[lo]) / (double) k + 1e-20);
            events.push_back ({ i, e, (double) peak, local });
        }

        i = e;
    }

    auto limit = noLimitDb;
    if (events.size() >= (std::size_t) fewestEventsForLimit)
    {
        std::vector<double> peaks;
        peaks.reserve (events.size());
        for (const auto& event : events)
            peaks.push_back (event.peak);
        const auto at = peaks.begin() + (std::ptrdiff_t) (peaks.size() / 2);
        std::nth_element (peaks.begin(), at, peaks.end());
        limit = *at + limitOverMedianDb - limitPerSensitivityDb * s;
    }

    const auto reduction = (double) std::clamp (settings.reduction, 0.0f, maxReductionDb);
    auto& r = scratch.reduction;
    r.assign (n, 0.0f);
    for (const auto& event : events)
    {
        const auto threshold = std::min (limit, event.local + offset);
        if (event.peak > threshold)
        {
            const auto amount = (float) (std::clamp ((event.peak - threshold) / fullReductionOverDb + 0.5, 0.5, 1.0)
                                         * reduction);
            std::fill (r.begin() + (std::ptrdiff_t) event.first, r.begin() + (std::ptrdiff_t) event.last + 1, amount);
        }
    }

    // The reduction spreads a little to each side, so that it fades in and out.
    for (std::size_t b = 0; b < n; ++b)
    {
        auto v = r[b];
        if (b + 1 < n)
            v = std::max (v, neighbourShare * r[b + 1]);
        if (b >= 1)
            v = std::max (v, neighbourShare * r[b - 1]);
        if (b >= 2)
            v = std::max (v, secondNeighbourShare * r[b - 2]);
        map.values[b] = v;
    }

    // The marks come from the unsmoothed reduction; ends in 64 bits, the last
    // one at the recording's end at the latest.
    for (std::size_t b = 0; b < n; ++b)
    {
        if (! (r[b] > 0.0f))
            continue;

        auto last = b;
        for (bool grew = true; grew;)
        {
            grew = false;
            for (std::size_t next = last + 1; next <= last + longestStretchGap && next < n; ++next)
            {
                if (r[next] > 0.0f)
                {
                    last = next;
                    grew = true;
                    break;
                }
            }
        }

        const auto start = (std::int64_t) b * blockSize;
        const auto end = std::min ((std::int64_t) (last + 1) * blockSize, length);
        if (end > start)
            map.stretches.emplace_back (start, end);
        b = last;
    }

    return map;
}

} // namespace vellora
