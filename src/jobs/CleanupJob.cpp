#include "jobs/CleanupJob.h"

#include "analysis/CleanupFeaturesPass.h"
#include "render/RecordingReader.h"
#include "render/SpeechLevels.h"

#include <algorithm>
#include <functional>
#include <thread>

std::shared_ptr<const vellora::CleanupFeatures> runCleanupAnalysis (RecordingAsOpened& recording, std::int64_t length,
                                                                    double sampleRate, std::int32_t levelBlockSize,
                                                                    const vellora::StopQuery& shouldStop)
{
    // The job's own reader: integer samples come out as floats, and whatever
    // the file fails to deliver reads as silence, which is why a reading
    // that wasn't whole keeps nothing.
    auto formatReader = recording.openReader();
    if (formatReader == nullptr)
        return nullptr;

    const auto channels = std::max (1, (int) formatReader->numChannels);
    RecordingReader reader (std::move (formatReader));
    const auto helpers = std::thread::hardware_concurrency() > 1 ? 1 : 0;

    auto features = vellora::computeCleanupFeatures (std::cref (reader), channels, length, sampleRate, levelBlockSize,
                                                     shouldStop, helpers);

    // The compressor and the tone shaping read the statistics of the speech
    // levels each time a snapshot is built or compared; gathering them here
    // keeps their first, slowest time (a long recording holds millions of
    // frames) off the message thread.
    if (features == nullptr || recording.trouble().found())
        return nullptr;
    speechLevelStatisticsOf (features);
    return features;
}
