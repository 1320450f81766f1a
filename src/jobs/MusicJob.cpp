/*
 * Builds the per-block labels that music detection learns from, and runs the detection over a
 * fresh reader of the recording. runMusicDetection opens the reader, copies the labels with every
 * left-out stretch marked 2 through musicLabels, and hands both to vellora::detectMusic with the
 * same block size. A reading trouble recorded on the recording discards the map.
 */
#include "jobs/MusicJob.h"

#include "analysis/MusicDetection.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <functional>

std::vector<std::uint8_t> musicLabels (const std::vector<std::uint8_t>& labels, const std::vector<Interval>& stretches,
                                       std::int32_t levelBlockSize)
{
    auto result = labels;
    const auto block = (std::int64_t) std::max<std::int32_t> (levelBlockSize, 1);
    const auto count = (std::int64_t) result.size();
    for (const auto& s : stretches)
    {
        if (s.end <= s.start)
            continue;
        // From the block that holds the start to the last that begins before the end.
        const auto from = std::clamp<std::int64_t> (s.start / block, 0, count);
        // With a block of 100 and the stretch [250, 401), from is 2 and to is 400 / 100 + 1 = 5.
        // Blocks 2, 3 and 4 are marked, since block 4 starts at 400, before the end. Both bounds
        // are clamped to the labels that exist.
        const auto to = std::clamp<std::int64_t> ((s.end - 1) / block + 1, 0, count);
        // std::max keeps the fill range from running backwards.
        std::fill (result.begin() + from, result.begin() + std::max (from, to), (std::uint8_t) 2);
    }
    return result;
}

std::shared_ptr<const vellora::MusicMap> runMusicDetection (RecordingAsOpened& recording, std::int64_t length,
                                                            double sampleRate,
                                                            std::int32_t levelBlockSize,
                                                            std::shared_ptr<const std::vector<std::uint8_t>> labels,
                                                            std::shared_ptr<const std::vector<Interval>> stretches,
                                                            const vellora::StopQuery& shouldStop)
{
    auto formatReader = recording.openReader();
    if (formatReader == nullptr)
        return nullptr;

    const auto channels = std::max (1, (int) formatReader->numChannels);
    RecordingReader reader (std::move (formatReader));
    // A null labels or stretches pointer becomes an empty vector. With no labels, count is 0, so
    // no stretch marks anything.
    const auto blocks = musicLabels (labels != nullptr ? *labels : std::vector<std::uint8_t>(),
                                     stretches != nullptr ? *stretches : std::vector<Interval>(), levelBlockSize);
    auto map = vellora::detectMusic (std::cref (reader), channels, length, sampleRate, blocks,
                                     std::max<std::int32_t> (levelBlockSize, 1), shouldStop);
    // The map is dropped even when detection finished, as soon as the reading was not whole.
    return recording.trouble().found() ? nullptr : map;
}
