// The voice tools' view frame: a fresh block, the Recommended round trip,
// the knobs and which callback each change takes, the speech-level
// histogram and the layout.

#include "VoiceToolViewSupport.h"

#include <gtest/gtest.h>

using vellora::test::ViewOwner;

namespace
{
VoiceToolView::Parameters withValues (std::initializer_list<std::pair<int, float>> values)
{
    VoiceToolView::Parameters p {};
    for (const auto& [index, value] : values)
        p[(std::size_t) index] = value;
    return p;
}
} // namespace

TEST (VoiceToolViewFrame, AFreshBlockIsSetByHandAndChangesNothing)
{
    const struct
    {
        int kind;
        const char* status;
    } cases[] = { { 5, "Set by hand" }, { 6, "" }, { 7, "Set by hand" }, { 8, "Set by hand" } };
    for (const auto& c : cases)
    {
        ViewOwner owner (c.kind);
        EXPECT_EQ (owner.view.getStatusText(), c.status) << c.kind;
        EXPECT_FALSE (owner.view.recommendedButton.getToggleState()) << c.kind;
        EXPECT_TRUE (owner.view.recommendedButton.isEnabled());
        EXPECT_EQ (owner.view.getParameters(), defaultCleanToolSettings (c.kind).Values) << c.kind;
        EXPECT_EQ (owner.view.getDescriptionText(), "Open a recording: the settings are worked out from the voice.");
        EXPECT_TRUE (owner.values.empty() && owner.knobs.empty() && owner.recommended == 0) << "building reports nothing";
    }
}

TEST (VoiceToolViewFrame, RecommendedTwiceBringsBackWhatWasSetByHand)
{
    // The compressor set by hand: the first click goes to the worked-out
    // settings, the second brings back exactly the hand-set values.
    ViewOwner owner (6);
    auto s = owner.settings;
    s.Values = withValues ({ { 0, -31.5f }, { 1, 3.0f }, { 2, 4.0f }, { 3, 12.0f }, { 4, 220.0f }, { 5, 2.5f },
                             { 6, 80.0f }, { 7, 10.0f }, { 8, 1.0f }, { 9, 0.0f }, { 10, 0.0f }, { 11, 1.0f } });
    owner.set (s);
    const auto handSet = owner.view.getParameters();

    owner.clickRecommended();
    EXPECT_EQ (owner.recommended, 1);
    EXPECT_FALSE (owner.settings.Manual);
    EXPECT_TRUE (owner.view.recommendedButton.getToggleState());
    EXPECT_TRUE (owner.knobs.empty()) << "only the fixes reset their panel values";
    // Without an analysis nothing is recommended: ratio 1 and the defaults.
    EXPECT_EQ (owner.view.getParameters()[1], 1.0f);
    EXPECT_EQ (owner.view.getParameters()[0], -20.0f);

    owner.clickRecommended();
    ASSERT_EQ (owner.values.size(), 1u);
    EXPECT_EQ (owner.values.back(), handSet);
    EXPECT_TRUE (owner.settings.Manual);
    EXPECT_EQ (owner.view.getParameters(), handSet);
    EXPECT_FALSE (owner.view.recommendedButton.getToggleState());
}

TEST (VoiceToolViewFrame, TheFixesRoundTripKeepsTheTicksAndTheVoicePicked)
{
    ViewOwner owner (8);
    auto s = owner.settings;
    s.B = 5.0f;  // Rumble and Boxiness
    s.C = 6.0f;  // Soprano picked in the voice panel
    s.Values = withValues ({ { 0, 4.0f }, { 1, 90.0f }, { 2, 0.707f }, { 4, 1.0f }, { 5, 450.0f }, { 6, 1.5f }, { 7, -3.0f } });
    owner.set (s);
    const auto handSet = owner.view.getParameters();

    owner.clickRecommended();
    ASSERT_EQ (owner.knobs.size(), 1u);
    EXPECT_EQ (owner.knobs[0], (std::array<float, 3> { 100.0f, -1.0f, 0.0f })) << "fixes and voice back to automatic";
    EXPECT_EQ (owner.recommended, 1);
    EXPECT_EQ (owner.view.getStatusText(), "Recommended");

    owner.clickRecommended();
    ASSERT_EQ (owner.knobs.size(), 2u);
    EXPECT_EQ (owner.knobs[1], (std::array<float, 3> { 100.0f, 5.0f, 6.0f }));
    EXPECT_EQ (owner.settings.B, 5.0f);
    EXPECT_EQ (owner.settings.C, 6.0f) << "the voice picked comes back with the bands";
    ASSERT_EQ (owner.values.size(), 1u);
    EXPECT_EQ (owner.values.back(), handSet);
    EXPECT_TRUE (owner.settings.Manual);
    EXPECT_EQ (owner.view.getStatusText(), "Set by hand");
}

TEST (VoiceToolViewFrame, RecommendedWhileRecommendedSendsTheWorkedOutValues)
{
    ViewOwner owner (7);
    auto s = owner.settings;
    s.Manual = false;
    owner.set (s);
    EXPECT_EQ (owner.view.getStatusText(), "Auto");
    const auto worked = owner.view.getParameters();

    owner.clickRecommended();
    ASSERT_EQ (owner.values.size(), 1u);
    EXPECT_EQ (owner.values[0], worked);
    EXPECT_EQ (owner.recommended, 0);
    EXPECT_TRUE (owner.settings.Manual);
}

TEST (VoiceToolViewFrame, PanelKnobsGoOutOnlyAsPanelValues)
{
    // On Recommended the Amount, Body and Presence knobs move A, B and C and
    // nothing else; the high-pass knob sends the working parameters.
    ViewOwner owner (5);
    auto s = owner.settings;
    s.Manual = false;
    owner.set (s);

    const struct
    {
        const char* knob;
        double value;
        std::array<float, 3> abc;
    } cases[] = {
        { "knobAmount", 40.0, { 40.0f, 0.0f, 0.0f } },
        { "knobBody", 2.5, { 40.0f, 2.5f, 0.0f } },
        { "knobPresence", -1.0, { 40.0f, 2.5f, -1.0f } },
    };
    for (const auto& c : cases)
    {
        owner.control<juce::Slider> (c.knob).setValue (c.value, juce::sendNotificationSync);
        ASSERT_FALSE (owner.knobs.empty()) << c.knob;
        EXPECT_EQ (owner.knobs.back(), c.abc) << c.knob;
        EXPECT_TRUE (owner.values.empty()) << c.knob;
    }
    EXPECT_EQ (owner.knobs.size(), 3u);

    owner.control<juce::Slider> ("knobHighpass").setValue (120.0, juce::sendNotificationSync);
    ASSERT_EQ (owner.values.size(), 1u);
    EXPECT_EQ (owner.values[0][26], 120.0f);
    EXPECT_EQ (owner.knobs.size(), 3u);
    EXPECT_TRUE (owner.settings.Manual);
    // Set by hand, the panel-level knobs are disabled.
    EXPECT_FALSE (owner.control<juce::Slider> ("knobAmount").isEnabled());
    EXPECT_TRUE (owner.control<juce::Slider> ("knobHighpass").isEnabled());
}

TEST (VoiceToolViewFrame, KnobTextsOfTheWordyKnobs)
{
    ViewOwner shape (5);
    auto& highPass = shape.control<juce::Slider> ("knobHighpass");
    EXPECT_EQ (highPass.getTextFromValue (0.0), "Off");
    EXPECT_EQ (highPass.getTextFromValue (80.0), "80 Hz");
    EXPECT_EQ (highPass.getValueFromText ("oFF"), 0.0);

    ViewOwner fixes (8);
    auto& frequency = fixes.control<juce::Slider> ("knobFrequency");
    EXPECT_EQ (frequency.getTextFromValue (2500.0), "2.50 kHz");
    EXPECT_EQ (frequency.getValueFromText ("2.5k"), 2500.0);
}

TEST (VoiceToolViewFrame, SpeechLevelHistogramCountsEachDecibel)
{
    ViewOwner owner (6);
    // -0.5 dB and a hair under 0 dB land in the top counter; 0 dB and what
    // lies under -60 dB are not counted; -60 dB itself is the bottom one.
    owner.view.setLevels (vellora::test::featuresWithLevels ({ -0.5f, -1e-6f, 0.0f, -60.5f, -60.0f, -59.5f, -30.2f, -30.9f, -29.9f }));
    const auto& counts = owner.view.getLevelHistogram();
    EXPECT_EQ (counts[59], 2);
    EXPECT_EQ (counts[0], 2);
    EXPECT_EQ (counts[29], 2);
    EXPECT_EQ (counts[30], 1);
    int total = 0;
    for (const auto n : counts)
        total += n;
    EXPECT_EQ (total, 7);
    EXPECT_EQ (owner.view.getLargestCount(), 2);

    owner.view.setLevels (nullptr);
    EXPECT_EQ (owner.view.getLargestCount(), 1);
    for (const auto n : owner.view.getLevelHistogram())
        EXPECT_EQ (n, 0);
}

TEST (VoiceToolViewFrame, SettingTheSameAnalysisAgainChangesNothing)
{
    ViewOwner owner (8);
    auto f = vellora::test::featuresWithLevels ({ -20.0f });
    owner.view.setLevels (f);
    EXPECT_EQ (owner.view.getStatusText(), "Set by hand");

    // The status line shows the refusal of a tick until the next refresh:
    // the same pointer again must not refresh.
    for (int i = 0; i < 11; ++i)
    {
        owner.settings.Values[(std::size_t) (4 * i)] = 1.0f;
        owner.settings.Values[(std::size_t) (4 * i + 1)] = 1000.0f;
    }
    owner.set (owner.settings);
    owner.values.clear();
    auto& tick = owner.control<juce::ToggleButton> ("fixAir");
    tick.setToggleState (true, juce::dontSendNotification);
    owner.view.toggleFix (6);
    EXPECT_EQ (owner.view.getStatusText(), "All 11 bands are in use: remove one first");
    owner.view.setLevels (f);
    EXPECT_EQ (owner.view.getStatusText(), "All 11 bands are in use: remove one first");
    owner.view.setLevels (vellora::test::featuresWithLevels ({ -20.0f }));
    EXPECT_EQ (owner.view.getStatusText(), "Set by hand");
}

TEST (VoiceToolViewFrame, PreferredHeightsAndKnobLayout)
{
    ViewOwner shape (5), tone (7), compressor (6), fixes (8);
    EXPECT_EQ (shape.view.getPreferredHeight(), 62 + 222);
    EXPECT_EQ (tone.view.getPreferredHeight(), 62 + 222);
    EXPECT_EQ (compressor.view.getPreferredHeight(), 342);
    const int fixesHeight = fixes.view.getPreferredHeight();
    EXPECT_EQ ((fixesHeight - 412) % 26, 0);
    EXPECT_GE (fixesHeight, 412 + 26);

    // Kind 5 at 660 x 400: one row of four knobs 165 px wide under a plot of at most 160.
    shape.view.setBounds (0, 0, 660, 400);
    EXPECT_EQ (shape.view.plotArea(), juce::Rectangle<int> (1, 26, 658, 158));
    auto& amount = shape.control<juce::Slider> ("knobAmount");
    auto& highPass = shape.control<juce::Slider> ("knobHighpass");
    EXPECT_EQ (amount.getBounds(), juce::Rectangle<int> (0, 25 + 166 + 18, 165, 38));
    EXPECT_EQ (highPass.getX(), 3 * 165);

    // Narrow, 200 px: two knobs a row, two rows.
    shape.view.setBounds (0, 0, 200, 400);
    EXPECT_EQ (highPass.getBounds().getY(), amount.getBounds().getY() + 56);
    EXPECT_EQ (amount.getWidth(), 100);
    // The plot shrinks to keep the knobs: 375 - 112 - 38 = 225, at most 160.
    EXPECT_EQ (shape.view.plotArea().getHeight(), 158);
    shape.view.setBounds (0, 0, 200, 250);
    // 250 px: 225 - 112 - 38 = 75 for the plot band.
    EXPECT_EQ (shape.view.plotArea().getHeight(), 73);
}
