/*
 * Shows the playhead position, or the time left, as a clock in hundredths of a second inside a
 * rounded box. setTime stores the position, length and playing flag, and repaints only when one of
 * them changed. getParts turns these into a large part and a small hundredths part, which paint
 * sets in fixed-width cells so the digits stay in place as they change. A click that was not a
 * drag switches between position and time left and reports the new mode through onModeChanged. A
 * negative length shows placeholders and ignores clicks.
 */
#include "ui/TimeDisplay.h"

#include "ui/Palette.h"

namespace
{
// All times are counted in hundredths of a second: 100 per second, 6000 per minute, 360000 per
// hour.
constexpr juce::int64 perSecond = 100, perMinute = 6000, perHour = 360000;

constexpr float cornerSize = 5.0f;
constexpr int textInset = 10;
constexpr float largeFontHeight = 21.0f, smallFontHeight = 15.0f;
constexpr float narrowCell = 0.55f; // ':' and '.' take this share of a digit's cell
constexpr float descentShare = 0.35f;

constexpr juce::uint32 clockFill = 0xff0b0d0e;

const char* const positionTooltip = "Where the playhead is (minutes:seconds.hundredths). Click to show the time left instead.";
const char* const timeLeftTooltip = "Time left to the end of the recording, from the playhead. Click to show where the playhead is.";

juce::String twoDigits (juce::int64 value)
{
    return juce::String (value).paddedLeft ('0', 2);
}

float cellWidth (const juce::Font& font, juce::juce_wchar c)
{
    // Every character gets the width of "0", except ':' and '.', which get 55 % of it.
    const float digit = font.getStringWidthFloat ("0");
    return (c == ':' || c == '.') ? digit * narrowCell : digit;
}

/** The width of a text set in fixed cells: a digit's width per character, less for ':' and '.'. */
float tabularTextWidth (const juce::Font& font, const juce::String& text)
{
    float width = 0.0f;
    for (auto c : text)
        width += cellWidth (font, c);
    return width;
}

/** Draws a text one character per cell, each centred in its cell, from x on the baseline. */
void drawTabularText (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline)
{
    for (auto c : text)
    {
        const juce::String character = juce::String::charToString (c);
        const float cell = cellWidth (font, c);
        const float glyph = font.getStringWidthFloat (character);
        juce::GlyphArrangement glyphs;
        // Each glyph is centred in its cell by shifting it half the gap between the cell and the
        // glyph.
        glyphs.addLineOfText (font, character, x + (cell - glyph) * 0.5f, baseline);
        glyphs.draw (g);
        x += cell;
    }
}
} // namespace

juce::String formatPlayheadTime (juce::int64 t)
{
    // A negative time is shown as zero.
    t = juce::jmax ((juce::int64) 0, t);
    // For t = 372345: seconds = 3723 - 60 x 62 = 3, hours = 1, minutes = 62 - 60 = 2, giving
    // "1:02:03.45". Without hours the minutes are not padded, so 6543 gives "1:05.43".
    const auto seconds = t / perSecond - 60 * (t / perMinute);
    const auto hours = t / perHour;
    const auto minutes = t / perMinute - 60 * hours;

    const auto clock = hours == 0 ? juce::String (minutes) + ":" + twoDigits (seconds)
                                  : juce::String (hours) + ":" + twoDigits (minutes) + ":" + twoDigits (seconds);
    return clock + "." + twoDigits (t % perSecond);
}

namespace vellora::ui
{
TimeDisplay::TimeDisplay()
{
    setTooltip (positionTooltip);
}

TimeDisplay::~TimeDisplay() = default;

bool TimeDisplay::setTime (juce::int64 positionHundredths, juce::int64 lengthHundredths, bool isPlaying)
{
    // A call with unchanged values returns false and causes no repaint.
    if (position == positionHundredths && length == lengthHundredths && playing == isPlaying)
        return false;

    position = positionHundredths;
    length = lengthHundredths;
    playing = isPlaying;
    repaint();
    return true;
}

void TimeDisplay::setShowTimeLeft (bool shouldShowTimeLeft)
{
    showTimeLeft = shouldShowTimeLeft;
    // The tooltip tracks the mode, so it always describes what the next click does.
    setTooltip (showTimeLeft ? timeLeftTooltip : positionTooltip);
    repaint();
}

TimeDisplay::Parts TimeDisplay::getParts() const
{
    // Any negative length gives the placeholders, whatever the position.
    if (length < 0)
        return { "-:--", ".--" };

    // Time left is clamped at zero once the position passes the length, and it gets a leading
    // minus. The split is at the last '.', so the small part keeps the dot: "1:05.43" gives "1:05"
    // and ".43".
    const auto value = showTimeLeft ? juce::jmax ((juce::int64) 0, length - position) : position;
    const auto text = formatPlayheadTime (value);
    const int dot = text.lastIndexOfChar ('.');
    return { (showTimeLeft ? "-" : "") + text.substring (0, dot), text.substring (dot) };
}

void TimeDisplay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The box is inset half a pixel so its 1-pixel outline lands on whole pixels.
    const auto box = juce::Rectangle<float> (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1));
    g.setColour (juce::Colour (clockFill));
    g.fillRoundedRectangle (box, cornerSize);
    // The outline lightens on hover only when a click would act, that is, when the length is not
    // negative.
    g.setColour (juce::Colour (isMouseOver() && length >= 0 ? palette::trackHover : palette::border));
    g.drawRoundedRectangle (box, cornerSize, 1.0f);

    const juce::Rectangle<int> area (textInset, 0, juce::jmax (0, w - 2 * textInset), h);
    const auto parts = getParts();
    const juce::Font large (largeFontHeight), small (smallFontHeight);
    const float largeWidth = tabularTextWidth (large, parts.large);
    const float smallWidth = tabularTextWidth (small, parts.small);

    // The block is the two text widths plus one pixel, capped at the inset area's width, then
    // centred in that area.
    const int blockWidth = juce::jmin (juce::roundToInt (largeWidth + smallWidth) + 1, area.getWidth());
    const int blockX = area.getX() + (area.getWidth() - blockWidth) / 2;
    // The baseline centres the large font's ascent vertically, then raises it by 35 % of the
    // descent.
    const float baseline = (float) area.getCentreY() + large.getAscent() * 0.5f - descentShare * large.getDescent();

    g.setColour (juce::Colour (playing ? palette::dimText : palette::secondary));
    // The small part is right-aligned to the block's right edge.
    drawTabularText (g, small, parts.small, (float) (blockX + blockWidth) - smallWidth, baseline);

    // The large part is right-aligned to end one pixel before the small part's rounded width.
    const int largeArea = blockWidth - juce::roundToInt (smallWidth) - 1;
    // While playing, the main digits are in the accent colour and the hundredths in dimText; at
    // rest they are in text and secondary.
    g.setColour (juce::Colour (playing ? palette::accent : palette::text));
    drawTabularText (g, large, parts.large, (float) (blockX + largeArea) - largeWidth, baseline);
}

void TimeDisplay::mouseUp (const juce::MouseEvent& e)
{
    // Drags, and clicks while the length is negative, change nothing.
    if (e.mouseWasDraggedSinceMouseDown() || length < 0)
        return;

    // The mode is switched before the callback runs, so onModeChanged receives the new state.
    setShowTimeLeft (! showTimeLeft);
    if (onModeChanged)
        onModeChanged (showTimeLeft);
}

void TimeDisplay::mouseEnter (const juce::MouseEvent&)
{
    // Entering and leaving repaint the box so the outline's hover colour updates.
    repaint();
}

void TimeDisplay::mouseExit (const juce::MouseEvent&)
{
    repaint();
}
} // namespace vellora::ui
