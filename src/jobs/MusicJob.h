#pragma once

#include "analysis/MusicMap.h"
#include "analysis/RecordingReader.h"
#include "model/IntervalSet.h"
#include "render/RecordingAsOpened.h"

#include <cstdint>
#include <memory>
#include <vector>

/** The body of the music detection job: opens its own reader of the
    recording and looks for a music bed under the voice, on the calling thread.

    The labels say where the pauses are (0) and where the voice talks; every
    given stretch is marked as neither (2), from the block that holds its
    start up to the last block that begins before its end, so that the
    detection learns nothing from it.

    @param recording      the recording as it was opened
    @param length         the recording's length in samples, as opened
    @param sampleRate     its sample rate, Hz
    @param levelBlockSize samples per label (values below 1 count as 1)
    @param labels         one byte per level block, such as the speech mask; null knows no pause
    @param stretches      [start, end) sample stretches to leave out; may be null
    @param shouldStop     the job's stop query
    @returns the map; null when no reader takes the file, the job was told
             to stop, or the reading wasn't whole (recording.trouble() tells why)
*/
std::shared_ptr<const vellora::MusicMap> runMusicDetection (RecordingAsOpened& recording, std::int64_t length, double sampleRate,
                                                            std::int32_t levelBlockSize,
                                                            std::shared_ptr<const std::vector<std::uint8_t>> labels,
                                                            std::shared_ptr<const std::vector<Interval>> stretches,
                                                            const vellora::StopQuery& shouldStop);

/** The labels the detection runs over: a copy of `labels` with the blocks of
    every stretch set to 2.
*/
std::vector<std::uint8_t> musicLabels (const std::vector<std::uint8_t>& labels, const std::vector<Interval>& stretches,
                                       std::int32_t levelBlockSize);
