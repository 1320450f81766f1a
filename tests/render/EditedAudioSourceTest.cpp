/*
 * Exercises EditedAudioSource, a juce::AudioSource that plays an edit plan of a recording, along
 * with the RecordingReader it reads through, PanAudioSource and describePan. Each playback test
 * builds a source from makeReader or openWav plus an edit map, then drives it with play. Expected
 * values come from the test audio itself, which is random, ramp or constant. Exact float equality
 * is asserted wherever output must match sample for sample. The source keeps a rendered range, a
 * read position and an optional stop position, and the tests check how playing, seeking and
 * stopping move them.
 */
#include "RenderTestSupport.h"

#include "model/DisplayText.h"
#include "render/EditRenderer.h"
#include "render/EditedAudioSource.h"
#include "render/PanAudioSource.h"
#include "render/RecordingReader.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vellora::test;

namespace
{
// Used both to build the readers and in prepareToPlay; the 144-frame fade expected below depends
// on it being 48 kHz.
constexpr double rate = 48000.0;

/** Plays the source from `from` in blocks into a buffer of `outputs` channels. */
juce::AudioBuffer<float> play (EditedAudioSource& source, std::int64_t from, int total, int blockSize, int outputs)
{
    juce::AudioBuffer<float> out (outputs, total);
    // Cleared so any frame the source leaves unwritten reads as zero.
    out.clear();
    source.prepareToPlay (blockSize, rate);
    source.setNextReadPosition (from);
    // The last block is shortened to what remains: 1000 frames at a block size of 511 play as
    // blocks of 511 and 489.
    for (int done = 0; done < total; done += blockSize)
    {
        const auto n = std::min (blockSize, total - done);
        // startSample is `done`, so each call writes its own slice of the same buffer and the
        // blocks join up end to end.
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, done, n));
    }
    return out;
}
} // namespace

TEST (EditedAudioSource, PlaysTheEditedTimeline)
{
    const std::int64_t length = 120000;
    const auto audio = randomAudio (2, length);
    const auto plan = plainEdit (length);

    // What the edit renderer makes straight from the recording.
    MemorySource direct { audio };
    Block wanted (2, (int) plan.outputLength), scratch (2, (int) plan.outputLength);
    // The reference is rendered in one call over the whole output, so any difference found below
    // comes from splitting playback into blocks.
    renderEdit (plan.sections, 0, (int) plan.outputLength, wanted.pointers.data(), scratch.pointers.data(), 2, direct);

    // Sizes that do not divide the output length, plus an odd one, check that block boundaries
    // never change a sample.
    for (const int blockSize : { 64, 511, 2048, 5000 })
    {
        EditedAudioSource source (makeReader (audio, rate), plan, RenderSettings(), listenNone);
        EXPECT_EQ (source.getTotalLength(), plan.outputLength);
        EXPECT_FALSE (source.isLooping());

        const auto out = play (source, 0, (int) plan.outputLength, blockSize, 2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < (int) plan.outputLength; ++i)
                ASSERT_EQ (out.getSample (c, i), wanted.data[(size_t) c][(size_t) i]) << blockSize << " " << i;

        // After playing exactly the output length, the read position and the end of the rendered
        // range both sit at that length.
        EXPECT_EQ (source.getNextReadPosition(), plan.outputLength);
        EXPECT_EQ (source.getRenderedEnd(), plan.outputLength);

        // Past the end it plays silence.
        const auto after = play (source, plan.outputLength, 1000, blockSize, 2);
        EXPECT_EQ (after.getMagnitude (0, 1000), 0.0f);
    }
}

TEST (EditedAudioSource, ChannelLayouts)
{
    const std::int64_t length = 10000;
    // A single kept range covering the whole recording, so output frame i is recording frame i, as
    // the checks below rely on.
    EditPlan identity = buildEditMap ({ { 0, length } }, length, 0, cutLayout);

    // A mono recording plays on both sides.
    const auto mono = rampAudio (1, length);
    EditedAudioSource monoSource (makeReader (mono, rate), identity, RenderSettings(), listenNone);
    // Starting at frame 100 with 256-frame blocks, 500 frames arrive as blocks of 256 and 244, and
    // output i must equal input 100 + i.
    auto out = play (monoSource, 100, 500, 256, 2);
    for (int i = 0; i < 500; ++i)
    {
        ASSERT_EQ (out.getSample (0, i), (*mono)[0][(size_t) (100 + i)]);
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i));
    }

    // A stereo recording on a single output keeps its first channel.
    const auto stereo = rampAudio (2, length);
    EditedAudioSource stereoSource (makeReader (stereo, rate), identity, RenderSettings(), listenNone);
    out = play (stereoSource, 0, 300, 128, 1);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (out.getSample (0, i), (*stereo)[0][(size_t) i]);

    // Without a reader it plays silence.
    EditedAudioSource empty (nullptr, identity, RenderSettings(), listenNone);
    out = play (empty, 0, 300, 128, 2);
    EXPECT_EQ (out.getMagnitude (0, 300), 0.0f);
}

TEST (EditedAudioSource, StopPositionFadesOutAndSilences)
{
    const std::int64_t length = 20000;
    // Constant input of 1, so every output sample equals the gain the fade applies.
    auto ones = std::make_shared<Channels> (2, std::vector<float> ((size_t) length, 1.0f));
    const auto identity = buildEditMap ({ { 0, length } }, length, 0, cutLayout);

    EditedAudioSource source (makeReader (ones, rate), identity, RenderSettings(), listenNone);
    const auto fade = source.getStopFadeLength();
    // 3 ms at 48 kHz gives 0.003 × 48000 = 144 frames.
    EXPECT_EQ (fade, 144); // 3 ms at 48 kHz

    // A stop position 100 frames into the second block of 512.
    const std::int64_t stop = 512 + 100;
    source.setStopPosition (stop);
    auto out = play (source, 0, 2048, 512, 2);
    for (int i = 0; i < 2048; ++i)
    {
        // With stop 612 and fade 144: frames up to 468 give 1, frame 540 gives 72 / 144 = 0.5, and
        // frame 612 onwards gives 0. The ramp ends on the stop frame, even though the stop falls
        // inside the second block.
        const auto wanted = std::clamp ((float) (stop - i) / (float) fade, 0.0f, 1.0f);
        ASSERT_EQ (out.getSample (0, i), wanted) << i;
        ASSERT_EQ (out.getSample (1, i), wanted) << i;
    }
    // Frame 467 lies before the ramp and keeps full level; frame 612, the stop itself, is already
    // silent.
    EXPECT_EQ (out.getSample (0, (int) (stop - fade) - 1), 1.0f);
    EXPECT_EQ (out.getSample (0, (int) stop), 0.0f);

    // No stop position: no fade at all.
    source.setStopPosition (-1);
    out = play (source, 0, 2048, 512, 2);
    EXPECT_EQ (out.findMinMax (0, 0, 2048), juce::Range<float> (1.0f, 1.0f));
}

TEST (EditedAudioSource, SeekEmptiesTheRenderedRange)
{
    const auto audio = randomAudio (1, 50000);
    EditedAudioSource source (makeReader (audio, rate), buildEditMap ({ { 0, 50000 } }, 50000, 0, cutLayout),
                              RenderSettings(), listenNone);
    EXPECT_EQ (source.getRenderedStart(), 0);
    EXPECT_EQ (source.getRenderedEnd(), 0);
    EXPECT_EQ (source.getStopPosition(), -1);

    // Three 1000-frame blocks from frame 1000 leave the rendered range at 1000 to 4000.
    play (source, 1000, 3000, 1000, 1);
    EXPECT_EQ (source.getRenderedStart(), 1000);
    EXPECT_EQ (source.getRenderedEnd(), 4000);

    // A seek collapses the rendered range to empty at the new position instead of keeping the
    // earlier frames.
    source.setNextReadPosition (30000);
    EXPECT_EQ (source.getRenderedStart(), 30000);
    EXPECT_EQ (source.getRenderedEnd(), 30000);
    EXPECT_EQ (source.getNextReadPosition(), 30000);
}

TEST (RecordingReader, NonFiniteSamplesOfAFloatWavReadAsZero)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    Channels audio (2, std::vector<float> (1000, 0.25f));
    // Each bad value goes to frame i on channel 0 and frame 999 - i on channel 1. Frame 10 on
    // channel 0 is therefore mirrored by frame 989 on channel 1.
    const std::vector<std::pair<int, float>> bad { { 10, nan }, { 11, inf }, { 500, -inf }, { 999, nan } };
    for (const auto& [i, v] : bad)
        audio[0][(size_t) i] = audio[1][(size_t) (999 - i)] = v;

    TempFolder temp;
    const auto file = temp / "nan.wav";
    writeFloatWav (file, audio, rate);

    // The file really holds them.
    {
        // The plain WAV reader must still see NaN and infinity, so the zeros checked later come
        // from RecordingReader.
        auto raw = openWav (file);
        ASSERT_NE (raw, nullptr);
        juce::AudioBuffer<float> buffer (2, 1000);
        raw->read (&buffer, 0, 1000, 0, true, true);
        ASSERT_TRUE (std::isnan (buffer.getSample (0, 10)));
        ASSERT_TRUE (std::isinf (buffer.getSample (0, 11)));
    }

    RecordingReader reader (openWav (file));
    EXPECT_EQ (reader.getLength(), 1000);
    EXPECT_EQ (reader.getNumChannels(), 2);
    EXPECT_EQ (reader.getSampleRate(), rate);

    // Read in pieces that start before the file and run past its end, with a
    // third channel the file does not have.
    Channels read (3, std::vector<float> (1100));
    // The pieces -50 to 19, 20 to 499 and 500 to 1049 join without gaps or overlap.
    for (const auto& [from, count] : std::vector<std::pair<int, int>> { { -50, 70 }, { 20, 480 }, { 500, 550 } })
    {
        Block block (3, count);
        reader (from, count, block.pointers.data(), 3);
        for (int c = 0; c < 3; ++c)
            std::copy_n (block.data[(size_t) c].begin(), count, read[(size_t) c].begin() + from + 50);
    }

    for (int p = -50; p < 1050; ++p)
        for (int c = 0; c < 3; ++c)
        {
            const auto value = read[(size_t) c][(size_t) (p + 50)];
            // Zeros are expected on the third channel and outside 0 to 999; inside the file,
            // finite samples pass unchanged and non-finite ones read as 0.
            const auto inside = c < 2 && p >= 0 && p < 1000;
            const auto source = inside ? audio[(size_t) c][(size_t) p] : 0.0f;
            ASSERT_EQ (value, std::isfinite (source) ? source : 0.0f) << c << " " << p;
        }

    // Playback reads through the same reader.
    EditedAudioSource playback (openWav (file), buildEditMap ({ { 0, 1000 } }, 1000, 0, cutLayout),
                                RenderSettings(), listenNone);
    const auto out = play (playback, 0, 1000, 256, 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << c << " " << i;
    // Frame 10 held NaN and reads 0; frame 12 keeps its 0.25, so the reader does not rescale
    // finite samples.
    EXPECT_EQ (out.getSample (0, 10), 0.0f);
    EXPECT_EQ (out.getSample (0, 12), 0.25f);
}

//==============================================================================
namespace
{
/** An input that fills every channel with 1. */
struct Ones final : juce::AudioSource
{
    // Counts prepareToPlay calls so the test can check that the pan forwards it exactly once.
    int prepared = 0;
    void prepareToPlay (int, double) override { ++prepared; }
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (info.buffer->getWritePointer (c, info.startSample), 1.0f, info.numSamples);
    }
};
} // namespace

TEST (PanAudioSource, FarSideQuieterNeverLouder)
{
    Ones ones;
    PanAudioSource pan (ones);
    pan.prepareToPlay (100, rate);
    EXPECT_EQ (ones.prepared, 1);

    // A third channel checks that channels past the second are left alone.
    juce::AudioBuffer<float> buffer (3, 100);
    // The input refills the whole buffer with 1 on every call, so nothing carries over between
    // blocks except the pan's own state.
    const auto block = [&] { pan.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer)); };

    // Centre after centre: untouched.
    block();
    EXPECT_EQ (buffer.findMinMax (0, 0, 100), juce::Range<float> (1.0f, 1.0f));
    EXPECT_EQ (buffer.findMinMax (1, 0, 100), juce::Range<float> (1.0f, 1.0f));

    // Full left: the first block ramps, the next holds left 1, right 0.
    pan.setPan (-1.0f);
    block();
    EXPECT_EQ (buffer.getSample (0, 99), 1.0f);
    // The right side fits a linear ramp across the block: 1 at sample 0 and 1 - 99/100 = 0.01 at
    // sample 99.
    EXPECT_NEAR (buffer.getSample (1, 0), 1.0f, 1e-6);
    EXPECT_NEAR (buffer.getSample (1, 99), 0.01f, 1e-5);
    block();
    EXPECT_EQ (buffer.findMinMax (0, 0, 100), juce::Range<float> (1.0f, 1.0f));
    EXPECT_EQ (buffer.findMinMax (1, 0, 100), juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (buffer.findMinMax (2, 0, 100), juce::Range<float> (1.0f, 1.0f)); // beyond the second: untouched

    // Values beyond either side are limited; not a number counts as centre.
    for (const auto& [set, held] : std::vector<std::pair<float, float>> {
             { 0.4f, 0.4f }, { 3.0f, 1.0f }, { -7.0f, -1.0f }, { std::nanf (""), 0.0f } })
    {
        // setPan limits its value to -1 to 1 and turns not-a-number into 0. Two blocks let any
        // ramp finish before frame 50 is read.
        pan.setPan (set);
        EXPECT_EQ (pan.getPan(), held);
        block();
        block();
        // The side away from the pan drops linearly while the near side stays at 1: held 0.4 gives
        // left 0.6 and right 1.
        EXPECT_FLOAT_EQ (buffer.getSample (0, 50), std::min (1.0f, 1.0f - held));
        EXPECT_FLOAT_EQ (buffer.getSample (1, 50), std::min (1.0f, 1.0f + held));
    }

    // A mono buffer passes unchanged.
    pan.setPan (0.7f);
    // With one channel there is no second side, so even a pan of 0.7 leaves it at 1.
    juce::AudioBuffer<float> mono (1, 50);
    pan.getNextAudioBlock (juce::AudioSourceChannelInfo (mono));
    EXPECT_EQ (mono.findMinMax (0, 0, 50), juce::Range<float> (1.0f, 1.0f));
}

TEST (DisplayText, DescribePan)
{
    // Magnitudes below 0.01 read as centre; otherwise a side letter and a number. The table's
    // numbers are 50 times the magnitude rounded, so 0.03 gives 1.5, shown as 2, and 1.0 gives 50.
    const std::vector<std::pair<float, const char*>> table {
        { 0.0f, "centre" }, { 0.009f, "centre" }, { -0.009f, "centre" }, { 0.01f, "R 1" }, { 0.1f, "R 5" },
        { -0.4f, "L 20" }, { -1.0f, "L 50" }, { 1.0f, "R 50" }, { 0.03f, "R 2" }, { -0.03f, "L 2" },
        { std::nanf (""), "centre" },
    };
    for (const auto& [pan, text] : table)
        EXPECT_EQ (describePan (pan), juce::String (text)) << pan;
}
