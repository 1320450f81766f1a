/*
 * Builds the loudness panel: sliders, ticks and combos that hold the targets, a preset combo,
 * Render and Compare buttons, and a before/after measurement table painted directly. The controls
 * are the only store of the targets. getTargets reads them back, setTargets writes them without
 * notifications, and nearly every change ends in updateState, which rebuilds the preset combo,
 * enables dependent controls and rewrites the status line. The owner feeds measurements in through
 * setBefore, setAfter, setMeasuring and setStraysDown and hears back through onChange, onRender,
 * onCompare and onClose. User presets are stored as XML under "loudnessPresets" in settings.
 */
#include "panels/LoudnessPanel.h"

#include "panels/LoudnessPanelLayout.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/PanelControls.h"
#include "ui/PanelFrame.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace palette = vellora::ui::palette;
using vellora::ui::refuseFocus;

namespace
{
constexpr float labelFontHeight = 15.0f, titleFontHeight = 18.0f, statusFontHeight = 14.0f;
constexpr float capTypeFontHeight = 17.0f;
constexpr float tableHeadingHeight = 16.0f, tableColumnHeadingHeight = 14.0f, tableFontHeight = 15.0f;
constexpr int sliderTextBoxWidth = 64, sliderTextBoxHeight = 24;
constexpr int tableHeaderHeight = 26, tableRuleGap = 4, tableRowHeight = 22;
constexpr int beforeColumnWidth = 96, valueColumnsWidth = 192;

// Item IDs of the cap type combo; getTargets reads momentaryItem as the momentary cap and anything
// else as short-term.
constexpr int shortTermItem = 1, momentaryItem = 2;

constexpr juce::uint32 onTargetColour = 0xff3ddc6a;
constexpr juce::uint32 offTargetColour = 0xffff783e;
constexpr juce::uint32 compareGreen = 0xff1d6b36;
constexpr float compareBrightening = 0.4f;
constexpr juce::uint8 renderOnAlpha = 0x40;

// How close to its target a figure still counts as on target, dB or LU.
constexpr float truePeakSlack = 0.05f, capSlack = 0.1f;

// Row order must follow LoudnessTableRow, because paintTable casts each index here straight to
// that enum.
const char* const rowNames[] = { "True peak", "Integrated", "Short-term max", "Momentary max", "Loudness range" };

/** Every channel c becomes 255 - (255 - c) / (1 + k); alpha stays. */
juce::Colour brighter (juce::uint32 argb, float k)
{
    const juce::Colour c (argb);
    // With k = 0.4, a channel of 0x1d (29) becomes 255 - 226 / 1.4, which is 93.6 and rounds to
    // 94; a channel of 255 stays 255.
    const auto lift = [k] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) / (1.0f + k)); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

float figureOf (const vellora::LoudnessMeasurement& m, LoudnessTableRow row)
{
    switch (row)
    {
        case LoudnessTableRow::truePeak:      return m.truePeakMaxDb;
        case LoudnessTableRow::integrated:    return m.integratedLufs;
        case LoudnessTableRow::shortTermMax:  return m.shortTermMaxLufs;
        case LoudnessTableRow::momentaryMax:  return m.momentaryMaxLufs;
        case LoudnessTableRow::loudnessRange: return m.loudnessRangeLu;
    }
    // Reached only for a value outside the enum's five rows.
    return 0.0f;
}

juce::String figureText (const vellora::LoudnessMeasurement& m, LoudnessTableRow row)
{
    const auto v = figureOf (m, row);
    // Loudness range is printed plainly with one decimal; the other rows go through loudnessDbText
    // so very low readings show as a dash.
    return row == LoudnessTableRow::loudnessRange ? juce::String (v, 1) : loudnessDbText (v);
}
} // namespace

//==============================================================================
juce::String loudnessDbText (float value)
{
    // Anything at or below -100 prints as "-", so a reading from silence does not show as a huge
    // negative number.
    return value > -100.0f ? juce::String (value, 1) : juce::String ("-");
}

// True means on target, false off target, and no value means the row has no target to judge. For a
// -2 dBTP peak target, -1.96 passes (it is within 0.05) and -1.9 fails. The integrated row passes
// within the tolerance either way. Only the cap row matching the chosen cap type gets a verdict,
// and only while the cap is on.
std::optional<bool> loudnessVerdict (LoudnessTableRow row, const LoudnessTargets& t, float after)
{
    switch (row)
    {
        case LoudnessTableRow::truePeak:
            return after <= t.truePeak + truePeakSlack;
        case LoudnessTableRow::integrated:
            return std::abs (after - t.integrated) <= t.tolerance;
        case LoudnessTableRow::shortTermMax:
            if (t.shortTermOn && ! t.momentary)
                return after <= t.shortTerm + capSlack;
            return std::nullopt;
        case LoudnessTableRow::momentaryMax:
            if (t.shortTermOn && t.momentary)
                return after <= t.shortTerm + capSlack;
            return std::nullopt;
        case LoudnessTableRow::loudnessRange:
            return std::nullopt;
    }
    return std::nullopt;
}

//==============================================================================
LoudnessPanel::LoudnessPanel()
{
    titleLabel.setText ("Loudness", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (titleFontHeight, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    addAndMakeVisible (titleLabel);

    statusLabel.setFont (juce::Font (statusFontHeight));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    statusLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (statusLabel);

    vellora::ui::setUpCloseButton (closeButton);
    // The close button is added hidden; it shows only once something makes it visible.
    closeButton.onClick = [this] { if (onClose != nullptr) onClose(); };
    addChildComponent (closeButton);

    for (auto* label : { &presetLabel, &truePeakLabel, &integratedLabel, &toleranceLabel, &straysLabel })
    {
        label->setFont (juce::Font (labelFontHeight));
        label->setColour (juce::Label::textColourId, juce::Colour (palette::text));
        addAndMakeVisible (label);
    }

    // The shared look is detached again in the destructor before the combos go away.
    presetBox.setLookAndFeel (&vellora::ui::Look::getInstance());
    presetBox.setTooltip ("Presets: common delivery targets, and your own (save the targets you use as a preset). "
                          "Custom: the targets don't match one.");
    presetBox.onChange = [this] { presetChosen(); };
    addAndMakeVisible (presetBox);

    setUpSlider (truePeakSlider, -9.0, 0.0, -2.0,
                 "No true peak (the peak between the samples too) goes past this. Where one would, the gain dips just there.");
    setUpSlider (integratedSlider, -36.0, -10.0, -24.0,
                 "The loudness of the whole saved file, as BS.1770 / EBU R128 measure it (LUFS and LKFS are the same).");

    capTick.setTooltip ("Also hold the short-term (or momentary) loudness under a maximum. Off: only the integrated "
                        "loudness and the true peak are targets.");
    addAndMakeVisible (capTick);

    capTypeBox.setLookAndFeel (&vellora::ui::Look::getInstance());
    capTypeBox.addItem ("Short-term max", shortTermItem);
    capTypeBox.addItem ("Momentary max", momentaryItem);
    capTypeBox.setSelectedId (shortTermItem, juce::dontSendNotification);
    addAndMakeVisible (capTypeBox);

    setUpSlider (capSlider, -36.0, -5.0, -18.0,
                 "If on: no stretch is louder than this, over 3 s (short-term) or 400 ms (momentary). Louder ones are "
                 "turned down gently.");

    levelerToggle.setToggleState (true, juce::dontSendNotification);
    levelerToggle.setTooltip ("Bring quiet talking up and loud talking down, smoothly, towards the recording's own level "
                              "(beyond the tolerance), before it's set to the target. Off: one gain for the whole file "
                              "(with dips for the peaks).");
    gateToggle.setToggleState (true, juce::dontSendNotification);
    gateToggle.setTooltip ("Leave the silence out when measuring: pauses and room tone (anything far quieter than the "
                           "talking) don't count towards the integrated loudness, so lots of pauses don't make the show "
                           "measure quieter than it sounds. This is how the loudness standard (ITU BS.1770, used by EBU "
                           "R128, ATSC A/85 and the podcast specs) measures, so delivery specs expect it on.");
    addAndMakeVisible (levelerToggle);
    addAndMakeVisible (gateToggle);

    setUpSlider (toleranceSlider, 0.1, 10.0, 2.0,
                 "How much louder or quieter than your usual talking a passage may be before the Leveler touches it, in "
                 "LU (1 LU is the same as 1 dB). At 2 LU, anything within 2 LU of your usual level is left exactly as it "
                 "is; only the part beyond that is evened out. Smaller: more even, but more processed. Larger: more "
                 "natural, less even. The result also counts as on target (green) within this of the integrated target.");

    straysTick.setToggleState (true, juce::dontSendNotification);
    straysTick.setTooltip ("Turn down the stray loud moments the leveling leaves taller than the rest (a laugh, a shout, a "
                           "word hit hard): just those, by as much as they stand out, with short smooth ramps. The rest "
                           "isn't touched.");
    addAndMakeVisible (straysTick);
    setUpSlider (straysSlider, 0.0, 12.0, 4.0,
                 "How far a moment's peaks may stand above the talking's loud peaks before it's turned down, in dB. "
                 "Lower catches more; higher only the biggest (a laugh, a shout, one word hit hard).");

    compareButton.setClickingTogglesState (true);
    compareButton.setTooltip ("Hear the audio without loudness control, to compare. The waveform shows it without, and the "
                              "result with it as dark green bars behind: where they rise above the bright ones, that part "
                              "is turned up. Click again to go back.");
    // Lifts the dark green by 0.4 so the toggled-on Compare button reads clearly against the
    // panel.
    compareButton.setColour (juce::TextButton::buttonOnColourId, brighter (compareGreen, compareBrightening));
    compareButton.onClick = [this]
    {
        // State is updated before the owner hears of the click, so the status line and the Compare
        // enablement already reflect the new toggle.
        updateState();
        if (onCompare != nullptr)
            onCompare();
    };
    addAndMakeVisible (compareButton);

    renderButton.setClickingTogglesState (true);
    renderButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (palette::accent).withAlpha (renderOnAlpha));
    renderButton.onClick = [this]
    {
        updateState();
        if (onRender != nullptr)
            onRender();
    };
    addAndMakeVisible (renderButton);

    // One handler for every target control: it refreshes the panel, then tells the owner the
    // targets changed.
    const auto changed = [this]
    {
        updateState();
        if (onChange != nullptr)
            onChange();
    };
    for (auto* slider : { &truePeakSlider, &integratedSlider, &capSlider, &toleranceSlider, &straysSlider })
        slider->onValueChange = changed;
    for (auto* toggle : { &capTick, &levelerToggle, &gateToggle, &straysTick })
        toggle->onClick = changed;
    // A cap type change is a target change like the rest, so it shares the handler.
    capTypeBox.onChange = changed;

    // Covers every child added above, the hidden close button included; children added later would
    // not be covered.
    for (auto* c : getChildren())
        refuseFocus (*c);

    // Names the window's scripts find the controls by.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &statusLabel, "loudnessStatus" }, { &presetBox, "preset" }, { &truePeakSlider, "truePeak" },
        { &integratedSlider, "integrated" }, { &capTick, "capOn" }, { &capTypeBox, "capType" }, { &capSlider, "cap" },
        { &levelerToggle, "leveler" }, { &gateToggle, "gate" }, { &toleranceSlider, "tolerance" },
        { &straysTick, "straysOn" }, { &straysSlider, "strays" }, { &compareButton, "compare" }, { &renderButton, "render" },
    };
    for (const auto& [component, id] : ids)
        component->setComponentID (id);

    // Fills the preset combo, enablement and status once before the panel is first shown.
    updateState();
}

LoudnessPanel::~LoudnessPanel()
{
    // Resets the look on both combos that were given one.
    presetBox.setLookAndFeel (nullptr);
    capTypeBox.setLookAndFeel (nullptr);
}

void LoudnessPanel::setUpSlider (juce::Slider& slider, double minimum, double maximum, double value,
                                 const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, sliderTextBoxWidth, sliderTextBoxHeight);
    // Every slider moves in 0.1 steps and shows one decimal; the initial value is set silently, so
    // no handler runs for it.
    slider.setRange (minimum, maximum, 0.1);
    slider.setNumDecimalPlacesToDisplay (1);
    slider.setValue (value, juce::dontSendNotification);
    slider.setTooltip (tooltip);
    addAndMakeVisible (slider);
}

//==============================================================================
LoudnessTargets LoudnessPanel::getTargets() const
{
    // Reads every target straight from the controls; the panel keeps no separate copy of them.
    LoudnessTargets t;
    t.on = renderButton.getToggleState();
    t.integrated = (float) integratedSlider.getValue();
    t.truePeak = (float) truePeakSlider.getValue();
    t.shortTermOn = capTick.getToggleState();
    t.momentary = capTypeBox.getSelectedId() == momentaryItem;
    t.shortTerm = (float) capSlider.getValue();
    t.tolerance = (float) toleranceSlider.getValue();
    t.gate = gateToggle.getToggleState();
    t.evenOut = levelerToggle.getToggleState();
    t.tameStrays = straysTick.getToggleState();
    t.strayDb = (float) straysSlider.getValue();
    return t;
}

// Writes every control silently, so neither the change handlers nor onChange run; a single
// updateState then refreshes the panel.
void LoudnessPanel::setTargets (const LoudnessTargets& t)
{
    renderButton.setToggleState (t.on, juce::dontSendNotification);
    truePeakSlider.setValue (t.truePeak, juce::dontSendNotification);
    integratedSlider.setValue (t.integrated, juce::dontSendNotification);
    capSlider.setValue (t.shortTerm, juce::dontSendNotification);
    toleranceSlider.setValue (t.tolerance, juce::dontSendNotification);
    straysSlider.setValue (t.strayDb, juce::dontSendNotification);
    capTick.setToggleState (t.shortTermOn, juce::dontSendNotification);
    levelerToggle.setToggleState (t.evenOut, juce::dontSendNotification);
    gateToggle.setToggleState (t.gate, juce::dontSendNotification);
    straysTick.setToggleState (t.tameStrays, juce::dontSendNotification);
    capTypeBox.setSelectedId (t.momentary ? momentaryItem : shortTermItem, juce::dontSendNotification);
    updateState();
}

void LoudnessPanel::updateState()
{
    // The targets are read once here, and everything below is derived from them and the
    // measurement flags.
    const auto t = getTargets();
    // Rebuilds the preset combo on every state change, reloading user presets from settings each
    // time, so the shown preset always follows the current controls.
    updatePresetBox();

    capSlider.setEnabled (t.shortTermOn);
    capTypeBox.setEnabled (t.shortTermOn);

    toleranceSlider.setEnabled (t.evenOut);
    toleranceLabel.setColour (juce::Label::textColourId, juce::Colour (t.evenOut ? palette::text : palette::secondary));

    straysSlider.setEnabled (t.tameStrays);
    // A stray count appears in the label only when taming is on, the render is on, and a
    // non-negative count has been supplied; otherwise the label shows its plain name.
    const auto counted = t.tameStrays && t.on && straysDown >= 0;
    straysLabel.setText (counted ? "Strays: " + juce::String (straysDown) + " down [dB]" : juce::String ("Tame strays [dB]"),
                         juce::dontSendNotification);
    straysLabel.setColour (juce::Label::textColourId, juce::Colour (t.tameStrays ? palette::text : palette::secondary));

    renderButton.setButtonText (t.on ? "Rendered" : "Render");
    renderButton.setTooltip (t.on ? "Loudness control is on: playback and the saved file use it. It follows the targets as "
                                    "you change them. Click to turn it off."
                                  : "Turn loudness control on with these targets: it's measured on the saved result and "
                                    "fine-tuned onto the target.");

    // Render needs a recording, and Compare also needs the render on; turning the render off also
    // drops a Compare left on.
    renderButton.setEnabled (hasRecording);
    compareButton.setEnabled (hasRecording && t.on);
    if (! t.on && compareButton.getToggleState())
        compareButton.setToggleState (false, juce::dontSendNotification);

    juce::String status;
    // Status messages take priority in this order: no recording, comparing, not rendered,
    // measuring, then the measured result.
    if (! hasRecording)
        status = "Open a recording to measure its loudness.";
    else if (compareButton.getToggleState())
        status = "Comparing: you hear and see it without loudness control; the dark green bars behind are the result with it.";
    else if (! t.on)
        status = "Set the targets, then Render. Nothing changes until you do.";
    else if (measuring)
        status = "Measuring the saved result...";
    else
        status = "Measured on the file as it will be saved (after the cuts and the other tools).";
    statusLabel.setText (status, juce::dontSendNotification);

    repaint();
}

void LoudnessPanel::setBefore (const vellora::LoudnessMeasurement& m)
{
    before = m;
    hasRecording = true;
    beforeValid = m.measured;
    // Only the table is repainted; the status line and buttons are not recomputed here.
    repaint (tableArea);
}

void LoudnessPanel::setAfter (const vellora::LoudnessMeasurement& m, bool measuredOnResult)
{
    after = m;
    afterValid = m.measured;
    afterMeasuredOnResult = measuredOnResult;
    // Unlike setBefore, this goes through updateState, which also repaints the whole panel.
    updateState();
}

void LoudnessPanel::setMeasuring (bool isMeasuring)
{
    measuring = isMeasuring;
    updateState();
}

void LoudnessPanel::setStraysDown (int count)
{
    // An unchanged count returns early, skipping the preset rebuild that updateState would do.
    if (count == straysDown)
        return;
    straysDown = count;
    updateState();
}

void LoudnessPanel::stopComparing()
{
    compareButton.setToggleState (false, juce::dontSendNotification);
    updateState();
}

void LoudnessPanel::clearMeasurements()
{
    // Resets the four measurement flags; straysDown keeps its last value.
    measuring = beforeValid = afterValid = hasRecording = false;
    updateState();
}

//==============================================================================
juce::String LoudnessPanel::getRowStatus() const
{
    const auto t = getTargets();
    if (! hasRecording)
        return "Loudness...";
    // With the render on, this reports the integrated target rather than a measured value.
    if (t.on)
        return "Loudness: " + juce::String (t.integrated, 1) + " LUFS";
    if (beforeValid)
        return "Loudness: now " + loudnessDbText (before.integratedLufs) + " LUFS";
    return "Loudness...";
}

juce::String LoudnessPanel::getSummary() const
{
    const auto t = getTargets();
    juce::String s = t.on ? "Loudness: " : "Loudness (not rendered): ";
    s << juce::String (t.integrated, 1) << " LUFS integrated, peaks under " << juce::String (t.truePeak, 1) << " dBTP";
    if (t.shortTermOn)
        s << ", " << (t.momentary ? "momentary" : "short-term") << " under " << juce::String (t.shortTerm, 1) << " LUFS";
    if (t.evenOut)
        s << ", evened out (tolerance " << juce::String (t.tolerance, 1) << " LU)";
    return s;
}

juce::String LoudnessPanel::getAfterHeading() const
{
    const auto t = getTargets();
    // Marked as an estimate when the render is on, Compare is off, and the after figures did not
    // come from measuring the result.
    return t.on && ! compareButton.getToggleState() && ! afterMeasuredOnResult ? "After (est.)" : "After";
}

juce::String LoudnessPanel::getCellText (LoudnessTableRow row, int column) const
{
    // Column 0 holds Before; any other column holds After, which shows a dash unless it is valid
    // and the render is on.
    if (column == 0)
        return beforeValid ? figureText (before, row) : juce::String ("-");
    return afterValid && getTargets().on ? figureText (after, row) : juce::String ("-");
}

juce::Colour LoudnessPanel::getCellColour (LoudnessTableRow row, int column) const
{
    const auto t = getTargets();
    // Before figures and unjudged After figures stay dim; judged ones turn green on target and
    // orange off.
    if (column == 0 || ! (afterValid && t.on))
        return juce::Colour (palette::dimText);

    const auto verdict = loudnessVerdict (row, t, figureOf (after, row));
    if (! verdict.has_value())
        return juce::Colour (palette::dimText);
    return juce::Colour (*verdict ? onTargetColour : offTargetColour);
}

//==============================================================================
std::vector<LoudnessPreset> LoudnessPanel::getBuiltInPresets() const
{
    return builtInLoudnessPresets (getTargets());
}

std::vector<LoudnessPreset> LoudnessPanel::loadPresets() const
{
    if (settings == nullptr)
        return {};
    const auto xml = readXmlValue (*settings, "loudnessPresets");
    return xml != nullptr ? readLoudnessPresets (*xml) : std::vector<LoudnessPreset>();
}

void LoudnessPanel::savePresets (const std::vector<LoudnessPreset>& presets)
{
    if (settings == nullptr)
        return;
    const auto xml = makeLoudnessPresetsElement (presets);
    writeXmlValue (*settings, "loudnessPresets", *xml);
    settings->saveIfNeeded();
}

void LoudnessPanel::updatePresetBox()
{
    const auto builtIn = getBuiltInPresets();
    const auto user = loadPresets();
    const auto current = getTargets();

    presetBox.clear (juce::dontSendNotification);
    // Zero means no preset matches; IDs start at 1, so any real match is non-zero.
    int matched = 0;

    presetBox.addSectionHeading ("Delivery targets");
    for (size_t i = 0; i < builtIn.size(); ++i)
    {
        presetBox.addItem (builtIn[i].name, (int) i + 1);
        // Built-in IDs are the index plus 1; because user presets are checked afterwards, a user
        // preset with identical targets wins the match.
        if (builtIn[i].targets == current)
            matched = (int) i + 1;
    }

    if (! user.empty())
    {
        presetBox.addSectionHeading ("Your presets");
        for (size_t i = 0; i < user.size(); ++i)
        {
            // User preset IDs start at firstUserPresetId and count up in stored order.
            presetBox.addItem (user[i].name, firstUserPresetId + (int) i);
            if (user[i].targets == current)
                matched = firstUserPresetId + (int) i;
        }
    }

    presetBox.addSeparator();
    presetBox.addItem ("Save These Targets as a Preset...", saveItemId);
    // Saving needs settings to write to, so the item is disabled without them.
    presetBox.setItemEnabled (saveItemId, settings != nullptr);

    if (! user.empty())
    {
        juce::PopupMenu deleteMenu;
        for (size_t i = 0; i < user.size(); ++i)
            deleteMenu.addItem (firstDeleteItemId + (int) i, user[i].name);
        presetBox.getRootMenu()->addSubMenu ("Delete a Preset", deleteMenu);
    }

    if (matched != 0)
        presetBox.setSelectedId (matched, juce::dontSendNotification);
    else
        presetBox.setText ("Custom", juce::dontSendNotification);
}

void LoudnessPanel::presetChosen()
{
    // The chosen ID is decoded by range: built-in, user preset, save, or delete.
    const auto id = presetBox.getSelectedId();
    const auto builtIn = getBuiltInPresets();
    auto user = loadPresets();
    const auto userCount = (int) user.size();

    if (id >= 1 && id <= (int) builtIn.size())
    {
        applyPreset (builtIn[(size_t) id - 1].targets);
    }
    else if (id >= firstUserPresetId && id < firstUserPresetId + userCount)
    {
        applyPreset (user[(size_t) (id - firstUserPresetId)].targets);
    }
    else if (id == saveItemId)
    {
        // Rebuilds the combo first so it goes back to showing the matching preset or "Custom"
        // instead of the save item.
        updateState();

        const auto name = getPresetName();
        auto* window = new juce::AlertWindow ("Save Preset", "A name for these targets:", juce::MessageBoxIconType::NoIcon, this);
        // Suggests the current preset's name, or "My targets" when none matches.
        window->addTextEditor ("name", name == "Custom" ? juce::String ("My targets") : name);
        window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        // The window is modal and deleted when dismissed; the SafePointer stops the callback from
        // touching a panel destroyed while the dialog was open.
        window->enterModalState (true, juce::ModalCallbackFunction::create (
                                           [panel = juce::Component::SafePointer<LoudnessPanel> (this), window] (int result)
                                           {
                                               if (panel != nullptr)
                                                   panel->saveDialogFinished (result, window->getTextEditorContents ("name"));
                                           }),
                                 true);
    }
    else if (id >= firstDeleteItemId && id < firstDeleteItemId + userCount)
    {
        // Removes the user preset at the chosen position, stores the shortened list, and rebuilds
        // the combo.
        user.erase (user.begin() + (id - firstDeleteItemId));
        savePresets (user);
        updateState();
    }
}

void LoudnessPanel::applyPreset (const LoudnessTargets& targets)
{
    auto t = targets;
    t.on = getTargets().on; // a preset never turns loudness control on or off
    // setTargets stays silent, so the owner is told here through onChange that the targets
    // changed.
    setTargets (t);
    updateState();
    if (onChange != nullptr)
        onChange();
}

juce::String LoudnessPanel::getPresetName() const
{
    const auto current = getTargets();
    // User presets are searched first, so their names win over built-in ones with the same
    // targets.
    for (const auto& p : loadPresets())
        if (p.targets == current)
            return p.name;
    for (const auto& p : getBuiltInPresets())
        if (p.targets == current)
            return p.name.upToFirstOccurrenceOf (":", false, false);
    return "Custom";
}

void LoudnessPanel::saveDialogFinished (int result, const juce::String& text)
{
    const auto name = text.trim();
    // Cancel, or a name that is blank after trimming, saves nothing.
    if (result != 1 || name.isEmpty())
        return;

    auto user = loadPresets();
    // A preset with the same name is replaced: the old entry is removed and the new one is
    // appended at the end.
    user.erase (std::remove_if (user.begin(), user.end(), [&] (const LoudnessPreset& p) { return p.name == name; }),
                user.end());
    user.push_back ({ name, getTargets() });
    savePresets (user);
    updateState();
}

//==============================================================================
int LoudnessPanel::capTypeTextWidth() const
{
    // Width of the widest cap type item at the combo's font, passed to the layout so the combo can
    // fit its text.
    const juce::Font font (capTypeFontHeight);
    float widest = 0.0f;
    for (int i = 0; i < capTypeBox.getNumItems(); ++i)
        widest = std::max (widest, font.getStringWidthFloat (capTypeBox.getItemText (i)));
    return juce::roundToInt (widest);
}

void LoudnessPanel::resized()
{
    const auto l = layoutLoudnessPanel (getLocalBounds(), capTypeTextWidth());
    titleLabel.setBounds (l.title);
    compareButton.setBounds (l.compare);
    renderButton.setBounds (l.render);
    presetLabel.setBounds (l.presetLabel);
    presetBox.setBounds (l.preset);
    truePeakLabel.setBounds (l.truePeakLabel);
    truePeakSlider.setBounds (l.truePeak);
    integratedLabel.setBounds (l.integratedLabel);
    integratedSlider.setBounds (l.integrated);
    capTick.setBounds (l.capTick);
    capTypeBox.setBounds (l.capType);
    capSlider.setBounds (l.cap);
    levelerToggle.setBounds (l.leveler);
    gateToggle.setBounds (l.gate);
    toleranceLabel.setBounds (l.toleranceLabel);
    toleranceSlider.setBounds (l.tolerance);
    straysTick.setBounds (l.straysTick);
    straysLabel.setBounds (l.straysLabel);
    straysSlider.setBounds (l.strays);
    // Remembered for paint and for the table-only repaint in setBefore.
    tableArea = l.table;
    statusLabel.setVisible (l.statusVisible);
    statusLabel.setBounds (l.status);
}

void LoudnessPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
    g.setColour (juce::Colour (palette::border));
    drawPanelFrame (g, getLocalBounds());

    // A zero-sized table area, such as when the panel is too small, skips the table entirely.
    if (tableArea.getWidth() > 0 && tableArea.getHeight() > 0)
        paintTable (g);
}

void LoudnessPanel::paintTable (juce::Graphics& g) const
{
    auto area = tableArea;
    // The two value columns take the last 192 px. A 400 px table gives 208 for names and 96 each
    // for Before and After; at 150 px, names get 0, Before 96 and After 54.
    const auto nameWidth = std::min (area.getWidth(), std::max (0, area.getWidth() - valueColumnsWidth));
    const auto columns = [&] (juce::Rectangle<int> r)
    {
        auto name = r.removeFromLeft (nameWidth);
        auto beforeColumn = r.removeFromLeft (std::min (beforeColumnWidth, r.getWidth()));
        return std::array<juce::Rectangle<int>, 3> { name, beforeColumn, r };
    };

    // The header takes 26 px, or whatever height is left if less.
    const auto header = columns (area.removeFromTop (std::min (tableHeaderHeight, area.getHeight())));
    g.setColour (juce::Colour (palette::dimText));
    g.setFont (juce::Font (tableHeadingHeight, juce::Font::bold));
    g.drawText ("Measurement", header[0], juce::Justification::centredLeft, true);
    g.setFont (juce::Font (tableColumnHeadingHeight));
    g.drawText ("Before", header[1], juce::Justification::centredRight, true);
    g.drawText (getAfterHeading(), header[2], juce::Justification::centredRight, true);

    g.setColour (juce::Colour (palette::border));
    // The rule is drawn across the full table width just below the header.
    g.fillRect (tableArea.getX(), area.getY(), tableArea.getWidth(), 1);
    area.removeFromTop (std::min (tableRuleGap, area.getHeight()));

    g.setFont (juce::Font (tableFontHeight));
    // One row per name, each row 22 px or what remains, so rows past the bottom become empty.
    for (int i = 0; i < (int) std::size (rowNames); ++i)
    {
        const auto row = (LoudnessTableRow) i;
        const auto cells = columns (area.removeFromTop (std::min (tableRowHeight, area.getHeight())));
        g.setColour (juce::Colour (palette::text));
        g.drawText (rowNames[i], cells[0], juce::Justification::centredLeft, true);
        // Each value cell is coloured by getCellColour, so After figures show their verdict.
        g.setColour (getCellColour (row, 0));
        g.drawText (getCellText (row, 0), cells[1], juce::Justification::centredRight, true);
        g.setColour (getCellColour (row, 1));
        g.drawText (getCellText (row, 1), cells[2], juce::Justification::centredRight, true);
    }
}
