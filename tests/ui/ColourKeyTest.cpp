#include "UiTestSupport.h"

#include "ui/ColourKey.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

using vellora::test::isNear;
using vellora::test::mouseEventAt;
using vellora::test::pumpMessages;
namespace palette = vellora::ui::palette;

namespace
{
float labelWidth (const juce::String& label)
{
    return juce::Font (ColourKey::fontHeight).getStringWidthFloat (label);
}
} // namespace

TEST (ColourKey, ListsTheWaveformColoursAndTheMarksShown)
{
    const struct
    {
        bool bleed, sibilants;
        const char* toolName;
        bool fixed;
        std::vector<const char*> extraLabels;
        juce::uint32 lastFill;
        const char* lastTooltip;
    } cases[] = {
        { false, false, "", false, {}, palette::threshold, "Magenta line: the threshold. Drag it to move it." },
        { true, false, "", false, { "Bleed" }, palette::bleed, "Blue along the top: speaker bleed found (the Bleed tab)." },
        { false, true, "", false, { "Sibilant" }, palette::sibilant, "Orange along the bottom: sibilants found (the Sibilance tab)." },
        { true, true, "Breaths (turned down)", true, { "Bleed", "Sibilant", "Breaths (turned down)" }, palette::speech,
          "Along the bottom: breaths (turned down) found by the tool in front (being fixed)." },
        { false, false, "Clicks (repaired)", false, { "Clicks (repaired)" }, palette::teal,
          "Along the bottom: clicks (repaired) found by the tool in front." },
    };
    for (const auto& c : cases)
    {
        ColourKey key;
        key.setMarks (c.bleed, c.sibilants, c.toolName, c.fixed);
        const auto entries = key.getEntries();

        juce::StringArray labels { "Speech", "Room noise", "Will be cut", "Kept by you", "Removed by you", "Threshold" };
        for (const auto* extra : c.extraLabels)
            labels.add (extra);
        juce::StringArray got;
        for (const auto& e : entries)
        {
            got.add (e.label);
            EXPECT_EQ (e.outline, juce::Colour (palette::dimText).withMultipliedAlpha (0.35f).getARGB());
        }
        EXPECT_EQ (got, labels) << c.toolName;
        EXPECT_EQ (entries.back().fill, c.lastFill) << c.toolName;
        EXPECT_EQ (entries.back().tooltip, juce::String (c.lastTooltip)) << c.toolName;
    }
}

TEST (ColourKey, SettingTheSameMarksChangesNothing)
{
    ColourKey key;
    EXPECT_FALSE (key.setMarks (false, false, {}, false));
    const int plainWidth = key.getIdealWidth();
    EXPECT_TRUE (key.setMarks (true, false, {}, false));
    EXPECT_FALSE (key.setMarks (true, false, {}, false));
    // One more entry: its label, the swatch and the gap.
    EXPECT_NEAR (key.getIdealWidth() - plainWidth, labelWidth ("Bleed") + 21.0f + 18.0f, 1.0f);
    EXPECT_TRUE (key.setMarks (true, false, {}, true)); // being fixed alone counts as a change
}

TEST (ColourKey, TooltipFollowsTheScaledEntries)
{
    ColourKey key;
    const int ideal = key.getIdealWidth();
    const float speechEnd = 12.0f + labelWidth ("Speech") + 21.0f;   // the first entry's label ends here
    const float roomStart = speechEnd + 18.0f;                        // the second entry's swatch
    const float roomEnd = roomStart + labelWidth ("Room noise") + 21.0f;
    const char* speech = "Green: speech, above the threshold.";
    const char* room = "Grey: under the threshold (room noise, quiet sounds).";
    const char* threshold = "Magenta line: the threshold. Drag it to move it.";

    for (const float scale : { 1.0f, 0.65f })
    {
        key.setSize (scale == 1.0f ? ideal : ideal / 2, 30); // half the ideal width draws at 65 %
        const struct
        {
            float x;
            const char* tooltip;
        } cases[] = {
            { 0.0f, speech },
            { speechEnd + 8.9f, speech },  // the hover area reaches 9 pixels past the label
            { speechEnd + 9.1f, room },
            { roomEnd + 8.9f, room },
            { 5000.0f, threshold },        // right of everything: the last entry
        };
        for (const auto& c : cases)
            EXPECT_EQ (key.getTooltipAt (c.x * scale), juce::String (c.tooltip)) << "scale " << scale << " x " << c.x;
    }
}

TEST (ColourKey, ANarrowKeyShrinksAndIsCutOff)
{
    vellora::test::ScopedLook scoped;
    ColourKey key;
    const int ideal = key.getIdealWidth();
    key.setSize (ideal / 2, 30);
    const auto image = vellora::test::paintToImage (key);

    // The first swatch, scaled to 65 %: from x 7.8, about 9.75 pixels wide.
    EXPECT_TRUE (isNear (image.getPixelAt (12, 15), palette::speech, 3));
    // The threshold swatch would start beyond the key's width at 65 %.
    float thresholdX = 12.0f;
    for (const auto* label : { "Speech", "Room noise", "Will be cut", "Kept by you", "Removed by you" })
        thresholdX += labelWidth (label) + 39.0f;
    EXPECT_GT (thresholdX * 0.65f, (float) key.getWidth());
    // The frame: a rounded black box, almost opaque.
    EXPECT_GT (image.getPixelAt (ideal / 4, 2).getAlpha(), 200);
}

TEST (ColourKey, HoverShowsTheTooltipOfTheEntryUnderThePointer)
{
    vellora::test::ScopedLook scoped;
    ColourKey key;
    key.setSize (key.getIdealWidth(), 30);
    vellora::test::DesktopHarness window (key);

    juce::Desktop::setMousePosition (window.getScreenPosition() + juce::Point<int> (20, 15));
    EXPECT_EQ (key.getTooltip(), juce::String ("Green: speech, above the threshold."));
    juce::Desktop::setMousePosition (window.getScreenPosition() + juce::Point<int> (key.getWidth() - 5, 15));
    EXPECT_EQ (key.getTooltip(), juce::String ("Magenta line: the threshold. Drag it to move it."));
    juce::Desktop::setMousePosition (window.getScreenPosition() + juce::Point<int> (20, 60));
    EXPECT_TRUE (key.getTooltip().isEmpty());
}

TEST (ColourKey, RightClickOffersToHideTheKey)
{
    vellora::test::ScopedLook scoped;
    juce::Desktop::setMousePosition ({ 1919, 1079 }); // keep the pointer off the menu

    // A popup menu stays open only while the program has the keyboard focus,
    // so the key sits in an ordinary window that takes it.
    juce::Component window;
    ColourKey key;
    window.setBounds (200, 200, key.getIdealWidth(), 30);
    key.setBounds (window.getLocalBounds());
    window.addAndMakeVisible (key);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    pumpMessages (300);
    int hidden = 0;
    key.onHide = [&] { ++hidden; };
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();

    key.mouseDown (mouseEventAt (key, { 20.0f, 15.0f }, juce::ModifierKeys::leftButtonModifier));
    pumpMessages (100);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);

    // The framework still closes a menu by itself when, on a loaded machine,
    // it happens to find no window of the program focused; such an attempt
    // is made again.
    juce::Component* menu = nullptr;
    for (int attempt = 0; attempt < 5 && menu == nullptr; ++attempt)
    {
        key.mouseDown (mouseEventAt (key, { 20.0f, 15.0f }, juce::ModifierKeys::rightButtonModifier));
        pumpMessages (200);
        if (desktop.getNumComponents() == windowsBefore + 1)
            if (auto* shown = desktop.getComponent (desktop.getNumComponents() - 1); shown != nullptr && shown->isVisible())
                menu = shown;
    }
    ASSERT_NE (menu, nullptr) << "a menu opened";
    EXPECT_EQ (hidden, 0);

    // Choose the single item from the keyboard.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    vellora::test::pumpUntil ([&] { return hidden > 0 && desktop.getNumComponents() == windowsBefore; });
    EXPECT_EQ (hidden, 1);
    EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
}
