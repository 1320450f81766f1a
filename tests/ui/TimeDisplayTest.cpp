/*
 * Tests the playhead clock. It covers how hundredths of a second are formatted, the large and
 * small parts shown in position and time-left modes, the click that switches mode, and the colours
 * painted while stopped, playing and hovered.
 */
#include "UiTestSupport.h"

#include "ui/Palette.h"
#include "ui/TimeDisplay.h"

#include <gtest/gtest.h>

using vellora::test::argbAt;
using vellora::test::hex;
using vellora::test::mouseUpEvent;
using vellora::test::countColour;
using vellora::test::DesktopHarness;
using vellora::test::paintToImage;
using vellora::test::ScopedLook;
using vellora::ui::TimeDisplay;
namespace palette = vellora::ui::palette;

// Hours appear only from 360000 hundredths (one hour) upward, and the leading field is never
// zero-padded. For example, 6543 is 6000 + 543, which gives 1:05.43. A negative input shows as
// zero.
TEST (TimeDisplay, FormatsMinutesSecondsAndHundredths)
{
    const struct
    {
        juce::int64 hundredths;
        const char* text;
    } cases[] = {
        { 0, "0:00.00" },
        { 5, "0:00.05" },
        { 100, "0:01.00" },
        { 6543, "1:05.43" },
        { 59 * 6000 + 5999, "59:59.99" },
        { 360000, "1:00:00.00" },
        { 360000 + 5 * 6000 + 7 * 100 + 3, "1:05:07.03" },
        { 10 * 360000 + 59 * 6000, "10:59:00.00" },
        { -5, "0:00.00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatPlayheadTime (c.hundredths), juce::String (c.text)) << c.hundredths;
}

// A negative position or length means there is no recording, shown as dashes. Time left is the
// length minus the position, so 10000 - 6543 = 3457 gives "-0:34" and ".57", and it stops at zero
// once the position passes the length.
TEST (TimeDisplay, LargeAndSmallPartsByModeAndRecording)
{
    const struct
    {
        const char* name;
        juce::int64 position, length;
        bool timeLeft;
        const char* large;
        const char* small;
    } cases[] = {
        { "no recording yet", -1, -2, false, "-:--", ".--" },
        { "no recording, time left", 0, -1, true, "-:--", ".--" },
        { "position", 6543, 10000, false, "1:05", ".43" },
        { "time left", 6543, 10000, true, "-0:34", ".57" },
        { "time left at the end", 10000, 10000, true, "-0:00", ".00" },
        { "time left past the end", 12000, 10000, true, "-0:00", ".00" },
        { "an hour in", 360000 + 1234, 400000, false, "1:00:12", ".34" },
    };
    for (const auto& c : cases)
    {
        TimeDisplay clock;
        clock.setShowTimeLeft (c.timeLeft);
        clock.setTime (c.position, c.length, false);
        const auto parts = clock.getParts();
        EXPECT_EQ (parts.large, juce::String (c.large)) << c.name;
        EXPECT_EQ (parts.small, juce::String (c.small)) << c.name;
    }
}

TEST (TimeDisplay, ClickSwitchesModeOnlyWithARecordingAndWithoutDrag)
{
    TimeDisplay clock;
    std::vector<bool> reported;
    clock.onModeChanged = [&] (bool timeLeft) { reported.push_back (timeLeft); };
    EXPECT_TRUE (clock.getTooltip().startsWith ("Where the playhead is"));

    clock.mouseUp (mouseUpEvent (clock, false));
    EXPECT_FALSE (clock.getShowTimeLeft()) << "no recording: clicks are ignored";

    // setTime returns whether anything changed. This first call also supplies a recording, so
    // clicks switch the mode from here on.
    EXPECT_TRUE (clock.setTime (0, 5000, false));
    EXPECT_FALSE (clock.setTime (0, 5000, false)) << "nothing changed";

    clock.mouseUp (mouseUpEvent (clock, true));
    EXPECT_FALSE (clock.getShowTimeLeft()) << "a drag is not a click";

    clock.mouseUp (mouseUpEvent (clock, false));
    EXPECT_TRUE (clock.getShowTimeLeft());
    EXPECT_TRUE (clock.getTooltip().startsWith ("Time left to the end"));

    clock.mouseUp (mouseUpEvent (clock, false));
    EXPECT_FALSE (clock.getShowTimeLeft());
    // onModeChanged reports each new mode set by a click, in order.
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));

    clock.setShowTimeLeft (true);
    EXPECT_EQ (reported.size(), 2u) << "setting the mode calls nothing";
}

TEST (TimeDisplay, DigitsLightUpWhilePlaying)
{
    ScopedLook scoped;
    TimeDisplay clock;
    clock.setSize (112, 32);

    clock.setTime (6543, 10000, false);
    auto image = paintToImage (clock);
    EXPECT_GT (countColour (image, palette::text), 10);
    EXPECT_GT (countColour (image, palette::secondary), 3);
    EXPECT_EQ (countColour (image, palette::accent), 0);
    // (56, 0) is the top edge at mid-width of the 112-wide clock, and (4, 16) lies on the face
    // inside the outline.
    EXPECT_EQ (hex (argbAt (image, 56, 0)), hex (palette::border));
    EXPECT_EQ (argbAt (image, 4, 16), 0xff0b0d0eu) << "clock face";

    // Passing true as the playing flag moves the digits from text and secondary colours to accent
    // and dim text.
    clock.setTime (6543, 10000, true);
    image = paintToImage (clock);
    EXPECT_GT (countColour (image, palette::accent), 10);
    EXPECT_GT (countColour (image, palette::dimText), 3);
    EXPECT_EQ (countColour (image, palette::text), 0);
}

TEST (TimeDisplay, OutlineLightsOnlyWhileHoveredWithARecording)
{
    ScopedLook scoped;
    TimeDisplay clock;
    clock.setSize (112, 32);
    DesktopHarness window (clock);
    window.move ({ 50.0f, 16.0f });
    ASSERT_TRUE (clock.isMouseOver());

    // The outline at top-centre turns trackHover only while a recording is present and the pointer
    // is over the clock. Moving the pointer to (300, 300), outside the clock, brings back the
    // border colour.
    EXPECT_EQ (argbAt (paintToImage (clock), 56, 0), palette::border) << "no recording";
    clock.setTime (0, 100, false);
    EXPECT_EQ (argbAt (paintToImage (clock), 56, 0), palette::trackHover);

    window.move ({ 300.0f, 300.0f });
    EXPECT_EQ (argbAt (paintToImage (clock), 56, 0), palette::border);
}
