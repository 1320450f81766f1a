// The loudness measurement on the standard's own test signals (EBU Tech 3341
// and 3342 cases, synthesised here as 48 kHz stereo 24-bit audio), through the
// level analysis as the program runs it, beside libebur128 measuring the same
// samples.

#include "analysis/LevelAnalyzer.h"
#include "analysis/LoudnessMeasurement.h"

#include "support/TestData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;
constexpr int referenceMomentaryStep = 480;  // libebur128 is asked every 10 ms, as our blocks step
constexpr int referenceShortTermStep = 4800; // and every 100 ms for the short-term loudness

/** One stretch of a test signal: a sine at a peak level, for a time. */
struct Stretch
{
    double seconds;
    double peakDbfs;
    double hz = 1000.0;
    double phase = 0.0;
};

/** Stereo samples, both channels alike, rounded to 24 bits; every stretch
    starts at phase 0 of its own sine. Edge fades (half-sine, of the given
    length) shape the very start and end.
*/
std::vector<float> synthesise (const std::vector<Stretch>& stretches, double fadeSeconds = 0.0)
{
    std::vector<float> interleaved;
    for (const auto& s : stretches)
    {
        const auto n = (std::int64_t) std::llround (s.seconds * rate);
        const auto amplitude = std::pow (10.0, s.peakDbfs / 20.0);
        for (std::int64_t i = 0; i < n; ++i)
        {
            const auto x = amplitude * std::sin (2.0 * pi * s.hz * (double) i / rate + s.phase);
            const auto q = (float) (std::round (x * 8388608.0) / 8388608.0);
            interleaved.push_back (q);
            interleaved.push_back (q);
        }
    }

    const auto frames = (std::int64_t) interleaved.size() / 2;
    const auto fade = (std::int64_t) std::llround (fadeSeconds * rate);
    for (std::int64_t i = 0; i < fade && i < frames; ++i)
    {
        const auto w = (float) std::sin (0.5 * pi * ((double) i + 0.5) / (double) fade);
        for (const auto f : { i, frames - 1 - i })
            for (int c = 0; c < 2; ++c)
                interleaved[(size_t) (f * 2 + c)] *= w;
    }
    return interleaved;
}

/** What our level analysis and measurement make of the samples. */
vellora::LoudnessMeasurement ours (const std::vector<float>& interleaved)
{
    const auto frames = (int) (interleaved.size() / 2);
    std::vector<float> left ((size_t) frames), right ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        left[(size_t) i] = interleaved[(size_t) (2 * i)];
        right[(size_t) i] = interleaved[(size_t) (2 * i + 1)];
    }

    vellora::LevelAnalyzer analyser;
    analyser.prepare (rate, 2, 80.0f);
    constexpr int block = 65536;
    for (int p = 0; p < frames; p += block)
    {
        const float* channels[] = { left.data() + p, right.data() + p };
        analyser.process (channels, 2, std::min (block, frames - p));
    }
    analyser.finish();
    return vellora::measureLoudness (analyser.blockLoudness, analyser.truePeaks, {}, true);
}

/** The loudness range of a list of short-term loudness values, LUFS, worked
    as EBU Tech 3342 describes it: the values above -70 LUFS, then those above
    a gate 20 LU under their mean power; the range spans the 10th to the 95th
    percentile, each the value at (count - 1) x p rounded to the nearest.
*/
double rangeOf (const std::vector<double>& shortTerm)
{
    double sum = 0.0;
    int count = 0;
    for (const auto l : shortTerm)
        if (l > -70.0)
        {
            sum += std::pow (10.0, l / 10.0);
            ++count;
        }
    if (count == 0)
        return 0.0;
    const auto gate = std::max (-70.0, 10.0 * std::log10 (sum / count) - 20.0);
    std::vector<double> kept;
    for (const auto l : shortTerm)
        if (l > gate)
            kept.push_back (l);
    if (kept.size() < 2)
        return 0.0;
    std::sort (kept.begin(), kept.end());
    const auto at = [&] (double p) { return kept[(size_t) std::floor ((double) (kept.size() - 1) * p + 0.5)]; };
    return at (0.95) - at (0.1);
}

/** What libebur128 makes of the same samples: the momentary and short-term
    maxima sampled every 10 ms and 100 ms as ours are. Beside its own loudness
    range (`loudnessRangeLu`), which takes one 3 s window a second, the range
    of its short-term loudness taken ten times a second, as ours is.
*/
vellora::LoudnessMeasurement reference (const std::vector<float>& interleaved, bool truePeak,
                                        double* rangeTenPerSecond = nullptr)
{
    const auto mode = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_S | EBUR128_MODE_M
                      | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0);
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (ebur128_init (2, (unsigned long) rate, mode),
                                                                     [] (ebur128_state* s) { ebur128_destroy (&s); });

    vellora::LoudnessMeasurement m;
    m.measured = true;
    double momentaryMax = -HUGE_VAL, shortTermMax = -HUGE_VAL;
    std::vector<double> shortTerm;
    const auto frames = interleaved.size() / 2;
    for (size_t p = 0; p < frames; p += referenceMomentaryStep)
    {
        const auto n = std::min<size_t> (referenceMomentaryStep, frames - p);
        ebur128_add_frames_float (state.get(), interleaved.data() + 2 * p, n);
        if (n < referenceMomentaryStep)
            break;

        double value = 0.0;
        if (p + n >= 19200 && ebur128_loudness_momentary (state.get(), &value) == EBUR128_SUCCESS)
            momentaryMax = std::max (momentaryMax, value);
        if ((p + n) % referenceShortTermStep == 0 && p + n >= 144000
            && ebur128_loudness_shortterm (state.get(), &value) == EBUR128_SUCCESS)
        {
            shortTermMax = std::max (shortTermMax, value);
            shortTerm.push_back (value);
        }
    }

    double integrated = 0.0, range = 0.0;
    ebur128_loudness_global (state.get(), &integrated);
    ebur128_loudness_range (state.get(), &range);
    m.integratedLufs = (float) integrated;
    m.loudnessRangeLu = (float) range;
    m.momentaryMaxLufs = (float) momentaryMax;
    m.shortTermMaxLufs = (float) shortTermMax;
    if (rangeTenPerSecond != nullptr)
        *rangeTenPerSecond = rangeOf (shortTerm);

    if (truePeak)
    {
        double peak = 0.0;
        for (unsigned c = 0; c < 2; ++c)
        {
            double channelPeak = 0.0;
            ebur128_true_peak (state.get(), c, &channelPeak);
            peak = std::max (peak, channelPeak);
        }
        m.truePeakMaxDb = (float) (20.0 * std::log10 (peak));
    }
    return m;
}

constexpr float withinLu = 0.1f;          // of the expected loudness, and of libebur128's
constexpr float rangeWithinLu = 0.05f;    // loudness range, of the expected value and of libebur128's
constexpr float peakWithinDb = 0.3f;      // true peak, of libebur128's
constexpr float rangeTenPerSecondWithinLu = 0.01f; // loudness range, of libebur128's short-term loudness ten times a second

/** The speech fixture in both channels. */
std::vector<float> speechStereo()
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (vellora::test::dataFile ("speech-48k-mono.wav").createInputStream().release(), true));
    const auto n = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> speech (1, n);
    reader->read (&speech, 0, n, 0, true, false);
    std::vector<float> interleaved;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            interleaved.push_back (speech.getSample (0, i));
    return interleaved;
}
} // namespace

TEST (LoudnessReference, IntegratedShortTermAndMomentaryCases)
{
    const struct Case
    {
        const char* name;
        std::vector<Stretch> signal;
        float integrated, shortTermMax, momentaryMax; // expected; NaN where the case says nothing
    } cases[] = {
        { "3341 case 1", { { 20.0, -23.0 } }, -23.0f, -23.0f, -23.0f },
        { "3341 case 2", { { 20.0, -33.0 } }, -33.0f, -33.0f, -33.0f },
        { "3341 case 3", { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }, -23.0f, NAN, NAN },
        { "3341 case 4", { { 10.0, -72.0 }, { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }, -23.0f, NAN, NAN },
        { "3341 case 5", { { 20.0, -26.0 }, { 20.1, -20.0 }, { 20.0, -26.0 } }, -23.0f, NAN, NAN },
        { "3341 case 9", {}, NAN, -23.0f, NAN },
        { "3341 case 12", {}, NAN, NAN, -23.0f },
    };

    for (auto c : cases)
    {
        // Case 9: 1.34 s at -20 dBFS and 1.66 s at -30, five times; case 12:
        // 0.18 s at -20 and 0.22 s at -30, twenty-five times.
        if (c.signal.empty())
        {
            const auto nine = std::string (c.name) == "3341 case 9";
            for (int i = 0; i < (nine ? 5 : 25); ++i)
            {
                c.signal.push_back ({ nine ? 1.34 : 0.18, -20.0 });
                c.signal.push_back ({ nine ? 1.66 : 0.22, -30.0 });
            }
        }

        const auto samples = synthesise (c.signal);
        const auto m = ours (samples);
        const auto r = reference (samples, false);
        ASSERT_TRUE (m.measured) << c.name;

        if (! std::isnan (c.integrated))
        {
            EXPECT_NEAR (m.integratedLufs, c.integrated, withinLu) << c.name;
            EXPECT_NEAR (m.integratedLufs, r.integratedLufs, withinLu) << c.name << " beside libebur128";
        }
        if (! std::isnan (c.shortTermMax))
        {
            EXPECT_NEAR (m.shortTermMaxLufs, c.shortTermMax, withinLu) << c.name;
            EXPECT_NEAR (m.shortTermMaxLufs, r.shortTermMaxLufs, withinLu) << c.name << " beside libebur128";
        }
        if (! std::isnan (c.momentaryMax))
        {
            EXPECT_NEAR (m.momentaryMaxLufs, c.momentaryMax, withinLu) << c.name;
            EXPECT_NEAR (m.momentaryMaxLufs, r.momentaryMaxLufs, withinLu) << c.name << " beside libebur128";
        }
    }
}

TEST (LoudnessReference, TruePeakCases)
{
    // Sines of known true peak whose samples miss the peak by up to 3 dB,
    // with 50 ms half-sine edges so the start and end add no overshoot.
    const double quarter = rate / 4.0;
    const struct Case
    {
        const char* name;
        Stretch tone;
        float truePeak;
    } cases[] = {
        { "3341 case 15: 997 Hz at -6 dBFS", { 2.0, -6.0, 997.0 }, -6.0f },
        { "3341 case 16: fs/4 at 45 degrees, samples 3 dB under", { 2.0, -6.0, quarter, pi / 4.0 }, -6.0f },
        { "3341 case 17: fs/6 at 60 degrees", { 2.0, -6.0, rate / 6.0, pi / 3.0 }, -6.0f },
        { "3341 case 18: fs/8 at 22.5 degrees", { 2.0, -6.0, rate / 8.0, pi / 8.0 }, -6.0f },
        { "3341 case 19: fs/4 at 45 degrees, samples at 0 dBFS", { 2.0, 20.0 * std::log10 (std::sqrt (2.0)) - 1e-4, quarter, pi / 4.0 }, 3.0f },
    };

    for (const auto& c : cases)
    {
        const auto samples = synthesise ({ c.tone }, 0.05);
        const auto m = ours (samples);
        const auto r = reference (samples, true);
        EXPECT_LE (m.truePeakMaxDb, c.truePeak + 0.2f) << c.name;
        EXPECT_GE (m.truePeakMaxDb, c.truePeak - 0.4f) << c.name;
        EXPECT_NEAR (m.truePeakMaxDb, r.truePeakMaxDb, peakWithinDb) << c.name << " beside libebur128";
    }
}

TEST (LoudnessReference, LoudnessRangeCases)
{
    // libebur128's own range takes one 3 s window a second, ours ten: where
    // a stretch's edges make many windows (short or quiet material, whose
    // windows cross the -70 LUFS gate at the edges), the two pick their
    // percentiles from differently thinned lists. Beside libebur128's
    // short-term loudness taken ten times a second, ours agrees everywhere.
    const struct Case
    {
        const char* name;
        std::vector<Stretch> signal;
        float range;       // NaN where no value is known beforehand
        double speechLufs; // the test speech at this integrated loudness; NaN for the signal
    } cases[] = {
        { "3342 case 1", { { 20.0, -20.0 }, { 20.0, -30.0 } }, 10.0f, NAN },
        { "3342 case 2", { { 20.0, -20.0 }, { 20.0, -15.0 } }, 5.0f, NAN },
        { "3342 case 3", { { 20.0, -40.0 }, { 20.0, -20.0 } }, 20.0f, NAN },
        { "3342 case 4", { { 20.0, -50.0 }, { 20.0, -35.0 }, { 20.0, -20.0 }, { 20.0, -35.0 }, { 20.0, -50.0 } }, 15.0f, NAN },
        { "3342 case 4 turned down 40 dB", { { 20.0, -90.0 }, { 20.0, -75.0 }, { 20.0, -60.0 }, { 20.0, -75.0 }, { 20.0, -90.0 } }, NAN, NAN },
        { "sines at -60, -78 and -60 dBFS", { { 20.0, -60.0 }, { 20.0, -78.0 }, { 20.0, -60.0 } }, NAN, NAN },
        { "the test speech at -24 LUFS", {}, NAN, -24.0 },
        { "the test speech at -68 LUFS", {}, NAN, -68.0 },
    };

    for (const auto& c : cases)
    {
        auto samples = std::isnan (c.speechLufs) ? synthesise (c.signal) : speechStereo();
        for (int round = 0; round < 4 && ! std::isnan (c.speechLufs); ++round)
        {
            // The gates move with the level: turned down until it reads the level asked for.
            const auto gain = (float) std::pow (10.0, (c.speechLufs - reference (samples, false).integratedLufs) / 20.0);
            for (auto& x : samples)
                x *= gain;
        }

        const auto m = ours (samples);
        double tenPerSecond = 0.0;
        const auto r = reference (samples, false, &tenPerSecond);
        EXPECT_NEAR (m.loudnessRangeLu, tenPerSecond, rangeTenPerSecondWithinLu) << c.name;
        if (! std::isnan (c.range))
        {
            EXPECT_NEAR (m.loudnessRangeLu, c.range, rangeWithinLu) << c.name;
            EXPECT_NEAR (m.loudnessRangeLu, r.loudnessRangeLu, rangeWithinLu) << c.name << " beside libebur128";
        }
        if (! std::isnan (c.speechLufs))
        {
            EXPECT_NEAR (r.integratedLufs, c.speechLufs, 0.05) << c.name;
        }
    }
}
