/*
 * Test helpers that build audio in memory, serve it through a float format reader or a plain block
 * reader, write and reopen WAV files, and make edit plans and click maps for render tests.
 * randomAudio and rampAudio produce shared Channels that makeReader, MemorySource or writeWav
 * consume; every channel of one buffer has the length of the first.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace vellora::test
{
// Reports 32-bit float data, so callers treat the int buffers below as float bits; length comes
// from the first channel, and no channels gives a length of 0.
MemoryFormatReader::MemoryFormatReader (std::shared_ptr<const Channels> data, double rate)
    : juce::AudioFormatReader (nullptr, "memory"), audio (std::move (data))
{
    sampleRate = rate;
    bitsPerSample = 32;
    usesFloatingPointData = true;
    numChannels = (unsigned int) audio->size();
    lengthInSamples = audio->empty() ? 0 : (juce::int64) audio->front().size();
}

bool MemoryFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                      juce::int64 startSampleInFile, int numSamples)
{
    // Zeroes any part of the request past lengthInSamples before the copy.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);
    // Destination channels past the held channels are left as they were.
    for (int c = 0; c < numDestChannels && c < (int) audio->size(); ++c)
        if (destChannels[c] != nullptr && numSamples > 0)
            std::memcpy (destChannels[c] + startOffsetInDestBuffer, (*audio)[(size_t) c].data() + startSampleInFile,
                         sizeof (float) * (size_t) numSamples);
    return true;
}

std::unique_ptr<juce::AudioFormatReader> makeReader (std::shared_ptr<const Channels> audio, double rate)
{
    return std::make_unique<MemoryFormatReader> (std::move (audio), rate);
}

std::shared_ptr<const Channels> randomAudio (int numChannels, std::int64_t length, unsigned seed)
{
    // The generator runs over channel 0 first, then channel 1, so one seed always gives the same
    // audio.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-0.9f, 0.9f);
    auto audio = std::make_shared<Channels> ((size_t) numChannels, std::vector<float> ((size_t) length));
    for (auto& channel : *audio)
        for (auto& s : channel)
            s = sample (random);
    return audio;
}

std::shared_ptr<const Channels> rampAudio (int numChannels, std::int64_t length)
{
    auto audio = std::make_shared<Channels> ((size_t) numChannels, std::vector<float> ((size_t) length));
    for (size_t c = 0; c < audio->size(); ++c)
        for (size_t i = 0; i < (size_t) length; ++i)
            (*audio)[c][i] = (float) (i + 1) * (float) (c + 1);
    return audio;
}

void MemorySource::operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels)
{
    // Counts calls, so a test can see how many block reads a render made.
    ++reads;
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < count; ++k)
        {
            const auto pos = start + k;
            // The index is clamped to the last channel, so a mono source fills every requested
            // channel with the same samples.
            const auto& channel = (*audio)[std::min<size_t> ((size_t) c, audio->size() - 1)];
            // Positions before 0 or past the end read as silence.
            channels[c][k] = (pos >= 0 && pos < (std::int64_t) channel.size()) ? channel[(size_t) pos] : 0.0f;
        }
}

EditPlan plainEdit (std::int64_t length)
{
    // For length 4800 this keeps [0, 1200), [1800, 2400) and [2880, 4800).
    const std::vector<Interval> kept { { 0, length / 4 }, { length / 4 + length / 8, length / 2 },
                                       { length / 2 + length / 10, length } };
    return buildEditMap (kept, length, 480, cutLayout);
}

void writeFloatWav (const juce::File& file, const Channels& audio, double rate)
{
    writeWav (file, audio, rate, 32);
}

void writeWav (const juce::File& file, const Channels& audio, double rate, int bitsPerSample)
{
    // Deleted first so a file written before doesn't leave old bytes behind what the stream
    // writes.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) audio.size(), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);

    std::vector<const float*> pointers;
    for (const auto& channel : audio)
        pointers.push_back (channel.data());
    // The frame count is taken from the first channel; the writer flushes when it goes out of
    // scope.
    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) audio.front().size()));
}

vellora::ClickCandidate flatClick (std::int64_t position, std::int32_t width, float value, int channels)
{
    vellora::ClickCandidate c;
    c.position = position;
    c.width = width;
    // Replacement is channels vectors of width samples each.
    c.replacement.assign ((size_t) channels, std::vector<float> ((size_t) width, value));
    return c;
}

std::shared_ptr<const vellora::ClickMap> markEveryClick (std::vector<vellora::ClickCandidate> candidates)
{
    auto features = std::make_shared<vellora::CleanupFeatures>();
    features->clickCandidates = std::move (candidates);
    auto map = std::make_shared<vellora::ClickMap>();
    for (size_t i = 0; i < features->clickCandidates.size(); ++i)
    {
        const auto& c = features->clickCandidates[i];
        map->candidates.push_back ((std::int32_t) i);
        // Candidate i is marked by index i with the stretch [position, position + width).
        map->stretches.emplace_back (c.position, c.position + c.width);
    }
    map->features = std::move (features);
    return map;
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The reader takes the stream even when opening fails; a file that isn't a WAV gives null.
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}
} // namespace vellora::test
