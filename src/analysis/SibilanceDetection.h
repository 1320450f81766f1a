#pragma once

#include "analysis/RecordingReader.h"

#include <cstdint>
#include <span>

namespace vellora
{
//==============================================================================
/** Where this voice's "s" energy starts, as learned from the recording.
    Every field is zero when nothing was found (framesUsed may still say how
    many frames were read).
*/
struct SibilanceDetection
{
    bool found = false;             /**< A start frequency was found. */
    std::int32_t framesUsed = 0;    /**< Frames that went into the average spectrum. */
    float peakHz = 0.0f;            /**< Centre of the sixth-octave band with the most energy, Hz. */
    float startHz = 0.0f;           /**< Lower edge of the band where the sibilant energy starts, Hz. */
    float suggestedAboveHz = 0.0f;  /**< startHz rounded down to 500 Hz, within 3000 .. min(0.4 x rate, 9000). */
};

/** Learns where the sibilants of this voice start.

    Picks the level blocks that look most like sibilants (loud enough, with
    their energy above 4.5 kHz within 3 dB of the whole block's and 15 dB over
    the quiet blocks), reads the recording only at the 400 most sibilant of
    them, averages their spectra, finds the sixth-octave band with the most
    energy above 2 kHz and walks down while the band below keeps at least a
    quarter of its energy. Samples that are not finite read as 0.

    Pure apart from the reads; any thread.

    @param reader       reads the recording (only frames inside it are asked for)
    @param channels     the recording's channel count; at least 1 is used
    @param length       the recording's length in samples
    @param sampleRate   Hz, above 0
    @param blockSize    samples per level block; below 1 nothing is found
    @param highBandDb   per block, the RMS above 4.5 kHz in dB (the level analysis' `highRms`)
    @param rmsDb        per block, the high-passed RMS in dB (the level analysis' `rms`)
    @param peakDb       per block, the high-passed peak in dB (the level analysis' `levels`)
    @param thresholdDb  the pause threshold, dB
    @param stop         asked before each frame; true gives the all-zero result
*/
SibilanceDetection detectSibilanceStart (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                         double sampleRate, std::int32_t blockSize, std::span<const float> highBandDb,
                                         std::span<const float> rmsDb, std::span<const float> peakDb,
                                         float thresholdDb, const StopQuery& stop);

} // namespace vellora
