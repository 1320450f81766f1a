// The compressor's view: its buttons and what they set, the ratio text, the
// drags, wheel and double-click on the display, the meter reading at the
// playhead and what the display draws from it.

#include "VoiceToolViewSupport.h"
#include "../ui/TextFit.h"

#include "render/RecordingFormats.h"
#include "render/RenderChain.h"
#include "render/RenderSettings.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using vellora::test::mouseEventAt;
using vellora::test::ViewOwner;

namespace
{
struct CompressorView : ::testing::Test
{
    ViewOwner owner { 6, { 0, 0, 660, 342 } };
    VoiceToolView& view = owner.view;

    CompressorView()
    {
        auto s = owner.settings;
        s.Values[0] = -20.0f;
        s.Values[1] = 4.0f;
        owner.set (s);
        owner.values.clear();
    }

    float p (int i) const { return view.getParameters()[(std::size_t) i]; }

    void click (const char* id) { owner.click (id); }

    /** Presses at a point and drags straight down (or up, for negative) by whole pixels. */
    void dragDown (juce::Point<float> from, float pixels)
    {
        view.mouseDown (mouseEventAt (view, from));
        view.mouseDrag (mouseEventAt (view, from + juce::Point<float> (0.0f, pixels), {}, 1, from));
        view.mouseUp (mouseEventAt (view, from + juce::Point<float> (0.0f, pixels), {}, 1, from));
    }

    void setDisplayMode (int mode)
    {
        const char* ids[] = { "viewMeters", "viewCurve", "viewHistory" };
        click (ids[mode]);
        ASSERT_EQ (view.getDisplayMode(), mode);
    }
};
} // namespace

TEST_F (CompressorView, DetectorButtonsSetTheirValuesAndNeverStandOnTogether)
{
    const struct
    {
        const char* button;
        float rms, expand;
        bool peakOn, rmsOn, expandOn;
    } cases[] = {
        { "expand", 1.0f, 1.0f, false, false, true },
        { "peak", 0.0f, 0.0f, true, false, false },
        { "rms", 1.0f, 0.0f, false, true, false },
        { "expand", 1.0f, 1.0f, false, false, true },
        { "rms", 1.0f, 0.0f, false, true, false },
    };
    for (const auto& c : cases)
    {
        click (c.button);
        EXPECT_EQ (p (8), c.rms) << c.button;
        EXPECT_EQ (p (10), c.expand) << c.button;
        EXPECT_EQ (owner.control<juce::TextButton> ("peak").getToggleState(), c.peakOn) << c.button;
        EXPECT_EQ (owner.control<juce::TextButton> ("rms").getToggleState(), c.rmsOn) << c.button;
        EXPECT_EQ (owner.control<juce::TextButton> ("expand").getToggleState(), c.expandOn) << c.button;
    }
    EXPECT_TRUE (owner.knobs.empty());
}

TEST_F (CompressorView, RatioReadsAsALimiterOrAnExpansion)
{
    auto& ratio = owner.control<juce::Slider> ("knobRatio");
    const juce::String infinity = juce::CharPointer_UTF8 ("\xe2\x88\x9e");
    EXPECT_EQ (ratio.getTextFromValue (100.0), infinity + " : 1");
    EXPECT_EQ (ratio.getTextFromValue (4.0), "4.00 : 1");
    EXPECT_EQ (ratio.getValueFromText (infinity), 100.0);

    click ("expand");
    EXPECT_EQ (ratio.getTextFromValue (1.0), "1 : 1.00");
    EXPECT_EQ (ratio.getTextFromValue (100.0), "1 : 2.00");
    EXPECT_EQ (ratio.getTextValueSuffix(), "");
}

TEST_F (CompressorView, LookAheadMakeupAndEnvelope)
{
    auto& lookAhead = owner.control<juce::ComboBox> ("lookAhead");
    for (const auto& [id, ms] : { std::pair { 3, 10.0f }, std::pair { 1, 0.0f }, std::pair { 2, 1.0f } })
    {
        lookAhead.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (p (7), ms);
    }

    click ("makeup");
    EXPECT_EQ (p (9), 1.0f);
    click ("makeup");
    EXPECT_EQ (p (9), 0.0f);

    auto& envelope = owner.control<juce::TextButton> ("envelope");
    EXPECT_EQ (envelope.getButtonText(), "Lin");
    click ("envelope");
    EXPECT_EQ (p (11), 1.0f);
    EXPECT_EQ (envelope.getButtonText(), "Log");

    // Values set from outside show on the buttons.
    auto s = owner.settings;
    s.Values[7] = 4.9f;
    s.Values[11] = 0.0f;
    owner.set (s);
    EXPECT_EQ (lookAhead.getSelectedId(), 2);
    EXPECT_EQ (envelope.getButtonText(), "Lin");
    s.Values[7] = 5.0f;
    owner.set (s);
    EXPECT_EQ (lookAhead.getSelectedId(), 3);
}

TEST_F (CompressorView, DraggingTheNumbersMovesATenthOfADecibelAPixel)
{
    for (const int mode : { 1, 0, 2 })
    {
        setDisplayMode (mode);
        const auto g = view.compressorGeometry();
        auto s = owner.settings;
        s.Values[0] = -20.0f;
        s.Values[2] = 6.0f;
        s.Values[5] = 0.0f;
        owner.set (s);

        dragDown (g.thresholdNumber.getCentre(), 10.0f);
        EXPECT_EQ (p (0), -21.0f) << "mode " << mode;
        dragDown (g.thresholdNumber.getCentre(), 500.0f);
        EXPECT_EQ (p (0), -60.0f) << "mode " << mode;
        dragDown (g.thresholdNumber.getCentre(), -900.0f);
        EXPECT_EQ (p (0), 0.0f) << "mode " << mode;

        dragDown (g.kneeBox.getCentre(), -25.0f);
        EXPECT_EQ (p (2), 8.5f) << "mode " << mode;
        dragDown (g.kneeBox.getCentre(), 500.0f);
        EXPECT_EQ (p (2), 0.0f) << "mode " << mode;

        const auto outputAt = mode == 2 ? g.outHeader.getCentre() : g.outputNumber.getCentre();
        dragDown (outputAt, -37.0f);
        EXPECT_EQ (p (5), 3.7f) << "mode " << mode;
        dragDown (outputAt, -900.0f);
        EXPECT_EQ (p (5), 24.0f) << "mode " << mode;

        view.mouseDoubleClick (mouseEventAt (view, outputAt, {}, 2));
        EXPECT_EQ (p (5), 0.0f) << "mode " << mode;
    }
    EXPECT_TRUE (owner.settings.Manual);
}

TEST_F (CompressorView, PressingTheMeterOrTheCurveSetsTheThresholdThere)
{
    setDisplayMode (1);
    const auto g = view.compressorGeometry();
    // A quarter of the way down the Thresh meter is -15 dB.
    view.mouseDown (mouseEventAt (view, { g.threshMeter.getCentreX(), g.threshMeter.getY() + g.threshMeter.getHeight() / 4.0f }));
    EXPECT_NEAR (p (0), -15.0f, 0.1f);
    view.mouseUp (mouseEventAt (view, {}));

    // Across the curve square: two thirds of the way is -20 dB.
    view.mouseDown (mouseEventAt (view, { g.graph.getX() + g.graph.getWidth() * 2.0f / 3.0f, g.graph.getCentreY() }));
    EXPECT_NEAR (p (0), -20.0f, 0.1f);
    view.mouseDrag (mouseEventAt (view, { g.graph.getRight() + 50.0f, g.graph.getCentreY() }));
    EXPECT_EQ (p (0), 0.0f);
    view.mouseUp (mouseEventAt (view, {}));

    // Pressing the empty bottom row does nothing.
    const auto before = owner.values.size();
    view.mouseDown (mouseEventAt (view, { 300.0f, (float) view.getCompressorDisplay().getBottom() - 3.0f }));
    EXPECT_EQ (owner.values.size(), before);
}

TEST_F (CompressorView, WheelNudgesTheNumbers)
{
    const auto g = view.compressorGeometry();
    const auto wheel = [this] (juce::Point<float> at, float deltaY, juce::ModifierKeys mods = {})
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        view.mouseWheelMove (mouseEventAt (view, at, mods), details);
    };
    wheel (g.thresholdNumber.getCentre(), 0.1f);
    EXPECT_EQ (p (0), -19.5f);
    wheel (g.thresholdNumber.getCentre(), -0.1f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (p (0), -19.6f);
    wheel (g.kneeBox.getCentre(), -1.0f);
    EXPECT_EQ (p (2), 5.5f);
    wheel (g.outputNumber.getCentre(), 1.0f);
    EXPECT_EQ (p (5), 0.5f);

    const auto sent = owner.values.size();
    wheel (g.thresholdNumber.getCentre(), 0.0f);
    wheel ({ 5.0f, 5.0f }, 1.0f);
    EXPECT_EQ (owner.values.size(), sent);
}

TEST_F (CompressorView, ViewButtonsChangeOnlyTheDisplay)
{
    setDisplayMode (2);
    setDisplayMode (0);
    setDisplayMode (1);
    EXPECT_TRUE (owner.values.empty());
    EXPECT_TRUE (owner.knobs.empty());
    EXPECT_EQ (owner.recommended, 0);
}

TEST_F (CompressorView, MeterReadingCountsOnlyEntriesOfThePlayhead)
{
    auto meter = std::make_shared<vellora::CompressorMeter>();
    view.setCompressorMeter (meter);
    EXPECT_FALSE (view.currentMeter().has_value()) << "no playhead";

    // Entries of 48 samples; the reading looks back 1680 samples (35 entries) without an analysis.
    for (std::int64_t t = 900; t <= 1000; ++t)
        meter->write (t, t == 990 ? -12.0f : -30.0f, t == 995 ? -7.5f : -2.0f);
    view.setPlayhead (1000 * 48 + 10, true);
    auto now = view.currentMeter();
    ASSERT_TRUE (now.has_value());
    EXPECT_EQ (now->inputDb, -12.0f);
    EXPECT_EQ (now->gainDb, -7.5f);

    // A slot that holds an entry from another lap of the table is stale.
    view.setPlayhead ((1000 + vellora::CompressorMeter::numSlots) * 48 + 10, true);
    EXPECT_FALSE (view.currentMeter().has_value());

    setDisplayMode (0);
    const auto image = vellora::test::paintToImage (view);
    const auto g = view.compressorGeometry();
    // The GR number reads 0.0 and its meter holds no bar.
    EXPECT_EQ (image.getPixelAt ((int) g.grMeter.getCentreX(), (int) g.grMeter.getY() + 6).getARGB(), 0xff101418u);
}

TEST_F (CompressorView, DescriptionSaysWhatTheTypicalAndTheLoudestWordLose)
{
    auto s = owner.settings;
    s.Values[0] = -30.0f; // threshold
    s.Values[1] = 2.0f;   // ratio
    s.Values[2] = 0.0f;   // a hard knee
    s.Values[8] = 1.0f;   // RMS
    s.Values[9] = 0.0f;   // no make-up
    owner.set (s);

    std::vector<float> levels (50, -40.0f);
    levels.insert (levels.end(), 50, -20.0f);
    view.setLevels (vellora::test::featuresWithLevels (levels));
    // The median (lower of the two middle ones) is -40 dB: under the threshold.
    // The 95th percentile is -20 dB: 10 dB over at 2:1 loses 5 dB.
    EXPECT_EQ (view.getDescriptionText(), "Typical word: 0.0 dB, loudest: -5.0 dB, then all +0.0 dB. Play to see it work.");

    // A peak detector hears 9 dB more: -31 and -11 dB.
    s.Values[8] = 0.0f;
    s.Values[5] = -1.5f;
    owner.set (s);
    EXPECT_EQ (view.getDescriptionText(), "Typical word: 0.0 dB, loudest: -9.5 dB, then all -1.5 dB. Play to see it work.");

    view.setLevels (vellora::test::featuresWithLevels (std::vector<float> (49, -20.0f)));
    EXPECT_EQ (view.getDescriptionText(), "");
}

TEST_F (CompressorView, MetersAndHistoryDrawWhatTheStageWrote)
{
    auto features = vellora::test::featuresWithLevels (std::vector<float> (200, -25.0f));
    features->sampleRate = 48000.0;
    view.setLevels (features);
    auto meter = std::make_shared<vellora::CompressorMeter>();
    view.setCompressorMeter (meter);
    // Four seconds at -18 dB, turned down 6 dB.
    for (std::int64_t t = 0; t <= 4000; ++t)
        meter->write (t, -18.0f, -6.0f);
    view.setPlayhead (4000 * 48, true);

    setDisplayMode (0);
    auto image = vellora::test::paintToImage (view);
    vellora::test::writeScreenshot (image, "compressor-meters.png");
    auto g = view.compressorGeometry();
    // The GR bar hangs 6/30 of the meter (less 4 px) from 2 px under its top.
    const float barBottom = g.grMeter.getY() + 2.0f + (g.grMeter.getHeight() - 4.0f) * 6.0f / 30.0f;
    EXPECT_EQ (image.getPixelAt ((int) g.grMeter.getCentreX(), (int) barBottom - 2).getARGB(), 0xfff6bb9au);
    EXPECT_EQ (image.getPixelAt ((int) g.grMeter.getCentreX(), (int) barBottom + 2).getARGB(), 0xff101418u);
    // The input bar rises 42/60 of the Thresh meter.
    const float inputTop = g.threshMeter.getBottom() - 2.0f - (g.threshMeter.getHeight() - 4.0f) * 42.0f / 60.0f;
    EXPECT_EQ (image.getPixelAt ((int) g.threshMeter.getCentreX(), (int) inputTop + 2).getARGB(), 0xff3cc8d6u);
    EXPECT_EQ (image.getPixelAt ((int) g.threshMeter.getCentreX(), (int) inputTop - 2).getARGB(), 0xff101418u);

    setDisplayMode (2);
    image = vellora::test::paintToImage (view);
    vellora::test::writeScreenshot (image, "compressor-history.png");
    g = view.compressorGeometry();
    // The reduction trace: 6/30 of the graph down from its top, across the last four seconds.
    const int traceY = juce::roundToInt (g.graph.getY() + g.graph.getHeight() * 6.0f / 30.0f + 1.0f);
    int traced = 0;
    for (int x = (int) g.graph.getX() + 20; x < (int) g.graph.getRight() - 20; ++x)
        for (int dy = -1; dy <= 1; ++dy)
        {
            // The 1.6 px line lies across two rows of pixels, each partly covered.
            const auto c = image.getPixelAt (x, traceY + dy);
            if (c.getRed() > 120 && c.getRed() > c.getBlue() + 40)
            {
                ++traced;
                break;
            }
        }
    EXPECT_GT (traced, (int) g.graph.getWidth() - 80);
}

TEST_F (CompressorView, ARenderOfTheSpeechFixtureFillsTheMetersAndTheHistory)
{
    // Read the fixture and render it through a chain with the compressor on,
    // set by hand well under the words' peaks, as playback would.
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (juce::File (VELLORA_TEST_DATA_DIR).getChildFile ("speech-48k-mono.wav")));
    ASSERT_NE (reader, nullptr);
    const auto length = (std::int64_t) reader->lengthInSamples;
    juce::AudioBuffer<float> audio (1, (int) length);
    reader->read (&audio, 0, (int) length, 0, true, false);

    RenderSettings settings;
    auto& block = settings.clean[cleanCompressor];
    block = defaultCleanToolSettings (cleanCompressor);
    block.On = true;
    block.Values[0] = -40.0f;
    block.Values[1] = 4.0f;
    settings.compressorMeter = std::make_shared<vellora::CompressorMeter>();

    auto source = [&audio] (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
            {
                const auto at = start + i;
                channels[c][i] = at >= 0 && at < audio.getNumSamples() ? audio.getSample (0, (int) at) : 0.0f;
            }
    };
    RenderChain chain (source, 48000.0, 1, length, settings, listenNone);
    chain.prepare (4096);
    std::vector<float> out (4096);
    float* pointers[] = { out.data() };
    for (std::int64_t p = 0; p < length; p += 4096)
        chain.read (p, (int) std::min<std::int64_t> (4096, length - p), pointers, 1);

    auto s = owner.settings;
    s.On = true;
    s.Values = block.Values;
    owner.set (s);
    auto features = vellora::test::featuresWithLevels ({});
    features->sampleRate = 48000.0;
    view.setLevels (features);
    view.setCompressorMeter (settings.compressorMeter);

    // The loudest moment of the first 6 seconds is inside a word: the meter turns it down there.
    int loudest = 0;
    for (int i = 0; i < 6 * 48000; ++i)
        if (std::abs (audio.getSample (0, i)) > std::abs (audio.getSample (0, loudest)))
            loudest = i;
    view.setPlayhead (loudest, true);
    const auto now = view.currentMeter();
    ASSERT_TRUE (now.has_value());
    EXPECT_LT (now->gainDb, -3.0f);
    EXPECT_GT (now->inputDb, -40.0f);

    setDisplayMode (0);
    auto image = vellora::test::paintToImage (view);
    auto g = view.compressorGeometry();
    EXPECT_EQ (image.getPixelAt ((int) g.grMeter.getCentreX(), (int) g.grMeter.getY() + 4).getARGB(), 0xfff6bb9au)
        << "the GR bar hangs from the top of its meter";

    setDisplayMode (2);
    view.setPlayhead (6 * 48000, true);
    image = vellora::test::paintToImage (view);
    vellora::test::writeScreenshot (image, "compressor-speech-history.png");
    g = view.compressorGeometry();
    int reductionPixels = 0, levelPixels = 0;
    for (int y = (int) g.graph.getY() + 1; y < (int) g.graph.getBottom() - 1; ++y)
        for (int x = (int) g.graph.getX() + 1; x < (int) g.graph.getRight() - 1; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            reductionPixels += vellora::test::isNear (c, 0xfff6bb9a, 40) ? 1 : 0;
            levelPixels += c.getBlue() > 60 && c.getGreen() > 50 && c.getRed() < 40 ? 1 : 0;
        }
    EXPECT_GT (reductionPixels, 100) << "the reduction trace";
    EXPECT_GT (levelPixels, 1000) << "the level heard, filled";
}

//==============================================================================
// The compressor's texts in the program's font at the size the view has in the
// dock (660 x 342, at the start size of the window as at its smallest), in
// each display mode and with the widest values each number can take: every
// label and button holds its whole text, and so does every text the display
// draws itself.
TEST (CompressorViewTexts, EveryTextIsWholeAtTheSizeOfTheDock)
{
    vellora::test::ScopedLook look;
    const struct
    {
        int width, height;
        const char* name;
    } sizes[] = { { 660, 342, "660x342" } };
    const float squeeze = juce::Font::getDefaultMinimumHorizontalScaleFactor();

    for (const auto& size : sizes)
        for (const int mode : { 0, 1, 2 })
        {
            ViewOwner owner { 6, { 0, 0, size.width, size.height } };
            auto s = owner.settings;
            s.Values[0] = -60.0f; // "-60.0 dB"
            s.Values[2] = 18.0f;  // "18.0 dB"
            s.Values[5] = -24.0f; // "-24.0 dB"
            owner.set (s);
            const char* ids[] = { "viewMeters", "viewCurve", "viewHistory" };
            owner.click (ids[mode]);
            ASSERT_EQ (owner.view.getDisplayMode(), mode);
            const auto where = juce::String (size.name) + " mode " + juce::String (mode);

            const auto cut = vellora::test::cutTexts (owner.view);
            EXPECT_TRUE (cut.empty()) << where << ":\n" << vellora::test::describe (cut);

            const auto texts = owner.view.compressorTexts();
            EXPECT_GE (texts.size(), 7u);
            for (const auto& t : texts)
                EXPECT_LT (juce::Font (t.fontHeight).getStringWidthFloat (t.text) * squeeze, t.box.getWidth())
                    << where << ": \"" << t.text << "\" in " << t.box.toString();

            vellora::test::writeScreenshot (vellora::test::paintToImage (owner.view),
                                            "compressor-texts-" + juce::String (mode) + "-" + size.name + ".png");
        }
}

TEST (CompressorViewTexts, LookAndEnvAreDrawnAsWholeWords)
{
    // In the program's font the two short labels are a little wider than their
    // boxes: drawn unsqueezed they would lose letters to an ellipsis.
    vellora::test::ScopedLook look;
    ViewOwner owner { 6, { 0, 0, 660, 342 } };
    for (const auto* word : { "Look.", "Env." })
    {
        juce::Label* label = nullptr;
        for (auto* child : owner.view.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText() == word)
                label = l;
        ASSERT_NE (label, nullptr) << word;
        const auto font = look.look.getLabelFont (*label);
        const auto box = label->getBorderSize().subtractedFrom (label->getLocalBounds()).toFloat();
        EXPECT_FALSE (vellora::test::textFit::fitsOnLines (font, word, box, label->getJustificationType(), 1, 1.0f)) << word;
        EXPECT_TRUE (vellora::test::textFit::fitsOnLines (font, word, box, label->getJustificationType(), 1,
                                                          vellora::test::textFit::labelScale (*label)))
            << word;
    }
}
