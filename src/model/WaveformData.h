#pragma once

#include "model/PauseDetection.h"

#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    What the waveform view draws of the edit: the block levels, the edit's
    stretches, the threshold and the leveler's gains. Filled by the edit
    update after every edit (and with empty data when a recording opens) and
    copied by value into the view.

    The plain pointers are borrowed: their owner keeps the vectors alive and
    unchanged until it hands the view the next record. The shared handles keep
    their gain lists alive themselves.
*/
struct WaveformData
{
    /** Sample peak of each level block in dB (the drawn height); may be null. */
    const std::vector<float>* peakLevels = nullptr;

    /** Level of each block in dB that the threshold judges: the bleed-adjusted
        levels when there are any, else the analyser's block levels; may be null.
    */
    const std::vector<float>* levels = nullptr;

    /** The current pause detection: cuts, kept pauses, kept sections and
        removed stretches; may be null.
    */
    const PauseDetection* editLists = nullptr;

    std::int32_t blockSize = 480;    /**< Samples per level block, at least 1. */
    double sampleRate = 48000.0;     /**< The recording's rate in Hz. */
    std::int64_t length = 0;         /**< The recording's length in samples. */
    float threshold = -45.0f;        /**< The pause threshold in dB. */

    /** One gain in dB per cut; the edit update always leaves it null. */
    const std::vector<float>* rangeGains = nullptr;

    /** The leveler's gain in dB per level block as it is applied; empty
        unless loudness control is in force.
    */
    std::shared_ptr<const std::vector<float>> appliedGains;

    /** The same gains while they are only shown for comparison, not applied
        (the loudness panel's Compare toggle is on); else empty.
    */
    std::shared_ptr<const std::vector<float>> comparedGains;
};
