#pragma once

#include "analysis/CleanupFeatures.h"
#include "analysis/RecordingReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

/** The body of the clean-up job: opens its own reader of the recording and
    runs the clean-up analysis over it, with the level-block size as the
    frame hop, on the calling thread (and, on a computer with more than one
    core, one helper thread).

    @param formats        makes the reader; must outlive the call
    @param file           the recording
    @param length         the recording's length in samples, as opened
    @param sampleRate     its sample rate, Hz
    @param levelBlockSize samples per level block of the first analysis
    @param shouldStop     the job's stop query
    @returns the features; null when no reader takes the file or the job was told to stop
*/
std::shared_ptr<const vellora::CleanupFeatures> runCleanupAnalysis (juce::AudioFormatManager& formats,
                                                                    const juce::File& file, std::int64_t length,
                                                                    double sampleRate, std::int32_t levelBlockSize,
                                                                    const vellora::StopQuery& shouldStop);
