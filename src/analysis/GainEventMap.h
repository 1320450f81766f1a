#pragma once

#include "analysis/CleanupFeatures.h"
#include "model/CleanToolSettings.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    Where a band of the recording is turned down, frame by frame: the low
    thumps of plosives, the breaths between phrases, or the harsh bursts of
    "t", "k" and "ch". The gain event stage turns the band down by the
    reduction, interpolated between frame centres; the waveform, the panels'
    counts and the stepping show the events.

    Made once from the clean-up features, then shared read-only.
*/
struct GainEventMap
{
    std::int32_t hop = 480;            /**< Samples per frame of reductionDb. */
    float bandHz = 0.0f;               /**< Split frequency of the band turned down, Hz; 0 = the whole signal. */
    bool upperBand = false;            /**< The part above bandHz is turned down; else the part below it
                                            (or the whole signal when bandHz is 0). */
    std::vector<float> reductionDb;    /**< Reduction of each frame, dB, 0 or more. */
    std::vector<std::pair<std::int64_t, std::int64_t>> events; /**< Sample stretches [start, end) with a reduction,
                                                                    ascending, not overlapping; an end may lie past
                                                                    the recording. */

    /** Two maps turn the same band down by the same amounts at the same places. */
    bool operator== (const GainEventMap& other) const noexcept
    {
        return hop == other.hop && bandHz == other.bandHz && upperBand == other.upperBand
            && reductionDb == other.reductionDb && events == other.events;
    }
};

/** A harsh consonant burst found in the frames above 2 kHz. */
struct ConsonantBurst
{
    std::int32_t start = 0;     /**< First frame. */
    std::int32_t end = 0;       /**< One past the last frame. */
    float peakDb = 0.0f;        /**< Loudest frame above 2 kHz, dB. */
    float prominenceDb = 0.0f;  /**< The peak less the loudest voiced frame just after, dB. */
};

//==============================================================================
/** The plosives' low thumps at the tool's settings: A sensitivity %, B
    reduction dB, C top of the band in Hz (50.5 or less: Auto, from the voice).

    @param voice  the voice picked by the user: 0 Auto (classified from the
                  features), 1 to 6 a voice type
*/
std::shared_ptr<const GainEventMap> computePlosiveMap (std::shared_ptr<const CleanupFeatures> features,
                                                       const CleanToolSettings& settings, std::int32_t voice);

/** The breaths at the tool's settings: A sensitivity %, B reduction dB (up to 18). */
std::shared_ptr<const GainEventMap> computeBreathMap (std::shared_ptr<const CleanupFeatures> features,
                                                      const CleanToolSettings& settings);

/** The harsh consonants at the tool's settings: A sensitivity %, B reduction dB (up to 20).

    @param voice  as for computePlosiveMap
*/
std::shared_ptr<const GainEventMap> computeConsonantMap (std::shared_ptr<const CleanupFeatures> features,
                                                         const CleanToolSettings& settings, std::int32_t voice);

/** The sample stretches of the runs of frames with a reduction above 0, each
    widened by half a frame and a sample on both sides (never before 0);
    stretches that touch or overlap are merged.
*/
std::vector<std::pair<std::int64_t, std::int64_t>> reductionStretches (const std::vector<float>& reductionDb,
                                                                       std::int32_t hop);

/** How far the power under the voice's pitch stands over the power around
    it in the first frames from a frame, dB: a plosive's thump lies under the
    pitch. -100 when the features hold no low spectrum.
*/
float plosiveLowRatioDb (const CleanupFeatures& features, std::int32_t frame, float pitchHz);

/** Runs of set flags, with up to two clear flags in a row bridged, whose
    length lies between the shortest and the longest (inclusive).
*/
std::vector<std::pair<std::int32_t, std::int32_t>> flaggedRuns (const std::vector<bool>& flags,
                                                                std::int32_t shortest, std::int32_t longest);

/** Short bursts above 2 kHz that stand out from what comes before them, are
    neither sibilants nor voiced, and lie near voiced speech.
*/
std::vector<ConsonantBurst> findConsonantBursts (const CleanupFeatures& features);

} // namespace vellora
