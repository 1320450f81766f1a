// The Enhance panel: the music states, the Strength settling once per gesture,
// the status texts and the layout.

#include "panels/EnhancePanel.h"
#include "panels/EnhancePanelLayout.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

using vellora::test::pumpFor;
using vellora::test::pumpUntil;

namespace
{
/** Records when the Strength callback comes, ms on the millisecond counter. */
struct StrengthCalls
{
    // One entry per Strength callback, stamped with the millisecond counter, so a test can count
    // the calls and measure how long each came after a change.
    std::vector<juce::uint32> times;

    void attach (EnhancePanel& panel)
    {
        // This replaces whatever onStrengthChanged held before. The lambda keeps a pointer to this
        // recorder, so every callback writes into this recorder's times.
        panel.onStrengthChanged = [this] { times.push_back (juce::Time::getMillisecondCounter()); };
    }
};

/** Holds the left mouse button down for the framework while it lives. */
struct MouseHeld
{
    // This writes the framework's global modifier state, so any code that asks whether the left
    // button is down sees it held. The destructor resets every modifier, not just the left button,
    // when the scope ends.
    MouseHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    ~MouseHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};
} // namespace

TEST (EnhancePanel, MusicStatesShowTheTextOrTheSliderAndSwitchTheHeadphonesOff)
{
    EnhancePanel panel;
    panel.setBounds (0, 0, 360, 520);
    // A fresh panel starts with no recording, and both action buttons stay disabled until there is
    // one.
    EXPECT_EQ (panel.getMusicState(), EnhancePanel::noRecording);
    EXPECT_FALSE (panel.enhanceButton.isEnabled());
    EXPECT_FALSE (panel.putBackButton.isEnabled());

    panel.setMusicState (EnhancePanel::listening);
    EXPECT_EQ (panel.musicStateLabel.getText(), "Listening for music...");
    EXPECT_TRUE (panel.musicStateLabel.isVisible());
    EXPECT_FALSE (panel.musicSlider.isVisible());
    EXPECT_FALSE (panel.musicListen.isEnabled());

    // the same state again changes nothing, not even the layout
    panel.musicStateLabel.setBounds (1, 2, 3, 4);
    panel.setMusicState (EnhancePanel::listening);
    EXPECT_EQ (panel.musicStateLabel.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));

    // In the found state the slider takes the text's place: the label is emptied, and the slider
    // and its headphones become usable.
    panel.setMusicState (EnhancePanel::found);
    EXPECT_TRUE (panel.musicStateLabel.getText().isEmpty());
    EXPECT_TRUE (panel.musicSlider.isVisible());
    EXPECT_TRUE (panel.musicSlider.isEnabled());
    EXPECT_TRUE (panel.musicListen.isEnabled());

    // dontSendNotification sets the toggle without any callback, so the only thing that can switch
    // it off below is the state change.
    panel.musicListen.setToggleState (true, juce::dontSendNotification);
    panel.setMusicState (EnhancePanel::noneFound);
    EXPECT_EQ (panel.musicStateLabel.getText(), "No music found.");
    EXPECT_FALSE (panel.musicListen.getToggleState()) << "leaving the found state switches the music headphones off";
    EXPECT_FALSE (panel.musicSlider.isEnabled());
}

TEST (EnhancePanel, StatusShowsTheMessageOverTheSummary)
{
    EnhancePanel panel;
    // With an empty summary the message fills the label. Once a summary is given, it replaces the
    // message and the text colour changes with it.
    panel.setStatus ("Found 2 clicks.", {});
    EXPECT_EQ (panel.statusLabel.getText(), "Found 2 clicks.");
    EXPECT_EQ (panel.statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xffc5cacf));

    panel.setStatus ("Found 2 clicks.", "Turned on: Clicks.");
    EXPECT_EQ (panel.statusLabel.getText(), "Turned on: Clicks.");
    EXPECT_EQ (panel.statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xffe7e9ea));

    // the setters never call back; the track sliders do when the user moves them
    int levelCalls = 0;
    panel.onLevelsChanged = [&] { ++levelCalls; };
    // The second of the three levels lands on backgroundSlider, as checked below. Neither
    // setLevels nor setStrength fires onLevelsChanged.
    panel.setLevels (80, 20, 60);
    panel.setStrength (40);
    EXPECT_EQ (levelCalls, 0);
    EXPECT_DOUBLE_EQ (panel.backgroundSlider.getValue(), 20.0);
    // A plain setValue notifies asynchronously, so the callback only runs once the message loop is
    // pumped; pumpUntil gives it up to 5000 ms.
    panel.voiceSlider.setValue (70.0);
    EXPECT_TRUE (pumpUntil ([&] { return levelCalls == 1; }, 5000));
}

TEST (EnhancePanel, StrengthSettlesOnceAfterTheLastChange)
{
    EnhancePanel panel;
    StrengthCalls calls;
    calls.attach (panel);

    // two changes 100 ms apart: one call, not before 350 ms after the second
    panel.strengthSlider.setValue (60.0);
    // The 100 ms gap is shorter than the 350 ms wait, so the first change never settles on its own
    // and the second one restarts the wait.
    pumpFor (100);
    panel.strengthSlider.setValue (50.0);
    const auto second = juce::Time::getMillisecondCounter();
    // Waits up to 5 s for the first call, then pumps another 400 ms so that a second, late call
    // would show up in the size check.
    ASSERT_TRUE (pumpUntil ([&] { return ! calls.times.empty(); }, 5000));
    pumpFor (400);
    ASSERT_EQ (calls.times.size(), 1u);
    // The bound of 340 allows 10 ms under the 350 ms stated above.
    EXPECT_GE (calls.times[0] - second, 340u);
}

TEST (EnhancePanel, StrengthWaitsForTheDragToEnd)
{
    EnhancePanel panel;
    StrengthCalls calls;
    calls.attach (panel);

    juce::uint32 released = 0;
    {
        MouseHeld held;
        for (int step = 0; step < 10; ++step)
        {
            // Ten values from 90 down to 45, one every 200 ms, all while the button stays down.
            panel.strengthSlider.setValue (90.0 - step * 5);
            pumpFor (200);
        }
        // 600 ms after the last change is well past the 350 ms wait, so only the held button can
        // be holding the callback back.
        pumpFor (600);
        EXPECT_TRUE (calls.times.empty()) << "nothing is set again while the button is down";
        // This is taken just before MouseHeld is destroyed at the end of this block, which is when
        // the button counts as released.
        released = juce::Time::getMillisecondCounter();
    }

    ASSERT_TRUE (pumpUntil ([&] { return ! calls.times.empty(); }, 5000));
    pumpFor (400);
    ASSERT_EQ (calls.times.size(), 1u);
    // The single call comes no earlier than the release, so the settling started from the button
    // coming up.
    EXPECT_GE (calls.times[0], released);
}

TEST (EnhancePanel, LayoutFollowsThePanelsSize)
{
    // false lays out the music row with its slider and no state text. At 360 x 520 the 12 px side
    // margins leave 336 px of width. The rows run down from y 10: title, status, the two buttons,
    // Strength, the track header, then track rows 32 px apart at 228, 260 and 292.
    const auto l = layoutEnhancePanel ({ 0, 0, 360, 520 }, false);
    EXPECT_EQ (l.title, juce::Rectangle<int> (12, 10, 336, 28));
    EXPECT_EQ (l.status, juce::Rectangle<int> (12, 40, 336, 84));
    EXPECT_EQ (l.putBack, juce::Rectangle<int> (238, 128, 110, 32));
    // Enhance and Put back share one row: 216 + 10 px gap + 110 = 336.
    EXPECT_EQ (l.enhance, juce::Rectangle<int> (12, 128, 216, 32));
    EXPECT_EQ (l.strength.label, juce::Rectangle<int> (12, 168, 104, 30));
    EXPECT_EQ (l.strength.slider, juce::Rectangle<int> (116, 168, 202, 30));
    // Strength has no listen button, yet its slider still stops at 318 (116 + 202), where the
    // track rows' listen buttons begin at 319.
    EXPECT_TRUE (l.strength.listen.isEmpty());
    EXPECT_EQ (l.tracks, juce::Rectangle<int> (12, 204, 336, 24));
    EXPECT_EQ (l.voice.slider.getY(), 228);
    EXPECT_EQ (l.background.slider.getY(), 260);
    EXPECT_EQ (l.background.listen, juce::Rectangle<int> (319, 261, 28, 28));
    EXPECT_EQ (l.music.slider.getY(), 292);
    EXPECT_TRUE (l.musicState.isEmpty());
    // The note takes the rest of the height, from 326 down to 10 px above the bottom: 326 + 184 =
    // 510.
    EXPECT_EQ (l.note, juce::Rectangle<int> (12, 326, 336, 184));

    // the music state text takes the slider's place, 6 px lower and shorter
    const auto withText = layoutEnhancePanel ({ 0, 0, 360, 520 }, true);
    // The text sits at 292 + 6 = 298 and is 30 - 6 = 24 high, within the slider's x range of 116
    // to 318.
    EXPECT_EQ (withText.musicState, juce::Rectangle<int> (116, 298, 202, 24));

    // a panel too small for everything gives every piece what is left, never a negative size
    for (auto size : { juce::Rectangle<int> (0, 0, 0, 0), juce::Rectangle<int> (0, 0, 20, 60) })
    {
        // true also asks for the music state text, so its rectangle is checked along with the
        // rest.
        const auto tiny = layoutEnhancePanel (size, true);
        for (auto r : { tiny.title, tiny.status, tiny.enhance, tiny.putBack, tiny.music.slider, tiny.musicState, tiny.note })
        {
            EXPECT_GE (r.getWidth(), 0);
            EXPECT_GE (r.getHeight(), 0);
        }
    }
}
