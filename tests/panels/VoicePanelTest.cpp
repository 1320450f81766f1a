// The voice panel: its frequency texts, the pitch range, the three lines and
// the why line's reasoning, the Auto label of the tool row, the picks, the
// layout and the chart painted into an image.

#include "../ui/UiTestSupport.h"

#include "panels/VoicePanel.h"
#include "panels/VoicePanelLayout.h"

#include "PanelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vellora::test::control;

namespace
{
/** An analysis with a pitch track of `voiced` frames (100, 101, ... Hz among unvoiced ones). */
std::shared_ptr<const vellora::CleanupFeatures> voiceOf (float medianHz, float spacingHz, int voiced = 200,
                                                         std::array<float, 4> formants = { 500.0f, 1500.0f, 2500.0f, 3500.0f })
{
    // Each voiced frame is followed by an unvoiced 0, so the pitch range only works if it skips
    // the zeros.
    auto f = std::make_shared<vellora::CleanupFeatures>();
    for (int i = 0; i < voiced; ++i)
    {
        f->pitchHz.push_back (100.0f + (float) i);
        f->pitchHz.push_back (0.0f);
    }
    // The median is set on its own, apart from the track, so a test can pair a median of 120 Hz
    // with a track of 100..119 Hz.
    f->medianPitchHz = medianHz;
    f->formantSpacingHz = spacingHz;
    f->formantHz = formants;
    return f;
}

struct VoicePanelTest : ::testing::Test
{
    vellora::test::ScopedLook look;
    VoicePanel panel;
    std::vector<int> picks;

    VoicePanelTest()
    {
        // Each pick is recorded in order. APickIsShownBeforeItIsReported replaces this handler.
        panel.onVoicePicked = [this] (int type) { picks.push_back (type); };
        // The same size as the wide case of RowsAndButtonsFromTheSize.
        panel.setSize (760, 520);
    }

    juce::String text (const char* id) { return control<juce::Label> (panel, id).getText(); }
    juce::TextButton& button (const char* id) { return control<juce::TextButton> (panel, id); }
};
} // namespace

TEST (VoicePanelTexts, FrequenciesKeepTheirUnitAcrossTheBorders)
{
    const struct
    {
        double hz;
        const char* text;
    } cases[] = {
        { 0.0, "0 Hz" },         { 99.4, "99 Hz" },       { 165.5, "166 Hz" },   { 999.6, "1000 Hz" },
        { 1000.0, "1.0 kHz" },   { 2500.0, "2.5 kHz" },   { 9990.0, "10.0 kHz" }, { 10000.0, "10 kHz" },
        { 12000.0, "12 kHz" },   { 12500.0, "12.5 kHz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VoicePanel::Hz (c.hz), c.text) << c.hz;
}

TEST (VoicePanelTexts, TypeNamesAndTheirEnds)
{
    const char* expected[] = { "Detected", "Bass", "Baritone", "Tenor", "Alto", "Mezzo-soprano", "Soprano" };
    // Index 0 names the detected entry and 1..6 the six types. Both -1 and 7 give an empty name.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (voiceTypeName (i), expected[i]);
    EXPECT_EQ (voiceTypeName (-1), "");
    EXPECT_EQ (voiceTypeName (7), "");
}

TEST_F (VoicePanelTest, BeforeAnyAnalysisTheLinesInviteARecording)
{
    EXPECT_EQ (text ("voicePitch"), "Open a recording with talking in it to see its voice.");
    EXPECT_EQ (text ("voiceFormants"), "");
    EXPECT_EQ (text ("voiceWhy"), "");
    EXPECT_EQ (button ("voiceAuto").getButtonText(), "Auto");
    EXPECT_TRUE (button ("voiceAuto").getToggleState());
    EXPECT_EQ (panel.getAutoLabel(), "Auto");

    // The arguments are the features, whether an analysis is running, the hand pick (0 for Auto)
    // and the band marks.
    panel.setResult (nullptr, true, 0, {});
    EXPECT_EQ (text ("voicePitch"), "Listening to the voice...");
    EXPECT_EQ (panel.getAutoLabel(), "listening...");

    // An analysis that found no pitch reads as none at all.
    panel.setResult (voiceOf (0.0f, 0.0f), false, 0, {});
    // A median pitch of 0 reads the same as no analysis, and the Auto label returns to plain
    // "Auto".
    EXPECT_EQ (text ("voicePitch"), "Open a recording with talking in it to see its voice.");
    EXPECT_EQ (panel.getAutoLabel(), "Auto");
}

TEST_F (VoicePanelTest, ThePitchRangeNeedsTwentyVoicedFrames)
{
    // 19 frames: no range. 20 frames of 100..119 Hz: the 3rd and 19th smallest.
    panel.setResult (voiceOf (120.0f, 0.0f, 19), false, 0, {});
    EXPECT_EQ (panel.getPitchHigh(), 0.0f);
    EXPECT_EQ (text ("voicePitch"), "Pitch: typically 120 Hz");

    panel.setResult (voiceOf (120.0f, 0.0f, 20), false, 0, {});
    // Both this case and the 50-frame test fit indices n / 10 and 9n / 10 of the sorted voiced
    // pitches. Here that is indices 2 and 18 of 100..119.
    EXPECT_EQ (panel.getPitchLow(), 102.0f);
    EXPECT_EQ (panel.getPitchHigh(), 118.0f);
    EXPECT_EQ (text ("voicePitch"), "Pitch: typically 120 Hz, mostly 102 Hz to 118 Hz");

    // No features reset the range to 0.
    panel.setResult (nullptr, false, 0, {});
    EXPECT_EQ (panel.getPitchLow(), 0.0f);
    EXPECT_EQ (panel.getPitchHigh(), 0.0f);
}

TEST_F (VoicePanelTest, ThePitchRangeFollowsEachAnalysisWhateverTheFrameOrder)
{
    // 50 frames of 149 down to 100 Hz: the 6th and 46th smallest are 105 and 145 Hz.
    auto falling = std::make_shared<vellora::CleanupFeatures>();
    for (int i = 49; i >= 0; --i)
        falling->pitchHz.insert (falling->pitchHz.end(), { 0.0f, 100.0f + (float) i });
    falling->medianPitchHz = 125.0f;
    // The same pointer is passed more than once, so a result that depends on the object's identity
    // rather than its contents would fail on the repeated or returning steps.
    const std::shared_ptr<const vellora::CleanupFeatures> first = falling;
    const auto second = voiceOf (120.0f, 0.0f, 20);

    const struct
    {
        std::shared_ptr<const vellora::CleanupFeatures> features;
        float low, high;
    } steps[] = { { first, 105.0f, 145.0f }, { first, 105.0f, 145.0f }, { second, 102.0f, 118.0f }, { first, 105.0f, 145.0f } };
    for (const auto& step : steps)
    {
        panel.setResult (step.features, false, 0, {});
        EXPECT_EQ (panel.getPitchLow(), step.low);
        EXPECT_EQ (panel.getPitchHigh(), step.high);
    }
}

TEST_F (VoicePanelTest, FormantsLineGivesTheVocalTract)
{
    // 520 Hz stays in hertz, and 1480 rounds to "1.5 kHz". Both lengths fit 35000 / (2 × spacing)
    // cm: 35000 / 2000 = 17.5 and 35000 / 2600 ≈ 13.5.
    panel.setResult (voiceOf (120.0f, 1000.0f, 30, { 520.0f, 1480.0f, 2500.0f, 3520.0f }), false, 0, {});
    EXPECT_EQ (text ("voiceFormants"),
               "Formants: F1 520 Hz, F2 1.5 kHz, F3 2.5 kHz, F4 3.5 kHz  (spacing 1.0 kHz: a vocal tract of about 17.5 cm)");

    panel.setResult (voiceOf (120.0f, 1300.0f, 30), false, 0, {});
    EXPECT_TRUE (text ("voiceFormants").endsWith ("(spacing 1.3 kHz: a vocal tract of about 13.5 cm)"));

    // A spacing of 0 means no formants were measured, and the line gives the reason instead of the
    // values.
    panel.setResult (voiceOf (120.0f, 0.0f, 30), false, 0, {});
    EXPECT_EQ (text ("voiceFormants"), "Formants: not enough clear vowels to measure them.");
}

TEST_F (VoicePanelTest, WhyLineWeighsPitchAgainstFormants)
{
    // The verdicts follow the classification's own rule: one point per 25 Hz of
    // pitch under 165 Hz and per 50 Hz of spacing under 1110 Hz, sure from 1.5.
    const struct
    {
        const char* name;
        float pitch, spacing;
        int picked;
        const char* why;
    } cases[] = {
        { "165 Hz is a man's, no formants", 165.0f, 0.0f, 0,
          "Why: the pitch sounds like a man's voice. They don't clearly agree, so Auto guesses Tenor: pick the voice above "
          "if that's wrong." },
        { "both say a man's", 120.0f, 1110.0f, 0,
          "Why: the pitch sounds like a man's voice and so do the formants. Auto is sure: Baritone." },
        { "both say a woman's", 220.0f, 1200.0f, 0,
          "Why: the pitch sounds like a woman's voice and so do the formants. Auto is sure: Mezzo-soprano." },
        { "they disagree", 180.0f, 1050.0f, 0,
          "Why: the pitch sounds like a woman's voice, the formants like a man's. They don't clearly agree, so Auto "
          "guesses Tenor: pick the voice above if that's wrong." },
        { "picked by hand", 120.0f, 1110.0f, 6,
          "Why: the pitch sounds like a man's voice and so do the formants. Auto is sure: Baritone. Picked by hand: Soprano." },
    };
    // The why line is rebuilt on every setResult. The last case shows that a hand pick only adds a
    // sentence and keeps Auto's verdict.
    for (const auto& c : cases)
    {
        panel.setResult (voiceOf (c.pitch, c.spacing), false, c.picked, {});
        EXPECT_EQ (text ("voiceWhy"), c.why) << c.name;
    }
}

TEST_F (VoicePanelTest, AutoShowsWhatWasFoundAndTheRowWhatIsUsed)
{
    panel.setResult (voiceOf (120.0f, 1110.0f), false, 0, {});
    // A confident verdict shows the bare type name, while a guess has "?" added. The row label
    // adds " (Auto)" only while Auto is in use.
    EXPECT_EQ (button ("voiceAuto").getButtonText(), "Auto: Baritone");
    EXPECT_EQ (panel.getAutoLabel(), "Baritone (Auto)");

    panel.setResult (voiceOf (165.0f, 0.0f), false, 0, {});
    EXPECT_EQ (button ("voiceAuto").getButtonText(), "Auto: Tenor?");
    EXPECT_EQ (panel.getAutoLabel(), "Tenor? (Auto)");

    // A hand pick names the picked type in the row, while Auto keeps what it found.
    panel.setResult (voiceOf (165.0f, 0.0f), false, 4, {});
    EXPECT_EQ (button ("voiceAuto").getButtonText(), "Auto: Tenor?");
    // With a hand pick the row names the picked type without " (Auto)". Index 4 is Alto, and the
    // lit button moves from Auto to voiceType4.
    EXPECT_EQ (panel.getAutoLabel(), "Alto");
    EXPECT_FALSE (button ("voiceAuto").getToggleState());
    EXPECT_TRUE (button ("voiceType4").getToggleState());
    EXPECT_FALSE (button ("voiceType3").getToggleState());
}

TEST_F (VoicePanelTest, APickIsShownBeforeItIsReported)
{
    panel.setResult (voiceOf (120.0f, 1110.0f), false, 0, {});
    int pickedWhenCalled = -1;
    juce::String whyWhenCalled;
    // The handler reads the panel's own state from inside the report, so both reads show what had
    // been updated before onVoicePicked ran.
    panel.onVoicePicked = [&] (int type)
    {
        picks.push_back (type);
        pickedWhenCalled = panel.getPicked();
        whyWhenCalled = text ("voiceWhy");
    };

    button ("voiceType6").triggerClick();
    // Lets any clicks posted as messages be delivered before `picks` is checked.
    vellora::test::pumpMessages (20);
    ASSERT_EQ (picks, std::vector<int> { 6 });
    EXPECT_EQ (pickedWhenCalled, 6);
    EXPECT_TRUE (whyWhenCalled.endsWith (" Picked by hand: Soprano."));
    EXPECT_TRUE (button ("voiceType6").getToggleState());

    // Clicking the lit button again does not switch it off: the panel owns the state.
    button ("voiceType6").triggerClick();
    button ("voiceAuto").triggerClick();
    vellora::test::pumpMessages (20);
    EXPECT_EQ (picks, (std::vector<int> { 6, 6, 0 }));
    EXPECT_TRUE (button ("voiceAuto").getToggleState());
    EXPECT_FALSE (button ("voiceType6").getToggleState());
}

TEST (VoicePanelLayout, RowsAndButtonsFromTheSize)
{
    using R = juce::Rectangle<int>;
    const auto wide = layoutVoicePanel ({ 0, 0, 760, 520 });
    // 760 less 14 on each side leaves 732. The title is 70 wide and Auto 150 at x 84, ending at
    // 234. An 8 px gap puts the first slot at 242, and each 82 px button sits 1 px inside its 84
    // px slot, at 243.
    EXPECT_EQ (wide.title, R (14, 10, 70, 28));
    EXPECT_EQ (wide.autoButton, R (84, 11, 150, 26));
    // 732 - 70 - 150 - 8 = 504 left: slots of 84.
    EXPECT_EQ (wide.typeButtons[0], R (243, 11, 82, 26));
    EXPECT_EQ (wide.typeButtons[5], R (243 + 5 * 84, 11, 82, 26));
    EXPECT_EQ (wide.pitchLine, R (14, 46, 732, 20));
    EXPECT_EQ (wide.formantsLine, R (14, 66, 732, 20));
    // The why line is 40 high here. In the 130-high panel it only reaches the bottom margin, 120 -
    // 86 = 34.
    EXPECT_EQ (wide.whyLine, R (14, 86, 732, 40));
    EXPECT_EQ (wide.chart, R (14, 132, 732, 378));

    // Narrow: slots keep 60 px and the last ones get what is left.
    const auto narrow = layoutVoicePanel ({ 0, 0, 400, 130 });
    EXPECT_EQ (narrow.typeButtons[0], R (243, 11, 58, 26));
    EXPECT_EQ (narrow.typeButtons[1], R (303, 11, 58, 26));
    EXPECT_EQ (narrow.typeButtons[2], R (363, 11, 22, 26));
    EXPECT_EQ (narrow.typeButtons[3].getWidth(), 0);
    EXPECT_EQ (narrow.chart.getHeight(), 0);
    EXPECT_EQ (narrow.whyLine.getHeight(), 34);

    const auto tiny = layoutVoicePanel ({ 0, 0, 10, 10 });
    for (const auto& r : { tiny.title, tiny.autoButton, tiny.typeButtons[5], tiny.chart })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}

TEST_F (VoicePanelTest, ChartDrawsTheSpectraAndTheToolsBands)
{
    // A voice spectrum falling 6 dB per octave from 100 Hz and a flat room 40 dB under it.
    auto f = std::make_shared<vellora::CleanupFeatures> (*voiceOf (120.0f, 1110.0f));
    f->sampleRate = 48000.0;
    f->fftSize = 2048;
    // 1025 bins is fftSize / 2 + 1.
    f->speechPower.assign (1025, 0.0f);
    for (int k = 1; k < 1025; ++k)
    {
        const double hz = k * 48000.0 / 2048.0;
        // 1e-2 is -20 dB at and below 100 Hz. Squaring 100 / hz takes away about 6 dB per octave,
        // so 400 Hz is 1e-2 / 16, or -32 dB.
        f->speechPower[(std::size_t) k] = (float) (1e-2 * std::pow (100.0 / std::max (hz, 100.0), 2.0));
    }
    // Two noise frames, each flat at 1e-6, which is -60 dB.
    f->noisePower.assign (2, std::vector<float> (1025, 1e-6f));

    VoiceBandMarks marks;
    marks.plosiveBelowHz = 200.0f;
    marks.plosiveOn = true;
    marks.consonantAboveHz = 3000.0f;
    // A start of 0 for sibilance means its band is not drawn.
    marks.sibilanceFromHz = 0.0f;
    panel.setResult (f, false, 0, marks);

    const auto image = vellora::test::paintToImage (panel);
    vellora::test::writeScreenshot (image, "voice-panel.png");
    const auto chart = panel.getChartArea();
    // These offsets mirror the panel's plot margins, so the pixel checks below only line up while
    // the two agree.
    const float plotLeft = (float) chart.getX() + 42.0f, plotWidth = (float) chart.getWidth() - 42.0f;
    const float plotTop = (float) chart.getY() + 16.0f, plotHeight = (float) chart.getHeight() - 82.0f;
    // The axis is logarithmic from 50 Hz across a ratio of 320, so the right edge is 16 kHz.
    const auto xOf = [&] (double hz) { return plotLeft + (float) (std::log (hz / 50.0) / std::log (320.0)) * plotWidth; };

    // The axis top: the highest level (-20 dB, at 100 Hz and below) + 3, up to a multiple of 10: -10 dB.
    // So at 400 Hz (-32 dB) the voice line lies 22/70 of the way down, the room (-60 dB) 50/70.
    const auto colourNear = [&] (int x, float y, juce::uint32 colour)
    {
        // The check looks 2 px above and below the expected row, with a colour tolerance of 40, so
        // a line drawn with anti-aliasing still counts.
        for (int dy = -2; dy <= 2; ++dy)
            if (vellora::test::isNear (image.getPixelAt (x, juce::roundToInt (y) + dy), colour, 40))
                return true;
        return false;
    };
    const int x400 = juce::roundToInt (xOf (400.0));
    EXPECT_TRUE (colourNear (x400, plotTop + 22.0f / 70.0f * plotHeight, 0xff3ddc6a));
    EXPECT_TRUE (colourNear (x400, plotTop + 50.0f / 70.0f * plotHeight, 0xff7a5cff));

    // Plosives on: a bar from 50 to 200 Hz in the first row under the plot; consonants off,
    // fainter, from 3 kHz in the second row; no sibilance row.
    const float row0 = plotTop + plotHeight + 18.0f + 8.0f, row1 = row0 + 16.0f, row2 = row1 + 16.0f;
    // 120 Hz lies inside the plosive bar, which runs from 50 to 200 Hz.
    const auto plosive = image.getPixelAt (juce::roundToInt (xOf (120.0)), (int) row0);
    EXPECT_GT (plosive.getBlue(), 200) << vellora::test::hex (plosive.getARGB());
    EXPECT_LT (plosive.getRed(), 100);
    // 8 kHz lies inside the consonant band, which starts at 3 kHz.
    const auto consonant = image.getPixelAt (juce::roundToInt (xOf (8000.0)), (int) row1);
    EXPECT_GT (consonant.getGreen(), 60);
    EXPECT_LT (consonant.getGreen(), 120) << "the off band is drawn at 0.45";
    // Where no bar is drawn, the second row and the first row at 2 kHz keep the 0xff000000
    // background.
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (xOf (8000.0)), (int) row2).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (xOf (2000.0)), (int) row0).getARGB(), 0xff000000u);

    // The frame along the top edge.
    EXPECT_EQ (image.getPixelAt (300, 0).getARGB(), 0xff22282au);
}
