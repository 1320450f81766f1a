/*
 * Draws the hum panel's spectrum chart. getScale turns the before and after spectra, the bin width
 * and the view mode into a Scale holding the plot area, bin range, level range, marks and hint.
 * paint draws the grid, marks, curves and legend from that Scale through xForHz and yForDb.
 * mouseUp cycles mode through 0 (both curves), 1 (before only) and 2 (after only), but only while
 * removal is on and an after spectrum exists. With fewer than two bins between 20 and 1000 Hz, the
 * chart shows its message instead.
 */
#include "panels/HumPanel.h"

#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
constexpr double lowestHz = 20.0, highestHz = 1000.0;
constexpr double gridStepHz = 100.0, labelStepHz = 200.0;
constexpr double levelStepDb = 10.0, minimumRangeDb = 30.0;
constexpr double belowLowDb = 6.0, aboveHighDb = 4.0;
constexpr int lowPercentileDivisor = 20; // the axis starts near the 5th percentile

constexpr int legendMaxHeight = 24, legendGap = 4, plotLeft = 54, plotRightMargin = 10, plotBottomMargin = 22;
constexpr int messageInset = 16, messageMaxLines = 3;
constexpr float messageFontHeight = 15.0f, labelFontHeight = 12.5f, legendFontHeight = 14.0f;
constexpr int hzLabelHeight = 16, hzLabelGap = 3, hzLabelWidth = 68, lastHzLabelWidth = 80, lastHzLabelOverhang = 8;
constexpr int dbLabelX = 2, dbLabelWidth = 48, dbLabelHeight = 16;
constexpr int tickTop = 15, tickHeight = 6, harmonicBoxWidth = 20, toneBoxWidth = 36, markBoxHeight = 15;
constexpr int legendX = 10, legendY = 4, legendBarWidth = 16, legendBarHeight = 3, legendTextOffset = 22;
constexpr int legendItemGap = 40;
constexpr float curveAlpha = 0.3f, afterOverBeforeAlpha = 0.55f, curveThickness = 1.5f;

constexpr juce::uint32 beforeColour = palette::sibilant, afterColour = palette::speech;
constexpr juce::uint32 toneRemovedColour = palette::sibilant;

// Clamps a bin index to the list's last index; for an empty list this is -1, so loops from
// firstBin (at least 1) do not run.
int lastBinOf (const std::vector<float>& list, int lastBin)
{
    return std::min (lastBin, (int) list.size() - 1);
}
} // namespace

HumPanel::SpectrumView::SpectrumView() = default;
HumPanel::SpectrumView::~SpectrumView() = default;

//==============================================================================
HumPanel::SpectrumView::Scale HumPanel::SpectrumView::getScale() const
{
    Scale s;
    const auto w = getWidth(), h = getHeight();
    const auto legend = std::min (legendMaxHeight, h);
    const auto plotTop = legend + legendGap;
    s.plot = { (float) plotLeft, (float) plotTop, (float) std::max (0, std::max (0, w - plotLeft) - plotRightMargin),
               (float) std::max (0, h - plotBottomMargin - plotTop) };

    // A zero or negative bin width would divide by zero below, so 1 Hz is assumed instead.
    const auto width = binHz > 0.0 ? binHz : 1.0;
    // Bin 0 is never shown. With bins of 10.77 Hz, firstBin is ceil(20 / 10.77) = 2 and lastBin is
    // (int) (1000 / 10.77) = 92.
    s.firstBin = std::max (1, (int) std::ceil (lowestHz / width));
    // Clamped to the before spectrum's length; an empty spectrum gives -1 and so fails the two-bin
    // test.
    s.lastBin = std::min ((int) (highestHz / width), (int) before.size() - 1);

    // Fewer than two bins to show leave nothing to scale the level axis by:
    // the chart shows its message then.
    s.drawsSpectrum = s.lastBin - s.firstBin + 1 >= 2;
    if (! s.drawsSpectrum)
        return s;

    // Mode 0 draws both curves, mode 1 only Before and mode 2 only After; without an after
    // spectrum, Before alone is drawn whatever the mode.
    s.showAfter = removalOn && ! after.empty();
    s.drawsBefore = ! s.showAfter || mode != 2;
    s.drawsAfter = s.showAfter && mode != 1;

    // Levels from both curves go into one sorted list, so the level axis fits whichever curves
    // exist, even when mode hides one.
    std::vector<float> values;
    for (auto k = s.firstBin; k <= s.lastBin; ++k)
        values.push_back (before[(std::size_t) k]);
    if (s.showAfter)
        for (auto k = s.firstBin; k <= lastBinOf (after, s.lastBin); ++k)
            values.push_back (after[(std::size_t) k]);
    std::sort (values.begin(), values.end());

    // Top is the loudest bin plus 4 dB, rounded up to a 10 dB line; for -20 dB that is ceil(-1.6)
    // * 10 = -10.
    s.highDb = std::ceil ((values.back() + aboveHighDb) / levelStepDb) * levelStepDb;
    // Bottom starts from the value one twentieth of the way up the sorted list, minus 6 dB,
    // rounded down. A 5th percentile of -20 gives floor(-2.6) * 10 = -30, and the next line widens
    // that to -40 so the axis spans at least 30 dB.
    s.lowDb = std::floor ((values[values.size() / lowPercentileDivisor] - belowLowDb) / levelStepDb) * levelStepDb;
    s.lowDb = std::min (s.lowDb, s.highDb - minimumRangeDb);

    // Numbers each harmonic of mainsHz up to the harmonics count, stopping at 1000 Hz; at 60 Hz
    // mains no more than 16 marks fit.
    for (int j = 1; j <= harmonics && j * mainsHz <= highestHz; ++j)
        s.harmonicMarks.push_back (j);
    for (auto hz : toneHz)
        if (hz <= highestHz)
            s.toneMarks.push_back (hz);

    // The hint names what the next click shows, one step ahead of the current mode.
    if (s.showAfter)
        s.hint = mode == 0 ? "Click: before only" : mode == 1 ? "Click: after only" : "Click: both";
    else if (harmonics > 0)
        s.hint = toneHz.empty() ? "1 2 3: harmonics" : "1 2 3: harmonics   T: other tones";
    return s;
}

float HumPanel::SpectrumView::xForHz (const Scale& scale, double hz)
{
    // Maps 0 Hz, not 20 Hz, to the plot's left edge, so the lowest bin sits slightly right of it
    // and 1000 Hz lands on the right edge.
    return (float) (hz / highestHz * scale.plot.getWidth() + scale.plot.getX());
}

float HumPanel::SpectrumView::yForDb (const Scale& scale, double db)
{
    const auto range = scale.highDb - scale.lowDb;
    // A zero level range would divide by zero, so every level then goes to the bottom; levels
    // outside the range are pinned to the plot's top or bottom.
    const auto y = scale.plot.getBottom() - (range > 0.0 ? (db - scale.lowDb) / range : 0.0) * scale.plot.getHeight();
    return juce::jlimit (scale.plot.getY(), scale.plot.getBottom(), (float) y);
}

//==============================================================================
void HumPanel::SpectrumView::mouseUp (const juce::MouseEvent&)
{
    // Clicks only change the view when there is an after curve to switch between.
    if (! removalOn || after.empty())
        return;
    mode = (mode + 1) % 3;
    repaint();
}

void HumPanel::SpectrumView::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (palette::background));
    g.setColour (juce::Colour (palette::border));
    g.drawRect (getLocalBounds(), 1);

    const auto s = getScale();
    if (! s.drawsSpectrum)
    {
        g.setColour (juce::Colour (palette::secondary));
        g.setFont (juce::Font (messageFontHeight));
        // In the message state nothing but the frame and up to three centred lines of text is
        // drawn.
        g.drawFittedText (message, messageInset, messageInset, std::max (0, w - 2 * messageInset),
                          std::max (0, h - 2 * messageInset), juce::Justification::centred, messageMaxLines);
        return;
    }

    const auto& plot = s.plot;
    g.setFont (juce::Font (labelFontHeight));

    // Frequency grid and labels.
    for (double f = 0.0; f <= highestHz + 0.5; f += gridStepHz)
    {
        const auto x = xForHz (s, f);
        g.setColour (juce::Colour (palette::border));
        g.fillRect (juce::Rectangle<float> (std::floor (x), plot.getY(), 1.0f, plot.getHeight()));

        const auto step = juce::roundToInt (f);
        // Only every 200 Hz gets a number; the other grid lines stay unlabelled.
        if (step % (int) labelStepHz != 0)
            continue;
        g.setColour (juce::Colour (palette::secondary));
        const auto labelY = (int) plot.getBottom() + hzLabelGap;
        // The last label carries the unit and is right-aligned so that it ends 8 px past its line
        // instead of being centred off the plot's right edge.
        if (f >= highestHz)
            g.drawText (juce::String (step) + " Hz", (int) x + lastHzLabelOverhang - lastHzLabelWidth, labelY,
                        lastHzLabelWidth, hzLabelHeight, juce::Justification::centredRight);
        else
            g.drawText (juce::String (step), (int) x - hzLabelWidth / 2, labelY, hzLabelWidth, hzLabelHeight,
                        juce::Justification::centred);
    }

    // Level grid and labels.
    for (auto level = s.lowDb; level <= s.highDb + 0.1; level += levelStepDb)
    {
        const auto y = yForDb (s, level);
        g.setColour (juce::Colour (palette::border));
        g.fillRect (juce::Rectangle<float> (plot.getX(), std::floor (y), plot.getWidth(), 1.0f));
        g.setColour (juce::Colour (palette::secondary));
        g.drawText (juce::String (juce::roundToInt (level)) + " dB", dbLabelX, (int) y - dbLabelHeight / 2, dbLabelWidth,
                    dbLabelHeight, juce::Justification::centredRight);
    }

    // Harmonic and tone marks along the top of the plot.
    const auto mark = [&] (double hz, const juce::String& text, int boxWidth, juce::Colour colour)
    {
        const auto x = xForHz (s, hz);
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (std::floor (x), plot.getY() + tickTop, 1.0f, (float) tickHeight));
        g.drawText (text, (int) x - boxWidth / 2, (int) plot.getY(), boxWidth, markBoxHeight, juce::Justification::centred);
    };
    for (auto j : s.harmonicMarks)
        mark (j * mainsHz, juce::String (j), harmonicBoxWidth, juce::Colour (palette::secondary));
    for (auto hz : s.toneMarks)
        mark (hz, juce::String (juce::roundToInt (hz)), toneBoxWidth,
              juce::Colour (tonesRemoved ? toneRemovedColour : palette::secondary));

    // The curves: Before first, After removal over it.
    const auto curve = [&] (const std::vector<float>& list, juce::Colour colour, float fillAlpha)
    {
        const auto last = lastBinOf (list, s.lastBin);
        // A curve with no bins in range, such as an after spectrum shorter than firstBin, draws
        // nothing.
        if (last < s.firstBin)
            return;
        juce::Path line;
        for (auto k = s.firstBin; k <= last; ++k)
        {
            const juce::Point<float> p (xForHz (s, k * binHz), yForDb (s, list[(std::size_t) k]));
            if (k == s.firstBin)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }
        // The fill reuses the line, drops to the plot bottom at the last and first bins and
        // closes, so it shades the area under the curve.
        auto area = line;
        area.lineTo (xForHz (s, last * binHz), plot.getBottom());
        area.lineTo (xForHz (s, s.firstBin * binHz), plot.getBottom());
        area.closeSubPath();
        g.setColour (colour.withAlpha (fillAlpha));
        g.fillPath (area);
        g.setColour (colour);
        g.strokePath (line, juce::PathStrokeType (curveThickness, juce::PathStrokeType::curved));
    };
    if (s.drawsBefore)
        curve (before, juce::Colour (beforeColour), curveAlpha);
    if (s.drawsAfter)
        curve (after, juce::Colour (afterColour), s.drawsBefore ? afterOverBeforeAlpha : curveAlpha);

    // Legend: a bar and a name per curve, then the hint.
    const auto legend = std::min (legendMaxHeight, h);
    // Legend items are placed left to right, and each one shrinks this room from the left; the
    // hint then takes what is left.
    juce::Rectangle<int> room (legendX, legendY, std::max (0, w - 2 * legendX), std::max (0, legend - 2 * legendY));
    const juce::Font legendFont (legendFontHeight);
    g.setFont (legendFont);
    const auto item = [&] (const juce::String& name, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRect (juce::Rectangle<int> (room.getX(), room.getCentreY() - legendBarHeight / 2,
                                          std::min (legendBarWidth, room.getWidth()), legendBarHeight));
        const auto textWidth = legendFont.getStringWidth (name);
        g.setColour (juce::Colour (palette::dimText));
        g.drawText (name, room.getX() + legendTextOffset, room.getY(), textWidth + 1, room.getHeight(),
                    juce::Justification::centredLeft);
        // Advances past the name plus a 40 px gap, never past the room's remaining width.
        room.removeFromLeft (std::min (room.getWidth(), textWidth + legendItemGap));
    };
    if (s.drawsBefore)
        item ("Before", juce::Colour (beforeColour));
    if (s.drawsAfter)
        item ("After removal", juce::Colour (afterColour));
    g.setColour (juce::Colour (palette::secondary));
    g.drawText (s.hint, room, juce::Justification::centredLeft);
}
