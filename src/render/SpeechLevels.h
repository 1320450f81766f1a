#pragma once

#include "analysis/CleanupFeatures.h"

#include <memory>
#include <vector>

//==============================================================================
/** The frame levels of a recording that count as speech: every level of the
    clean-up analysis, in order, at least 18 dB under its loud level (the 95th
    percentile) and at least 15 dB over its quiet level (the 10th), whichever
    bound is higher. Pure.
*/
std::vector<float> collectSpeechLevels (const vellora::CleanupFeatures& features);

/** What the compressor and the tone shaping read of the speech levels: how
    many there are and four of their percentiles (levelPercentile of the
    speech levels), all -100 when there are none.
*/
struct SpeechLevelStatistics
{
    std::size_t count = 0;  /**< Number of speech levels. */
    float p10 = -100.0f;    /**< 10th percentile, dB. */
    float p50 = -100.0f;    /**< Median (the lower one of an even count), dB. */
    float p75 = -100.0f;    /**< 75th percentile, dB. */
    float p95 = -100.0f;    /**< 95th percentile, dB. */
};

/** The statistics of a features record's speech levels, worked out once per
    record and kept while the record lives: the render-settings queries and
    the chain builder ask for them many times, and a long recording holds
    millions of frames. Answers are the same as working them out afresh.
    Thread-safe; never call it on the audio thread (the first call per record
    allocates and sorts).

    @param features  the clean-up analysis; null gives zero levels
*/
SpeechLevelStatistics speechLevelStatisticsOf (const std::shared_ptr<const vellora::CleanupFeatures>& features);

/** Works the statistics out afresh, without the cache. */
SpeechLevelStatistics computeSpeechLevelStatistics (const vellora::CleanupFeatures& features);
