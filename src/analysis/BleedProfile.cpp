/*
 * Compares the band-level envelopes of this recording and the other track to measure how the other
 * speaker leaks in, then predicts that leak block by block. computeBleedProfile marks the other
 * track's active frames and cuts 8 s windows where it talks enough. It searches the most active
 * windows coarsely through bandEnvelopeCorrelation, agrees on one lag, then refines each window
 * near that lag and measures its band leak. The good windows stay in start order, which
 * predictLeak needs when it interpolates between neighbours.
 */
#include "analysis/BleedProfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace vellora
{
namespace
{
constexpr int bands = BleedTrackFeatures::bands;
constexpr std::int32_t leastFrames = 200;           // shorter tracks are not compared
constexpr float lowestCountedDb = -120.0f;          // quieter band levels count as this in a correlation
// Lies below any real correlation, so any real result wins the best-lag comparisons, and a window
// that never correlates stays under goodCorrelation.
constexpr float cannotCorrelate = -2.0f;

// Which frames of the other track count as its speaker talking.
constexpr double activeBelowLoudDb = 25.0, activeAboveQuietDb = 20.0, quietestCountedDb = -100.0;

// Windows, in seconds.
constexpr double windowSeconds = 8.0, windowHopSeconds = 2.0, leastActiveSeconds = 1.5;

// The coarse search: the most active windows, every second lag, bands in threes.
constexpr std::size_t coarseWindows = 16;
constexpr std::int32_t coarseStep = 2, coarseBandsPerGroup = 3;
constexpr float candidateCorrelation = 0.45f;
constexpr std::int32_t agreeingFrames = 6;
constexpr int leastAgreeing = 2;

// The fine search: every window, every lag within half a second of the agreed one, band by band.
constexpr double fineRadiusSeconds = 0.5;
constexpr float goodCorrelation = 0.6f;
constexpr std::int32_t leastGoodWindows = 3;

// What makes the measured leak trustworthy.
constexpr int goodShareDivisor = 5;                 // at least one window in five matches
constexpr float leastCorrelation = 0.65f;
constexpr float loudestLeakDb = -4.0f;

// The prediction of the leak block by block: one frame of look-ahead and a tail
// that decays by 2.5 dB per frame for the room's smear.
constexpr int firstSmearFrame = -1, lastSmearFrame = 12;
constexpr double smearDecayDb = 2.5;
constexpr float floorLowestDb = -110.0f;
constexpr double floorFraction = 0.1;
constexpr double powerFloor = 1e-20;

constexpr float notWorkedOutMargin = 99.0f, notWorkedOutLeak = -99.0f;

/** One 8 s window of the comparison. */
struct Window
{
    std::int32_t start = 0;
    // Active frames of the other track over the window's frames, clipped at that track's end; the
    // coarse search sorts by it.
    std::int32_t active = 0;
    std::int32_t delay = 0;
    float correlation = cannotCorrelate;
    bool good = false;
    // Median level of this recording minus the other track, per band, dB; filled only for good
    // windows.
    std::array<float, bands> bandLeak {};
};

float clampedLevel (float db) noexcept { return std::max (db, lowestCountedDb); }

/** The correlation with `groupSize` fixed at compile time where it is one the
    searches use (0: taken from the run-time argument). */
template <int fixedGroupSize>
float correlate (const BleedTrackFeatures& a, const BleedTrackFeatures& b, std::span<const std::uint8_t> activeB,
                 std::int32_t start, std::int32_t end, std::int32_t lag, std::int32_t step, int runtimeGroupSize)
{
    const int groupSize = fixedGroupSize > 0 ? fixedGroupSize : runtimeGroupSize;
    const int groups = bands / groupSize;
    // Casting f - lag to size_t turns a negative index into a huge one, so a single comparison
    // rejects both ends of the other track.
    const auto isActive = [&] (std::int32_t f) { return (std::size_t) (f - lag) < activeB.size() && activeB[(std::size_t) (f - lag)] != 0; };

    // Sums the clamped levels of each band group for frame f here and for frame f - lag of the
    // other track.
    const auto groupSums = [&] (std::int32_t f, std::array<float, bands>& x, std::array<float, bands>& y)
    {
        const auto* la = a.frame (f);
        const auto* lb = b.frame (f - lag);
        for (int g = 0; g < groups; ++g)
        {
            float sx = 0.0f, sy = 0.0f;
            for (int i = 0; i < groupSize; ++i)
            {
                sx += clampedLevel (la[g * groupSize + i]);
                sy += clampedLevel (lb[g * groupSize + i]);
            }
            x[(std::size_t) g] = sx;
            y[(std::size_t) g] = sy;
        }
    };

    std::array<double, bands> meanX {}, meanY {};
    std::array<float, bands> x {}, y {};
    std::int64_t count = 0;
    // First pass: the mean of each group's sums over the active frames looked at.
    for (auto f = start; f < end; f += step)
    {
        if (! isActive (f))
            continue;
        ++count;
        groupSums (f, x, y);
        for (int g = 0; g < groups; ++g)
        {
            meanX[(std::size_t) g] += x[(std::size_t) g];
            meanY[(std::size_t) g] += y[(std::size_t) g];
        }
    }
    // At least an eighth of the span must be active; for 800 frames at step 2 that is 50 of the
    // 400 frames looked at. A span under 8 frames always passes, and reads 0 if nothing is active.
    if ((std::int64_t) (end - start) / 8 > count * step)
        return cannotCorrelate;
    if (count == 0)
        return 0.0f;

    for (int g = 0; g < groups; ++g)
    {
        meanX[(std::size_t) g] /= (double) count;
        meanY[(std::size_t) g] /= (double) count;
    }

    std::array<double, bands> sxy {}, sxx {}, syy {};
    // Second pass: deviations from those means, pooled over all groups into one covariance and two
    // variances, so the result is a single Pearson correlation over frames and groups together.
    for (auto f = start; f < end; f += step)
    {
        if (! isActive (f))
            continue;
        groupSums (f, x, y);
        for (int g = 0; g < groups; ++g)
        {
            const auto dx = (double) x[(std::size_t) g] - meanX[(std::size_t) g];
            const auto dy = (double) y[(std::size_t) g] - meanY[(std::size_t) g];
            sxy[(std::size_t) g] += dx * dy;
            sxx[(std::size_t) g] += dx * dx;
            syy[(std::size_t) g] += dy * dy;
        }
    }
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (int g = 0; g < groups; ++g)
    {
        xy += sxy[(std::size_t) g];
        xx += sxx[(std::size_t) g];
        yy += syy[(std::size_t) g];
    }
    // The tiny term keeps a flat envelope from dividing by zero; such an envelope reads 0.
    return (float) (xy / std::sqrt (yy * xx + 1e-30));
}

bool stopRequested (const StopQuery& stop) { return stop && stop(); }

double decibelsToPower (double db) { return std::pow (10.0, db / 10.0); }
double powerToDecibels (double power) { return 10.0 * std::log10 (power + powerFloor); }

/** The median of the per-band level differences of this recording over the
    other track in the window's frames where the other speaker talks. */
void measureBandLeak (Window& w, const BleedTrackFeatures& a, const BleedTrackFeatures& b,
                      std::span<const std::uint8_t> activeB, std::int32_t length, std::vector<float>& scratch)
{
    // Only frames whose counterpart, delay frames earlier in the other track, exists and is active
    // are counted.
    std::vector<std::int32_t> frames;
    for (auto f = w.start; f < w.start + length; ++f)
    {
        const auto other = f - w.delay;
        if (other >= 0 && other < b.frameCount && activeB[(std::size_t) other] != 0)
            frames.push_back (f);
    }
    for (int band = 0; band < bands; ++band)
    {
        if (frames.empty())
        {
            w.bandLeak[(std::size_t) band] = BleedTrackFeatures::notMeasuredDb;
            continue;
        }
        scratch.clear();
        for (auto f : frames)
            scratch.push_back (a.level (f, band) - b.level (f - w.delay, band));
        // For an even count the lower middle value is taken: differences -30, -22, -20, -10 give
        // -22.
        const auto middle = (frames.size() - 1) / 2;
        std::nth_element (scratch.begin(), scratch.begin() + (std::ptrdiff_t) middle, scratch.end());
        w.bandLeak[(std::size_t) band] = scratch[middle];
    }
}

/** Predicts the leak block by block from the other track between the good
    windows, and fills the three per-block margins. */
void predictLeak (BleedProfile& out, const BleedTrackFeatures& a, const BleedTrackFeatures& b,
                  const std::vector<Window>& good, std::int32_t windowLength)
{
    const auto levelsA = sumBandLevels (a);

    // Each band's floor is its 10th percentile level through the track, at least -110 dB, kept as
    // power so that floor and leak add as powers.
    std::array<double, bands> floorPower {};
    double floorTotal = 0.0;
    std::vector<float> column ((std::size_t) a.frameCount);
    for (int band = 0; band < bands; ++band)
    {
        for (std::int32_t f = 0; f < a.frameCount; ++f)
            column[(std::size_t) f] = a.level (f, band);
        const auto floorDb = std::max (floorLowestDb, framePercentile (column, floorFraction));
        floorPower[(std::size_t) band] = decibelsToPower (floorDb);
        floorTotal += floorPower[(std::size_t) band];
    }
    const auto floorTotalDb = powerToDecibels (floorTotal);

    std::array<float, lastSmearFrame - firstSmearFrame + 1> smearPenalty {};
    for (int j = firstSmearFrame; j <= lastSmearFrame; ++j)
        smearPenalty[(std::size_t) (j - firstSmearFrame)] = (float) (j <= 1 ? 0.0 : smearDecayDb * (j - 1));

    std::size_t k = 0;
    const auto last = good.size() - 1;
    std::array<float, bands> predicted {}, margin {};
    for (std::int32_t f = 0; f < a.frameCount; ++f)
    {
        // Between two window centres the delay and band leaks move in a straight line.
        const auto t = f - windowLength / 2;
        // Windows are in start order and f only grows, so k only moves forward.
        while (k + 1 < good.size() && t >= good[k + 1].start)
            ++k;
        const auto& w0 = good[k];
        const auto& w1 = good[std::min (k + 1, last)];
        double u = 0.0;
        // u runs from 0 to 1 between two centres and is clamped, so frames outside the first and
        // last centres use the end window unchanged. Example: with centres 400 frames apart, t 100
        // past w0.start gives u = 0.25.
        if (w1.start > w0.start)
            u = std::clamp ((double) (t - w0.start) / (double) (w1.start - w0.start), 0.0, 1.0);
        const auto delay = (std::int32_t) std::lround (w0.delay + u * (w1.delay - w0.delay));

        predicted.fill (BleedTrackFeatures::notMeasuredDb);
        // Each band's prediction is the loudest of the other track's frames around f - delay, each
        // minus its smear penalty; j = -1 reads the frame after f - delay.
        for (int j = firstSmearFrame; j <= lastSmearFrame; ++j)
        {
            const auto other = (std::int64_t) f - delay - j;
            if (other < 0 || other >= b.frameCount)
                continue;
            const auto penalty = smearPenalty[(std::size_t) (j - firstSmearFrame)];
            const auto* levels = b.frame ((std::int32_t) other);
            for (int band = 0; band < bands; ++band)
                predicted[(std::size_t) band] = std::max (predicted[(std::size_t) band], levels[band] - penalty);
        }

        double leakTotal = 0.0;
        const auto* own = a.frame (f);
        for (int band = 0; band < bands; ++band)
        {
            const auto leak0 = (double) w0.bandLeak[(std::size_t) band];
            const auto leak1 = (double) w1.bandLeak[(std::size_t) band];
            // The other track's level plus the interpolated band leak gives the leak heard here.
            const auto estimate = predicted[(std::size_t) band] + leak0 + u * (leak1 - leak0);
            const auto power = decibelsToPower (estimate);
            leakTotal += power;
            // Each band margin compares this recording against that band's leak plus its floor,
            // added as powers.
            margin[(std::size_t) band] = (float) (own[band] - 10.0 * std::log10 (power + floorPower[(std::size_t) band] + powerFloor));
        }
        // A descending partial sort puts the third largest margin at index 2.
        std::nth_element (margin.begin(), margin.begin() + 2, margin.end(), std::greater<float>());

        out.bandMarginDb[(std::size_t) f] = margin[2];
        // The broad margin compares the summed levels against the leak plus floor of all bands;
        // leakAboveFloorDb leaves the floor out of the leak.
        out.ownMarginDb[(std::size_t) f] = (float) (levelsA[(std::size_t) f] - powerToDecibels (leakTotal + floorTotal));
        out.leakAboveFloorDb[(std::size_t) f] = (float) (powerToDecibels (leakTotal) - floorTotalDb);
    }
}
} // namespace

float bandEnvelopeCorrelation (const BleedTrackFeatures& a, const BleedTrackFeatures& b,
                               std::span<const std::uint8_t> activeB, std::int32_t start, std::int32_t end,
                               std::int32_t lag, std::int32_t step, std::int32_t bandsPerGroup)
{
    // A step below 1 or a group size outside 1 .. bands cannot be correlated.
    if (step < 1 || bandsPerGroup < 1 || bandsPerGroup > bands)
        return cannotCorrelate;
    // The frames must lie in this recording and, shifted by lag, in the other track; the sums are
    // widened to 64 bits first.
    if ((std::int64_t) start - lag < 0 || (std::int64_t) end - lag > b.frameCount || end > a.frameCount || start >= end)
        return cannotCorrelate;

    // Group sizes 1 (fine search) and 3 (coarse search) get an inner loop of fixed length; any
    // other size takes the run-time value.
    switch (bandsPerGroup)
    {
        case 1:  return correlate<1> (a, b, activeB, start, end, lag, step, 1);
        case 3:  return correlate<3> (a, b, activeB, start, end, lag, step, 3);
        default: return correlate<0> (a, b, activeB, start, end, lag, step, bandsPerGroup);
    }
}

BleedProfile computeBleedProfile (const BleedTrackFeatures& a, const BleedTrackFeatures& b, double maxDelay,
                                  const StopQuery& stop)
{
    BleedProfile out;
    // The per-block vectors are sized to this recording first, so every early return still hands
    // back one value per block.
    const auto blocks = (std::size_t) std::max (0, a.frameCount);
    out.ownMarginDb.assign (blocks, notWorkedOutMargin);
    out.leakAboveFloorDb.assign (blocks, notWorkedOutLeak);
    out.bandMarginDb.assign (blocks, notWorkedOutMargin);
    if (a.frameCount < leastFrames || b.frameCount < leastFrames || ! (a.framePeriod > 0.0))
        return out;

    // The frames in which the other speaker talks.
    const auto fps = 1.0 / a.framePeriod;
    const auto levelsB = sumBandLevels (b);
    const auto quiet = framePercentile (levelsB, 0.1), loud = framePercentile (levelsB, 0.95);
    // The other speaker counts as active within 25 dB of its loud level but at least 20 dB over
    // its quiet level, with quiet taken as no lower than -100 dB. Example: quiet -60 and loud -20
    // give -40 dB.
    const auto activeThreshold = std::max (loud - activeBelowLoudDb, std::max (quietestCountedDb, (double) quiet) + activeAboveQuietDb);
    std::vector<std::uint8_t> activeB (levelsB.size());
    std::vector<std::int32_t> activeBefore (levelsB.size() + 1, 0);
    for (std::size_t f = 0; f < levelsB.size(); ++f)
    {
        activeB[f] = levelsB[f] >= activeThreshold ? 1 : 0;
        activeBefore[f + 1] = activeBefore[f] + activeB[f];
    }

    // The windows in which the other speaker talks enough.
    const auto windowLength = (std::int32_t) std::lround (windowSeconds * fps);
    const auto hop = std::max<std::int32_t> (1, (std::int32_t) std::lround (windowHopSeconds * fps));
    const auto leastActive = (std::int32_t) std::lround (leastActiveSeconds * fps);
    std::vector<Window> windows;
    // Windows must fit in this recording; their range in the other track is clipped to its length,
    // which can only lower the activity.
    for (std::int64_t start = 0; start + windowLength <= a.frameCount; start += hop)
    {
        const auto from = (std::size_t) std::min<std::int64_t> (start, b.frameCount);
        const auto to = (std::size_t) std::min<std::int64_t> (start + windowLength, b.frameCount);
        const auto active = activeBefore[to] - activeBefore[from];
        if (active >= leastActive)
        {
            Window w;
            w.start = (std::int32_t) start;
            w.active = active;
            windows.push_back (w);
        }
    }
    out.windowCount = (std::int32_t) windows.size();
    if (windows.empty())
        return out;

    // Coarse search on the most active windows for the lag each matches best.
    const auto largestLag = (std::int32_t) std::lround (maxDelay * fps);
    std::vector<std::size_t> byActivity (windows.size());
    std::iota (byActivity.begin(), byActivity.end(), std::size_t { 0 });
    std::stable_sort (byActivity.begin(), byActivity.end(),
                      [&] (std::size_t x, std::size_t y) { return windows[x].active > windows[y].active; });

    std::vector<std::int32_t> candidates;
    for (std::size_t i = 0; i < std::min (coarseWindows, windows.size()); ++i)
    {
        if (stopRequested (stop))
            return out;
        const auto& w = windows[byActivity[i]];
        auto best = cannotCorrelate;
        std::int32_t bestLag = 0;
        // Lags step by 2 across both directions; a 10 s limit at 100 frames a second spans -1000
        // to 1000.
        for (auto lag = -largestLag; lag <= largestLag; lag += coarseStep)
        {
            const auto c = bandEnvelopeCorrelation (a, b, activeB, w.start, w.start + windowLength, lag, coarseStep,
                                                    coarseBandsPerGroup);
            if (c > best)
            {
                best = c;
                bestLag = lag;
            }
        }
        if (best >= candidateCorrelation)
            candidates.push_back (bestLag);
    }
    if (candidates.empty())
        return out;

    // The lag that most candidates agree on.
    int bestAgreement = 0;
    std::int32_t agreedLag = 0;
    // Each candidate counts the candidates within 6 frames of it, and the first with the highest
    // count wins: candidates 40, 42 and 300 count 2, 2 and 1, so the lag is 40.
    for (auto c : candidates)
    {
        const auto agreement = (int) std::count_if (candidates.begin(), candidates.end(),
                                                    [c] (std::int32_t other) { return std::abs (other - c) <= agreeingFrames; });
        if (agreement > bestAgreement)
        {
            bestAgreement = agreement;
            agreedLag = c;
        }
    }
    // A lone candidate is not enough; at least two must agree.
    if (bestAgreement < leastAgreeing)
        return out;

    // Fine search band by band near the agreed lag, and the leak of each window that matches.
    const auto radius = (std::int32_t) std::lround (fineRadiusSeconds * fps);
    std::vector<float> scratch;
    std::vector<Window> good;
    for (auto& w : windows)
    {
        if (stopRequested (stop))
            return out;
        // Each window keeps its best correlation over lags within the radius (50 frames at 100
        // frames a second), written into windows itself.
        for (auto lag = agreedLag - radius; lag <= agreedLag + radius; ++lag)
        {
            const auto c = bandEnvelopeCorrelation (a, b, activeB, w.start, w.start + windowLength, lag, 1, 1);
            if (c > w.correlation)
            {
                w.correlation = c;
                w.delay = lag;
            }
        }
        // Only good windows get a leak measurement and go on, in start order, into good.
        w.good = w.correlation >= goodCorrelation;
        if (w.good)
        {
            measureBandLeak (w, a, b, activeB, windowLength, scratch);
            good.push_back (w);
        }
    }
    out.goodWindowCount = (std::int32_t) good.size();
    if (out.goodWindowCount < leastGoodWindows)
        return out;

    std::vector<float> correlations, delays, leaks;
    for (const auto& w : good)
    {
        correlations.push_back (w.correlation);
        delays.push_back ((float) w.delay);
        // A window's overall leak is the mean of its band leaks taken as powers, turned back into
        // dB.
        double power = 0.0;
        for (auto leak : w.bandLeak)
            power += decibelsToPower (leak);
        leaks.push_back ((float) powerToDecibels (power / bands));
    }
    out.correlation = framePercentile (correlations, 0.5);
    out.delaySeconds = (float) (framePercentile (delays, 0.5) / fps);
    out.leakDb = framePercentile (leaks, 0.5);
    // Valid needs at least one good window in five (4 of 20), a median correlation of at least
    // 0.65 and a median leak no louder than -4 dB.
    out.valid = goodShareDivisor * out.goodWindowCount >= out.windowCount && out.correlation >= leastCorrelation
                && out.leakDb <= loudestLeakDb;
    if (out.valid)
        predictLeak (out, a, b, good, windowLength);
    return out;
}

} // namespace vellora
