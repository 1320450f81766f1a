#pragma once

// Feeds the clean-up analysis modules (pitch path, block statistics, room echo)
// the way the clean-up pass does, for the tests and the benchmarks: one read
// of the recording in blocks of 100 frames, the channel mean low-passed at
// 1200 Hz into the pitch path, frames closed every hop samples, spectrum blocks
// every fftSize samples, then the end steps. Only the unfiltered frame level
// is kept of the band levels, and no clicks are looked for.

#include "analysis/BiquadSection.h"
#include "analysis/BlockStatistics.h"
#include "analysis/CleanupFeatures.h"
#include "analysis/LevelPercentile.h"
#include "analysis/PitchTracker.h"
#include "analysis/RecordingReader.h"
#include "analysis/RoomEcho.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vellora::test
{
/** What the driver found besides the record. */
struct DrivenFeatures
{
    std::shared_ptr<CleanupFeatures> record;       /**< Null when stopped. */
    std::vector<PitchPoint> pitchPoints;           /**< Every confident pitch point. */
    std::vector<FormantMeasurement> formants;      /**< Every formant measurement. */
};

/** Options of one drive. */
struct DriveOptions
{
    bool roomEcho = false; /**< Learn the room-echo model at the end. */
    StopQuery stopRequested;
};

/** Runs the modules over a recording as the clean-up pass feeds them. */
inline DrivenFeatures driveCleanupModules (const RecordingReader& reader, int channels, std::int64_t length,
                                           double sampleRate, int hop, const DriveOptions& options = {})
{
    channels = std::max (1, channels);
    hop = std::max (1, hop);
    const auto stop = [&options] { return options.stopRequested && options.stopRequested(); };

    DrivenFeatures out;
    auto record = std::make_shared<CleanupFeatures>();
    record->sampleRate = sampleRate;
    record->channels = channels;
    record->hop = hop;
    record->length = std::max<std::int64_t> (0, length);
    record->fftSize = CleanupFeatures::fftSizeFor (sampleRate);
    const int fftSize = record->fftSize;

    PitchTracker pitch (sampleRate);
    record->lowSpectrumBins = pitch.lowSpectrumBins();
    record->lowSpectrumBinHz = pitch.lowSpectrumBinHz();
    BlockStatistics blocks (channels, sampleRate, fftSize);

    BiquadSection pitchFilter[2];
    designButterworthLowPass (pitchFilter[0], sampleRate, 1200.0, butterworthQ1);
    designButterworthLowPass (pitchFilter[1], sampleRate, 1200.0, butterworthQ2);

    // The per-frame vectors are filled to their known size without moving.
    const auto expectedFrames = static_cast<std::size_t> (CleanupFeatures::frameCountFor (length, hop));
    for (auto* v : { &record->levelDb, &record->voicing, &record->pitchHz })
        v->reserve (expectedFrames);
    record->lowSpectrum.reserve (expectedFrames * static_cast<std::size_t> (record->lowSpectrumBins));

    const int readSize = hop * 100;
    std::vector<std::vector<float>> read (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (readSize)));
    std::vector<float*> readPointers;
    for (auto& r : read)
        readPointers.push_back (r.data());
    std::vector<std::vector<float>> block (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (fftSize)));
    std::vector<float> mono (static_cast<std::size_t> (std::min (hop, fftSize)));
    std::vector<const float*> blockPointers;
    for (auto& b : block)
        blockPointers.push_back (b.data());

    double levelSum = 0.0;
    int frameCount = 0, blockPosition = 0;
    const auto closeFrame = [&]
    {
        const auto rms = static_cast<float> (std::sqrt (levelSum / std::max (1, frameCount * channels)));
        record->levelDb.push_back (rms > 1e-5f ? 20.0f * std::log10 (rms) : -100.0f);
        const float voicing = pitch.analysePitchFrame (static_cast<std::int32_t> (record->levelDb.size() - 1), out.pitchPoints);
        record->voicing.push_back (voicing);
        record->pitchHz.push_back (pitch.currentPitch());
        pitch.appendLowSpectrum (record->lowSpectrum);
        levelSum = 0.0;
        frameCount = 0;
    };

    for (std::int64_t pos = 0; pos < length; pos += readSize)
    {
        if (stop())
            return out;
        const auto n = static_cast<int> (std::min<std::int64_t> (length - pos, readSize));
        reader (pos, n, readPointers.data(), channels);

        // Stretches of samples up to the next frame or block end, each one
        // channel after the other.
        for (int i = 0; i < n;)
        {
            const int step = std::min ({ n - i, hop - frameCount, fftSize - blockPosition });
            for (int j = 0; j < step; ++j)
                mono[static_cast<std::size_t> (j)] = 0.0f;
            for (int c = 0; c < channels; ++c)
            {
                float* x = read[static_cast<std::size_t> (c)].data() + i;
                float* into = block[static_cast<std::size_t> (c)].data() + blockPosition;
                for (int j = 0; j < step; ++j)
                {
                    const float v = x[j] - x[j] == 0.0f ? x[j] : 0.0f; // NaN and infinity count as 0
                    into[j] = v;
                    mono[static_cast<std::size_t> (j)] += v;
                }
                // Two running sums keep the additions from waiting on each other.
                double even = 0.0, odd = 0.0;
                int j = 0;
                for (; j + 1 < step; j += 2)
                {
                    even += static_cast<double> (into[j]) * into[j];
                    odd += static_cast<double> (into[j + 1]) * into[j + 1];
                }
                if (j < step)
                    even += static_cast<double> (into[j]) * into[j];
                levelSum += even + odd;
            }
            // The filters run on copies the compiler can keep in registers (the
            // pitch path's stores could otherwise be their states).
            BiquadSection first = pitchFilter[0], second = pitchFilter[1];
            for (int j = 0; j < step; ++j)
                pitch.push (second.process (first.process (mono[static_cast<std::size_t> (j)] / static_cast<float> (channels))));
            pitchFilter[0] = first;
            pitchFilter[1] = second;

            i += step;
            frameCount += step;
            blockPosition += step;
            if (frameCount == hop)
                closeFrame();
            if (blockPosition == fftSize)
            {
                blocks.processBlock (blockPointers.data(), pitch.currentPitch(), record->voicing.empty() ? 0.0f : record->voicing.back());
                blockPosition = 0;
            }
        }
    }
    if (frameCount > 0)
        closeFrame();

    const auto frames = static_cast<std::int64_t> (record->levelDb.size());
    pitch.recentreLowSpectrum (record->lowSpectrum, frames, hop);
    record->quietLevelDb = levelPercentile (record->levelDb, 0.1);
    record->loudLevelDb = levelPercentile (record->levelDb, 0.95);

    std::vector<float> confident;
    for (const auto& p : out.pitchPoints)
        if (p.frame >= 0 && p.frame < frames && record->levelDb[static_cast<std::size_t> (p.frame)] >= record->loudLevelDb - 20.0f)
            confident.push_back (p.pitchHz);
    if (confident.size() >= 20)
        record->medianPitchHz = levelPercentile (confident, 0.5);

    std::vector<float> formantLists[4];
    for (const auto& m : blocks.formantMeasurements())
        if (m.levelDb >= record->loudLevelDb - 20.0f)
            for (int k = 0; k < 4; ++k)
                formantLists[k].push_back (m.formantHz[static_cast<std::size_t> (k)]);
    if (formantLists[0].size() >= 30)
    {
        double weighted = 0.0;
        for (int k = 0; k < 4; ++k)
        {
            record->formantHz[static_cast<std::size_t> (k)] = levelPercentile (formantLists[k], 0.5);
            weighted += (k + 0.5) * record->formantHz[static_cast<std::size_t> (k)];
        }
        record->formantSpacingHz = static_cast<float> (weighted / 21.0);
    }
    blocks.fillSpectra (*record);
    out.formants = blocks.formantMeasurements();

    if (options.roomEcho)
    {
        record->roomEcho = learnRoomEcho (reader, channels, length, *record, options.stopRequested);
        if (stop())
            return out;
    }
    out.record = record;
    return out;
}

/** A reader over channel vectors held in memory (frames outside them read as 0). */
struct MemoryRecording
{
    std::vector<std::vector<float>> channels;

    std::int64_t length() const { return channels.empty() ? 0 : static_cast<std::int64_t> (channels[0].size()); }

    RecordingReader reader() const
    {
        return [this] (std::int64_t start, std::int32_t count, float* const* out, std::int32_t numChannels)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const auto& source = channels[static_cast<std::size_t> (std::min<int> (c, static_cast<int> (channels.size()) - 1))];
                for (int i = 0; i < count; ++i)
                {
                    const auto at = start + i;
                    out[c][i] = at >= 0 && at < static_cast<std::int64_t> (source.size()) ? source[static_cast<std::size_t> (at)] : 0.0f;
                }
            }
        };
    }
};
} // namespace vellora::test
