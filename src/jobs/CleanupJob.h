#pragma once

#include "analysis/CleanupFeatures.h"
#include "analysis/RecordingReader.h"
#include "render/RecordingAsOpened.h"

#include <cstdint>
#include <memory>

/** The body of the clean-up job: opens its own reader of the recording and
    runs the clean-up analysis over it, with the level-block size as the
    frame hop, on the calling thread (and, on a computer with more than one
    core, one helper thread).

    @param recording      the recording as it was opened
    @param length         the recording's length in samples, as opened
    @param sampleRate     its sample rate, Hz
    @param levelBlockSize samples per level block of the first analysis
    @param shouldStop     the job's stop query
    @returns the features; null when no reader takes the file, the job was
             told to stop, or the reading wasn't whole (recording.trouble()
             tells why)
*/
std::shared_ptr<const vellora::CleanupFeatures> runCleanupAnalysis (RecordingAsOpened& recording, std::int64_t length,
                                                                    double sampleRate, std::int32_t levelBlockSize,
                                                                    const vellora::StopQuery& shouldStop);
