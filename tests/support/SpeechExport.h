#pragma once

#include "render/ExportTask.h"
#include "render/RecordingFormats.h"
#include "support/TestData.h"

namespace vellora::test
{
/** A format manager that reads and writes the usual formats, shared by a test program. */
inline juce::AudioFormatManager& testFormats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        registerRecordingFormats (manager);
    return manager;
}

/** Frames of tests/data/speech-48k-mono.wav (48 kHz, mono, 24-bit). */
inline constexpr std::int64_t speechLength = 743261;

/** An export of the speech test recording, 24-bit as recorded, with two
    kept stretches (a cut of about a second) in the given layout.
*/
inline ExportRequest speechExportRequest (const juce::File& target, std::int32_t layout)
{
    ExportRequest r;
    r.recording = dataFile ("speech-48k-mono.wav");
    r.target = target;
    r.plan = buildEditMap ({ { 0, 200000 }, { 260000, speechLength } }, speechLength, 480, layout);
    r.recordingRate = 48000.0;
    r.recordingChannels = 1;
    r.options = { 0.0, 24, 0, 0.0f };
    return r;
}
} // namespace vellora::test
