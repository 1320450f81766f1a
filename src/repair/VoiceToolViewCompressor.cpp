// The compressor view: its buttons, the meters, the transfer curve with the
// speech-level histogram, the last 4 seconds, and the display's gestures.

#include "repair/VoiceToolView.h"

#include "render/SpeechLevels.h"
#include "ui/Palette.h"
#include "ui/Polyline.h"

#include <algorithm>
#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
constexpr juce::uint32 meterFill = 0xff101418, cyan = 0xff1fd8f0, reductionColour = 0xfff6bb9a;
constexpr juce::uint32 histogramColour = 0xff2c3238;
// Every level scale on the display runs from levelFloorDb at the bottom to 0 dB at the top. The
// reduction meter and trace use grSpanDb as their full height. The history graph spans
// historySeconds. The current reading looks back meterLookBackSeconds from the playhead.
constexpr float levelFloorDb = -60.0f, grSpanDb = 30.0f, historySeconds = 4.0f, meterLookBackSeconds = 0.035f;
// Samples to look back when there is no analysis to give a sample rate to scale
// meterLookBackSeconds by.
constexpr double fallbackLookBackSamples = 1680.0;
constexpr int meterWidth = 16;
constexpr float numberFont = 13.0f, titleFont = 12.0f;
// Which part of the display a press grabbed, kept in dragTarget from mouse-down to mouse-up; 0
// means nothing, so drags and wheel turns elsewhere do nothing.
constexpr int thresholdDragTarget = 1, thresholdNumberTarget = 2, outputTarget = 3, curveTarget = 4, kneeTarget = 5;

// Indices into the working parameters p for the compressor's settings. The toggles are stored as 0
// or 1, the look-ahead in milliseconds.
enum Slot { thresholdSlot = 0, ratioSlot, kneeSlot, attackSlot, releaseSlot, outputSlot, dryWetSlot, lookAheadSlot,
            rmsSlot, makeupSlot, expandSlot, envelopeSlot };

// Keeps dragged and nudged values on a 0.1 dB grid; for example -18.26 becomes -182.6, rounds to
// -183 and comes back as -18.3.
float roundToTenth (float v)
{
    return std::round (v * 10.0f) / 10.0f;
}

juce::String oneDecimalDb (float v)
{
    return juce::String (v, 1) + " dB";
}

juce::String signedDb (float v)
{
    return (v >= 0.0f ? "+" : "") + juce::String (v, 1) + " dB";
}

/** Draws a text on one line in its box, squeezed sideways as far as the
    framework squeezes by default before it cuts the text.
*/
void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float fontHeight,
                 juce::Justification justification)
{
    // One line at most, and a horizontal scale no smaller than the framework's default minimum, so
    // the text shrinks sideways before the arrangement truncates it.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (fontHeight), text, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          justification, 1, juce::Font::getDefaultMinimumHorizontalScaleFactor());
    glyphs.draw (g);
}

// The toggles flip on each click and never take keyboard focus, so clicking them leaves focus
// where it was.
void styleToggle (juce::TextButton& b)
{
    b.setClickingTogglesState (true);
    b.setWantsKeyboardFocus (false);
    b.setMouseClickGrabsKeyboardFocus (false);
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (palette::onFill));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (palette::text));
}
} // namespace

//==============================================================================
void VoiceToolView::buildCompressorControls()
{
    // The compressor's controls are built for every kind, so the layout and toggle code can always
    // find them, but only the compressor kind shows them.
    const bool mine = kind == cleanCompressor;
    const auto add = [this, mine] (juce::Component& c)
    {
        if (mine)
            addAndMakeVisible (c);
        else
            addChildComponent (c);
    };

    peakButton.setTooltip ("Hears each moment's peak: catches the sharpest syllables, can sound grabby.");
    rmsButton.setTooltip ("Hears the level over 10 ms, as the ear does: smoother, the usual choice for a voice. (Its "
                          "threshold sits lower than Peak's for the same effect.)");
    expandButton.setTooltip ("Expand: over the threshold it brings the sound up instead, 1:1 to 1:2 over the Ratio "
                             "knob's travel; under it nothing changes. Up at the attack, back at the release. Hears the "
                             "level as RMS does.");
    makeupButton.setTooltip ("Auto make-up: turns it back up by what it takes off the typical loud word, so it's as loud "
                             "as before, only more even. The Out arrow adds to that.");
    // Peak, RMS and Expand are drawn as one joined column: the top is open at the bottom, the
    // middle on both edges, the last at its top.
    peakButton.setConnectedEdges (juce::Button::ConnectedOnBottom);
    rmsButton.setConnectedEdges (juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    expandButton.setConnectedEdges (juce::Button::ConnectedOnTop);
    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &peakButton, "peak" }, { &rmsButton, "rms" }, { &expandButton, "expand" }, { &makeupButton, "makeup" } };
    // All four toggles write back through applyCompressorToggles, which reads every control's
    // state at once rather than just the clicked one.
    for (const auto& [b, id] : buttons)
    {
        styleToggle (*b);
        b->setComponentID (id);
        b->onClick = [this] { applyCompressorToggles(); };
        add (*b);
    }
    // Peak, RMS and Expand share a radio group, so pressing one releases the other two; Makeup
    // stays independent.
    for (auto* b : { &peakButton, &rmsButton, &expandButton })
        b->setRadioGroupId (4711);

    styleToggle (envelopeButton);
    envelopeButton.getProperties().set ("fontSize", 13);
    envelopeButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (cyan));
    envelopeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (cyan));
    envelopeButton.setTooltip ("Env.: how the attack and release move. Log: faster the further it has to go, easing in "
                               "at the end (smoother on big turns down). Lin: at a steady rate.");
    envelopeButton.setComponentID ("envelope");
    // The label is switched before applyCompressorToggles so the button already reads Log or Lin
    // when the change goes out.
    envelopeButton.onClick = [this]
    {
        envelopeButton.setButtonText (envelopeButton.getToggleState() ? "Log" : "Lin");
        applyCompressorToggles();
    };
    add (envelopeButton);

    // Item ids 1, 2 and 3 stand for 0, 1 and 10 ms; applyCompressorToggles and
    // refreshCompressorControls translate them to and from the look-ahead slot.
    lookAheadBox.addItem ("0 ms", 1);
    lookAheadBox.addItem ("1 ms", 2);
    lookAheadBox.addItem ("10 ms", 3);
    lookAheadBox.getProperties().set ("flat", true);
    lookAheadBox.setColour (juce::ComboBox::textColourId, juce::Colour (cyan));
    lookAheadBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (cyan));
    lookAheadBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    lookAheadBox.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    lookAheadBox.setTooltip ("Look-ahead: it hears this far ahead, so it's already down when a loud syllable starts. 10 ms "
                             "with a fast attack catches every peak.");
    lookAheadBox.setWantsKeyboardFocus (false);
    lookAheadBox.setComponentID ("lookAhead");
    lookAheadBox.onChange = [this] { applyCompressorToggles(); };
    add (lookAheadBox);

    for (const auto& [label, text] : { std::pair<juce::Label*, const char*> { &lookLabel, "Look." },
                                       std::pair<juce::Label*, const char*> { &envLabel, "Env." } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setFont (juce::Font (13.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (palette::secondary));
        label->setJustificationType (juce::Justification::centredRight);
        // Set in the font this program uses, the words need a little more than
        // their box: squeezed, not cut.
        label->setMinimumHorizontalScale (juce::Font::getDefaultMinimumHorizontalScaleFactor());
        add (*label);
    }

    const char* const tips[] = {
        "The meters: the level in, how far it's turned down, the level out.",
        "The curve: in (across) against out (up). The ring: the threshold (drag it); the green ring: now, as it plays.",
        "The last 4 seconds as it plays: cyan the level it hears, orange from the top how far it turns down.",
    };
    const char* const ids[] = { "viewMeters", "viewCurve", "viewHistory" };
    for (int i = 0; i < 3; ++i)
    {
        auto button = std::make_unique<ViewButton> (i);
        button->setTooltip (tips[i]);
        button->setComponentID (ids[i]);
        button->setToggleState (i == displayMode, juce::dontSendNotification);
        // A click that leaves the button up is ignored, so only the button that ends up down
        // switches the mode. resized() then re-places the bottom row and geometry for the new
        // mode.
        button->onClick = [this, i]
        {
            if (! viewButtons[(std::size_t) i]->getToggleState())
                return;
            displayMode = i;
            resized();
            repaint();
        };
        add (*button);
        viewButtons[(std::size_t) i] = std::move (button);
    }

    // The panel's A knob and the threshold, knee and output knobs are hidden here, because those
    // values are dragged, wheeled and double-clicked on the display instead.
    if (mine)
        for (const int hidden : { (int) KnobSpec::panelA, (int) thresholdSlot, (int) kneeSlot, (int) outputSlot })
            if (auto* knob = knobWithId (hidden))
            {
                knob->label.setVisible (false);
                knob->slider.setVisible (false);
            }
}

void VoiceToolView::applyCompressorToggles()
{
    // refreshCompressorControls sets the controls while refreshing is true; returning here keeps
    // that from being read back as a user edit.
    if (refreshing)
        return;
    // Expand also sets the RMS slot to 1, since Expand hears the level as RMS does, even though
    // the RMS button itself is up.
    p[rmsSlot] = rmsButton.getToggleState() || expandButton.getToggleState() ? 1.0f : 0.0f;
    const int item = lookAheadBox.getSelectedId();
    // Selection id 3 gives 10 ms and id 2 gives 1 ms; id 1, or no selection (id 0), gives 0 ms.
    p[lookAheadSlot] = item == 3 ? 10.0f : (item == 2 ? 1.0f : 0.0f);
    p[makeupSlot] = makeupButton.getToggleState() ? 1.0f : 0.0f;
    p[expandSlot] = expandButton.getToggleState() ? 1.0f : 0.0f;
    p[envelopeSlot] = envelopeButton.getToggleState() ? 1.0f : 0.0f;
    // The ratio knob's text depends on the Expand mode (see ratioText), so it is redrawn whenever
    // the toggles change.
    if (auto* ratio = knobWithId (ratioSlot))
        ratio->slider.updateText();
    edited();
}

// The inverse of applyCompressorToggles: it sets every control from p without notifications, then
// rebuilds the parameters the display draws.
void VoiceToolView::refreshCompressorControls()
{
    // refreshing stays true until this function returns, including through any callbacks the
    // setters trigger.
    const juce::ScopedValueSetter<bool> writing (refreshing, true);
    const bool expand = p[expandSlot] > 0.5f, rms = p[rmsSlot] > 0.5f;
    peakButton.setToggleState (! rms && ! expand, juce::dontSendNotification);
    rmsButton.setToggleState (rms && ! expand, juce::dontSendNotification);
    expandButton.setToggleState (expand, juce::dontSendNotification);
    // Stored milliseconds are matched to the nearest item: 5 ms and above select 10 ms, 0.5 ms up
    // to 5 ms selects 1 ms, anything lower selects 0 ms.
    lookAheadBox.setSelectedId (p[lookAheadSlot] >= 5.0f ? 3 : (p[lookAheadSlot] >= 0.5f ? 2 : 1), juce::dontSendNotification);
    makeupButton.setToggleState (p[makeupSlot] > 0.5f, juce::dontSendNotification);
    envelopeButton.setToggleState (p[envelopeSlot] > 0.5f, juce::dontSendNotification);
    envelopeButton.setButtonText (p[envelopeSlot] > 0.5f ? "Log" : "Lin");
    if (auto* ratio = knobWithId (ratioSlot))
        ratio->slider.updateText();
    // The display, the current meter's output level and describeCompressor all read displayParams,
    // so it has to follow every refresh.
    displayParams = compressorParamsFor (features, settingsInUse());
}

//==============================================================================
void VoiceToolView::layoutCompressor (juce::Rectangle<int> area)
{
    const int w = area.getWidth();
    // The description takes the bottom 34 pixels, or the whole area when the area is shorter, with
    // 4 pixels of space above its text.
    const int descriptionHeight = std::min (area.getHeight(), 34);
    auto description = area.removeFromBottom (descriptionHeight);
    descriptionLabel.setBounds (description.withTrimmedTop (std::min (4, description.getHeight())));

    // Each knob sits centred in its cell at no more than 80 pixels tall, with an 18-pixel label on
    // top; a missing knob is skipped.
    const auto placeKnob = [] (Knob* knob, juce::Rectangle<int> cell)
    {
        if (knob == nullptr)
            return;
        cell = cell.withSizeKeepingCentre (cell.getWidth(), std::min (80, cell.getHeight()));
        knob->label.setBounds (cell.removeFromTop (std::min (18, cell.getHeight())));
        knob->slider.setBounds (cell);
    };

    // Left column, 78 pixels wide: ratio, attack and release in thirds of its height, with any
    // leftover pixels going to release.
    auto left = area.removeFromLeft (std::min (w, 78));
    const int third = left.getHeight() / 3;
    placeKnob (knobWithId (ratioSlot), left.removeFromTop (third));
    placeKnob (knobWithId (attackSlot), left.removeFromTop (third));
    placeKnob (knobWithId (releaseSlot), left);

    // Right column, 84 pixels wide with 4 pixels trimmed from each side. Makeup sits on top, the
    // Peak/RMS/Expand stack is centred in the upper half of the rest, and dry/wet fills the lower
    // half.
    auto right = area.removeFromRight (std::min (area.getWidth(), 84));
    const auto rightUsed = right.withTrimmedLeft (std::min (4, right.getWidth())).withWidth (std::max (0, right.getWidth() - 8));
    auto column = rightUsed;
    makeupButton.setBounds (column.removeFromTop (std::min (22, column.getHeight())));
    auto upper = column.removeFromTop (column.getHeight() / 2);
    placeKnob (knobWithId (dryWetSlot), column);
    // The stack is 62 pixels tall. Buttons at 0, 21 and 42 overlap by one pixel so their borders
    // join (22 + 21 + 20 − 1 = 62), and the stack is centred in the upper half.
    const int stackTop = upper.getY() + (upper.getHeight() - 62) / 2;
    peakButton.setBounds (upper.getX(), stackTop, upper.getWidth(), 22);
    rmsButton.setBounds (upper.getX(), stackTop + 21, upper.getWidth(), 22);
    expandButton.setBounds (upper.getX(), stackTop + 42, upper.getWidth(), 20);

    // The display fills the gap between the columns, with 6 pixels on each side and never a
    // negative width. For example, at 600 wide it starts at x 84 and is 600 − 78 − 84 − 12 = 426
    // wide.
    display = { (std::min (w, 78)) + 6, area.getY(), std::max (w - std::min (w, 78) - right.getWidth() - 12, 0), area.getHeight() };

    // The display's bottom row.
    const int rowTop = display.getBottom() - std::min (30, display.getHeight());
    const auto centred = [rowTop] (int x, int width, int height) { return juce::Rectangle<int> (x, rowTop + (30 - height) / 2, width, height); };
    // Along the bottom row, left to right: the three 26-pixel view buttons, a 12-pixel gap, the
    // knee box, then the look-ahead label and box and the envelope label and button. kneeBox is
    // only an area; its text comes from compressorTexts.
    int x = display.getX() + 8;
    for (auto& button : viewButtons)
    {
        button->setBounds (centred (x, 26, 22));
        x += 26;
    }
    x += 12;
    kneeBox = centred (x, 92, 22);
    x += 92 + 6;
    lookLabel.setBounds (centred (x, 38, 22));
    x += 38;
    lookAheadBox.setBounds (centred (x, 66, 22));
    x += 66 + 6;
    envLabel.setBounds (centred (x, 34, 22));
    x += 34 + 4;
    envelopeButton.setBounds (centred (x, 36, 20));
}

VoiceToolView::CompressorGeometry VoiceToolView::compressorGeometry() const
{
    CompressorGeometry c;
    const auto X = (float) display.getX(), Y = (float) display.getY(), W = (float) display.getWidth(), H = (float) display.getHeight();
    // wi is the inner width after 10-pixel margins; hg is the meter and graph height, leaving 22
    // pixels above for the titles and the rest below for the numbers and the 30-pixel bottom row.
    const float wi = std::max (W - 20.0f, 0.0f), hg = std::max (H - 78.0f, 0.0f), top = Y + 22.0f;
    const auto meterAt = [top, hg] (float x) { return juce::Rectangle<float> (x, top, (float) meterWidth, hg); };

    // Meters mode: three meters centred at 20 %, 50 % and 80 % of the inner width, with no graph.
    if (displayMode == 0)
    {
        c.threshMeter = meterAt (X + 10.0f + 0.2f * wi - 8.0f);
        c.grMeter = meterAt (X + 10.0f + 0.5f * wi - 8.0f);
        c.outMeter = meterAt (X + 10.0f + 0.8f * wi - 8.0f);
    }
    else if (displayMode == 1)
    {
        // Curve mode: the input meter sits at the left, the output meter at the right, and the
        // reduction meter 60 pixels before it. The curve goes in the gap between them.
        c.threshMeter = meterAt (X + 32.0f);
        c.outMeter = meterAt (X + 10.0f + wi - 30.0f);
        c.grMeter = meterAt (c.outMeter.getX() - 60.0f);
        const float gapLeft = c.threshMeter.getRight() + 16.0f, gapRight = c.grMeter.getX() - 14.0f;
        const float gap = std::max (0.0f, gapRight - gapLeft);
        // The curve stays square, hg on a side and centred when the gap is wider. For example, a
        // 300-pixel gap with hg 200 gives a 200-pixel square starting 50 pixels in. A narrower gap
        // gives a rectangle as wide as the gap.
        c.graph = gap > hg ? juce::Rectangle<float> (gapLeft + (gap - hg) / 2.0f, top, hg, hg)
                           : juce::Rectangle<float> (gapLeft, top, gap, hg);
    }
    else
        c.graph = { X + 10.0f, top, wi, hg + 20.0f };

    // History mode leaves all three meters as empty rectangles and grows the graph 20 pixels into
    // the space the meter numbers use. Its header row sits 17 pixels above the graph, inside the
    // top margin.
    if (displayMode == 2)
    {
        const float headerTop = c.graph.getY() - 17.0f;
        c.threshHeader = { c.graph.getX() + 2.0f, headerTop, 130.0f, 15.0f };
        c.thresholdNumber = { c.threshHeader.getX() + 48.0f, headerTop, 70.0f, 15.0f };
        c.grToggle = { c.graph.getCentreX() - 62.0f, headerTop, 46.0f, 15.0f };
        c.outputToggle = { c.graph.getCentreX() - 8.0f, headerTop, 70.0f, 15.0f };
        c.outHeader = { c.graph.getRight() - 112.0f, headerTop, 110.0f, 15.0f };
        c.outputNumber = { c.outHeader.getX() + 30.0f, headerTop, 80.0f, 15.0f };
    }
    else
    {
        // Outside history mode, the threshold number is centred under the input meter, and the
        // output number ends 14 pixels right of the output meter so it also covers the arrow.
        c.thresholdNumber = { c.threshMeter.getCentreX() - 38.0f, c.threshMeter.getBottom() + 3.0f, 76.0f, 16.0f };
        c.outputNumber = { c.outMeter.getRight() + 14.0f - 76.0f, c.outMeter.getBottom() + 3.0f, 76.0f, 16.0f };
    }
    c.kneeBox = kneeBox.toFloat();
    return c;
}

//==============================================================================
std::optional<VoiceToolView::MeterNow> VoiceToolView::currentMeter() const
{
    // There is no reading without a meter or a playhead.
    if (meter == nullptr || playhead < 0)
        return std::nullopt;
    // The read interval is widened to whole meter entries. For example, with 512 samples per
    // entry, playhead 10000 and a 1680-sample look-back, it starts at 8320, rounds down to 8192,
    // and ends at (19 + 1) × 512 = 10240.
    const auto step = (std::int64_t) meter->getSamplesPerEntry();
    const double lookBack = features != nullptr ? meterLookBackSeconds * features->sampleRate : fallbackLookBackSamples;
    const auto first = std::max<std::int64_t> (playhead - (std::int64_t) lookBack, 0);
    const auto reading = meter->readInterval (first / step * step, (playhead / step + 1) * step);
    if (! reading.found)
        return std::nullopt;
    MeterNow now;
    now.inputDb = reading.levelDb;
    now.gainDb = reading.gainDb;
    // The output shown is the input level plus the gain change plus the make-up of the parameters
    // on display.
    now.outputDb = reading.levelDb + reading.gainDb + displayParams.makeupDb;
    return now;
}

void VoiceToolView::paintCompressor (juce::Graphics& g) const
{
    const auto c = compressorGeometry();
    const auto now = currentMeter();
    const float threshold = p[thresholdSlot], output = p[outputSlot];
    // Maps a level to a height in a rectangle: 0 dB at the top, -60 dB or lower at the bottom. For
    // example, -15 dB lands a quarter of the way down.
    const auto levelY = [] (const juce::Rectangle<float>& r, float db)
    {
        return r.getY() + r.getHeight() * (0.0f - std::clamp (db, levelFloorDb, 0.0f)) / -levelFloorDb;
    };

    if (displayMode != 2)
    {
        for (const auto* m : { &c.threshMeter, &c.grMeter, &c.outMeter })
        {
            g.setColour (juce::Colour (meterFill));
            g.fillRect (*m);
            g.setColour (juce::Colour (palette::border));
            g.drawRect (*m, 1.0f);
        }

        if (now.has_value())
        {
            const auto bar = [&g] (const juce::Rectangle<float>& m, float db)
            {
                // Level bars rise from the bottom inside a 2-pixel inset, empty at -60 dB and full
                // at 0 dB.
                const float h = (m.getHeight() - 4.0f) * (std::clamp (db, levelFloorDb, 0.0f) - levelFloorDb) / -levelFloorDb;
                g.fillRect (juce::Rectangle<float> (m.getX() + 2.0f, m.getBottom() - 2.0f - h, m.getWidth() - 4.0f, h));
            };
            g.setColour (juce::Colour (palette::teal));
            bar (c.threshMeter, now->inputDb);
            bar (c.outMeter, now->outputDb);
            // The reduction bar hangs from the top and fills the meter at 30 dB, so 6 dB fills a
            // fifth of it. A change under 0.05 dB draws nothing.
            if (std::abs (now->gainDb) > 0.05f)
            {
                g.setColour (juce::Colour (reductionColour));
                const float h = (c.grMeter.getHeight() - 4.0f) * std::clamp (std::abs (now->gainDb), 0.0f, grSpanDb) / grSpanDb;
                g.fillRect (juce::Rectangle<float> (c.grMeter.getX() + 2.0f, c.grMeter.getY() + 2.0f, c.grMeter.getWidth() - 4.0f, h));
            }
        }

        g.setColour (juce::Colour (palette::accent));
        const auto arrow = [&g] (const juce::Rectangle<float>& m, float y)
        {
            juce::Path path;
            const float x = m.getRight() + 2.0f;
            path.addTriangle (x, y, x + 10.0f, y - 6.0f, x + 10.0f, y + 6.0f);
            g.fillPath (path);
        };
        arrow (c.threshMeter, levelY (c.threshMeter, threshold));
        // The output arrow is drawn 12 dB lower on the scale, so an output of 0 dB points a fifth
        // of the way down and +12 dB points at the top.
        arrow (c.outMeter, levelY (c.outMeter, output - 12.0f));
    }

    if (displayMode != 0)
    {
        g.setColour (juce::Colour (meterFill));
        g.fillRect (c.graph);
    }

    if (displayMode == 1 && ! c.graph.isEmpty())
    {
        const auto& sq = c.graph;
        // Both axes of the curve square run from -60 dB to 0 dB, input across and output up.
        const auto xOf = [&sq] (float db) { return sq.getX() + sq.getWidth() * (db - levelFloorDb) / -levelFloorDb; };
        const auto yOf = [&sq] (float db) { return sq.getBottom() - sq.getHeight() * (db - levelFloorDb) / -levelFloorDb; };

        // How often the voice talks at each level, as bars along the bottom.
        g.setColour (juce::Colour (histogramColour));
        for (int i = 0; i < (int) histogram.size(); ++i)
        {
            if (histogram[(std::size_t) i] == 0)
                continue;
            const float x0 = xOf (levelFloorDb + (float) i), x1 = xOf (levelFloorDb + (float) i + 1.0f);
            // Histogram bin i covers -60 + i to -59 + i dB. The most common level reaches a
            // quarter of the square's height, and largestCount is at least 1, so the division is
            // always defined.
            const float h = sq.getHeight() * 0.25f * (float) histogram[(std::size_t) i] / (float) largestCount;
            g.fillRect (juce::Rectangle<float> (x0, sq.getBottom() - h, std::max (1.0f, x1 - x0 - 1.0f), h));
        }

        g.setColour (juce::Colour (palette::border));
        // Seven grid lines, from -52.5 to -7.5 dB in 7.5 dB steps, split each axis into eight
        // equal parts.
        for (float db = -52.5f; db <= -7.5f; db += 7.5f)
        {
            g.fillRect (juce::Rectangle<float> (std::floor (xOf (db)), sq.getY(), 1.0f, sq.getHeight()));
            g.fillRect (juce::Rectangle<float> (sq.getX(), std::floor (yOf (db)), sq.getWidth(), 1.0f));
        }
        g.setColour (juce::Colour (palette::dimText).withAlpha ((juce::uint8) 0xb2));
        g.fillRect (juce::Rectangle<float> (std::floor (xOf (std::clamp (threshold, levelFloorDb, 0.0f))), sq.getY(), 1.0f, sq.getHeight()));

        // The curve is sampled every 0.5 dB (121 points), plus the threshold and both knee edges
        // when they fall inside the range, so its corners land exactly. Sorting keeps the points
        // in left-to-right order.
        std::vector<float> inputs;
        for (float db = levelFloorDb; db <= 0.0f; db += 0.5f)
            inputs.push_back (db);
        const float knee = displayParams.kneeDb;
        for (const float extra : { displayParams.thresholdDb, displayParams.thresholdDb - knee / 2.0f, displayParams.thresholdDb + knee / 2.0f })
            if (extra > levelFloorDb && extra < 0.0f)
                inputs.push_back (extra);
        std::sort (inputs.begin(), inputs.end());
        const auto outAt = [this] (float in)
        {
            // Outputs are clamped to -100..40 dB so points far outside the square stay finite; the
            // clip region then cuts them at the edges.
            return std::clamp (in + displayParams.gainReductionDb (in) + displayParams.makeupDb, -100.0f, 40.0f);
        };
        vellora::ui::Polyline curve;
        for (const float in : inputs)
        {
            const juce::Point<float> point (xOf (in), yOf (outAt (in)));
            curve.add (point);
        }
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (sq.getSmallestIntegerContainer());
        g.setColour (juce::Colour (settings.On ? cyan : palette::text));
        g.strokePath (curve.path, juce::PathStrokeType (2.0f));

        // The live ring marks the current reading on the curve, but only while the input is above
        // the floor.
        if (now.has_value() && now->inputDb > levelFloorDb)
        {
            g.setColour (juce::Colour (palette::speech));
            g.drawEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ xOf (now->inputDb), yOf (std::clamp (now->outputDb, -100.0f, 40.0f)) }), 1.0f);
        }
        // The threshold ring sits on the curve at the threshold. It is drawn filled while a
        // threshold or curve drag is under way.
        const float ringOut = threshold + displayParams.gainReductionDb (threshold) + displayParams.makeupDb;
        const juce::Point<float> ring { xOf (threshold), yOf (ringOut) };
        g.setColour (juce::Colour (palette::accent));
        if (dragTarget == thresholdDragTarget || dragTarget == curveTarget)
            g.fillEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (ring));
        else
            g.drawEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (ring), 1.5f);
    }

    if (displayMode == 2)
    {
        // The GR and Output trace toggles draw a filled square when their trace is shown and an
        // outline when it is hidden.
        const std::tuple<juce::Rectangle<float>, juce::uint32, bool> toggles[] = {
            { c.grToggle, reductionColour, showGrTrace }, { c.outputToggle, palette::accent, showOutputTrace } };
        for (const auto& [box, colour, on] : toggles)
        {
            const auto square = juce::Rectangle<float> (box.getX() + 1.0f, box.getCentreY() - 5.0f, 10.0f, 10.0f);
            g.setColour (juce::Colour (colour));
            if (on)
                g.fillRect (square);
            else
                g.drawRect (square, 1.0f);
        }

        g.setColour (juce::Colour (palette::border));
        // Grid lines every 10 dB from -50 to -10 dB, on the same scale as the history's level
        // traces.
        for (const float db : { -50.0f, -40.0f, -30.0f, -20.0f, -10.0f })
            g.fillRect (juce::Rectangle<float> (c.graph.getX(), std::floor (levelY (c.graph, db)), c.graph.getWidth(), 1.0f));
        paintHistory (g, c.graph);
    }

    if (displayMode != 0)
    {
        g.setColour (juce::Colour (palette::border));
        g.drawRect (c.graph, 1.0f);
    }

    const auto d = display.toFloat();
    g.setColour (juce::Colour (palette::border));
    // A one-pixel rule across the display separates it from the 30-pixel bottom row of controls.
    g.fillRect (juce::Rectangle<float> (d.getX() + 4.0f, d.getBottom() - 30.0f, std::max (0.0f, d.getWidth() - 8.0f), 1.0f));

    // The texts go on last so they sit above the meters, curve and traces.
    for (const auto& t : compressorTexts())
    {
        g.setColour (juce::Colour (t.colour));
        drawFitted (g, t.text, t.box, t.fontHeight, t.justification);
    }
}

std::vector<VoiceToolView::DisplayText> VoiceToolView::compressorTexts() const
{
    // compressorTexts builds the same geometry as paintCompressor, so each text lands on the part
    // it names.
    const auto c = compressorGeometry();
    const float threshold = p[thresholdSlot], output = p[outputSlot];
    const auto left = juce::Justification::centredLeft, centred = juce::Justification::centred;
    std::vector<DisplayText> texts;

    if (displayMode != 2)
    {
        const auto title = [&texts, centred] (const juce::String& text, const juce::Rectangle<float>& m, float boxWidth)
        {
            texts.push_back ({ text, { m.getCentreX() - boxWidth / 2.0f, m.getY() - 15.0f, boxWidth, 14.0f },
                               titleFont, centred, palette::secondary });
        };
        title ("Thresh", c.threshMeter, 60.0f);
        title ("GR", c.grMeter, 40.0f);
        title ("Out", c.outMeter, 40.0f);

        const auto now = currentMeter();
        texts.push_back ({ oneDecimalDb (threshold), c.thresholdNumber, numberFont, centred, palette::accent });
        // The reduction value shows the current gain change to one decimal, or 0.0 when there is
        // no reading. It sits on the row of the other numbers, under the reduction meter.
        texts.push_back ({ juce::String (now.has_value() ? now->gainDb : 0.0f, 1),
                           { c.grMeter.getCentreX() - 30.0f, c.threshMeter.getBottom() + 3.0f, 60.0f, 16.0f },
                           numberFont, centred, palette::text });
        texts.push_back ({ signedDb (output), c.outputNumber, numberFont, juce::Justification::centredRight, palette::accent });
    }
    else
    {
        texts.push_back ({ "Thresh", c.threshHeader, numberFont, left, palette::secondary });
        texts.push_back ({ "Out", c.outHeader, numberFont, left, palette::secondary });
        texts.push_back ({ oneDecimalDb (threshold), c.thresholdNumber, numberFont, left, palette::accent });
        texts.push_back ({ signedDb (output), c.outputNumber, numberFont, left, palette::accent });
        // The trace labels start 16 pixels into their toggles, after the square, and are brighter
        // while their trace is shown.
        texts.push_back ({ "GR", c.grToggle.withTrimmedLeft (16.0f), numberFont, left, showGrTrace ? palette::text : palette::secondary });
        texts.push_back ({ "Output", c.outputToggle.withTrimmedLeft (16.0f), numberFont, left,
                           showOutputTrace ? palette::text : palette::secondary });
    }

    texts.push_back ({ "Knee", c.kneeBox, numberFont, left, palette::secondary });
    // The knee value starts 38 pixels into the box, after the word "Knee".
    texts.push_back ({ oneDecimalDb (p[kneeSlot]), c.kneeBox.withTrimmedLeft (38.0f), numberFont, left, cyan });
    return texts;
}

void VoiceToolView::paintHistory (juce::Graphics& g, juce::Rectangle<float> graph) const
{
    const float threshold = p[thresholdSlot];
    const auto levelY = [&graph] (float db)
    {
        return graph.getY() + graph.getHeight() * (0.0f - std::clamp (db, levelFloorDb, 0.0f)) / -levelFloorDb;
    };
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (graph.getSmallestIntegerContainer());

    const auto thresholdLine = [&]
    {
        g.setColour (juce::Colour (palette::accent));
        g.fillRect (juce::Rectangle<float> (graph.getX(), std::floor (levelY (threshold)), graph.getWidth(), 1.0f));
    };

    // Without a meter, a playhead, the analysis's sample rate or any width, only the threshold
    // line is drawn.
    if (meter == nullptr || playhead < 0 || features == nullptr || graph.getWidth() < 1.0f)
    {
        thresholdLine();
        return;
    }

    const int width = (int) graph.getWidth();
    // perColumn is the number of samples each pixel column covers so that the graph spans 4
    // seconds. For example, 48000 Hz over 400 pixels gives 480 samples per column, and it is never
    // less than 1.
    const auto perColumn = std::max<std::int64_t> (std::llrint (features->sampleRate * historySeconds / std::max (width, 1)), 1);
    // fraction is how far the playhead has moved into its own column. Subtracting it shifts every
    // column left smoothly instead of in whole-pixel jumps.
    const float fraction = (float) (playhead % perColumn) / (float) perColumn;

    struct Column
    {
        float x, input, gain;
    };
    std::vector<Column> columns;
    columns.reserve ((std::size_t) width + 3);
    // Columns are read from the oldest (width + 2 back) to the newest, so x rises. Columns that
    // end before the recording's start are skipped, and the newest one ends just after the
    // playhead.
    for (int n = width + 2; n >= 0; --n)
    {
        const auto start = (playhead / perColumn - n) * perColumn;
        const auto end = std::min (start + perColumn, playhead + 1);
        if (end <= 0)
            continue;
        const auto reading = meter->readInterval (std::max<std::int64_t> (start, 0), end);
        if (reading.found)
        {
            const float input = reading.levelDb, gain = reading.gainDb;
            // Columns older than the graph's width all land on its left edge: one
            // point there is enough, and repeated points would break the strokes.
            const float x = std::clamp (graph.getRight() - ((float) n + fraction), graph.getX(), graph.getRight());
            // When a point clamps onto the left edge or repeats an x, the later reading replaces
            // the earlier one instead of adding a point.
            if (! columns.empty() && x <= columns.back().x)
                columns.back() = { columns.back().x, input, gain };
            else
                columns.push_back ({ x, input, gain });
        }
    }

    if (! columns.empty())
    {
        // The input level is drawn as a translucent area closed down to the graph's bottom edge.
        juce::Path area;
        area.startNewSubPath (columns.front().x, graph.getBottom());
        for (const auto& col : columns)
            area.lineTo (col.x, levelY (col.input));
        area.lineTo (columns.back().x, graph.getBottom());
        area.closeSubPath();
        g.setColour (juce::Colour (cyan).withAlpha (0.35f));
        g.fillPath (area);
    }
    thresholdLine();
    // No readings anywhere in the last 4 seconds means the recording has not played there yet, so
    // a hint replaces the traces.
    if (columns.empty())
    {
        g.setColour (juce::Colour (palette::secondary));
        drawFitted (g, "Play to see it work", graph, numberFont, juce::Justification::centred);
        return;
    }

    const auto trace = [&columns] (auto&& yOf)
    {
        vellora::ui::Polyline path;
        for (const auto& col : columns)
        {
            const juce::Point<float> point (col.x, yOf (col));
            path.add (point);
        }
        return path.path;
    };
    if (showOutputTrace)
    {
        g.setColour (juce::Colour (palette::accent).withAlpha (0.9f));
        // The output trace adds the make-up to each column's input level and gain change, the same
        // sum currentMeter uses.
        g.strokePath (trace ([&] (const Column& col) { return levelY (col.input + col.gain + displayParams.makeupDb); }),
                      juce::PathStrokeType (1.2f));
    }
    if (showGrTrace)
    {
        g.setColour (juce::Colour (reductionColour));
        // The reduction trace hangs from the top on the 30 dB scale, one pixel down, with the
        // newest value written at the top right to two decimals.
        g.strokePath (trace ([&graph] (const Column& col)
                             { return graph.getY() + graph.getHeight() * std::clamp (std::abs (col.gain), 0.0f, grSpanDb) / grSpanDb + 1.0f; }),
                      juce::PathStrokeType (1.6f));
        drawFitted (g, juce::String (columns.back().gain, 2) + " dB", graph.reduced (8.0f, 0.0f).withTrimmedTop (6.0f),
                    numberFont, juce::Justification::topRight);
    }
}

//==============================================================================
void VoiceToolView::compressorMouseDown (const juce::MouseEvent& e)
{
    const auto c = compressorGeometry();
    const auto at = e.position;
    dragTarget = 0;
    dragStartPoint = at;

    // Grab area around a meter: 2 pixels to its left, 16 to its right so it covers the arrow, and
    // 8 above and below.
    const auto widened = [] (const juce::Rectangle<float>& m)
    {
        return juce::Rectangle<float> (m.getX() - 2.0f, m.getY() - 8.0f, m.getWidth() + 18.0f, m.getHeight() + 16.0f);
    };
    const auto thresholdFromY = [this] (const juce::Rectangle<float>& r, float y)
    {
        // The inverse of the level scale: the top gives 0 dB and the bottom -60 dB, rounded to 0.1
        // dB. A press a quarter of the way down gives -15 dB.
        p[thresholdSlot] = roundToTenth (std::clamp ((y - r.getY()) * levelFloorDb / std::max (1.0f, r.getHeight()), levelFloorDb, 0.0f));
    };

    if (displayMode == 2)
    {
        if (c.grToggle.contains (at) || c.outputToggle.contains (at))
        {
            (c.grToggle.contains (at) ? showGrTrace : showOutputTrace) ^= true;
            repaint (display);
            return;
        }
        if (c.kneeBox.contains (at))
            dragTarget = kneeTarget;
        else if (c.thresholdNumber.contains (at))
            dragTarget = thresholdNumberTarget;
        else if (c.outHeader.contains (at))
            dragTarget = outputTarget;
        else if (c.graph.contains (at)
                 && std::abs (at.y - (c.graph.getY() + c.graph.getHeight() * std::clamp (p[thresholdSlot], levelFloorDb, 0.0f) / levelFloorDb)) <= 8.0f)
            dragTarget = thresholdDragTarget;
    }
    else
    {
        if (c.kneeBox.contains (at))
            dragTarget = kneeTarget;
        else if (c.thresholdNumber.contains (at))
            dragTarget = thresholdNumberTarget;
        else if (c.outputNumber.contains (at))
            dragTarget = outputTarget;
        else if (widened (c.threshMeter).contains (at))
        {
            // A press on the input meter moves the threshold straight to the pointer before any
            // drag.
            dragTarget = thresholdDragTarget;
            thresholdFromY (c.threshMeter, at.y);
            edited();
        }
        else if (widened (c.outMeter).contains (at))
            dragTarget = outputTarget;
        else if (displayMode == 1 && c.graph.contains (at))
        {
            dragTarget = curveTarget;
            // A press in the curve square sets the threshold from x, with the left edge at -60 dB
            // and the right edge at 0 dB.
            p[thresholdSlot] = roundToTenth (std::clamp ((at.x - c.graph.getX()) / std::max (1.0f, c.graph.getWidth()) * 60.0f - 60.0f,
                                                         levelFloorDb, 0.0f));
            edited();
        }
    }
    // dragStartValue is the base for the relative drags. Targets that follow the pointer directly
    // ignore it, and it falls back to the output when nothing else applies.
    dragStartValue = dragTarget == thresholdNumberTarget ? p[thresholdSlot] : (dragTarget == kneeTarget ? p[kneeSlot] : p[outputSlot]);
}

void VoiceToolView::compressorMouseDrag (const juce::MouseEvent& e)
{
    if (dragTarget == 0)
        return;
    const auto c = compressorGeometry();
    // Number drags are relative at 0.1 dB per pixel, and dragging up raises the value. For
    // example, 30 pixels up from -20 dB gives -17 dB. Threshold stays within -60..0, output within
    // ±24 and knee within 0..18.
    const float dy = std::round (e.position.y - dragStartPoint.y);
    switch (dragTarget)
    {
        case thresholdNumberTarget: p[thresholdSlot] = roundToTenth (std::clamp (dragStartValue - 0.1f * dy, levelFloorDb, 0.0f)); break;
        case outputTarget: p[outputSlot] = roundToTenth (std::clamp (dragStartValue - 0.1f * dy, -24.0f, 24.0f)); break;
        case kneeTarget: p[kneeSlot] = roundToTenth (std::clamp (dragStartValue - 0.1f * dy, 0.0f, 18.0f)); break;
        // Curve and threshold-line drags follow the pointer directly, on the same scales
        // mouse-down uses.
        case curveTarget:
            p[thresholdSlot] = roundToTenth (std::clamp ((e.position.x - c.graph.getX()) / std::max (1.0f, c.graph.getWidth()) * 60.0f - 60.0f,
                                                         levelFloorDb, 0.0f));
            break;
        case thresholdDragTarget:
        {
            const auto& r = displayMode == 2 ? c.graph : c.threshMeter;
            p[thresholdSlot] = roundToTenth (std::clamp ((e.position.y - r.getY()) * levelFloorDb / std::max (1.0f, r.getHeight()),
                                                         levelFloorDb, 0.0f));
            break;
        }
        default: break;
    }
    // The change goes out on every drag step, even when the rounded value stayed the same.
    edited();
}

bool VoiceToolView::compressorWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return false;
    const auto c = compressorGeometry();
    // Each notch moves 0.5 dB, or 0.1 dB with Shift held; only the wheel's direction counts, not
    // how far it turned.
    const float step = (e.mods.isShiftDown() ? 0.1f : 0.5f) * (wheel.deltaY > 0.0f ? 1.0f : -1.0f);
    const auto nudge = [&] (int slot, float low, float high)
    {
        p[(std::size_t) slot] = roundToTenth (std::clamp (p[(std::size_t) slot] + step, low, high));
        edited();
        return true;
    };
    if (c.thresholdNumber.contains (e.position))
        return nudge (thresholdSlot, levelFloorDb, 0.0f);
    if (c.outputNumber.contains (e.position))
        return nudge (outputSlot, -24.0f, 24.0f);
    if (c.kneeBox.contains (e.position))
        return nudge (kneeSlot, 0.0f, 18.0f);
    // Returns false when the wheel is not over a number, leaving the event unused here.
    return false;
}

void VoiceToolView::compressorDoubleClick (const juce::MouseEvent& e)
{
    const auto c = compressorGeometry();
    const auto& m = c.outMeter;
    // A double-click on the output's number, or on the same widened meter area mouse-down uses,
    // resets the output to 0 dB; in history mode, only the "Out" header does.
    const bool onOutput = displayMode == 2
                              ? c.outHeader.contains (e.position)
                              : (c.outputNumber.contains (e.position)
                                 || juce::Rectangle<float> (m.getX() - 2.0f, m.getY() - 8.0f, m.getWidth() + 18.0f, m.getHeight() + 16.0f)
                                        .contains (e.position));
    if (! onOutput)
        return;
    p[outputSlot] = 0.0f;
    // Clearing the drag target keeps the press that ends the double-click from dragging the value
    // away from 0 dB again.
    dragTarget = 0;
    edited();
}

//==============================================================================
juce::String VoiceToolView::describeCompressor() const
{
    const auto speech = speechLevelStatisticsOf (features);
    // Fewer than 50 speech levels gives no description.
    if (speech.count < 50)
        return {};
    // Under Peak detection, the speech statistics are raised 9 dB before the reduction is asked
    // for. For example, a median of -24 dB is read as -15 dB. The median is taken as the typical
    // word and the 95th percentile as the loudest.
    const float offset = displayParams.rms ? 0.0f : 9.0f;
    const float typical = speech.p50 + offset, loud = speech.p95 + offset;
    return "Typical word: " + juce::String (displayParams.gainReductionDb (typical), 1) + " dB, loudest: "
           + juce::String (displayParams.gainReductionDb (loud), 1) + " dB, then all " + signedDb (displayParams.makeupDb)
           + ". Play to see it work.";
}
