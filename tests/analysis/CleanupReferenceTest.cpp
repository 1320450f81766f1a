// The clean-up analysis modules measured against independent references:
// scipy's Butterworth design and Welch spectrum, numpy's linear solver and
// praat's pitch.

#include "SyntheticVoice.h"
#include "analysis/BiquadSection.h"
#include "analysis/BlockStatistics.h"
#include "analysis/HannWindow.h"
#include "analysis/RoomEcho.h"
#include "support/MemoryRecording.h"
#include "support/ReferenceTools.h"
#include "support/SpeechExport.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using namespace vellora;
using namespace vellora::test;

namespace
{
constexpr double pi = 3.141592653589793;

/** Magnitude in dB of two sections in series at a frequency, in double. */
double responseDb (const BiquadSection (&sections)[2], double sampleRate, double hz)
{
    // z1 is z^-1 on the unit circle at hz. Each section's response is its numerator over its
    // denominator in z1 with a0 = 1, and sections in series multiply. The float coefficients are
    // widened to double, so the evaluation adds no float rounding of its own.
    const auto z1 = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    std::complex<double> h = 1.0;
    for (const auto& s : sections)
        h *= (double (s.b0) + double (s.b1) * z1 + double (s.b2) * z1 * z1) / (1.0 + double (s.a1) * z1 + double (s.a2) * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

// Decodes the whole file into one float vector per channel and stores its rate in sampleRate. An
// unreadable file gives an empty result and leaves sampleRate as it was.
std::vector<std::vector<float>> readWav (const juce::File& file, double& sampleRate)
{
    auto reader = std::unique_ptr<juce::AudioFormatReader> (testFormats().createReaderFor (file));
    if (reader == nullptr)
        return {};
    sampleRate = reader->sampleRate;
    const auto channels = static_cast<int> (reader->numChannels);
    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (channels, length);
    reader->read (&buffer, 0, length, 0, true, true);
    std::vector<std::vector<float>> out;
    for (int c = 0; c < channels; ++c)
        out.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);
    return out;
}
} // namespace

TEST (CleanupReference, FourthOrderLowPassMatchesScipy)
{
    struct Case
    {
        double rate, cutoff;
    };
    const Case cases[] = { { 48000.0, 50.0 }, { 48000.0, 90.0 }, { 48000.0, 500.0 }, { 48000.0, 1200.0 },
                           { 44100.0, 90.0 }, { 44100.0, 1200.0 }, { 8000.0, 1200.0 } };

    // One line per case: rate, cutoff, then the frequencies; scipy answers with
    // one line of dB values per case.
    const auto frequenciesFor = [] (double rate)
    {
        std::vector<double> frequencies;
        // A log-spaced grid: start at 5 Hz and multiply by 1.07 per step, up to 0.45 of the rate,
        // the design's cutoff ceiling. At 48 kHz the last point therefore lies below 21.6 kHz.
        for (double f = 5.0; f <= 0.45 * rate; f *= 1.07)
            frequencies.push_back (f);
        return frequencies;
    };
    juce::String request;
    for (const auto& c : cases)
    {
        request << c.rate << " " << c.cutoff;
        for (const auto f : frequenciesFor (c.rate))
            request << " " << juce::String (f, 6);
        request << "\n";
    }
    TempFolder folder;
    (folder / "cases.txt").replaceWithText (request);
    // butter with output 'sos' designs the fourth-order filter as second-order sections, and
    // sosfreqz evaluates it at the listed frequencies. There is one output line per input line, in
    // order, so line k answers cases[k].
    const auto lines = juce::StringArray::fromLines (runPython (R"(
import sys
import numpy as np
from scipy.signal import butter, sosfreqz
for line in open(sys.argv[1]):
    v = [float(a) for a in line.split()]
    if not v:
        continue
    sos = butter(4, v[1], fs=v[0], output='sos')
    _, h = sosfreqz(sos, worN=np.array(v[2:]), fs=v[0])
    print(' '.join('%.12g' % x for x in 20 * np.log10(np.abs(h))))
)", { (folder / "cases.txt").getFullPathName() }));
    ASSERT_EQ (lines.size(), static_cast<int> (std::size (cases))) << "python3 with scipy is needed (scripts/setup.sh)";

    for (std::size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        SCOPED_TRACE (testing::Message() << c.cutoff << " Hz at " << c.rate);
        const auto frequencies = frequenciesFor (c.rate);
        const auto reference = numbersIn (lines[static_cast<int> (k)]);
        ASSERT_EQ (reference.size(), frequencies.size());

        // The two sections, designed with the two Butterworth Q values and run in series, form the
        // fourth-order filter. The result must agree with scipy within 0.01 dB at every grid
        // point, stop band included.
        BiquadSection sections[2];
        designButterworthLowPass (sections[0], c.rate, c.cutoff, butterworthQ1);
        designButterworthLowPass (sections[1], c.rate, c.cutoff, butterworthQ2);
        for (std::size_t i = 0; i < frequencies.size(); ++i)
            EXPECT_NEAR (responseDb (sections, c.rate, frequencies[i]), reference[i], 0.01) << frequencies[i] << " Hz";
    }
}

TEST (CleanupReference, NoiseProfileMatchesWelchOfTheQuietStretch)
{
    // Four seconds of white noise at about -41 dB (one level bucket), then eight
    // seconds at -10 dB: the noise profile is the mean spectrum of the quiet blocks.
    const int size = 2048;
    // 4 s at 48 kHz is 192000 samples, or 93.75 blocks of 2048. Integer division keeps 93, so the
    // quiet part is 190464 samples of whole blocks, and no block straddles the switch to loud
    // noise.
    const int quietBlocks = 4 * 48000 / size;
    auto quiet = whiteNoise (static_cast<std::size_t> (quietBlocks * size), 0.0154f, 21);
    auto loud = whiteNoise (8 * 48000, 0.55f, 22);
    std::vector<float> signal (quiet);
    signal.insert (signal.end(), loud.begin(), loud.end());

    BlockStatistics statistics (1, 48000.0, size);
    // Only whole blocks are fed. The 574464 samples make 280 blocks, and the last 1024 samples are
    // never read.
    for (std::size_t at = 0; at + size <= signal.size(); at += size)
    {
        const float* block = signal.data() + at;
        statistics.processBlock (&block, 0.0f, 0.0f);
    }
    CleanupFeatures record;
    statistics.fillSpectra (record);
    ASSERT_EQ (record.noisePower.size(), 1u);
    ASSERT_EQ (record.noisePower[0].size(), 1025u);

    TempFolder folder;
    writeRaw (folder / "quiet.f32", quiet);
    // Welch with the periodic square-root Hann window, no overlap and no detrending averages the
    // blocks' periodograms. The two-sided output avoids doubling bins, and multiplying by the
    // window's energy undoes the density scaling. What remains is each bin's mean squared
    // magnitude over the windowed quiet blocks.
    const auto reference = numbersIn (runPython (R"(
import sys
import numpy as np
from scipy.signal import welch
x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
n = 2048
w = np.sqrt(0.5 - 0.5 * np.cos(2 * np.pi * np.arange(n) / n))
_, p = welch(x, fs=1.0, window=w, nperseg=n, noverlap=0, detrend=False, return_onesided=False, scaling='density')
print(' '.join('%.12g' % v for v in p[:n // 2 + 1] * np.sum(w * w)))
)", { (folder / "quiet.f32").getFullPathName() }));
    ASSERT_EQ (reference.size(), 1025u) << "python3 with scipy is needed (scripts/setup.sh)";

    // The average absolute dB difference over all 1025 bins must stay under 0.5 dB. This allows
    // per-bin scatter, but a profile drawn from the loud noise, about 31 dB higher, would fail.
    double meanDifferenceDb = 0.0;
    for (std::size_t b = 0; b < 1025; ++b)
        meanDifferenceDb += std::abs (10.0 * std::log10 (record.noisePower[0][b] / reference[b]));
    meanDifferenceDb /= 1025.0;
    EXPECT_LT (meanDifferenceDb, 0.5);
}

TEST (CleanupReference, ComplexSolveMatchesNumpy)
{
    // Diagonally dominant random systems are well conditioned.
    constexpr int systems = 5;
    // A fixed seed, so the systems, and numpy's answers to them, are the same on every run.
    std::mt19937 random (8);
    std::normal_distribution<double> gauss;
    std::vector<ComplexMatrix10> matrices (systems);
    std::vector<ComplexVector10> sides (systems);
    std::vector<double> raw;
    for (int s = 0; s < systems; ++s)
    {
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
            {
                auto& v = matrices[static_cast<std::size_t> (s)][i][j];
                v = { gauss (random) + (i == j ? 12.0 : 0.0), gauss (random) };
                // raw interleaves real and imaginary parts. Each system contributes its 100 matrix
                // entries row by row, then its 10 right-hand values, so numpy reads each system as
                // 110 complex values and splits them at 100.
                raw.insert (raw.end(), { v.real(), v.imag() });
            }
        for (auto& v : sides[static_cast<std::size_t> (s)])
        {
            v = { gauss (random), gauss (random) };
            raw.insert (raw.end(), { v.real(), v.imag() });
        }
    }
    TempFolder folder;
    writeRaw (folder / "systems.f64", raw);
    const auto reference = numbersIn (runPython (R"(
import sys
import numpy as np
v = np.fromfile(sys.argv[1], dtype=np.float64).view(np.complex128).reshape(-1, 110)
for s in v:
    x = np.linalg.solve(s[:100].reshape(10, 10), s[100:])
    print(' '.join('%.17g %.17g' % (z.real, z.imag) for z in x))
)", { (folder / "systems.f64").getFullPathName() }));
    ASSERT_EQ (reference.size(), static_cast<std::size_t> (20 * systems)) << "python3 with numpy is needed (scripts/setup.sh)";

    for (std::size_t s = 0; s < systems; ++s)
    {
        // Copies are passed, and x comes back holding the solution. The untouched matrices and
        // sides then serve the residual check, where each row of A x - b must be below 1e-10.
        auto a = matrices[s];
        auto x = sides[s];
        ASSERT_TRUE (solveComplexSystem (a, x));
        for (int i = 0; i < 10; ++i)
        {
            std::complex<double> row;
            for (int j = 0; j < 10; ++j)
                row += matrices[s][i][j] * x[static_cast<std::size_t> (j)];
            EXPECT_LT (std::abs (row - sides[s][static_cast<std::size_t> (i)]), 1e-10);
            // numpy prints 20 numbers per system, a real and an imaginary part for each unknown,
            // so unknown i of system s sits at 20s + 2i.
            const auto at = 20 * s + 2 * static_cast<std::size_t> (i);
            EXPECT_NEAR (x[static_cast<std::size_t> (i)].real(), reference[at], 1e-10);
            EXPECT_NEAR (x[static_cast<std::size_t> (i)].imag(), reference[at + 1], 1e-10);
        }
    }

    // The last row repeats the first, exactly: no pivot is left for the last column.
    ComplexMatrix10 singular {};
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            singular[i][j] = std::round (10.0 * gauss (random)) + (i == j ? 100.0 : 0.0);
    singular[9] = singular[0];
    ComplexVector10 rhs = sides[0];
    EXPECT_FALSE (solveComplexSystem (singular, rhs));
    // An all-zero matrix has no pivot at all, so it must fail too.
    ComplexMatrix10 zero {};
    rhs = sides[0];
    EXPECT_FALSE (solveComplexSystem (zero, rhs));
}

TEST (CleanupReference, MedianPitchOfSpeechMatchesPraat)
{
    for (const char* name : { "speech-48k-mono.wav", "speech-44k1-stereo-16bit.wav" })
    {
        SCOPED_TRACE (name);
        const auto file = dataFile (name);
        // praat's autocorrelation pitch on the mono mix, with an automatic time step, a 75 Hz
        // floor and a 600 Hz ceiling. The median is taken in Hz over the voiced frames.
        const auto praatMedian = numbersIn (runPraat (R"(
form Median pitch
    sentence file
endform
Read from file: file$
Convert to mono
To Pitch (ac): 0, 75, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, 600
median = Get quantile: 0, 0, 0.5, "Hertz"
writeInfoLine: fixed$ (median, 3)
)", { file.getFullPathName() }));
        ASSERT_EQ (praatMedian.size(), 1u) << "praat is needed (scripts/setup.sh)";

        double rate = 0.0;
        MemoryRecording recording { readWav (file, rate) };
        ASSERT_FALSE (recording.channels.empty());
        const auto record = cleanupFeaturesOf (recording, rate);
        ASSERT_NE (record, nullptr);
        // The clean-up median must lie within 5% of praat's: for a 120 Hz median, within 6 Hz.
        EXPECT_NEAR (record->medianPitchHz, praatMedian[0], 0.05 * praatMedian[0]);
    }
}
