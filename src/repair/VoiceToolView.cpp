/*
 * Shows and edits one voice tool's settings (compressor, tone, EQ fixes or voice-shaping EQ),
 * chosen by the kind passed to the constructor and fixed for the view's life. The working values
 * live in p: refresh copies them from the settings when those are set by hand, or works them out
 * from the analysed features otherwise, then pushes them into the knobs and labels. Edits go the
 * other way: knobChanged or a mouse handler changes p and reports it through onValuesChanged, or
 * reports the panel values through onKnobs, while refresh itself only reads the settings. The
 * refreshing flag keeps the view's own writes to the knobs from being taken as edits.
 */
#include "repair/VoiceToolView.h"

#include "render/SpeechLevels.h"
#include "render/ToneParams.h"
#include "render/VoiceShape.h"
#include "repair/EqBandSlots.h"
#include "ui/Palette.h"
#include "ui/PanelControls.h"

#include <algorithm>
#include <cmath>

namespace palette = vellora::ui::palette;
using vellora::ui::refuseFocus;

namespace
{
constexpr float knobLabelFont = 12.0f, largeKnobLabelFont = 15.0f, statusFont = 14.0f, descriptionFont = 13.0f;
constexpr int knobBoxWidth = 66, knobBoxHeight = 18, largeKnobBoxWidth = 86, largeKnobBoxHeight = 22;
constexpr float arcStart = 3.6651917f, arcEnd = 8.901179f; // 210 to 510 degrees
// A knob's full range takes 160 pixels of drag.
constexpr int fullScaleDragPixels = 160, largeKnobRadius = 14;

constexpr int statusHeight = 22, gapAfterStatus = 3, minKnobWidth = 76, knobLabelHeight = 18;
constexpr int smallKnobRow = 56, largeKnobRow = 76;
// getPreferredHeight works these out at the 660-pixel preferred width.
constexpr int preferredWidth = 660, compressorHeight = 342, fixTickRowHeight = 26;
// Speech levels from -60 dB up to just under 0 dB fill one-dB histogram counters; quieter levels
// and levels of 0 dB or more are left out.
constexpr float histogramFloorDb = -60.0f;

const char* const noAnalysisText = "Open a recording: the settings are worked out from the voice.";

/** A knob's id as a name for the window's scripts: "knobDryWet", "knobHighpass". */
juce::String knobComponentId (const KnobSpec& spec)
{
    // A label such as "Starts at" gives "knobStartsat".
    return "knob" + juce::String (spec.label).removeCharacters (" /-");
}

float dbOf (float amplitude)
{
    // Floors the amplitude at 1e-9, so zero or negative input gives -180 dB rather than minus
    // infinity or NaN.
    return 20.0f * std::log10 (std::max (amplitude, 1e-9f));
}
} // namespace

//==============================================================================
VoiceToolView::VoiceToolView (int toolKind) : kind (toolKind)
{
    // The knobs are built before refresh runs at the end of the constructor; the fixes controls
    // are built only for the EQ-fixes kind, the compressor controls for every kind.
    buildKnobs();

    if (kind == cleanMush)
        buildFixesControls();
    buildCompressorControls();

    recommendedButton.setIcon ("bot.svg", false);
    recommendedButton.setOnColour (juce::Colour (palette::accent));
    // A click does not toggle it: refresh sets its lit state from whether the settings are
    // automatic.
    recommendedButton.setClickingTogglesState (false);
    recommendedButton.setTooltip (kind == cleanMush
                                      ? "Recommended (the automation): the fixes for the problems found in this voice, with "
                                        "their bands placed for it. Lit while they're in use; click again to go back to "
                                        "what you had."
                                      : "Recommended (the automation): the settings worked out for this voice (they follow "
                                        "the Amount). Lit while they're in use; click again to go back to what you had.");
    recommendedButton.onClick = [this] { recommendedClicked(); };
    recommendedButton.setComponentID ("recommended");

    statusLabel.setFont (juce::Font (statusFont));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    statusLabel.setComponentID ("voiceToolStatus");
    descriptionLabel.setFont (juce::Font (descriptionFont));
    descriptionLabel.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    descriptionLabel.setJustificationType (juce::Justification::topLeft);
    descriptionLabel.getProperties().set ("wrap", true);
    descriptionLabel.setComponentID ("voiceToolDescription");
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (descriptionLabel);
    // The marker only carries the plot's bounds and its id; it takes no clicks, so the view's own
    // mouse handlers still receive them.
    chartMarker.setInterceptsMouseClicks (false, false);
    chartMarker.setComponentID ("chart");
    addChildComponent (chartMarker);
    chartMarker.setVisible (kind != cleanCompressor);

    // Every child added so far, knobs and labels included, stays out of keyboard focus, and the
    // recommended button as well.
    for (auto* c : getChildren())
        refuseFocus (*c);
    refuseFocus (recommendedButton);

    // Fills p and the knobs from the default settings, so the view shows values before any
    // setSettings call.
    refresh();
}

VoiceToolView::~VoiceToolView() = default;

void VoiceToolView::buildKnobs()
{
    // The compressor and the fixes get larger labels, a bigger knob radius and see-through text
    // boxes; every other kind uses the small style.
    const bool large = kind == cleanCompressor || kind == cleanMush;
    for (const auto& spec : buildKnobSpecs (kind))
    {
        auto knob = std::make_unique<Knob>();
        knob->id = spec.id;
        auto& label = knob->label;
        auto& slider = knob->slider;
        label.setText (spec.label, juce::dontSendNotification);
        label.setFont (juce::Font (large ? largeKnobLabelFont : knobLabelFont));
        label.setColour (juce::Label::textColourId, juce::Colour (palette::secondary));
        label.setJustificationType (juce::Justification::centred);
        label.getProperties().set ("small", ! large);

        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setRange (spec.minimum, spec.maximum, spec.step);
        // Only specs with a midpoint get a skew; a midpoint of 0 keeps the travel linear.
        if (spec.skewMidPoint > 0.0)
            slider.setSkewFactorFromMidPoint (spec.skewMidPoint);
        slider.setTextValueSuffix (spec.suffix);
        slider.setNumDecimalPlacesToDisplay (spec.decimals);
        slider.getProperties().set ("small", ! large);
        slider.setRotaryParameters (arcStart, arcEnd, true);
        slider.setMouseDragSensitivity (fullScaleDragPixels);
        slider.setTooltip (spec.tooltip);
        if (large)
        {
            slider.getProperties().set ("knobRadius", largeKnobRadius);
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, largeKnobBoxWidth, largeKnobBoxHeight);
            slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
            slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        }
        else
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobBoxWidth, knobBoxHeight);

        // Knobs whose value reads better as words than as a number and a suffix.
        if (kind == cleanCompressor && spec.id == 1)
        {
            slider.setTextValueSuffix ({});
            // Captures this because the text depends on the expand flag in p[10], read each time
            // the text is made.
            slider.textFromValueFunction = [this] (double v) { return ratioText (v); };
            slider.valueFromTextFunction = [] (const juce::String& t) { return ratioFromText (t); };
        }
        else if (kind == cleanEq && spec.id == 26)
        {
            slider.setTextValueSuffix ({});
            slider.textFromValueFunction = [] (double v) { return highPassText (v); };
            slider.valueFromTextFunction = [] (const juce::String& t) { return highPassFromText (t); };
        }
        else if (spec.id == KnobSpec::bandFrequency)
        {
            slider.setTextValueSuffix ({});
            slider.textFromValueFunction = [] (double v) { return bandFrequencyText (v); };
            slider.valueFromTextFunction = [] (const juce::String& t) { return bandFrequencyFromText (t); };
        }
        // Remakes the shown text now that the text function may have been replaced.
        slider.updateText();
        // Every value change, including those updateKnobs makes, arrives here; knobChanged filters
        // out the view's own with the refreshing flag.
        slider.onValueChange = [this] { knobChanged(); };
        slider.setComponentID (knobComponentId (spec));
        refuseFocus (slider);
        addAndMakeVisible (label);
        addAndMakeVisible (slider);
        knobs.push_back (std::move (knob));
    }
}

// Linear search over the knobs; nullptr when none has the id.
VoiceToolView::Knob* VoiceToolView::knobWithId (int id) const
{
    for (const auto& knob : knobs)
        if (knob->id == id)
            return knob.get();
    return nullptr;
}

//==============================================================================
void VoiceToolView::setSettings (const CleanToolSettings& newSettings)
{
    settings = newSettings;
    refresh();
}

void VoiceToolView::setLevels (std::shared_ptr<const vellora::CleanupFeatures> newFeatures)
{
    // The same shared pointer means the same analysis, so the histogram and spectrum are not
    // rebuilt.
    if (newFeatures == features)
        return;
    features = std::move (newFeatures);
    speechLevels = features != nullptr ? collectSpeechLevels (*features) : std::vector<float>();

    // Bins are one dB wide from the floor up: a level of -23.4 dB goes to index (int) 36.6 = 36.
    histogram.fill (0);
    for (const auto level : speechLevels)
        if (level >= histogramFloorDb && level < 0.0f)
        {
            // A level a hair under 0 dB rounds up to 60 in float: it belongs in the top counter.
            const int index = std::min ((int) (level - histogramFloorDb), (int) histogram.size() - 1);
            ++histogram[(std::size_t) index];
        }
    // Kept at 1 or more, so an empty histogram still gives a non-zero largest count.
    largestCount = std::max (1, *std::max_element (histogram.begin(), histogram.end()));

    // Third-octave levels are worked out only when the features carry a voice spectrum; otherwise
    // voiceLevels keeps its old contents and voiceLevelsKnown is false.
    voiceLevelsKnown = hasVoiceSpectrum (features.get());
    if (voiceLevelsKnown)
        voiceLevels = thirdOctaveLevels (features->speechPower, features->sampleRate, features->fftSize);
    refresh();
}

void VoiceToolView::setToolCounts (int sibilants, int consonants, int plosives)
{
    const std::array<int, 3> counts { sibilants, consonants, plosives };
    // Refreshes only when one of the three counts has changed.
    if (counts == toolCounts)
        return;
    toolCounts = counts;
    refresh();
}

void VoiceToolView::setPlayhead (std::int64_t position, bool isPlaying)
{
    // Nothing happens unless the position or the play state changed, and only the compressor
    // repaints, and only its display.
    if (position == playhead && isPlaying == playing)
        return;
    playhead = position;
    playing = isPlaying;
    if (kind == cleanCompressor)
        repaint (display);
}

void VoiceToolView::setCompressorMeter (std::shared_ptr<vellora::CompressorMeter> newMeter)
{
    // Only stored; nothing is repainted here.
    meter = std::move (newMeter);
}

CleanToolSettings VoiceToolView::settingsInUse() const
{
    // The working values, marked as set by hand; edited uses this to work out the compressor's
    // display from values just edited.
    auto s = settings;
    s.Values = p;
    s.Manual = true;
    return s;
}

//==============================================================================
void VoiceToolView::workOutRecommended()
{
    // Starts from zeros, so any parameter a kind does not set reads as 0, and for the fixes every
    // unfilled slot reads as empty.
    p.fill (0.0f);
    auto block = settings;
    // A copy of the settings with Manual cleared, handed to the recommend functions.
    block.Manual = false;

    if (kind == cleanMush)
    {
        const auto eq = recommendEq (features.get(), block);
        // At most eleven bands are kept; any further bands from recommendEq are dropped.
        for (std::size_t i = 0; i < std::min<std::size_t> (eq.bands.size(), eqslots::numSlots); ++i)
        {
            const auto& band = eq.bands[i];
            p[4 * i] = (float) band.kind;
            p[4 * i + 1] = band.frequencyHz;
            p[4 * i + 2] = band.q;
            p[4 * i + 3] = band.gainDb;
        }
    }
    else if (kind == cleanCompressor)
    {
        auto c = compressorParamsFor (features, block);
        // When no compression is recommended, the default params are used with a 1:1 ratio, which
        // leaves levels unchanged.
        if (! c.on)
        {
            c = CompressorParams {};
            c.ratio = 1.0f;
        }
        p[0] = c.thresholdDb;
        p[1] = c.ratio;
        p[2] = c.kneeDb;
        p[3] = c.attackMs;
        p[4] = c.releaseMs;
        // Output 0 dB and dry/wet 100 %; p[8] holds the RMS flag as 1 or 0 and p[9] is set to 1,
        // while p[10] stays 0 from the fill, so the ratio reads as compression rather than
        // expansion.
        p[5] = 0.0f;
        p[6] = 100.0f;
        p[7] = c.lookAheadMs;
        p[8] = c.rms ? 1.0f : 0.0f;
        p[9] = 1.0f;
    }
    else if (kind == cleanTone)
    {
        const auto t = toneParamsFor (features, block);
        // With the tone off, drive and mix show as 0 while starts-at and warmth still come from
        // the params; dbOf turns linear values into dB, so a drive of 2.0 gives about 6.02 dB.
        p[0] = t.on ? dbOf (t.drive) : 0.0f;
        p[1] = t.on ? t.mix * 100.0f : 0.0f;
        p[2] = dbOf (t.startsAt);
        p[3] = t.warmth * 100.0f;
    }
    else
    {
        const auto shape = compareWithReferenceSpectrum (features.get(), block);
        // The gains fill p from index 0 and the high-pass goes in the slot right after them.
        std::copy (shape.gainsDb.begin(), shape.gainsDb.end(), p.begin());
        p[numThirdOctaves] = shape.highPassHz;
    }
}

void VoiceToolView::refresh()
{
    // Set by hand, p is the stored values; otherwise it is worked out again on every refresh, so a
    // change to p while automatic lasts only until the next refresh.
    if (settings.Manual)
        p = settings.Values;
    else
        workOutRecommended();

    if (kind == cleanMush)
        analyseFixes();

    updateKnobs();

    if (kind == cleanCompressor)
        refreshCompressorControls();

    recommendedButton.setEnabled (true);
    // Lit while the settings are automatic; set without notification, so recommendedClicked is not
    // called.
    recommendedButton.setToggleState (! settings.Manual, juce::dontSendNotification);

    juce::String status;
    // The compressor gets an empty status; for the other kinds the text depends on whether an
    // analysis is loaded.
    if (kind == cleanMush)
        status = settings.Manual ? "Set by hand" : (features != nullptr ? "Recommended for this voice" : "Recommended");
    else if (kind != cleanCompressor)
        status = settings.Manual ? "Set by hand" : (features != nullptr ? "Auto: worked out for this voice" : "Auto");
    statusLabel.setText (status, juce::dontSendNotification);

    descriptionLabel.setText (describeAuto(), juce::dontSendNotification);
    repaint();
}

void VoiceToolView::updateKnobs()
{
    // Marks the knob writes below as the view's own, so knobChanged ignores them; the old value
    // comes back on return.
    const juce::ScopedValueSetter<bool> writing (refreshing, true);
    // Band knobs only work when the selected slot holds a band; readBand still gives defaults for
    // an empty slot, so the knobs show numbers either way.
    const bool bandExists = kind == cleanMush && eqslots::inUse (p, selectedBand);
    const auto band = eqslots::readBand (p, selectedBand);

    for (const auto& knob : knobs)
    {
        double value = 0.0;
        bool enabled = true;
        switch (knob->id)
        {
            // The panel values can only be turned while automatic; when set by hand they are shown
            // but greyed out.
            case KnobSpec::panelA: value = settings.A; enabled = ! settings.Manual; break;
            case KnobSpec::panelB: value = settings.B; enabled = ! settings.Manual; break;
            case KnobSpec::panelC: value = settings.C; enabled = ! settings.Manual; break;
            case KnobSpec::bandFrequency: value = band.frequencyHz; enabled = bandExists; break;
            // Gain is also disabled for the cut kinds, whose gain readBand reports as 0.
            case KnobSpec::bandGain: value = band.gainDb; enabled = bandExists && ! EqBand::isCut (band.kind); break;
            case KnobSpec::bandQ: value = band.q; enabled = bandExists; break;
            // Every other id indexes p directly.
            default: value = p[(std::size_t) knob->id]; break;
        }
        knob->slider.setValue (value, juce::dontSendNotification);
        knob->slider.setEnabled (enabled);
        knob->label.setEnabled (enabled);
    }

    if (kind == cleanMush)
        updateBandRows();
}

void VoiceToolView::knobChanged()
{
    // Ignores the setValue calls that updateKnobs makes.
    if (refreshing)
        return;

    // Every knob is read on each change, not only the one moved, so p and the three panel values
    // are rebuilt from all sliders.
    float abc[3] = { settings.A, settings.B, settings.C };
    bool panelValueChanged = false;
    const int s = selectedBand;
    for (const auto& knob : knobs)
    {
        const auto value = (float) knob->slider.getValue();
        switch (knob->id)
        {
            case KnobSpec::panelA:
            case KnobSpec::panelB:
            case KnobSpec::panelC:
            {
                // panelA, panelB and panelC are 100 to 102, so subtracting panelA gives index 0 to
                // 2.
                auto& slot = abc[knob->id - KnobSpec::panelA];
                panelValueChanged = panelValueChanged || value != slot;
                slot = value;
                break;
            }
            // Band knobs write into the selected slot: for slot 2 the frequency is p[9], the Q
            // p[10] and the gain p[11].
            case KnobSpec::bandFrequency: p[(std::size_t) (4 * s + 1)] = value; break;
            case KnobSpec::bandGain: p[(std::size_t) (4 * s + 3)] = value; break;
            case KnobSpec::bandQ: p[(std::size_t) (4 * s + 2)] = value; break;
            default: p[(std::size_t) knob->id] = value; break;
        }
    }

    // A changed panel value goes out alone through onKnobs and p is not reported; otherwise the
    // whole of p goes out.
    if (panelValueChanged)
    {
        if (onKnobs != nullptr)
            onKnobs (abc[0], abc[1], abc[2]);
    }
    else
        notifyValues();
}

void VoiceToolView::notifyValues()
{
    if (onValuesChanged != nullptr)
        onValuesChanged (p);
}

// Called after the mouse changes p: for the compressor the display params are worked out from the
// edited values first, then the knobs and the painting follow and p is reported.
void VoiceToolView::edited()
{
    if (kind == cleanCompressor)
        displayParams = compressorParamsFor (features, settingsInUse());
    updateKnobs();
    repaint();
    notifyValues();
}

void VoiceToolView::recommendedClicked()
{
    // Set by hand: the click saves p and the panel's B and C, sends B as -1 for the fixes, then
    // asks for the recommended settings.
    if (settings.Manual)
    {
        savedValues = p;
        savedB = settings.B;
        savedC = settings.C;
        hasSaved = true;
        if (kind == cleanMush && onKnobs != nullptr)
            onKnobs (settings.A, -1.0f, 0.0f);
        if (onRecommended != nullptr)
            onRecommended();
        return;
    }

    // Back to what was set by hand; for the fixes that includes the ticks and
    // the voice picked, which the first click had set to Recommended and Auto.
    if (kind == cleanMush && hasSaved && onKnobs != nullptr)
        onKnobs (settings.A, savedB, savedC);
    // Already automatic: the saved values are handed back, or, with none saved, the recommended p
    // as it stands.
    if (onValuesChanged != nullptr)
        onValuesChanged (hasSaved ? savedValues : p);
}

juce::String VoiceToolView::describeAuto() const
{
    // Without an analysis every kind shows the same hint.
    if (features == nullptr)
        return noAnalysisText;
    switch (kind)
    {
        case cleanCompressor: return describeCompressor();
        case cleanTone: return describeTone();
        case cleanMush: return describeFixes();
        default: return describeShape();
    }
}

juce::String VoiceToolView::ratioText (double ratio) const
{
    // p[10] above 0.5 is read as expand mode.
    return ::ratioText (ratio, p[10] > 0.5f);
}

//==============================================================================
int VoiceToolView::knobRowsAt (int width) const
{
    const int count = (int) knobs.size();
    // At least one knob per row, so a view narrower than 76 pixels stacks one knob per row instead
    // of dividing by zero; for example, 7 knobs at 300 pixels fit 3 per row, giving 3 rows.
    const int perRow = std::max (width / minKnobWidth, 1);
    return count <= perRow ? 1 : (count + perRow - 1) / perRow;
}

int VoiceToolView::getPreferredHeight() const
{
    if (kind == cleanMush)
        return fixTickRowHeight * fixTickRowsAt (preferredWidth) + 412;
    if (kind == cleanCompressor)
        return compressorHeight;
    // For example, 5 knobs at 660 pixels fit in one row (8 would fit), giving 62 + 222 = 284.
    return 62 * knobRowsAt (preferredWidth) + 222;
}

void VoiceToolView::layoutKnobs (juce::Rectangle<int> area, int rowHeight)
{
    const int count = (int) knobs.size();
    const int w = area.getWidth();
    const int rows = knobRowsAt (w);
    // Knobs are spread evenly over the rows: 7 knobs in 3 rows give 3 per row, leaving 1 in the
    // last row.
    const int perRow = (count + rows - 1) / rows;
    int index = 0;
    for (int r = 0; r < rows; ++r)
    {
        // Each row, cell and label takes only what is left, so a short area gives the later rows
        // zero height, never a negative one.
        auto row = area.removeFromTop (std::min (rowHeight, area.getHeight()));
        for (int i = 0; i < perRow && index < count; ++i, ++index)
        {
            // Cells are w / perRow wide, so any remainder is left empty at the right.
            auto cell = row.removeFromLeft (std::min (row.getWidth(), w / perRow));
            auto& knob = *knobs[(std::size_t) index];
            knob.label.setBounds (cell.removeFromTop (std::min (knobLabelHeight, cell.getHeight())));
            knob.slider.setBounds (cell);
        }
    }
}

void VoiceToolView::resized()
{
    auto area = getLocalBounds();
    const int w = area.getWidth();
    statusLabel.setBounds (area.removeFromTop (std::min (area.getHeight(), statusHeight)));
    area.removeFromTop (std::min (gapAfterStatus, area.getHeight()));

    if (kind == cleanCompressor)
    {
        layoutCompressor (area);
        return;
    }

    // The tick rows come off the top first, so the plot starts below them.
    if (kind == cleanMush)
        layoutFixTicks (area);
    plotTop = area.getY();

    const int rows = knobRowsAt (w);
    const int rowHeight = kind == cleanMush ? largeKnobRow : smallKnobRow;
    // The plot gets what is left after the knob rows and a fixed allowance below them, clamped:
    // the fixes with 300 pixels left and one 76-pixel row get 300 - 76 - 104 = 120.
    plotHeightLimit = kind == cleanMush ? (float) std::clamp (area.getHeight() - largeKnobRow * rows - 104, 50, 380)
                                        : (float) std::clamp (area.getHeight() - smallKnobRow * rows - 38, 50, 160);
    area.removeFromTop (std::min ((int) plotHeightLimit + 6, area.getHeight()));

    if (kind == cleanMush)
    {
        bandStrip = area.removeFromTop (std::min (50, area.getHeight()));
        // Eleven equal columns; each combo is inset 2 pixels on both sides, and a toggle at most
        // 52 wide is centred in the space under the combo.
        const int column = bandStrip.getWidth() / eqslots::numSlots;
        for (int i = 0; i < eqslots::numSlots; ++i)
        {
            const int x = bandStrip.getX() + i * column;
            const int comboHeight = std::min (bandStrip.getHeight(), 22);
            bandKindBoxes[(std::size_t) i]->setBounds (x + 2, bandStrip.getY(), std::max (0, column - 4), comboHeight);
            // The 2-pixel gap under the combo is kept only if the strip has room for it.
            const int restTop = bandStrip.getY() + comboHeight + std::min (2, bandStrip.getHeight() - comboHeight);
            const int restHeight = bandStrip.getBottom() - restTop;
            const int toggleWidth = std::max (0, std::min (column - 4, 52));
            bandToggles[(std::size_t) i]->setBounds (x + (column - toggleWidth) / 2, restTop + (restHeight - 22) / 2,
                                                     toggleWidth, 22);
        }
    }

    auto knobArea = area.removeFromTop (std::min (rowHeight * rows, area.getHeight()));
    layoutKnobs (knobArea, rowHeight);
    const int y = knobArea.getBottom();
    // The description takes everything from just below the knobs to the bottom of the view.
    descriptionLabel.setBounds (0, y + 2, w, std::max (0, getHeight() - y - 2));
    chartMarker.setBounds (plotArea());
}

juce::Rectangle<int> VoiceToolView::plotArea() const
{
    // The plot runs from plotTop for at most plotHeightLimit pixels, less 2, inset by 1 pixel;
    // neither size goes below 0.
    const int h = std::min (std::max (getHeight() - plotTop, 0), (int) plotHeightLimit) - 2;
    return { 1, plotTop + 1, std::max (getWidth() - 2, 0), std::max (h, 0) };
}

//==============================================================================
void VoiceToolView::paint (juce::Graphics& g)
{
    if (kind == cleanCompressor)
    {
        paintCompressor (g);
        return;
    }

    const auto plot = plotArea().toFloat();
    g.setColour (juce::Colour (palette::background));
    g.fillRoundedRectangle (plot, 4.0f);
    g.setColour (juce::Colour (palette::border));
    g.drawRoundedRectangle (plot, 4.0f, 1.0f);

    // The clip is restored on return, so the chart stays inside the plot without limiting later
    // painting.
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (plotArea());
    if (kind == cleanMush)
        paintFixesChart (g, plot);
    else if (kind == cleanTone)
        paintToneCurve (g, plot);
    else
        paintEqCurve (g, plot);
}

void VoiceToolView::mouseDown (const juce::MouseEvent& e)
{
    switch (kind)
    {
        case cleanCompressor: compressorMouseDown (e); break;
        case cleanMush: fixesMouseDown (e); break;
        case cleanEq:
        {
            // A press counts within 6 pixels around the plot, so a band at its edge can still be
            // grabbed; a hit is applied at once as a drag to the press position.
            draggedIndex = plotArea().toFloat().expanded (6.0f).contains (e.position) ? hitTestThirdOctave (e.position) : -1;
            if (draggedIndex >= 0)
                shapeMouseDrag (e.position);
            break;
        }
        default: break;
    }
}

void VoiceToolView::mouseDrag (const juce::MouseEvent& e)
{
    switch (kind)
    {
        case cleanCompressor: compressorMouseDrag (e); break;
        case cleanMush: fixesMouseDrag (e); break;
        case cleanEq: shapeMouseDrag (e.position); break;
        default: break;
    }
}

void VoiceToolView::mouseUp (const juce::MouseEvent&)
{
    if (kind == cleanMush)
        fixesMouseUp();
    else if (kind == cleanCompressor)
    {
        // Repaints only when a compressor drag was under way.
        if (dragTarget != 0)
        {
            dragTarget = 0;
            repaint (display);
        }
    }
    else if (draggedIndex >= 0)
    {
        draggedIndex = -1;
        repaint();
    }
}

void VoiceToolView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (kind == cleanCompressor)
        compressorDoubleClick (e);
    else if (kind == cleanMush)
        fixesDoubleClick (e);
    else if (kind == cleanEq && plotArea().toFloat().contains (e.position))
    {
        const int index = hitTestThirdOctave (e.position);
        if (index >= 0 && index < numThirdOctaves)
        {
            // A double-click zeroes the third-octave gain under the pointer and reports the change
            // through edited.
            p[(std::size_t) index] = 0.0f;
            draggedIndex = -1;
            edited();
        }
    }
}

void VoiceToolView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Only the compressor and the fixes use the wheel; when their handler declines, the base class
    // passes the event on to the parent.
    const bool used = (kind == cleanCompressor && compressorWheel (e, wheel)) || (kind == cleanMush && fixesWheel (e, wheel));
    if (! used)
        Component::mouseWheelMove (e, wheel);
}

//==============================================================================
VoiceToolView::ViewButton::ViewButton (int iconNumber) : juce::Button ({}), icon (iconNumber)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setClickingTogglesState (true);
    // Every ViewButton shares radio group 4712, so turning one on turns off the others with the
    // same parent.
    setRadioGroupId (4712);
}

VoiceToolView::ViewButton::~ViewButton() = default;

void VoiceToolView::ViewButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // Icons are drawn in a 14 by 12 box centred in the button, coloured by the toggle and hover
    // states.
    const auto box = getLocalBounds().toFloat().withSizeKeepingCentre (14.0f, 12.0f);
    g.setColour (juce::Colour (getToggleState() ? palette::accent : (highlighted ? palette::text : palette::secondary)));
    const float x0 = box.getX(), top = box.getY(), h = box.getHeight(), bottom = box.getBottom();

    // Icon 0 draws four bars rising from the bottom, icon 1 a line with a rounded corner, and any
    // other number a level line with bars centred on it.
    if (icon == 0)
    {
        const float heights[] = { 0.35f, 0.75f, 1.0f, 0.55f };
        for (int i = 0; i < 4; ++i)
            g.fillRect (juce::Rectangle<float> (x0 + 3.8f * (float) i, bottom - heights[i] * h, 2.0f, heights[i] * h));
    }
    else if (icon == 1)
    {
        juce::Path curve;
        curve.startNewSubPath (x0 + 2.0f, bottom);
        curve.lineTo (x0 + 2.0f, top + 4.0f);
        curve.quadraticTo (x0 + 2.0f, top + 1.0f, x0 + 6.0f, top + 1.0f);
        curve.lineTo (box.getRight(), top + 1.0f);
        g.strokePath (curve, juce::PathStrokeType (1.8f));
    }
    else
    {
        const float mid = box.getCentreY();
        g.fillRect (juce::Rectangle<float> (x0, mid - 0.75f, box.getWidth(), 1.5f));
        const float heights[] = { 0.4f, 1.0f, 0.7f, 0.9f };
        for (int i = 0; i < 4; ++i)
            g.fillRect (juce::Rectangle<float> (x0 + 1.0f + 3.2f * (float) i, mid - heights[i] * h / 2.0f, 1.5f, heights[i] * h));
    }
}
