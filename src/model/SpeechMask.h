#pragma once

#include "model/IntervalSet.h"

#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    Which level blocks hold speech: one byte per level block, 1 where the
    block's level is at or above the pause threshold, 0 below it and in every
    block that a bleed mark touches.

    Shared read-only between the edit, the render settings and the playback
    sources and jobs on other threads: a changed mask is a new vector, and an
    unchanged one is the same object, so holders can tell "changed" by
    identity. Empty (null) before the first analysis has finished.
*/
using SpeechMask = std::shared_ptr<const std::vector<std::uint8_t>>;

/** Marks the speech blocks of a recording.

    @param levels      the analyser's block levels in dB (not the bleed-adjusted copy); NaN counts as quiet
    @param threshold   the pause threshold in dB
    @param bleedMarks  stretches [start, end) in samples where only the other speaker leaks in
    @param blockSize   samples per level block, at least 1
    @returns one byte per level: 1 speech, 0 pause or touched by a bleed mark.
*/
std::vector<std::uint8_t> makeSpeechMask (const std::vector<float>& levels,
                                          float threshold,
                                          const std::vector<Interval>& bleedMarks,
                                          std::int32_t blockSize);
