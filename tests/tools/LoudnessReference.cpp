// Reads a WAV file and measures it with libebur128, the independent
// reference the whole-program scripts check exported files against. Prints
// one line: integrated loudness (LUFS), loudness range (LU), true peak
// (dBTP, the largest of the channels) and sample peak (dBFS).
//
//     vellora_loudness_reference file.wav
//     integrated=-16.021 range=4.310 truePeak=-1.120 samplePeak=-1.402

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

int main (int argc, char** argv)
{
    // Exits with status 2 for wrong usage, 1 when the file can't be read or measured, and 0 after
    // printing.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s file.wav\n", argv[0]);
        return 2;
    }

    juce::WavAudioFormat wav;
    // A relative argument is resolved against the working directory.
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // The final true has the reader take over the released stream.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        std::fprintf (stderr, "can't read %s\n", argv[1]);
        return 1;
    }

    const auto channels = (int) reader->numChannels;
    // Each mode enables one of the four queries made after reading.
    auto* state = ebur128_init ((unsigned) channels, (unsigned long) reader->sampleRate,
                                EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    if (state == nullptr)
        return 1;

    // The buffer and the interleaved vector are reused for every block.
    constexpr int block = 65536;
    juce::AudioBuffer<float> buffer (channels, block);
    std::vector<float> interleaved ((size_t) (channels * block));
    for (juce::int64 position = 0; position < reader->lengthInSamples; position += block)
    {
        // The last block is shorter: 100000 frames are read as 65536 and then 34464.
        const auto n = (int) std::min<juce::int64> (block, reader->lengthInSamples - position);
        reader->read (&buffer, 0, n, position, true, true);
        // libebur128 takes interleaved frames, with channel c of frame i at i * channels + c. In
        // stereo, the right channel of frame 3 goes to index 7.
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[(size_t) (i * channels + c)] = buffer.getSample (c, i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
    }

    double integrated = 0.0, range = 0.0, truePeak = 0.0, samplePeak = 0.0;
    ebur128_loudness_global (state, &integrated);
    ebur128_loudness_range (state, &range);
    // The peaks are linear amplitudes per channel, and the largest is kept. Starting at 0.0 means
    // silence gives 0.
    for (int c = 0; c < channels; ++c)
    {
        double tp = 0.0, sp = 0.0;
        ebur128_true_peak (state, (unsigned) c, &tp);
        ebur128_sample_peak (state, (unsigned) c, &sp);
        truePeak = std::max (truePeak, tp);
        samplePeak = std::max (samplePeak, sp);
    }
    // Freed only after every query has been made.
    ebur128_destroy (&state);

    // Converts a linear peak to decibels, so 0.5 gives about -6.02. Zero prints as -200 instead of
    // minus infinity.
    const auto db = [] (double x) { return x > 0.0 ? 20.0 * std::log10 (x) : -200.0; };
    std::printf ("integrated=%.3f range=%.3f truePeak=%.3f samplePeak=%.3f\n", integrated, range, db (truePeak), db (samplePeak));
    return 0;
}
