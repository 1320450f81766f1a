// The loudness jobs' measurements of the processed recording and of the
// rendered edit, measured in parts side by side: every figure, and every
// block value, the same to the last bit as a level analyser fed the whole
// rendered signal in order.

#include "RenderTestSupport.h"
#include "support/TestData.h"

#include "analysis/LevelAnalyzer.h"
#include "analysis/LoudnessCurve.h"
#include "render/EditRenderer.h"
#include "render/LevelsInParts.h"
#include "render/LoudnessLevels.h"
#include "render/RenderChain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

using namespace vellora::test;

namespace
{
constexpr double pi = 3.141592653589793;

/** The speech fixture laid end to end for the given time, louder and softer
    by turns; a second channel, when asked, quieter and 113 frames late. */
std::shared_ptr<const Channels> speechFor (double seconds, double rate, int channels)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (dataFile ("speech-48k-mono.wav").createInputStream().release(), true));
    const auto n = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> speech (1, n);
    reader->read (&speech, 0, n, 0, true, false);

    const auto frames = (std::int64_t) (seconds * rate);
    constexpr float gains[] = { 1.0f, 0.5f, 1.4f, 0.2f, 0.9f };
    auto audio = std::make_shared<Channels> ((size_t) channels, std::vector<float> ((size_t) frames));
    for (int c = 0; c < channels; ++c)
        for (std::int64_t i = 0; i < frames; ++i)
        {
            const auto at = i - 113 * c;
            if (at >= 0)
                (*audio)[(size_t) c][(size_t) i] = speech.getSample (0, (int) (at % n)) * gains[(at / n) % 5]
                                                   * (c == 0 ? 1.0f : 0.7f);
        }
    return audio;
}

/** Tone bursts of changing level over digital silence, with single full-scale
    samples put just before, on and after the places where parts are cut. */
std::shared_ptr<const Channels> burstsFor (double seconds, double rate, int channels)
{
    const auto frames = (std::int64_t) (seconds * rate);
    auto audio = std::make_shared<Channels> ((size_t) channels, std::vector<float> ((size_t) frames));
    for (std::int64_t i = 0; i < frames; ++i)
    {
        const auto second = i / (std::int64_t) rate;
        if (second % 4 == 3)
            continue; // silence
        const auto level = std::pow (10.0, -0.05 * (double) (5 + 7 * (second % 9)));
        for (int c = 0; c < channels; ++c)
            (*audio)[(size_t) c][(size_t) i] = (float) (level * std::sin (2.0 * pi * (440.0 + 110.0 * c) * (double) i / rate));
    }
    const auto block = (std::int64_t) std::llround (rate * 0.01);
    for (std::int64_t cut = LevelsInParts::defaultPartBlocks * block; cut < frames; cut += LevelsInParts::defaultPartBlocks * block)
        for (const auto at : { cut - 17, cut - 1, cut, cut + 16 })
            (*audio)[0][(size_t) at] = at % 2 == 0 ? 1.0f : -0.98f;
    return audio;
}

/** A leveler curve that swings by some 12 dB over a minute. */
std::shared_ptr<const vellora::LoudnessCurve> swingingCurve (std::int64_t frames, double rate)
{
    auto curve = std::make_shared<vellora::LoudnessCurve>();
    curve->samplesPerBlock = (std::int32_t) std::llround (rate * 0.01);
    const auto blocks = frames / curve->samplesPerBlock + 1;
    for (std::int64_t b = 0; b < blocks; ++b)
    {
        const auto db = (float) (6.0 * std::sin (2.0 * pi * (double) b / 6000.0) - 3.0);
        curve->gainDb.push_back (db);
        curve->gain.push_back (std::pow (10.0f, db / 20.0f));
    }
    return curve;
}

/** The edit's samples rendered in order, as export renders them, fed to one
    analyser in blocks of an odd length: the reference every measurement in
    parts must equal. */
vellora::LevelAnalyzer renderedInOrder (std::shared_ptr<const Channels> audio, double rate, const RenderSettings& settings,
                                        const EditPlan& plan)
{
    const auto channels = (int) audio->size();
    MemorySource source { audio };
    RenderChain chain (source, rate, channels, (std::int64_t) audio->front().size(), settings, listenNone);
    constexpr int step = 10007;
    chain.prepare (step);

    vellora::LevelAnalyzer analyser;
    analyser.prepare (rate, channels, loudnessJobCutoffHz);
    Block output (channels, step), scratch (channels, step);
    for (std::int64_t p = 0; p < plan.outputLength; p += step)
    {
        const auto n = (std::int32_t) std::min<std::int64_t> (step, plan.outputLength - p);
        renderEdit (plan.sections, p, n, output.pointers.data(), scratch.pointers.data(), channels, chain);
        analyser.process (output.pointers.data(), channels, n);
    }
    analyser.finish();
    return analyser;
}

bool sameBits (float a, float b)
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

void expectSameFigures (const vellora::LoudnessMeasurement& m, const vellora::LoudnessMeasurement& expected,
                        const std::string& what)
{
    EXPECT_TRUE (m.measured) << what;
    EXPECT_PRED2 (sameBits, m.integratedLufs, expected.integratedLufs) << what;
    EXPECT_PRED2 (sameBits, m.loudnessRangeLu, expected.loudnessRangeLu) << what;
    EXPECT_PRED2 (sameBits, m.momentaryMaxLufs, expected.momentaryMaxLufs) << what;
    EXPECT_PRED2 (sameBits, m.shortTermMaxLufs, expected.shortTermMaxLufs) << what;
    EXPECT_PRED2 (sameBits, m.truePeakMaxDb, expected.truePeakMaxDb) << what;
}

/** The first block where two lists of block values differ bit for bit, or -1. */
std::int64_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return (std::int64_t) std::min (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (! sameBits (a[i], b[i]))
            return (std::int64_t) i;
    return -1;
}

struct Input
{
    const char* name;
    double rate;
    int channels;
    double seconds;
    bool speech;
    bool curve;
    std::int32_t layout;
};

const Input inputs[] = {
    { "speech, stereo 48 kHz, cut with crossfades, loudness gain", 48000.0, 2, 90.0, true, true, cutLayout },
    { "speech, mono 44.1 kHz, pauses muted", 44100.0, 1, 60.0, true, false, muteLayout },
    { "bursts over silence and peaks at the cuts, stereo 44.1 kHz, loudness gain", 44100.0, 2, 90.0, false, true, muteLayout },
};

/** Every fifth second's middle half cut out (or muted). */
EditPlan planFor (const Input& input, std::int64_t frames)
{
    std::vector<Interval> kept;
    const auto second = (std::int64_t) input.rate;
    std::int64_t start = 0;
    for (std::int64_t s = 4 * second; s + second <= frames; s += 5 * second)
    {
        kept.push_back ({ start, s + second / 4 });
        start = s + 3 * second / 4;
    }
    kept.push_back ({ start, frames });
    return buildEditMap (kept, frames, 480, input.layout, {}, 480);
}
} // namespace

TEST (LoudnessLevels, TheRenderedEditMeasuresTheSameInPartsAsInOrder)
{
    for (const auto& input : inputs)
    {
        const auto audio = input.speech ? speechFor (input.seconds, input.rate, input.channels)
                                        : burstsFor (input.seconds, input.rate, input.channels);
        const auto frames = (std::int64_t) audio->front().size();
        const auto plan = planFor (input, frames);

        RenderSettings settings;
        settings.loudness.on = input.curve;
        if (input.curve)
            settings.loudnessCurve = swingingCurve (frames, input.rate);
        {
            MemorySource source { audio };
            RenderChain chain (source, input.rate, input.channels, frames, settings, listenNone);
            ASSERT_TRUE (chain.partReach().has_value()) << input.name;
        }

        const auto reference = renderedInOrder (audio, input.rate, settings, plan);
        const auto expected = vellora::measureLoudness (reference.blockLoudness, reference.truePeaks, {}, true);
        ASSERT_TRUE (expected.measured) << input.name;

        for (const int threads : { 1, 3, 8 })
        {
            const auto m = measureRenderedLoudness ([&] { return makeReader (audio, input.rate); }, settings, plan,
                                                    [] { return false; }, threads);
            ASSERT_TRUE (m.has_value()) << input.name;
            expectSameFigures (*m, expected, std::string (input.name) + ", threads " + std::to_string (threads));
        }
    }
}

TEST (LoudnessLevels, TheProcessedRecordingGivesTheAnalysersBlocksInParts)
{
    // Every block value, also where the filters had to be measured again
    // because the part was started too late for them to settle.
    for (const auto& input : inputs)
    {
        const auto audio = input.speech ? speechFor (input.seconds, input.rate, input.channels)
                                        : burstsFor (input.seconds, input.rate, input.channels);
        const auto frames = (std::int64_t) audio->front().size();
        EditPlan whole;
        whole.sections.push_back ({ 0, 0, frames, 0, 0, 1.0f });
        whole.outputLength = frames;
        const auto reference = renderedInOrder (audio, input.rate, RenderSettings(), whole);

        const auto levels = measureProcessedLevels ([&] { return makeReader (audio, input.rate); }, RenderSettings(),
                                                    [] { return false; }, 4);
        ASSERT_TRUE (levels.has_value()) << input.name;
        EXPECT_EQ (firstDifference (levels->blockLoudness, reference.blockLoudness), -1) << input.name;
        EXPECT_EQ (firstDifference (levels->truePeaks, reference.truePeaks), -1) << input.name;

        const struct
        {
            std::int64_t partBlocks, settleBlocks;
            bool measuredAgain; // some part must be
        } cuts[] = {
            { 997, -1, false }, // half a second settles the filters (digital silence may not)
            { 997, 0, true },   // none: each part is measured again from where the one before ended
            { 2, 0, true },     // parts of two blocks
        };
        for (const auto& cut : cuts)
        {
            const auto channels = input.channels;
            const auto render = [&] (int, std::int64_t start, std::int32_t n, float* const* out)
            {
                MemorySource source { audio };
                source (start, n, out, channels);
            };
            const auto parted = LevelsInParts::measure (input.rate, channels, frames, loudnessJobCutoffHz, 3, render,
                                                        [] { return false; }, { cut.partBlocks, cut.settleBlocks });
            ASSERT_TRUE (parted.has_value());
            const auto what = std::string (input.name) + ", parts of " + std::to_string (cut.partBlocks) + " blocks";
            EXPECT_EQ (firstDifference (parted->blockLoudness, reference.blockLoudness), -1) << what;
            EXPECT_EQ (firstDifference (parted->truePeaks, reference.truePeaks), -1) << what;
            if (cut.measuredAgain)
            {
                EXPECT_GT (parted->partsMeasuredAgain, 0) << what;
            }
        }
    }
}

TEST (LoudnessLevels, EveryChainThatStatesItsReachIsMeasuredOnSeveralReaders)
{
    // The output mix and the de-esser with the leveller: each chain says it
    // comes out the same from any start, so each thread opens a reader of its
    // own, and the blocks are still those of one run in order.
    const auto audio = speechFor (50.0, 48000.0, 2);
    const auto frames = (std::int64_t) audio->front().size();

    RenderSettings mixed;
    mixed.voiceGain = 0.5f;
    RenderSettings deEssedAndLevelled;
    deEssedAndLevelled.sibilance.on = true;
    deEssedAndLevelled.loudness.on = true;
    deEssedAndLevelled.loudnessCurve = swingingCurve (frames, 48000.0);

    EditPlan whole;
    whole.sections.push_back ({ 0, 0, frames, 0, 0, 1.0f });
    whole.outputLength = frames;
    for (const auto* settings : { &mixed, &deEssedAndLevelled })
    {
        int opened = 0;
        const auto reference = renderedInOrder (audio, 48000.0, *settings, whole);
        const auto levels = measureProcessedLevels ([&] { ++opened; return makeReader (audio, 48000.0); }, *settings,
                                                    [] { return false; }, 8);
        ASSERT_TRUE (levels.has_value());
        EXPECT_GT (opened, 1);
        EXPECT_EQ (firstDifference (levels->blockLoudness, reference.blockLoudness), -1);
        EXPECT_EQ (firstDifference (levels->truePeaks, reference.truePeaks), -1);
    }
}

TEST (LoudnessLevels, AStopOrAMissingReaderGivesNothing)
{
    const auto audio = speechFor (100.0, 48000.0, 2);
    EditPlan whole;
    whole.sections.push_back ({ 0, 0, 4800000, 0, 0, 1.0f });
    whole.outputLength = 4800000;

    int asked = 0;
    EXPECT_FALSE (measureRenderedLoudness ([&] { return makeReader (audio, 48000.0); }, RenderSettings(), whole,
                                           [&] { return ++asked > 3; }, 4)
                      .has_value());
    EXPECT_FALSE (measureProcessedLevels ([] { return std::unique_ptr<juce::AudioFormatReader>(); }, RenderSettings(),
                                          [] { return false; }, 4)
                      .has_value());
}

TEST (LoudnessLevels, AWideRecordingIsRenderedInStretchesWithinTheReadBudget)
{
    // Hundreds of channels: a stretch of the usual length would hold tens of
    // megabytes per thread, so it is cut to the read budget, and the blocks
    // still come out as the in-order analyser's.
    constexpr int channels = 700;
    constexpr double rate = 8000.0;
    constexpr std::int64_t frames = 24000;
    auto samples = std::make_shared<Channels> ((std::size_t) channels, std::vector<float> ((std::size_t) frames));
    for (int c = 0; c < channels; ++c)
        for (std::int64_t i = 0; i < frames; ++i)
            (*samples)[(std::size_t) c][(std::size_t) i] =
                (float) (0.001 * (1 + c % 7) * std::sin (2.0 * pi * (200.0 + c) * (double) i / rate));
    const std::shared_ptr<const Channels> audio = samples;

    EditPlan whole;
    whole.sections.push_back ({ 0, 0, frames, 0, 0, 1.0f });
    whole.outputLength = frames;
    const auto reference = renderedInOrder (audio, rate, RenderSettings(), whole);

    std::int32_t longest = 0;
    const auto render = [&] (int, std::int64_t start, std::int32_t n, float* const* out)
    {
        longest = std::max (longest, n);
        MemorySource source { audio };
        source (start, n, out, channels);
    };
    const auto parted = LevelsInParts::measure (rate, channels, frames, loudnessJobCutoffHz, 1, render,
                                                [] { return false; }, { 40, -1 });
    ASSERT_TRUE (parted.has_value());
    EXPECT_GT (longest, 0);
    EXPECT_LE ((std::int64_t) longest * channels, std::int64_t (1) << 19);
    EXPECT_EQ (firstDifference (parted->blockLoudness, reference.blockLoudness), -1);
    EXPECT_EQ (firstDifference (parted->truePeaks, reference.truePeaks), -1);

    const auto levels = measureProcessedLevels ([&] { return makeReader (audio, rate); }, RenderSettings(),
                                                [] { return false; }, 4);
    ASSERT_TRUE (levels.has_value());
    EXPECT_EQ (firstDifference (levels->blockLoudness, reference.blockLoudness), -1);
}
