#pragma once

// The one-hour 48 kHz stereo 24-bit recording that the benchmarks of the first
// analysis read, and longer ones of the same make: made once in the temporary
// folder from the speech test data.

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace vellora::bench
{
/** The facts of the hour recording. */
struct HourRecording
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int channels = 2;
    static constexpr int bitsPerSample = 24;
    static constexpr juce::int64 frames = 3600 * 48000LL;
};

/** A recording of `frames` frames named after `length` ("1h", "10min"):
    the speech test data laid end to end with changing gains, the right
    channel quieter and a little late. Written once, then reused. */
inline juce::File speechRecording (juce::int64 frames, const juce::String& length)
{
    constexpr auto channels = HourRecording::channels;
    constexpr int blockFrames = 65536;

    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vellora-bench-" + length + "-48k-stereo-24bit.wav");
    if (file.existsAsFile() && file.getSize() > frames * channels * 3)
        return file;

    juce::WavAudioFormat wav;
    const auto speechFile = juce::File (VELLORA_BENCH_DATA_DIR).getChildFile ("speech-48k-mono.wav");
    std::unique_ptr<juce::AudioFormatReader> speechReader (wav.createReaderFor (speechFile.createInputStream().release(), true));
    if (speechReader == nullptr)
    {
        std::fprintf (stderr, "can't read %s\n", speechFile.getFullPathName().toRawUTF8());
        std::exit (1);
    }
    const int speechLength = static_cast<int> (speechReader->lengthInSamples);
    juce::AudioBuffer<float> speech (1, speechLength);
    speechReader->read (&speech, 0, speechLength, 0, true, false);

    const auto partial = file.getSiblingFile (file.getFileName() + ".part");
    partial.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (partial.createOutputStream().release(),
                                                                          HourRecording::sampleRate, channels,
                                                                          HourRecording::bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        std::fprintf (stderr, "can't write %s\n", partial.getFullPathName().toRawUTF8());
        std::exit (1);
    }

    static constexpr float tileGains[] = { 1.0f, 0.7f, 1.3f, 0.5f, 0.9f, 1.1f, 0.6f };
    static constexpr int rightDelay = 113;
    juce::AudioBuffer<float> out (channels, blockFrames);
    for (juce::int64 pos = 0; pos < frames; pos += blockFrames)
    {
        const int n = static_cast<int> (std::min<juce::int64> (blockFrames, frames - pos));
        for (int i = 0; i < n; ++i)
        {
            const auto at = [&] (juce::int64 frame)
            {
                if (frame < 0)
                    return 0.0f;
                const auto tile = static_cast<std::size_t> (frame / speechLength);
                return speech.getSample (0, static_cast<int> (frame % speechLength)) * tileGains[tile % std::size (tileGains)];
            };
            out.setSample (0, i, 0.9f * at (pos + i));
            out.setSample (1, i, 0.7f * at (pos + i - rightDelay));
        }
        writer->writeFromAudioSampleBuffer (out, 0, n);
    }
    writer.reset();
    partial.moveFileTo (file);
    return file;
}

/** A recording of whole hours (see speechRecording). */
inline juce::File recordingOfHours (int hours)
{
    return speechRecording (HourRecording::frames * hours, juce::String (hours) + "h");
}

/** A recording of whole minutes (see speechRecording). */
inline juce::File recordingOfMinutes (int minutes)
{
    return speechRecording ((juce::int64) minutes * 60 * (juce::int64) HourRecording::sampleRate, juce::String (minutes) + "min");
}

/** The one-hour recording (see recordingOfHours). */
inline juce::File hourRecording()
{
    return recordingOfHours (1);
}
} // namespace vellora::bench
