#pragma once

#include "analysis/MusicMap.h"
#include "analysis/RecordingReader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vellora
{
/** Looks for a steady music bed under the voice. Music goes on in the
    pauses, speech does not: for each frame the pass gathers the pause frames
    within 30 seconds that sound most alike, takes the median of their spectra
    as what plays behind the voice, and records per frame and band how much
    of the frame that estimate explains. At the end it decides whether music
    was found at all: the estimate must stand above the noise floor and explain
    most of the louder pauses.

    Frames of 2048 samples (4096 above 60 kHz) every half frame, the first
    centred on sample 0. Reads the recording once, in order. Pure apart from
    the reads; runs on a background thread.

    @param reader       reads the recording; asked only for frames inside it
    @param channels     channel count (values below 1 count as 1); the channels are averaged
    @param length       the recording's length in samples
    @param sampleRate   Hz
    @param labels       one byte per mask block: 0 a pause, anything else not
    @param maskBlock    samples per label (values below 1 count as 1)
    @param stop         asked every 256 frames; true gives up
    @returns the map, or null when stopped
*/
std::shared_ptr<const MusicMap> detectMusic (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                             double sampleRate, const std::vector<std::uint8_t>& labels,
                                             std::int32_t maskBlock, const StopQuery& stop);

/** How much of a bin the music estimate explains: 1 up to the estimate, then
    falling fast, 0.2 at twice it: a^2 / (a^2 + (2 (x - a))^2) with a = min(x, estimate).

    @param magnitude  the frame's magnitude in the bin
    @param estimate   the music estimate's magnitude there
*/
float musicShareOf (float magnitude, float estimate) noexcept;

} // namespace vellora
