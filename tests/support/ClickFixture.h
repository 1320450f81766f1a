#pragma once

// The recording the click tests work on: the 48 kHz speech fixture (or another
// 48 kHz mono fixture) with two single-sample spikes of 0.8, written as a
// 24-bit WAV file.

#include "support/TestData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cstdint>
#include <memory>

namespace vellora::test
{
/** Where the spikes are, in samples: 2.000 s and 5.500 s. */
inline constexpr std::array<std::int64_t, 2> insertedClicks { 96000, 264000 };

/** Writes the speech recording (or the named 48 kHz mono fixture) with the spikes to `file`.
    @returns false when the fixture could not be read or the file written
*/
inline bool writeSpeechWithClicks (const juce::File& file, const char* fixture = "speech-48k-mono.wav")
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (dataFile (fixture).createInputStream().release(), true));
    if (reader == nullptr)
        return false;
    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    for (const auto at : insertedClicks)
        audio.setSample (0, (int) at, 0.8f);

    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace vellora::test
