// The EQ-fixes view: the fix ticks, the band rows, the chart of the fixes'
// regions with the bands and their response, and the band gestures.

#include "repair/VoiceToolView.h"

#include "repair/EqBandSlots.h"
#include "repair/LogFrequencyAxis.h"
#include "ui/Polyline.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace palette = vellora::ui::palette;
using namespace eqslots;

namespace
{
// Font sizes and pixel sizes for the tick row and the chart. The tick width is the text width plus
// tickExtraWidth, which leaves room for the tick box.
constexpr float tickFont = 15.0f, chartFont = 12.0f;
constexpr int tickExtraWidth = 34, tickHeight = 24, tickRowHeight = 26, gapAfterTicks = 4;
constexpr double axisLowHz = LogFrequencyAxis::lowHz, axisHighHz = LogFrequencyAxis::highHz;
// The chart's vertical scale comes from chartRangeDb. Band gains set by dragging are clamped to
// plus or minus maxBandGainDb. Every response is floored at floorDb, so deep cuts stay finite when
// mapped to a y position.
constexpr float chartRangeDb = 12.0f, maxBandGainDb = 15.0f, floorDb = -200.0f;
constexpr float handleHitPixels = 12.0f, selectedRadius = 11.0f, handleRadius = 8.0f;
// An Alt-drag sweep turns the band into a narrow boost (sweepQ, sweepGainDb) so a bad spot is easy
// to hear. On release the band becomes a wider cut (afterSweepQ, afterSweepGainDb) at the spot
// where it was left.
constexpr float sweepQ = 5.0f, sweepGainDb = 8.0f, afterSweepQ = 2.0f, afterSweepGainDb = -4.0f;
constexpr float wheelQFactor = 1.15f, minQ = 0.3f, maxQ = 10.0f, cutQ = 0.707f;
// A switched-on band that maps to a fix only counts as applying it if it is a cut kind or its gain
// is at least this many dB either way.
constexpr float activeGainDb = 0.05f;
constexpr juce::uint32 noFixColour = 0xffc5cacf;
const std::array<double, 8> gridHz { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };

// Rounds to one decimal place: 2.34 becomes 23.4, rounds to 23, and returns 2.3.
float roundToTenth (float v)
{
    return std::round (v * 10.0f) / 10.0f;
}

// Below 1 kHz the label is the whole number of Hz, and from 1 kHz up it is whole kHz with a "k":
// 500 gives "500" and 2000 gives "2k".
juce::String gridLabel (double hz)
{
    return hz < 1000.0 ? juce::String ((int) hz) : juce::String ((int) (hz / 1000.0)) + "k";
}

juce::Font tickFontFor()
{
    return juce::Font (tickFont);
}
} // namespace

//==============================================================================
void VoiceToolView::buildFixesControls()
{
    // Each slot gets a kind menu and an on/off button. Slot i's parameters are p[4i] to p[4i+3]:
    // kind code, frequency, Q and gain. A code of 0 means the slot is unused, and a negative code
    // means it is kept but switched off.
    for (int i = 0; i < numSlots; ++i)
    {
        auto box = std::make_unique<juce::ComboBox>();
        for (const auto& entry : kindMenu)
        {
            // Menu ids are the kind code plus one, because JUCE treats id 0 as "nothing selected".
            // setBandKind and updateBandRows undo the offset.
            box->addItem (juce::CharPointer_UTF8 (entry.text), entry.code + 1);
            if (entry.separatorAfter)
                box->addSeparator();
        }
        box->getProperties().set ("small", true);
        box->setTooltip ("Band " + juce::String (i + 1)
                         + "'s kind. Bell: cut or boost around its frequency. Shelf: everything below (low) or above "
                           "(high) it. Low cut (a high-pass) takes out everything under it, High cut (a low-pass) "
                           "everything over it, 6, 12, 24 or 48 dB per octave (steeper: a sharper edge).");
        box->onChange = [this, i] { setBandKind (i); };
        box->setComponentID ("bandKind" + juce::String (i + 1));
        box->setWantsKeyboardFocus (false);
        addAndMakeVisible (*box);
        bandKindBoxes[(std::size_t) i] = std::move (box);

        auto toggle = std::make_unique<juce::TextButton> (juce::String (i + 1));
        toggle->setClickingTogglesState (true);
        toggle->setTooltip ("Band " + juce::String (i + 1) + " on / off (off: kept, but does nothing). Click to select it.");
        toggle->onClick = [this, i]
        {
            auto& button = *bandToggles[(std::size_t) i];
            // An unused slot has nothing to switch, so the click's new toggle state is put back
            // without notifying anyone.
            if (! inUse (p, i))
            {
                button.setToggleState (false, juce::dontSendNotification);
                return;
            }
            selectedBand = i;
            const int code = std::abs (codeOf (p, i));
            // The on/off state is stored as the sign of the kind code, so the kind survives being
            // switched off.
            p[(std::size_t) (4 * i)] = (float) (button.getToggleState() ? code : -code);
            edited();
        };
        toggle->setComponentID ("band" + juce::String (i + 1));
        toggle->setWantsKeyboardFocus (false);
        toggle->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*toggle);
        bandToggles[(std::size_t) i] = std::move (toggle);
    }

    for (int fix = 0; fix < numSlots; ++fix)
    {
        auto tick = std::make_unique<juce::ToggleButton> (fixTickText (fix));
        tick->onClick = [this, fix] { toggleFix (fix); };
        tick->setComponentID (juce::String ("fix") + fixTickText (fix));
        tick->setWantsKeyboardFocus (false);
        tick->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*tick);
        fixTicks[(std::size_t) fix] = std::move (tick);
    }
}

//==============================================================================
void VoiceToolView::analyseFixes()
{
    // A copy of the settings with Manual cleared makes recommendEq return the automatic
    // recommendation, whatever mode the user is in.
    auto block = settings;
    block.Manual = false;
    fixes = recommendEq (features.get(), block);
    fixBands = fixes.fixBands;
    fixFound = fixes.fixFound;
    numFixes = (int) fixFound.size();
    appliedMask = fixes.mask;

    // What the other tools found counts as found here too.
    const std::array<int, 3> toolFix { EqFixes::sibilance, EqFixes::consonants, EqFixes::plosives };
    // toolCounts[t] belongs to the t-th fix in toolFix. The numFixes check keeps the write inside
    // fixFound when recommendEq returned fewer fixes.
    for (std::size_t t = 0; t < toolFix.size(); ++t)
        if (toolCounts[t] >= 1 && numFixes > toolFix[t])
            fixFound[(std::size_t) toolFix[t]] = true;

    updateFixTicks();

    // If the selected slot is empty after analysis, the selection moves to the first used slot. If
    // no slot is used, it stays where it is.
    if (! inUse (p, selectedBand))
        if (const int first = firstUsedSlot (p); first >= 0)
            selectedBand = first;
}

void VoiceToolView::updateFixTicks()
{
    // In manual mode the ticks show which fixes the current bands apply. Each switched-on band is
    // mapped back to a fix by fixOfBand. Near-zero gains count only for cut kinds, which have no
    // gain of their own.
    int inUseMask = 0;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (! isOn (p, slot))
            continue;
        const auto band = readBand (p, slot);
        const int fix = fixOfBand (band.kind, band.frequencyHz, band.q, band.gainDb);
        if (fix >= 0 && (EqBand::isCut (band.kind) || std::abs (band.gainDb) >= activeGainDb))
            inUseMask |= 1 << fix;
    }
    // In automatic mode the ticks show the mask chosen by the last analysis, kept in appliedMask.
    const int mask = settings.Manual ? inUseMask : appliedMask;

    static const char* const toolNames[] = { " The Sibilance tool found ", " The Consonants tool found ",
                                             " The Plosives tool found " };
    for (int j = 0; j < numSlots; ++j)
    {
        auto& tick = *fixTicks[(std::size_t) j];
        tick.setToggleState (((mask >> j) & 1) != 0, juce::dontSendNotification);
        const bool found = j < numFixes && fixFound[(std::size_t) j];
        const auto colour = fixColour (j);
        // A fix that was not found in this voice has half-alpha text, except fix 0, which always
        // shows at full strength.
        tick.setColour (juce::ToggleButton::textColourId, colour.withAlpha ((juce::uint8) (found || j == 0 ? 255 : 128)));
        tick.setColour (juce::ToggleButton::tickColourId, colour);

        juce::String tip = fixDescription (j);
        // With no analysed voice, the tooltip is only the fix's description.
        if (features != nullptr)
        {
            if (j == EqFixes::rumble)
                tip << " Safe on any voice.";
            else if (found)
            {
                tip << " Found in this voice (bright).";
                // Maps the fix to its index in toolCounts and toolNames, with -1 for fixes that no
                // other tool reports.
                const int tool = j == EqFixes::sibilance ? 0 : (j == EqFixes::consonants ? 1 : (j == EqFixes::plosives ? 2 : -1));
                if (tool >= 0 && toolCounts[(std::size_t) tool] > 0)
                    tip << toolNames[tool] << toolCounts[(std::size_t) tool] << ".";
            }
            else
                tip << " Not found in this voice: only if you hear it.";
        }
        tick.setTooltip (tip);
    }
}

void VoiceToolView::updateBandRows()
{
    for (int i = 0; i < numSlots; ++i)
    {
        const bool used = inUse (p, i);
        auto& box = *bandKindBoxes[(std::size_t) i];
        // An unused slot shows menu id 1, which is kind code 0.
        box.setSelectedId (used ? std::abs (codeOf (p, i)) + 1 : 1, juce::dontSendNotification);
        auto& toggle = *bandToggles[(std::size_t) i];
        toggle.setToggleState (isOn (p, i), juce::dontSendNotification);
        toggle.setEnabled (used);
        // Only the selected slot, and only if it is used, gets the main text colour. Every other
        // button is drawn in the secondary colour.
        const bool selectedAndUsed = used && i == selectedBand;
        toggle.setColour (juce::TextButton::textColourOffId, juce::Colour (selectedAndUsed ? palette::text : palette::secondary));
        toggle.setColour (juce::TextButton::textColourOnId, juce::Colour (selectedAndUsed ? palette::text : palette::secondary));
    }
}

void VoiceToolView::selectBand (int slot)
{
    // Reselecting the current band, or passing an out-of-range slot, does nothing. This avoids a
    // needless knob refresh and repaint.
    if (slot == selectedBand || slot < 0 || slot >= numSlots)
        return;
    selectedBand = slot;
    updateKnobs();
    repaint();
}

void VoiceToolView::setBandKind (int slot)
{
    // getSelectedId is 0 when nothing is selected, which gives n = -1 and an early return.
    const int n = bandKindBoxes[(std::size_t) slot]->getSelectedId() - 1;
    if (n < 0)
        return;
    const auto base = (std::size_t) (4 * slot);
    // Kind code 0 empties the slot. The selection then moves to the first used slot, or stays on
    // this slot if none is left.
    if (n == 0)
    {
        p[base] = 0.0f;
        const int first = firstUsedSlot (p);
        selectedBand = first >= 0 ? first : slot;
        edited();
        return;
    }

    const bool wasInUse = inUse (p, slot);
    // A switched-off band keeps its off state when its kind changes, by storing the new code as
    // negative.
    const bool wasOff = wasInUse && codeOf (p, slot) < 0;
    const bool wasCut = wasInUse && isCutCode (std::abs (codeOf (p, slot)));
    p[base] = (float) (wasOff ? -n : n);
    if (! wasInUse)
    {
        // Only a slot that was empty gets a default frequency and 0 dB gain. A band that changes
        // kind keeps its frequency and gain.
        p[base + 1] = defaultFrequency (n, slot);
        p[base + 3] = 0.0f;
    }
    // Cut kinds always get Q 0.707. A band leaving a cut kind, or a new band, starts at Q 1, and
    // any other kind change keeps its Q.
    if (isCutCode (n))
        p[base + 2] = cutQ;
    else if (! wasInUse || wasCut)
        p[base + 2] = 1.0f;
    selectedBand = slot;
    edited();
}

void VoiceToolView::toggleFix (int fix)
{
    auto& tick = *fixTicks[(std::size_t) fix];
    const bool ticked = tick.getToggleState();

    // In automatic mode no band is touched. The new mask goes out through onKnobs as the second
    // value, with A and C passed through unchanged. Fix 3 ticked on a mask of 0b0001 sends 0b1001.
    if (! settings.Manual)
    {
        const int mask = ticked ? (appliedMask | (1 << fix)) : (appliedMask & ~(1 << fix));
        if (onKnobs != nullptr)
            onKnobs (settings.A, (float) mask, settings.C);
        return;
    }

    if (ticked)
    {
        // Ticking in manual mode copies the fix's recommended band into the first free slot. If
        // every slot is taken, the tick is undone and the status line says why.
        const int free = firstFreeSlot (p);
        if (free < 0)
        {
            tick.setToggleState (false, juce::dontSendNotification);
            statusLabel.setText ("All " + juce::String (numSlots) + " bands are in use: remove one first",
                                 juce::dontSendNotification);
            return;
        }
        if (fix < (int) fixBands.size())
        {
            const auto& band = fixBands[(std::size_t) fix];
            // Only recommended bands with kind codes 1 to 11 are copied. Any other code leaves the
            // slot empty, but edited() still runs.
            if (band.kind >= 1 && band.kind <= 11)
            {
                const auto base = (std::size_t) (4 * free);
                p[base] = (float) band.kind;
                p[base + 1] = band.frequencyHz;
                p[base + 2] = band.q;
                p[base + 3] = band.gainDb;
                selectedBand = free;
            }
        }
    }
    else
    {
        // Unticking clears every used slot whose band maps to this fix, switched off or not. A fix
        // spread over several bands is removed whole.
        for (int slot = 0; slot < numSlots; ++slot)
        {
            if (! inUse (p, slot))
                continue;
            const auto band = readBand (p, slot);
            if (fixOfBand (band.kind, band.frequencyHz, band.q, band.gainDb) == fix)
                p[(std::size_t) (4 * slot)] = 0.0f;
        }
    }
    edited();
}

//==============================================================================
int VoiceToolView::fixTickRowsAt (int width) const
{
    // Counts rows the way layoutFixTicks places the ticks. The first tick in a row is always
    // placed, even if it alone is wider than the row. With widths of 120 in a width of 300, the
    // third tick needs 360, so it wraps and there are 2 rows.
    int rows = 1, x = 0, inRow = 0;
    for (const int fix : tickOrder)
    {
        const int w = tickFontFor().getStringWidth (fixTickText (fix)) + tickExtraWidth;
        if (inRow > 0 && x + w > width)
        {
            ++rows;
            x = 0;
            inRow = 0;
        }
        x += w;
        ++inRow;
    }
    return rows;
}

void VoiceToolView::layoutFixTicks (juce::Rectangle<int>& area)
{
    const int top = area.getY();
    int x = 0, y = top, inRow = 0;
    for (const int fix : tickOrder)
    {
        const int w = tickFontFor().getStringWidth (fixTickText (fix)) + tickExtraWidth;
        // Wraps by the component's full width, not by the area's width, so the result matches
        // fixTickRowsAt(getWidth()) below.
        if (inRow > 0 && x + w > getWidth())
        {
            x = 0;
            y += tickRowHeight;
            inRow = 0;
        }
        fixTicks[(std::size_t) fix]->setBounds (x, y, w, tickHeight);
        x += w;
        ++inRow;
    }
    // Both removals are clamped to what is left of the area, so a short area is emptied rather
    // than made negative.
    area.removeFromTop (std::min (tickRowHeight * fixTickRowsAt (getWidth()), area.getHeight()));
    area.removeFromTop (std::min (gapAfterTicks, area.getHeight()));
}

//==============================================================================
namespace
{

// Sums the gain of every switched-on band at hz. alsoSlot adds one more used band even if it is
// switched off, so that band's own handle can sit on a curve that includes it. The sum is floored
// at floorDb.
double totalResponse (const VoiceToolView::Parameters& p, double hz, int alsoSlot = -1)
{
    double sum = 0.0;
    for (int slot = 0; slot < numSlots; ++slot)
        if (isOn (p, slot) || (slot == alsoSlot && inUse (p, slot)))
            sum += readBand (p, slot).gainAt (hz);
    return std::max (sum, (double) floorDb);
}
} // namespace

juce::Point<float> VoiceToolView::bandHandle (int slot, juce::Rectangle<float> plot) const
{
    const LogFrequencyAxis scale { plot, chartRangeDb };
    const auto band = readBand (p, slot);
    // A cut band has no gain of its own, so its handle sits on the total response at its
    // frequency. Every other band's handle sits at its own gain.
    const double db = EqBand::isCut (band.kind) ? totalResponse (p, band.frequencyHz, slot) : band.gainDb;
    return { scale.xOf (band.frequencyHz), scale.yOf (db) };
}

int VoiceToolView::hitTestBand (juce::Point<float> at) const
{
    const auto plot = plotArea().toFloat();
    int best = -1;
    // Only handles strictly closer than handleHitPixels count. The nearest one wins, and on equal
    // distance the lower slot wins because later slots must be strictly closer.
    float bestDistance = handleHitPixels;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (! inUse (p, slot))
            continue;
        const float d = bandHandle (slot, plot).getDistanceFrom (at);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = slot;
        }
    }
    return best;
}

void VoiceToolView::paintFixesChart (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const LogFrequencyAxis scale { plot, chartRangeDb };
    g.setFont (juce::Font (chartFont));
    for (const auto hz : gridHz)
    {
        // Grid lines are floored to whole pixels so each one-pixel line stays sharp.
        const float x = std::floor (scale.xOf (hz));
        g.setColour (juce::Colour (palette::border));
        g.fillRect (juce::Rectangle<float> (x, plot.getY(), 1.0f, plot.getHeight()));
        g.setColour (juce::Colour (palette::secondary));
        g.drawText (gridLabel (hz), juce::Rectangle<float> (x + 2.0f, plot.getBottom() - 14.0f, 30.0f, 12.0f),
                    juce::Justification::centredLeft, false);
    }

    // The fixes' regions.
    const auto& e = fixes.regionHz;
    // Each region spans low to high Hz in the fix's colour. row sets the label's height in
    // 15-pixel steps so neighbouring labels do not overlap. labelWhenUnticked keeps the label
    // visible even when the fix is off.
    struct Region
    {
        int fix;
        const char* label;
        double low, high;
        int row;
        bool labelWhenUnticked;
    };
    // Most bounds come from the analysis's regionHz. Consonants uses a fixed 2.5 to 5 kHz band.
    // Crisp spans a factor of 1.25 either side of e[12], and Air runs from e[15] / 1.4 up to the
    // top of the axis.
    const Region regions[] = {
        { EqFixes::rumble, "Rumble", axisLowHz, e[1], 0, false },
        { EqFixes::plosives, "Plosives", e[1], e[2], 1, false },
        { EqFixes::mud, "Mud", e[2], e[3], 0, true },
        { EqFixes::boxiness, "Boxy", e[4], e[5], 1, true },
        { EqFixes::nasal, "Nasal", e[6], e[7], 0, true },
        { EqFixes::presence, "Presence", e[10], e[11], 0, true },
        { EqFixes::harsh, "Harsh", e[8], e[9], 1, true },
        { EqFixes::consonants, "Consonants", 2500.0, 5000.0, 2, false },
        { EqFixes::crisp, "Crisp", e[12] / 1.25, e[12] * 1.25, 3, true },
        { EqFixes::sibilance, "Sibilance", e[13], e[14], 4, true },
        { EqFixes::air, "Air", e[15] / 1.4, axisHighHz, 1, false },
    };
    for (const auto& r : regions)
    {
        const bool ticked = fixTicks[(std::size_t) r.fix]->getToggleState();
        // Unticked regions are not shaded, and only those marked labelWhenUnticked keep a dimmed
        // label.
        if (! ticked && ! r.labelWhenUnticked)
            continue;
        const float x0 = scale.xOf (r.low), x1 = scale.xOf (r.high);
        const auto colour = fixColour (r.fix);
        if (ticked)
        {
            g.setColour (colour.withAlpha (0.13f));
            g.fillRect (juce::Rectangle<float> (x0, plot.getY(), std::max (0.0f, x1 - x0), plot.getHeight()));
        }
        g.setColour (colour.withAlpha (ticked ? 1.0f : 0.6f));
        g.drawText (r.label,
                    juce::Rectangle<float> (x0 + 2.0f, plot.getY() + 2.0f + 15.0f * (float) r.row, std::max (70.0f, x1 - x0), 13.0f),
                    juce::Justification::centredLeft, false);
    }

    // The 0 dB line gets its own colour. The ±6 lines are labelled at the right edge, just above
    // the line.
    for (const float db : { -6.0f, 0.0f, 6.0f })
    {
        const float y = std::floor (scale.yOf (db));
        g.setColour (juce::Colour (db == 0.0f ? palette::trackHover : palette::border));
        g.fillRect (juce::Rectangle<float> (plot.getX(), y, plot.getWidth(), 1.0f));
        if (db != 0.0f)
        {
            g.setColour (juce::Colour (palette::secondary));
            g.drawText (db > 0.0f ? "+6" : "-6", juce::Rectangle<float> (plot.getRight() - 26.0f, y - 13.0f, 24.0f, 12.0f),
                        juce::Justification::centredRight, false);
        }
    }

    // Samples a response every step pixels across the plot, turning each x back into Hz. Values
    // are floored at floorDb before being mapped to y.
    const auto curve = [&] (float step, auto&& dbAt)
    {
        vellora::ui::Polyline path;
        for (float x = plot.getX(); x <= plot.getRight(); x += step)
        {
            const juce::Point<float> point (x, scale.yOf (std::max ((double) floorDb, dbAt (scale.hzAt (x)))));
            path.add (point);
        }
        return path.path;
    };

    // The selected band's own curve is drawn only while it is switched on, in its fix's colour or
    // a neutral colour if it maps to no fix.
    if (isOn (p, selectedBand))
    {
        const auto band = readBand (p, selectedBand);
        const int fix = fixOfBand (band.kind, band.frequencyHz, band.q, band.gainDb);
        g.setColour ((fix >= 0 ? fixColour (fix) : juce::Colour (noFixColour)).withAlpha ((juce::uint8) 0xb2));
        g.strokePath (curve (2.0f, [&band] (double hz) { return band.gainAt (hz); }), juce::PathStrokeType (1.3f));
    }

    // The total response is drawn in the speech colour while the tool is on, and in the text
    // colour otherwise.
    const auto totalColour = juce::Colour (settings.On ? palette::speech : palette::text);
    g.setColour (totalColour);
    g.strokePath (curve (1.5f, [this] (double hz) { return totalResponse (p, hz); }), juce::PathStrokeType (2.0f));

    for (int slot = 0; slot < numSlots; ++slot)
    {
        if (! inUse (p, slot))
            continue;
        const auto band = readBand (p, slot);
        const int fix = fixOfBand (band.kind, band.frequencyHz, band.q, band.gainDb);
        // High-cut bands, and bands that map to no fix, take the total curve's colour.
        const auto colour = isHighCutCode (band.kind) || fix < 0 ? totalColour : fixColour (fix);
        const bool selected = slot == selectedBand;
        const float radius = selected ? selectedRadius : handleRadius;
        const auto centre = bandHandle (slot, plot);
        const auto disc = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
        g.setFont (juce::Font (selected ? 14.0f : 11.5f, juce::Font::bold));
        // A switched-on band is a filled disc with a black number. A switched-off band is only an
        // outline, and its number is drawn in the outline's colour.
        if (isOn (p, slot))
        {
            g.setColour (colour);
            g.fillEllipse (disc);
            g.setColour (juce::Colours::black);
        }
        else
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0xb2));
            g.drawEllipse (disc.reduced (0.75f), 1.5f);
        }
        g.drawText (juce::String (slot + 1), disc, juce::Justification::centred, false);
    }
}

//==============================================================================
void VoiceToolView::fixesMouseDown (const juce::MouseEvent& e)
{
    draggedIndex = -1;
    // Presses within 6 pixels outside the plot still count, so handles at the edge can be grabbed.
    if (! plotArea().toFloat().expanded (6.0f).contains (e.position))
        return;
    const int hit = hitTestBand (e.position);
    if (hit < 0)
        return;
    draggedIndex = hit;
    selectedBand = hit;
    const auto base = (std::size_t) (4 * hit);
    // Alt on a band that is not a cut starts a sweep. The slot becomes kind code 1, switched on,
    // with the narrow boost, whatever it was before. fixesMouseUp later turns the boost into a
    // cut.
    if (e.mods.isAltDown() && ! isCutCode (std::abs (codeOf (p, hit))))
    {
        sweeping = true;
        p[base] = 1.0f;
        p[base + 2] = sweepQ;
        p[base + 3] = sweepGainDb;
        edited();
        return;
    }
    updateKnobs();
    repaint();
}

void VoiceToolView::fixesMouseDrag (const juce::MouseEvent& e)
{
    if (draggedIndex < 0)
        return;
    const int slot = draggedIndex;
    const int code = std::abs (codeOf (p, slot));
    // The frequency range is narrowed by the other switched-on bands. A low cut stays below every
    // other band that is not a low cut, and a high cut stays above every other band that is not a
    // high cut. Any other band stays above the low cuts and below the high cuts.
    double low = axisLowHz, high = axisHighHz;
    for (int other = 0; other < numSlots; ++other)
    {
        if (other == slot || ! isOn (p, other))
            continue;
        const int otherCode = std::abs (codeOf (p, other));
        const double hz = readBand (p, other).frequencyHz;
        if (isLowCutCode (code))
        {
            if (! isLowCutCode (otherCode))
                high = std::min (high, hz);
        }
        else if (isHighCutCode (code))
        {
            if (! isHighCutCode (otherCode))
                low = std::max (low, hz);
        }
        else if (isLowCutCode (otherCode))
            low = std::max (low, hz);
        else if (isHighCutCode (otherCode))
            high = std::min (high, hz);
    }
    // If the limits cross, for example a high cut at 200 Hz and a low cut at 300 Hz, no range
    // fits. The band may then move over the whole axis.
    if (low > high)
    {
        low = axisLowHz;
        high = axisHighHz;
    }

    const LogFrequencyAxis scale { plotArea().toFloat(), chartRangeDb };
    const auto base = (std::size_t) (4 * slot);
    p[base + 1] = (float) std::clamp (scale.hzAt (e.position.x), low, high);
    // Gain follows the mouse only for bands that are not cuts and not sweeping. It is clamped to
    // ±15 dB and rounded to 0.1 dB, so 3.46 is stored as 3.5.
    if (! sweeping && ! isCutCode (code))
        p[base + 3] = roundToTenth (std::clamp (scale.gainAt (e.position.y), -maxBandGainDb, maxBandGainDb));
    edited();
}

void VoiceToolView::fixesMouseUp()
{
    // A sweep ends by keeping the band where it was left, with Q and gain set to the after-sweep
    // values, which makes it a cut there.
    if (sweeping && draggedIndex >= 0)
    {
        sweeping = false;
        const auto base = (std::size_t) (4 * draggedIndex);
        p[base + 2] = afterSweepQ;
        p[base + 3] = afterSweepGainDb;
        draggedIndex = -1;
        edited();
        return;
    }
    sweeping = false;
    draggedIndex = -1;
}

void VoiceToolView::fixesDoubleClick (const juce::MouseEvent& e)
{
    const auto plot = plotArea().toFloat();
    // Unlike a press, a double-click must land inside the plot itself, with no margin.
    if (! plot.contains (e.position))
        return;
    const int hit = hitTestBand (e.position);
    // A double-click on empty space adds a band, kind code 1 and switched on, at Q 1, using the
    // clicked frequency and a clamped, rounded gain. Nothing happens if every slot is in use.
    if (hit < 0)
    {
        const int free = firstFreeSlot (p);
        if (free < 0)
            return;
        const LogFrequencyAxis scale { plot, chartRangeDb };
        const auto base = (std::size_t) (4 * free);
        p[base] = 1.0f;
        p[base + 1] = (float) std::clamp (scale.hzAt (e.position.x), axisLowHz, axisHighHz);
        p[base + 2] = 1.0f;
        p[base + 3] = roundToTenth (std::clamp (scale.gainAt (e.position.y), -maxBandGainDb, maxBandGainDb));
        selectedBand = free;
        edited();
    }
    else if (! isCutCode (std::abs (codeOf (p, hit))))
    {
        p[(std::size_t) (4 * hit + 3)] = 0.0f;
        edited();
    }
}

bool VoiceToolView::fixesWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int hit = hitTestBand (e.position);
    // Returns false when no handle is under the pointer, leaving the wheel event to the caller.
    if (hit < 0)
        return false;
    selectedBand = hit;
    auto& q = p[(std::size_t) (4 * hit + 2)];
    // Each wheel notch multiplies or divides Q by 1.15 within 0.3 to 10, so Q 1 becomes 1.15, then
    // 1.3225. A zero or negative deltaY divides.
    q = std::clamp (wheel.deltaY > 0.0f ? q * wheelQFactor : q / wheelQFactor, minQ, maxQ);
    edited();
    return true;
}

//==============================================================================
juce::String VoiceToolView::describeFixes() const
{
    juce::String text = juce::String (vellora::voiceTypeDisplayName (fixes.voiceType)) + " voice";
    if (! fixes.autoVoice)
        text << " (chosen)";
    else if (fixes.pitchHz > 0.0f)
        text << " (" << juce::roundToInt (fixes.pitchHz) << " Hz, detected)";
    // excessDb + 3 is the figure shown as the low mids against clarity: an excessDb of 0.5 is
    // shown as +3.5 dB. Only values of zero and above get a plus sign, because negative numbers
    // already carry their minus.
    const float lowMids = fixes.excessDb + 3.0f;
    text << ". Low mids against clarity: " << (lowMids >= 0.0f ? "+" : "") << juce::String (lowMids, 1)
         << " dB next to typical speech (muddy past +3)";
    // The presence shortfall is mentioned only when it is more than 0.5 dB.
    if (fixes.presenceDeficitDb > 0.5f)
        text << "; presence " << juce::String (fixes.presenceDeficitDb, 1) << " dB short";
    text << ". Bright: found in this voice. Fine-tune: drag a dot; wheel: Q; Alt-drag: sweep for a bad spot; "
            "double-click: add a band.";
    return text;
}
