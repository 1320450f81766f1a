/*
 * Checks the plain-text map of what is on the screen. Each showing control is one line: a
 * slash-separated path of component IDs, its screen x, y, width and height, then words such as
 * "on" or "disabled". When VELLORA_COMPONENT_MAP names a file, writeIfAsked writes this list
 * there. The file starts with a "#clicks N" header and can add the showing alert's buttons and the
 * titles still waiting behind it.
 */
#include "app/ComponentMap.h"

#include "app/AlertQueue.h"

#include "support/TestData.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using vellora::test::DesktopHarness;
using vellora::test::pumpMessages;
using vellora::test::TempFolder;

namespace
{
/** A window's content with a switch that is on, a disabled button, and a
    hidden section whose own controls are set visible.
*/
struct Content : juce::Component
{
    // The toggle starts on and the button disabled, so their lines end in " on" and " disabled".
    juce::ToggleButton toggle { "Toggle" };
    juce::TextButton dim { "Dim" };
    juce::Component section;
    juce::TextButton inner { "Inner" };

    Content()
    {
        setComponentID ("content");
        toggle.setComponentID ("toggle");
        dim.setComponentID ("dim");
        section.setComponentID ("section");
        inner.setComponentID ("inner");

        toggle.setClickingTogglesState (true);
        toggle.setToggleState (true, juce::dontSendNotification);
        dim.setEnabled (false);
        addAndMakeVisible (toggle);
        addAndMakeVisible (dim);
        // The section is added hidden while its inner button is visible within it. A control is
        // listed only when it is actually showing, not when its own flag is set.
        addChildComponent (section);
        section.addAndMakeVisible (inner);

        setSize (300, 200);
        toggle.setBounds (10, 10, 100, 30);
        dim.setBounds (10, 50, 100, 30);
        section.setBounds (150, 10, 100, 100);
        inner.setBounds (0, 0, 50, 30);
    }
};

juce::StringArray linesOf (const juce::String& text)
{
    // The trailing newline is trimmed so that no empty line comes last. The last line can then be
    // read as the final entry.
    return juce::StringArray::fromLines (text.trimEnd());
}

/** The content on the screen, and the file VELLORA_COMPONENT_MAP names while this lives. */
struct ShownWithListFile
{
    // Members are built in order. The file path needs the folder, and the window needs the content
    // built before it.
    TempFolder folder;
    const juce::File file = folder.get().getChildFile ("components.txt");
    Content content;
    DesktopHarness window { content, { 200, 200 } };

    // The final 1 overwrites any earlier value. The destructor unsets it so later tests find no
    // file named.
    ShownWithListFile() { setenv ("VELLORA_COMPONENT_MAP", file.getFullPathName().toRawUTF8(), 1); }
    ~ShownWithListFile() { unsetenv ("VELLORA_COMPONENT_MAP"); }

    juce::StringArray lines() const { return linesOf (file.loadFileAsString()); }
};
} // namespace

TEST (ComponentMap, ListsTheShowingControlsWithTheirPlaceAndState)
{
    Content content;
    {
        // Not on the screen: nothing to list.
        EXPECT_TRUE (ComponentMap::describe (content).isEmpty());
    }
    DesktopHarness window (content, { 200, 200 });
    // Lines give screen coordinates, so each expected position is this origin plus the child's own
    // offset.
    const auto at = content.getScreenPosition();

    const auto lines = linesOf (ComponentMap::describe (content));
    // Lines follow child order, and the hidden section adds no line. The content line has no state
    // word.
    const juce::StringArray expected {
        "content " + juce::String (at.x) + " " + juce::String (at.y) + " 300 200",
        "content/toggle " + juce::String (at.x + 10) + " " + juce::String (at.y + 10) + " 100 30 on",
        "content/dim " + juce::String (at.x + 10) + " " + juce::String (at.y + 50) + " 100 30 disabled",
    };
    EXPECT_EQ (lines, expected) << lines.joinIntoString ("\n");

    // Once the section shows, its control is listed under its path.
    content.section.setVisible (true);
    // The inner button sits at the section's offset 150, 10 plus its own 0, 0.
    EXPECT_TRUE (linesOf (ComponentMap::describe (content)).contains ("content/section/inner " + juce::String (at.x + 150) + " "
                                                                      + juce::String (at.y + 10) + " 50 30"));
}

TEST (ComponentMap, CountsTheClicksTakenAheadOfWhatTheyDid)
{
    ShownWithListFile shown;
    auto& content = shown.content;
    ComponentMap map;

    map.writeIfAsked (content);
    auto lines = shown.lines();
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_EQ (lines[0], "#clicks 0");
    EXPECT_TRUE (lines[2].endsWith (" on")) << lines[2];

    // The click and its effect come in the same list.
    shown.window.click ({ 60.0f, 25.0f });
    pumpMessages (20);
    map.writeIfAsked (content);
    lines = shown.lines();
    EXPECT_EQ (lines[0], "#clicks 1");
    EXPECT_TRUE (lines[2].startsWith ("content/toggle ") && ! lines[2].endsWith (" on")) << lines[2];
}

TEST (ComponentMap, ListsTheShownAlertWithItsButtonsAndTheMessagesWaitingBehindIt)
{
    ShownWithListFile shown;
    AlertQueue alerts (shown.content);
    alerts.show (juce::MessageBoxOptions().withTitle ("Settings can't be kept").withMessage ("Nothing is kept.").withButton ("OK"));
    alerts.show (juce::MessageBoxOptions().withTitle ("Continue where you left off?").withButton ("Start Fresh").withButton ("Continue"));
    // Only the first message shows, and the second waits behind it.
    ASSERT_TRUE (vellora::test::pumpUntil ([&] { return alerts.getShowing() != nullptr && alerts.getShowing()->isVisible(); }));

    ComponentMap map;
    map.writeIfAsked (shown.content, alerts.getWaitingTitles());
    const auto lines = shown.lines();

    const juce::Button* ok = nullptr;
    for (auto* child : alerts.getShowing()->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "OK")
            ok = button;
    ASSERT_NE (ok, nullptr);
    const auto r = ok->getScreenBounds();
    // Spaces in the alert's title become underscores in its path, while the apostrophe stays.
    EXPECT_TRUE (lines.contains ("alert/Settings_can't_be_kept/OK " + juce::String (r.getX()) + " " + juce::String (r.getY()) + " "
                                 + juce::String (r.getWidth()) + " " + juce::String (r.getHeight())))
        << lines.joinIntoString ("\n");
    // Waiting titles are written after every control, each as a waiting/ path.
    EXPECT_EQ (lines[lines.size() - 1], "waiting/Continue_where_you_left_off?");
}
