/*
 * Checks where layoutHeaderRow places a title label, a power switch and up to two optional icon
 * buttons. They run left to right in the given area, and a null pointer leaves a button out. The
 * table covers a wide row, a row with only the second button, a row where the title is capped, and
 * one too narrow for the title.
 */
#include "UiTestSupport.h"

#include "ui/HeaderRow.h"
#include "ui/IconButton.h"
#include "ui/PowerSwitch.h"

#include <gtest/gtest.h>

using vellora::ui::IconButton;
using vellora::ui::PowerSwitch;

TEST (HeaderRow, PlacesTitleSwitchAndButtonsLeftToRight)
{
    juce::Label title ({}, "Hum");
    title.setFont (juce::Font (18.0f, juce::Font::bold));
    // The title's natural width plus 12 is the width expected wherever the row is wide enough.
    const int a = title.getFont().getStringWidth ("Hum") + 12;

    using R = juce::Rectangle<int>;
    const struct
    {
        const char* name;
        R area;
        bool first, second;
        // In the wide case the 30-high switch sits at y 10, centred in the 40-high area starting
        // at y 5. A width of 120 leaves the title 120 - 112 = 8. At 90 the title gets zero and the
        // second button sits at 72 + (18 - 30) / 2 = 66.
        R title, powerSwitch, firstButton, secondButton;
    } cases[] = {
        { "wide row, both buttons", { 10, 5, 300, 40 }, true, true,
          { 10, 5, a, 40 }, { 10 + a + 1, 10, 38, 30 }, { 10 + a + 40 + 2, 11, 28, 28 }, { 10 + a + 72 + 2, 10, 30, 30 } },
        { "second button only", { 0, 0, 300, 30 }, false, true,
          { 0, 0, a, 30 }, { a + 1, 0, 38, 30 }, {}, { a + 40 + 2, 0, 30, 30 } },
        { "title limited to the width less 112", { 0, 0, 120, 30 }, true, true,
          { 0, 0, 8, 30 }, { 9, 0, 38, 30 }, { 50, 1, 28, 28 }, { 82, 0, 30, 30 } },
        { "narrower than the controls: the title gets nothing, the second button centres in what is left",
          { 0, 0, 90, 30 }, true, true,
          { 0, 0, 0, 30 }, { 1, 0, 38, 30 }, { 42, 1, 28, 28 }, { 72 + (18 - 30) / 2, 0, 30, 30 } },
    };
    for (const auto& c : cases)
    {
        PowerSwitch powerSwitch;
        IconButton first, second;
        // A null pointer tells the layout that the button is absent.
        layoutHeaderRow (c.area, title, powerSwitch, c.first ? &first : nullptr, c.second ? &second : nullptr);
        EXPECT_EQ (title.getBounds(), c.title) << c.name;
        EXPECT_EQ (powerSwitch.getBounds(), c.powerSwitch) << c.name;
        // An omitted button's bounds are not checked.
        if (c.first)
        {
            EXPECT_EQ (first.getBounds(), c.firstButton) << c.name;
        }
        if (c.second)
        {
            EXPECT_EQ (second.getBounds(), c.secondButton) << c.name;
        }
    }
}
