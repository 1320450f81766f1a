#pragma once

#include "analysis/BiquadSection.h"
#include "analysis/ClickCandidates.h"
#include "support/TestData.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace vellora::test
{
/** Audio in memory, one vector per channel. */
using Audio = std::vector<std::vector<float>>;

/** Gaussian noise of a given RMS, repeatable by seed. */
inline std::vector<float> gaussianNoise (std::int64_t length, float rms, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> value (0.0f, rms);
    std::vector<float> x ((size_t) length);
    for (auto& s : x)
        s = value (random);
    return x;
}

/** A block reader over audio in memory: silence outside it. */
struct AudioReader
{
    const Audio* audio = nullptr;
    int reads = 0;

    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t n)
    {
        ++reads;
        const auto length = audio->empty() ? 0 : (std::int64_t) (*audio)[0].size();
        for (std::int32_t c = 0; c < n; ++c)
        {
            const auto& source = (*audio)[(size_t) std::min<std::int32_t> (c, (std::int32_t) audio->size() - 1)];
            for (std::int32_t i = 0; i < count; ++i)
            {
                const auto p = start + i;
                channels[c][i] = p >= 0 && p < length ? source[(size_t) p] : 0.0f;
            }
        }
    }
};

/** The click signal of a recording (the channel mean high-passed at 1500 Hz)
    fed to a detector in blocks of one second, the way the clean-up pass feeds it.
*/
inline std::vector<ClickDetection> detectClicks (const Audio& audio, double rate)
{
    BiquadSection first, second;
    designButterworthSection (first, rate, 1500.0, butterworthQ1);
    designButterworthSection (second, rate, 1500.0, butterworthQ2);

    ClickDetector detector (rate);
    const auto length = (std::int64_t) audio[0].size();
    const auto block = (std::int64_t) std::max (1L, std::lround (rate * 0.01)) * 100;
    for (std::int64_t pos = 0; pos < length; pos += block)
    {
        for (auto t = pos; t < std::min (length, pos + block); ++t)
        {
            float sum = 0.0f;
            for (const auto& channel : audio)
                sum += channel[(size_t) t];
            detector.push (second.process (first.process (sum / (float) audio.size())));
        }
        detector.scanCompleteWindows();
    }
    detector.scanRemainingWindows();
    return detector.takeDetections();
}

/** Detection, merging and refinement of a recording in memory. */
inline std::vector<ClickCandidate> findClicks (const Audio& audio, double rate, int helperThreads = 0)
{
    AudioReader reader { &audio };
    std::vector<ClickCandidate> candidates;
    findClickCandidates (detectClicks (audio, rate), std::ref (reader), (std::int32_t) audio.size(),
                         (std::int64_t) audio[0].size(), rate, nullptr, candidates, helperThreads);
    return candidates;
}

/** Reads a WAV file into memory. */
inline Audio readWav (const juce::File& file, double* rate = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "can't read " << file.getFullPathName();
        return {};
    }
    if (rate != nullptr)
        *rate = reader->sampleRate;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    Audio audio ((size_t) buffer.getNumChannels());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        audio[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return audio;
}

/** The speech test recording with single-sample spikes of 0.8 at 2.000 s and
    5.500 s (samples 96000 and 264000), as the clicks fixture is made.
*/
inline Audio speechWithClicks (Audio* clean = nullptr)
{
    auto audio = readWav (dataFile ("speech-48k-mono.wav"));
    if (clean != nullptr)
        *clean = audio;
    if (! audio.empty())
        for (const auto at : { 96000, 264000 })
            audio[0][(size_t) at] = 0.8f;
    return audio;
}

/** Pink noise at about -40 dBFS from sox, 48 kHz mono 24-bit, read into
    memory; empty (with a failure noted) when sox is missing.
*/
inline Audio pinkNoiseFromSox (double seconds)
{
    TempFolder temp;
    const auto file = temp / "pink.wav";
    const auto command = "sox -n -r 48000 -c 1 -b 24 \"" + file.getFullPathName() + "\" synth "
                         + juce::String (seconds) + " pinknoise vol 0.01 2>/dev/null";
    if (std::system (command.toRawUTF8()) != 0)
    {
        ADD_FAILURE() << "sox is needed for this test";
        return {};
    }
    return readWav (file);
}

/** The stretch of a candidate as [start, end). */
inline std::pair<std::int64_t, std::int64_t> stretchOf (const ClickCandidate& c)
{
    return { c.position, c.position + c.width };
}

/** The candidate whose stretch covers a sample, or null. */
inline const ClickCandidate* candidateCovering (const std::vector<ClickCandidate>& candidates, std::int64_t at)
{
    for (const auto& c : candidates)
        if (c.position <= at && at < c.position + c.width)
            return &c;
    return nullptr;
}
} // namespace vellora::test
