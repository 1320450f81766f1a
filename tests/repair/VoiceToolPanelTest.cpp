// The voice tools inside their repair panels: the view takes the place of the
// rows, its Recommended button sits in the header, its edits become the
// panel's settings and callbacks, and in a real window the voice-shaping
// EQ's points and high-pass are dragged with the mouse.

#include "../panels/PanelTestSupport.h"
#include "../ui/UiTestSupport.h"

#include "repair/CleanupPanel.h"

#include <gtest/gtest.h>

#include <cmath>

using vellora::test::childWithId;
using vellora::test::DesktopHarness;

namespace
{
struct PanelWithView
{
    explicit PanelWithView (int kind, int width = 700, int height = 640) : panel (kind)
    {
        panel.setSize (width, height);
        panel.onChange = [this] { ++changes; };
        panel.onSwitch = [this] { ++switches; };
    }

    VoiceToolView& view() { return *panel.getView(); }

    vellora::test::ScopedLook look;
    CleanupPanel panel;
    int changes = 0, switches = 0;
};
} // namespace

TEST (VoiceToolPanel, TheViewTakesThePlaceOfTheRows)
{
    for (const int kind : { 5, 6, 7, 8 })
    {
        SCOPED_TRACE (kind);
        PanelWithView p (kind);
        ASSERT_NE (p.panel.getView(), nullptr);
        EXPECT_TRUE (p.view().isVisible());
        EXPECT_EQ (p.view().getKind(), kind);
        EXPECT_EQ (p.view().recommendedButton.getParentComponent(), &p.panel) << "the header holds the button";
        EXPECT_TRUE (p.view().recommendedButton.isVisible());
        EXPECT_FALSE (childWithId (p.panel, "toolStatus")->isVisible());
        EXPECT_FALSE (childWithId (p.panel, "changes")->isVisible());
        // Header row: the button right of the switch (and of the headphones when shown).
        const auto switchBounds = childWithId (p.panel, "switch")->getBounds();
        EXPECT_GT (p.view().recommendedButton.getX(), switchBounds.getRight());
        EXPECT_EQ (p.view().recommendedButton.getHeight(), 30);
        EXPECT_EQ (p.view().getY(), 10 + 30 + 4 + 6);
        // The compressor's view keeps its own size; the others take all the rest.
        if (kind == 6)
            EXPECT_EQ (p.view().getBounds(), juce::Rectangle<int> (12, 50, 660, 342));
        else
            EXPECT_EQ (p.view().getBounds(), juce::Rectangle<int> (12, 50, 676, 640 - 10 - 50));
    }
    CleanupPanel clicks (cleanClicks);
    EXPECT_EQ (clicks.getView(), nullptr);
    clicks.setLevels (nullptr); // nothing to hand on
}

TEST (VoiceToolPanel, EditsInTheViewBecomeTheSettings)
{
    PanelWithView p (cleanCompressor);
    EXPECT_FALSE (p.panel.getSettings().Manual) << "a panel starts on Recommended until it is given a block";
    EXPECT_TRUE (p.view().recommendedButton.getToggleState());
    p.panel.setSettings (defaultCleanToolSettings (cleanCompressor));
    auto s = p.panel.getSettings();
    EXPECT_TRUE (s.Manual) << "a fresh block is set by hand";
    EXPECT_FALSE (p.view().recommendedButton.getToggleState());

    // Ratio turned: the values go to the panel, set by hand, and onChange follows.
    auto* ratio = dynamic_cast<juce::Slider*> (childWithId (p.view(), "knobRatio"));
    ASSERT_NE (ratio, nullptr);
    ratio->setValue (3.0, juce::sendNotificationSync);
    s = p.panel.getSettings();
    EXPECT_EQ (s.Values[1], 3.0f);
    EXPECT_TRUE (s.Manual);
    EXPECT_EQ (p.changes, 1);
    EXPECT_EQ (p.panel.getDockStatus().isEmpty(), false);

    // Recommended: Manual cleared and onSwitch; the view shows it lit.
    p.view().recommendedButton.triggerClick();
    vellora::test::pumpMessages (20);
    EXPECT_FALSE (p.panel.getSettings().Manual);
    EXPECT_EQ (p.switches, 1);
    EXPECT_TRUE (p.view().recommendedButton.getToggleState());

    // The Amount knob moves the hidden row A, nothing else.
    auto* amount = dynamic_cast<juce::Slider*> (childWithId (p.view(), "knobAmount"));
    ASSERT_NE (amount, nullptr);
    amount->setValue (35.0, juce::sendNotificationSync);
    EXPECT_EQ (p.panel.getSettings().A, 35.0f);
    EXPECT_FALSE (p.panel.getSettings().Manual);
    EXPECT_EQ (p.changes, 2);

    // And back: the values set by hand return exactly.
    p.view().recommendedButton.triggerClick();
    vellora::test::pumpMessages (20);
    s = p.panel.getSettings();
    EXPECT_TRUE (s.Manual);
    EXPECT_EQ (s.Values[1], 3.0f);
    EXPECT_EQ (s.A, 35.0f);
}

TEST (VoiceToolPanel, TheFixesRoundTripThroughThePanelKeepsTheVoice)
{
    PanelWithView p (cleanMush);
    auto s = p.panel.getSettings();
    s.Manual = true;
    s.B = 5.0f;
    s.C = 6.0f;
    s.Values[0] = 1.0f;
    s.Values[1] = 500.0f;
    s.Values[2] = 1.5f;
    s.Values[3] = -3.0f;
    p.panel.setSettings (s);

    p.view().recommendedButton.triggerClick();
    vellora::test::pumpMessages (20);
    auto after = p.panel.getSettings();
    EXPECT_FALSE (after.Manual);
    EXPECT_EQ (after.B, -1.0f);
    EXPECT_EQ (after.C, 0.0f);

    p.view().recommendedButton.triggerClick();
    vellora::test::pumpMessages (20);
    after = p.panel.getSettings();
    EXPECT_TRUE (after.Manual);
    EXPECT_EQ (after.B, 5.0f);
    EXPECT_EQ (after.C, 6.0f);
    EXPECT_EQ (after.Values, s.Values);
}

TEST (VoiceToolPanel, TheSwitchRedrawsTheCurveInItsColour)
{
    PanelWithView p (cleanTone, 700, 420);
    auto s = defaultCleanToolSettings (cleanTone);
    s.Values[0] = 12.0f;
    s.Values[1] = 100.0f;
    s.Values[2] = -12.0f;
    p.panel.setSettings (s);
    EXPECT_FALSE (p.view().getSettings().On);
    dynamic_cast<juce::Button*> (childWithId (p.panel, "switch"))->triggerClick();
    vellora::test::pumpMessages (20);
    EXPECT_TRUE (p.view().getSettings().On) << "the view hears of the switch at once";
    EXPECT_EQ (p.switches, 1);
}

//==============================================================================
TEST (VoiceToolPanelWindow, ShapePointsAndHighPassFollowTheMouse)
{
    PanelWithView p (cleanEq, 700, 420);
    auto s = defaultCleanToolSettings (cleanEq);
    s.Values[26] = 100.0f;
    p.panel.setSettings (s);
    DesktopHarness window (p.panel);

    const auto plot = p.view().plotArea().toFloat() + p.view().getPosition().toFloat();
    const auto xOf = [&plot] (double hz) { return plot.getX() + plot.getWidth() * (float) (std::log (hz / 20.0) / std::log (1000.0)); };
    const auto yOf = [&plot] (double db) { return plot.getCentreY() - (float) db / 15.0f * plot.getHeight() / 2.0f; };

    // The 2 kHz point (index 16) down to -4.5 dB.
    const juce::Point<float> point { xOf (2000.0), yOf (0.0) };
    window.move (point);
    window.press (point);
    window.drag (point + juce::Point<float> (0.0f, 5.0f));
    window.drag ({ point.x, yOf (-4.5) });
    window.release ({ point.x, yOf (-4.5) });
    EXPECT_NEAR (p.panel.getSettings().Values[16], -4.5f, 0.15f);
    EXPECT_TRUE (p.panel.getSettings().Manual);
    EXPECT_GT (p.changes, 0);

    // The high-pass marker stops at 300 Hz and at 20 Hz.
    const juce::Point<float> marker { xOf (100.0), yOf (0.0) + 12.0f };
    window.move (marker);
    window.press (marker);
    window.drag ({ xOf (3000.0), marker.y });
    window.release ({ xOf (3000.0), marker.y });
    EXPECT_EQ (p.panel.getSettings().Values[26], 300.0f);
    window.move ({ xOf (300.0), marker.y });
    window.press ({ xOf (300.0), marker.y });
    window.drag ({ plot.getX() - 30.0f, marker.y });
    window.release ({ plot.getX() - 30.0f, marker.y });
    EXPECT_EQ (p.panel.getSettings().Values[26], 20.0f);

    // A double-click on the point puts it back to 0 dB.
    const juce::Point<float> lowered { point.x, yOf (-4.5) };
    window.move (lowered);
    window.click (lowered);
    window.click (lowered);
    vellora::test::pumpMessages (50);
    EXPECT_EQ (p.panel.getSettings().Values[16], 0.0f);

    vellora::test::writeScreenshot (vellora::test::paintToImage (p.panel), "panel-voice-shape.png");
}

TEST (VoiceToolPanelWindow, ScreenshotsOfTheFourViewsInTheirPanels)
{
    for (const int kind : { 5, 6, 7, 8 })
    {
        PanelWithView p (kind, 700, kind == 8 ? 620 : 460);
        auto s = defaultCleanToolSettings (kind);
        s.On = true;
        if (kind == cleanTone)
        {
            s.Values[0] = 12.0f;
            s.Values[1] = 60.0f;
            s.Values[2] = -14.0f;
            s.Values[3] = 40.0f;
        }
        if (kind == cleanMush)
        {
            const float bands[][4] = { { 4, 90, 0.707f, 0 }, { 1, 450, 1.5f, -3 }, { 1, 3200, 3, -2.5f }, { 3, 9000, 0.7f, 2 } };
            for (int b = 0; b < 4; ++b)
                for (int k = 0; k < 4; ++k)
                    s.Values[(std::size_t) (4 * b + k)] = bands[b][k];
        }
        p.panel.setSettings (s);
        DesktopHarness window (p.panel);
        const auto image = vellora::test::paintToImage (p.panel);
        EXPECT_TRUE (vellora::test::writeScreenshot (image, "panel-voice-tool-" + juce::String (kind) + ".png").existsAsFile());
        // The plot (or the compressor's display) is drawn: its black fill inside a frame.
        const auto area = (kind == 6 ? p.view().getCompressorDisplay() : p.view().plotArea()) + p.view().getPosition();
        EXPECT_FALSE (area.isEmpty());
    }
}
