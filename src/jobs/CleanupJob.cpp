#include "jobs/CleanupJob.h"

#include "analysis/CleanupFeaturesPass.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <functional>
#include <thread>

std::shared_ptr<const vellora::CleanupFeatures> runCleanupAnalysis (juce::AudioFormatManager& formats,
                                                                    const juce::File& file, std::int64_t length,
                                                                    double sampleRate, std::int32_t levelBlockSize,
                                                                    const vellora::StopQuery& shouldStop)
{
    // The job's own reader: integer samples come out as floats, and whatever
    // the file fails to deliver reads as silence.
    std::unique_ptr<juce::AudioFormatReader> formatReader (formats.createReaderFor (file));
    if (formatReader == nullptr)
        return nullptr;

    const auto channels = std::max (1, (int) formatReader->numChannels);
    RecordingReader reader (std::move (formatReader));
    const auto helpers = std::thread::hardware_concurrency() > 1 ? 1 : 0;

    return vellora::computeCleanupFeatures (std::cref (reader), channels, length, sampleRate, levelBlockSize,
                                            shouldStop, helpers);
}
