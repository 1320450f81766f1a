#pragma once

#include "analysis/CleanupFeatures.h"
#include "analysis/RecordingReader.h"

#include <cstdint>
#include <vector>

namespace vellora
{
//==============================================================================
/** One detected prediction-error peak, and also one cluster of them: where the
    strongest peak is, how far it stands above the error scale, and the
    stretch [start, end) it covers, in samples of the recording.
*/
struct ClickDetection
{
    std::int64_t peak = 0;   /**< The peak's sample. */
    float score = 0.0f;      /**< Peak over the robust error scale (5 or more). */
    std::int64_t start = 0;  /**< First sample of the stretch. */
    std::int64_t end = 0;    /**< One past its last sample. */
};

//==============================================================================
/** The lengths, in samples, that click detection and refinement use at one
    sample rate: most are fixed times, none shorter than a few samples, so that
    low rates still have room to work.
*/
struct ClickSizes
{
    static constexpr int order = 16;              /**< Prediction order of the detection windows. */
    static constexpr std::int32_t margin = 1024;  /**< Samples read on either side of a cluster. */
    static constexpr double exceedance = 6.0;     /**< Roughness over the baseline that counts as disturbed. */

    std::int32_t window = 1008;        /**< Detection window W (21 ms, at least 256). */
    std::int32_t extension = 144;      /**< Steps a detection's extent may reach each way (3 ms, at least 8). */
    std::int32_t peakGuard = 48;       /**< A peak must be the largest within this distance (1 ms, at least 4). */
    std::int32_t scaleLength = 192;    /**< Errors gathered on each side for the local scale (4 ms, at least 16). */
    std::int32_t scaleGap = 19;        /**< Distance kept from the extent before gathering (0.4 ms, at least 4). */
    std::int32_t padBefore = 7;        /**< Cluster pad before a detection (0.15 ms, at least 3). */
    std::int32_t padAfter = 29;        /**< Cluster pad after a detection (0.6 ms, at least 6). */
    std::int32_t baselineFrom = 576;   /**< The roughness baseline starts this far before a cluster (12 ms). */
    std::int32_t baselineTo = 48;      /**< ... and ends this far before it (1 ms). */
    std::int32_t reach = 7;            /**< Look-ahead of the stretch extension (0.15 ms, at least 4). */
    std::int32_t spanLimit = 240;      /**< Widest stretch the extension makes (5 ms). */
    std::int32_t backLimit = 48;       /**< Furthest the stretch extends backwards (1 ms). */
    std::int32_t measureMargin = 48;   /**< Margin of the roughness measuring window (1 ms, at least 8). */
    std::int32_t contextLength = 960;  /**< Context measured beside a candidate (20 ms, at most 1024). */

    /** The sizes at a sample rate in Hz. */
    static ClickSizes forRate (double sampleRate) noexcept;

    /** Widest cluster that is refined; wider ones are not clicks. */
    std::int32_t widestCluster() const noexcept { return padBefore + padAfter + extension; }
};

//==============================================================================
/**
    Finds the samples of a recording that stand out from a short-term linear
    prediction: the detection step of the clean-up pass.

    The pass pushes the click signal (the channel mean high-passed at 1500 Hz)
    one sample at a time and calls scanCompleteWindows() after each read
    block: every window of `window` samples is scanned as soon as half a
    window of context after it has arrived, and the samples no later window
    needs are dropped, so the buffer stays a few windows long. At the end of
    the pass scanRemainingWindows() scans what is left with whatever context
    exists.

    Allocates as the buffer and the detection list grow; one thread.
*/
class ClickDetector
{
public:
    explicit ClickDetector (double sampleRate);

    /** Appends the next sample of the click signal. */
    void push (float sample) { buffer.push_back (sample); }

    /** Scans every window whose right context is complete, then drops what
        no later window needs.
    */
    void scanCompleteWindows();

    /** Scans every window start still below the end of the signal. */
    void scanRemainingWindows();

    /** Scans the window [s, s + window) and appends its detections. */
    void detectWindow (std::int64_t s);

    /** The detections so far, in the order the windows were scanned. */
    const std::vector<ClickDetection>& getDetections() const noexcept { return detections; }

    /** Hands the detections over, leaving none. */
    std::vector<ClickDetection> takeDetections() noexcept { return std::move (detections); }

    /** Sample index of the first buffered sample. */
    std::int64_t getBase() const noexcept { return base; }

    /** Number of buffered samples. */
    std::size_t getBufferedSamples() const noexcept { return buffer.size(); }

    /** The sizes in use. */
    const ClickSizes& getSizes() const noexcept { return sizes; }

private:
    float sampleAt (std::int64_t t) const noexcept;

    ClickSizes sizes;
    std::vector<float> buffer;
    std::int64_t base = 0, next = 0;
    std::vector<ClickDetection> detections;
    std::vector<float> error, magnitude, scratch;
    std::vector<double> context, samples, sums;
};

//==============================================================================
/** Joins detections into clusters: sorted by start, each padded, and merged
    with the cluster before while the two (padded) come within padBefore of each
    other. A cluster keeps its first detection's peak and the largest score.
*/
std::vector<ClickDetection> mergeClickDetections (std::vector<ClickDetection> detections, const ClickSizes& sizes);

/** The roughness of a trial repair: for j from lo to hi (both included) the
    slope energy v[j], summed over the channels, of the signal with the
    replacement in [a, b); returns the largest sum of `run` consecutive values
    (partial sums at the start count, 0 is the least).

    @param x            the channels' samples (all of one length); the window
                        is kept inside them: it starts at 1 at the earliest and
                        ends at the last sample at the latest
    @param replacement  per channel, b - a samples
*/
double peakSlopeEnergy (const std::vector<std::vector<float>>& x, std::int64_t lo, std::int64_t hi, std::int64_t a,
                        std::int64_t b, const std::vector<std::vector<float>>& replacement, std::int32_t run);

/** Works out the repair of one cluster from the audio read around it and
    describes it; false when the repair does not at least halve the
    second-difference energy of the stretch (then no candidate).

    @param cluster  a cluster of mergeClickDetections, at most widestCluster() wide
    @param x        per channel, the cluster's width + 2 x margin samples read
                    from cluster.start - margin on
    @param result   receives the candidate
*/
bool refineClickCluster (const ClickDetection& cluster, const std::vector<std::vector<float>>& x,
                         const ClickSizes& sizes, double sampleRate, ClickCandidate& result);

/** Merges the detections, refines every cluster that is narrow enough and far
    enough from both ends, and appends the candidates in cluster order.

    The reader and the stop query are called on the calling thread only; with
    helper threads the clusters already read are refined on them, and the
    candidates are the same as with none.

    @param stopRequested  asked before each cluster; true stops at once
    @param helperThreads  extra threads for the refinement, 0 for none
    @returns false when stopped (the candidates are then incomplete)
*/
bool findClickCandidates (std::vector<ClickDetection> detections, const RecordingReader& reader,
                          std::int32_t channels, std::int64_t length, double sampleRate,
                          const StopQuery& stopRequested, std::vector<ClickCandidate>& candidates,
                          int helperThreads = 0);

} // namespace vellora
