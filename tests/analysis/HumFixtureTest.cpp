// The hum detection on real speech with mains hum mixed in: the 60 Hz
// recording of the test data and a 50 Hz one that sox makes the same way,
// with pauses found as the program finds them. numpy measures the hum in the
// same stretches: the fundamental as the peak of a zero-padded FFT of the
// pauses (speech set to zero), each harmonic's level by a periodogram there.

#include "analysis/AutoThreshold.h"
#include "analysis/HumFinding.h"
#include "analysis/HumSpectrum.h"
#include "analysis/LevelAnalyzer.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace vellora::test;

namespace
{
const char* const numpyReference = R"(
import sys
import numpy as np
x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
rate, nominal = float(sys.argv[2]), float(sys.argv[3])
gate = np.zeros_like(x)
pairs = [int(v) for v in sys.argv[4:]]
for s, e in zip(pairs[0::2], pairs[1::2]):
    gate[s:e] = 1.0
y = x * gate
size = 1 << 24
spectrum = np.abs(np.fft.rfft(y, size))
lo, hi = int(0.9 * nominal * size / rate), int(1.1 * nominal * size / rate)
k = lo + int(np.argmax(spectrum[lo:hi]))
a, b, c = np.log(spectrum[k - 1:k + 2])
f0 = (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / size
n = np.arange(len(x))
levels = [20 * np.log10(2 * abs(np.sum(y * np.exp(-2j * np.pi * h * f0 * n / rate))) / gate.sum()) for h in (1, 2, 3, 4)]
print(f0, *levels)
)";

// Reads only the first channel of a WAV file as floats and reports its sample rate through rate;
// an unreadable file gives an empty vector and leaves rate as it was.
std::vector<float> readMono (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    // Passing true hands the released input stream over to the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    std::vector<float> samples ((std::size_t) reader->lengthInSamples);
    float* channel = samples.data();
    // read takes an array of channel pointers; one pointer reads one channel, from position 0.
    reader->read (&channel, 1, 0, (int) reader->lengthInSamples);
    return samples;
}
} // namespace

TEST (HumFixtures, FoundAndMeasuredAsNumpyMeasuresThem)
{
    TempFolder folder;
    const auto made50 = folder / "speech-hum50.wav";
    // The 50 Hz fixture is made from the clean speech file at run time; the 60 Hz one comes with
    // the test data.
    runProgram ({ "bash", juce::String (VELLORA_SOURCE_DIR) + "/tests/support/make-hum-fixture.sh",
                  dataFile ("speech-48k-mono.wav").getFullPathName(), made50.getFullPathName(), "50" });

    struct Case
    {
        juce::File file;
        double mains;
    };
    for (const auto& c : { Case { dataFile ("speech-hum60-48k-mono.wav"), 60.0 }, Case { made50, 50.0 } })
    {
        SCOPED_TRACE (c.file.getFileName());
        double rate = 0.0;
        const auto audio = readMono (c.file, rate);
        // An empty read means the file could not be opened or made, which the message puts down to
        // sox.
        ASSERT_FALSE (audio.empty()) << "sox is needed (scripts/setup.sh)";
        const auto length = (std::int64_t) audio.size();

        // The pauses as the first analysis finds them.
        vellora::LevelAnalyzer levels;
        levels.prepare (rate, 1, 80.0f);
        const float* input = audio.data();
        levels.process (&input, 1, (int) length);
        levels.finish();
        // The pause threshold is picked from percentiles of the measured block levels.
        const auto pauses = vellora::collectHumPauses (levels.levels, levels.blockSize,
                                                       pickThresholdFromPercentiles (levels.levels), length, rate);
        ASSERT_GE (pauses.size(), 5u);

        // Reads past the end give zeros, so a request running over the length stays defined.
        const vellora::MonoReader reader = [&] (std::int64_t start, std::int32_t count, float* out)
        {
            for (std::int32_t j = 0; j < count; ++j)
                out[j] = start + j < length ? audio[(std::size_t) (start + j)] : 0.0f;
        };
        const auto scan = vellora::buildHumScan (reader, length, rate, pauses, [] { return false; });
        const auto finding = vellora::scanHum (scan);

        juce::StringArray arguments;
        const auto raw = folder / "audio.f32";
        // The audio goes out as raw float32, the dtype numpy's fromfile expects.
        writeRaw (raw, audio);
        arguments.add (raw.getFullPathName());
        arguments.add (juce::String (rate));
        arguments.add (juce::String (c.mains));
        // Each excerpt's [start, end) becomes one argument pair, so numpy gates exactly the
        // stretches the scan measured.
        for (const auto& e : scan.excerpts)
        {
            arguments.add (juce::String (e.start));
            arguments.add (juce::String (e.start + (std::int64_t) e.samples.size()));
        }
        const auto reference = numbersIn (runPython (numpyReference, arguments));
        // The script prints five numbers, f0 and four harmonic levels; any other count means it
        // did not run.
        ASSERT_EQ (reference.size(), 5u) << "numpy is needed (scripts/setup.sh)";

        EXPECT_TRUE (scan.inPauses);
        EXPECT_TRUE (finding.found);
        // numpy's fundamental must lie within 0.01 Hz of the nominal mains, and the finding within
        // 0.005 Hz of numpy's.
        EXPECT_NEAR (reference[0], c.mains, 0.01); // the fixture itself
        EXPECT_NEAR (finding.fundamentalHz, reference[0], 0.005);
        EXPECT_EQ (finding.foundHarmonics, (std::vector<std::int32_t> { 1, 2, 3, 4 }));
        ASSERT_GE (finding.harmonicLevelDb.size(), 4u);
        for (std::size_t h = 0; h < 4; ++h)
        {
            EXPECT_NEAR (finding.harmonicLevelDb[h], reference[h + 1], 1.5) << "harmonic " << h + 1;
            // Every harmonic must read about -66 dB, the level it was mixed in at.
            EXPECT_NEAR (finding.harmonicLevelDb[h], -66.0, 1.5) << "harmonic " << h + 1; // as mixed
        }
        // No other tones may be reported.
        EXPECT_TRUE (finding.toneHz.empty());

        // Tracked through the pauses and taken off, each harmonic's bin of the
        // pauses' spectrum falls far down.
        const vellora::RecordingReader channels = [&] (std::int64_t start, std::int32_t count, float* const* out, std::int32_t)
        {
            reader (start, count, out[0]);
        };
        const auto track = vellora::trackHum (channels, 1, length, rate, finding.fundamentalHz, pauses, [] { return false; });
        const auto after = vellora::computeHumSpectrum (scan, &track, 4);
        ASSERT_EQ (after.size(), scan.spectrum.size());
        for (int h = 1; h <= 4; ++h)
        {
            // The harmonic's bin: at 48 kHz binHz is 1.46484375, so 60 Hz falls at 40.96 and
            // rounds to bin 41.
            const auto bin = (std::size_t) std::lround (h * finding.fundamentalHz / scan.binHz);
            // After the track is taken off, each harmonic's bin must lie more than 20 dB lower.
            EXPECT_LT (after[bin], scan.spectrum[bin] - 20.0f) << "harmonic " << h;
        }
    }
}
