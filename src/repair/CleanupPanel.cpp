/*
 * Builds one clean tool's dock panel from its ToolInfo descriptor and keeps its labels, buttons
 * and slider rows in step with what the owner pushes in. The owner feeds results through setResult
 * and setStep, and moves whole settings blocks through setSettings and getSettings. Each change
 * ends in updateStepText, which rebuilds the status and step texts, and only then is the owner's
 * callback run. For the voice kinds, a VoiceToolView replaces the rows and texts, and the panel
 * and view swap settings through refreshView and the view's callbacks. getRowStatus and
 * getDockStatus word the tool's state from the same fields, and resized takes its rectangles from
 * layoutCleanupPanel.
 */
#include "repair/CleanupPanel.h"

#include "repair/AutoValueText.h"
#include "repair/CleanupPanelLayout.h"
#include "ui/CutDisplay.h"
#include "ui/HeaderRow.h"
#include "ui/Palette.h"
#include "ui/PanelControls.h"
#include "ui/PanelFrame.h"

#include <algorithm>
#include <cmath>

namespace palette = vellora::ui::palette;
using vellora::ui::refuseFocus;

namespace
{
constexpr float headingFontHeight = 18.0f, statusFontHeight = 15.0f, stepFontHeight = 18.0f;
constexpr float changesFontHeight = 14.0f, labelFontHeight = 15.0f;
constexpr int valueBoxWidth = 74, valueBoxHeight = 24;
constexpr double defaultRate = 48000.0;
// Used by updateStepText against the summed length of all marks, so a total under a tenth of a
// second is left out of the status.
constexpr double shortestTotalShown = 0.1; // marks shorter than this in all leave out their total, seconds
constexpr int autoTextRow = 2;             // the row whose lowest value can mean "automatic"

// Settings of the voice tools that would leave the sound as it is.
constexpr int eqHighPassValue = 26, eqBandValues = 26;
// The indices above pick entries of the voice tools' Values array, and these thresholds are
// compared with those entries in settingsWithoutEffectText.
constexpr float eqHighPassOffHz = 20.0f, eqNoBandDb = 0.05f;
constexpr int compressorThresholdValue = 0, compressorRatioValue = 1, compressorGainValue = 5;
constexpr float infiniteRatio = 99.95f, noGainDb = 0.05f;
constexpr int toneDriveValue = 0;

/** The kinds whose detail view drives their rows. */
bool isVoiceKind (std::int32_t kind) noexcept
{
    // This is an inclusive range of kind ids, so it relies on cleanEq to cleanMush being numbered
    // in one run.
    return kind >= cleanEq && kind <= cleanMush;
}

juce::String oneDecimal (double value)
{
    return juce::String (value, 1);
}

juce::String rounded (double value)
{
    return juce::String (juce::roundToInt (value));
}

juce::String withCapital (const juce::String& word)
{
    // Only the first character is raised, so a singular like "click" becomes "Click" while the
    // rest keeps its case.
    return word.substring (0, 1).toUpperCase() + word.substring (1);
}

float numberOf (const CleanToolSettings& s, std::size_t row) noexcept
{
    // Row 0 gives A and row 1 gives B, and any other row gives C, so callers keep the row below 3.
    return row == 0 ? s.A : row == 1 ? s.B : s.C;
}

void setNumber (CleanToolSettings& s, std::size_t row, float value) noexcept
{
    (row == 0 ? s.A : row == 1 ? s.B : s.C) = value;
}

/** The name a window script finds a row's slider by: its label, lower case. */
juce::String rowId (const juce::String& label)
{
    // Spaces are removed, not replaced, so a label "Max Gain" gives the id "maxgain".
    return label.toLowerCase().removeCharacters (" ");
}
} // namespace

//==============================================================================
/** One slider row: its label and its slider (deleted slider first). */
struct CleanupPanel::SliderRow
{
    juce::Label label;
    // Declared after the label, so on destruction the slider goes before its label.
    juce::Slider slider;
};

//==============================================================================
CleanupPanel::CleanupPanel (std::int32_t kind)
    : info (&getToolInfo (kind)), powerSwitch (info->switchText)
{
    const auto& d = *info;
    // The kind's defaults give each row its starting value and its Alt+double-click value.
    const auto defaults = defaultCleanToolSettings (kind);

    // The panel paints its whole area, so the waveform it lies over in the
    // window is not painted again each time the panel (or its view) repaints.
    setOpaque (true);

    headingLabel.setText (d.heading, juce::dontSendNotification);
    headingLabel.setFont (juce::Font (headingFontHeight, juce::Font::bold));
    headingLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    addAndMakeVisible (headingLabel);

    statusLabel.setFont (juce::Font (statusFontHeight));
    statusLabel.setJustificationType (juce::Justification::topLeft);
    // The wrap property is set on the component, so the label itself does nothing with it.
    statusLabel.getProperties().set ("wrap", true);
    stepLabel.setFont (juce::Font (stepFontHeight));
    stepLabel.setJustificationType (juce::Justification::centred);
    changesLabel.setText (d.changesText, juce::dontSendNotification);
    changesLabel.setFont (juce::Font (changesFontHeight));
    changesLabel.setJustificationType (juce::Justification::topLeft);
    changesLabel.getProperties().set ("wrap", true);
    for (auto* label : { &statusLabel, &stepLabel, &changesLabel })
        label->setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    addAndMakeVisible (statusLabel);
    // Added hidden and shown further down only for tools with marks, together with the two step
    // buttons.
    addChildComponent (stepLabel);
    addAndMakeVisible (changesLabel);

    // The panel never places its Close button: the dock tab's cross closes it.
    vellora::ui::setUpCloseButton (closeButton);
    // The callbacks are checked for null, because the owner may leave any of them unset.
    closeButton.onClick = [this] { if (onClose != nullptr) onClose(); };
    addChildComponent (closeButton);

    vellora::ui::setUpStepButtons (previousButton, nextButton, d.markSingular);
    previousButton.onClick = [this] { if (onStep != nullptr) onStep (-1); };
    nextButton.onClick = [this] { if (onStep != nullptr) onStep (1); };
    addChildComponent (previousButton);
    addChildComponent (nextButton);
    // Tools without marks never show the step row, so their step buttons and label stay hidden.
    if (d.hasMarks())
        for (juce::Component* c : { (juce::Component*) &previousButton, (juce::Component*) &nextButton,
                                    (juce::Component*) &stepLabel })
            c->setVisible (true);

    powerSwitch.setTooltip (d.switchText + ": on / off. " + d.switchTooltip
                            + " Switch it off and on while it plays to compare.");
    powerSwitch.onClick = [this]
    {
        // The view is refreshed first so it sees the new On state, then the texts are rebuilt (the
        // status wording depends on the switch), and only then is the owner told.
        refreshView();
        updateStepText();
        if (onSwitch != nullptr)
            onSwitch();
    };
    addAndMakeVisible (powerSwitch);

    playOnlyToggle.setTooltip ("Play only the marked " + d.markPlural
                               + ", one after another, each with a moment before and after (like Cuts). Change the "
                                 "settings as it plays to dial them in.");
    // Stays disabled until setResult finds a recording with at least one mark.
    playOnlyToggle.setEnabled (false);
    playOnlyToggle.onClick = [this] { if (onPlayOnly != nullptr) onPlayOnly(); };
    addChildComponent (playOnlyToggle);

    vellora::ui::setUpHeadphones (listenButton, d.listenTooltip);
    listenButton.setEnabled (false);
    listenButton.onClick = [this] { if (onListen != nullptr) onListen(); };
    addChildComponent (listenButton);
    // The compressor and mush kinds never show the headphones, so resized leaves them out of the
    // header.
    listenButton.setVisible (kind != cleanCompressor && kind != cleanMush);

    for (std::size_t i = 0; i < d.sliders.size(); ++i)
    {
        const auto& spec = d.sliders[i];
        // A row with no default of its own (the fourth and beyond) reads C through numberOf.
        const auto fallback = (double) numberOf (defaults, i);
        auto row = std::make_unique<SliderRow>();

        row->label.setText (spec.label, juce::dontSendNotification);
        row->label.setFont (juce::Font (labelFontHeight));
        row->label.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
        addAndMakeVisible (row->label);

        auto& slider = row->slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, valueBoxWidth, valueBoxHeight);
        slider.setRange (spec.min, spec.max, spec.step);
        slider.setValue (fallback, juce::dontSendNotification);
        // A negative decimals count in the spec is clamped to zero places.
        slider.setNumDecimalPlacesToDisplay (std::max (0, (int) spec.decimals));
        // A cut-style row gets its text from showAsCut instead of a plain suffix.
        if (spec.showAsCut)
            vellora::ui::showAsCut (slider, spec.decimals);
        else
            slider.setTextValueSuffix (spec.suffix);
        // With Alt held, a double-click returns the slider to the kind's default.
        slider.setDoubleClickReturnValue (true, fallback, juce::ModifierKeys::altModifier);
        slider.setTooltip (spec.tooltip);
        slider.setComponentID (rowId (spec.label));
        // A slider move rebuilds the texts before onChange, so the owner can read the panel inside
        // the callback.
        slider.onValueChange = [this]
        {
            updateStepText();
            if (onChange != nullptr)
                onChange();
        };
        addAndMakeVisible (slider);
        rows.push_back (std::move (row));
    }

    if (d.optionText.isNotEmpty())
    {
        optionToggle.setButtonText (d.optionText);
        optionToggle.setTooltip (d.optionTooltip);
        // The toggle starts at the kind's default Option, and tools without option text never show
        // it.
        optionToggle.setToggleState (defaults.Option, juce::dontSendNotification);
        optionToggle.onClick = [this]
        {
            updateStepText();
            if (onSwitch != nullptr)
                onSwitch();
        };
        addAndMakeVisible (optionToggle);
    }

    // The voice tools' view takes the place of their rows and of what they change.
    if (isVoiceKind (kind))
    {
        // The rows are still built and kept, because getSettings and onKnobs read and write them
        // while they are hidden.
        for (auto& row : rows)
        {
            row->label.setVisible (false);
            row->slider.setVisible (false);
        }
        changesLabel.setVisible (false);
        statusLabel.setVisible (false);

        // Created last, so every control the view's callbacks touch already exists.
        view = std::make_unique<VoiceToolView> (kind);
        addAndMakeVisible (view->recommendedButton);
        view->onValuesChanged = [this] (const VoiceToolView::Parameters& newValues)
        {
            // Values coming from the view count as set by hand, so getSettings then reports Manual
            // with these Values.
            manual = true;
            values = newValues;
            refreshView();
            updateStepText();
            if (onChange != nullptr)
                onChange();
        };
        view->onRecommended = [this]
        {
            // Going back to the recommendation clears Manual but keeps the last Values.
            manual = false;
            refreshView();
            updateStepText();
            if (onSwitch != nullptr)
                onSwitch();
        };
        view->onKnobs = [this] (float a, float b, float c)
        {
            // The three knob values are written into the first three rows without notification, so
            // each row's own onValueChange stays silent and onChange fires once here.
            const float abc[] = { a, b, c };
            for (std::size_t i = 0; i < rows.size() && i < 3; ++i)
                rows[i]->slider.setValue ((double) abc[i], juce::dontSendNotification);
            refreshView();
            updateStepText();
            if (onChange != nullptr)
                onChange();
        };
        addAndMakeVisible (*view);
        // Hands the view its first settings block.
        refreshView();
    }

    for (auto* c : getChildren())
        refuseFocus (*c);

    // Names the window's scripts find the controls by; none is a name the window itself uses.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &headingLabel, "heading" }, { &statusLabel, "toolStatus" }, { &stepLabel, "stepText" },
        { &changesLabel, "changes" }, { &previousButton, "previousMark" }, { &nextButton, "nextMark" },
        { &powerSwitch, "switch" }, { &playOnlyToggle, "playOnly" }, { &listenButton, "listen" },
        { &optionToggle, "option" }, { &closeButton, "close" },
    };
    // The sliders already carry ids made from their labels, so these names cover the fixed
    // controls only.
    for (const auto& [component, id] : ids)
        component->setComponentID (id);

    // No result has been given yet, so this sets the "Open a recording" status.
    updateStepText();
}

CleanupPanel::~CleanupPanel() = default;

//==============================================================================
CleanToolSettings CleanupPanel::getSettings() const
{
    // Starting from the defaults means any number without a row keeps the kind's default value.
    auto s = defaultCleanToolSettings (info->kind);
    s.On = powerSwitch.getToggleState();
    for (std::size_t i = 0; i < rows.size() && i < 3; ++i)
        setNumber (s, i, (float) rows[i]->slider.getValue());
    // Without option text the toggle is never shown, and Option stays at its default.
    if (info->optionText.isNotEmpty())
        s.Option = optionToggle.getToggleState();
    s.Manual = manual;
    s.Values = values;
    return s;
}

void CleanupPanel::setSettings (const CleanToolSettings& s)
{
    powerSwitch.setToggleState (s.On, juce::dontSendNotification);
    for (std::size_t i = 0; i < rows.size() && i < 3; ++i)
    {
        // Only the first three rows are read back from A, B and C, matching getSettings.
        const auto value = (double) numberOf (s, i);
        // A value that is not a number leaves the row as it is.
        if (std::isfinite (value))
            rows[i]->slider.setValue (value, juce::dontSendNotification);
    }
    if (info->optionText.isNotEmpty())
        optionToggle.setToggleState (s.Option, juce::dontSendNotification);
    manual = s.Manual;
    values = s.Values;
    // All controls were set without notification, so no owner callback runs; the view and texts
    // are brought up to date here instead.
    refreshView();
    updateStepText();
}

void CleanupPanel::setResult (bool hasRecording, bool isBusy, const std::vector<Mark>* newMarks, double rate,
                              bool isReady, const juce::String& noteText)
{
    hasResult = hasRecording;
    busy = isBusy;
    // A null list and an empty list differ: markCount and getMarks report no list only for null.
    marksGiven = newMarks != nullptr;
    if (newMarks != nullptr)
        marks = *newMarks;
    else
        marks.clear();
    ready = isReady;
    // A zero or negative rate falls back to 48000 so the seconds sum in updateStepText never
    // divides by zero.
    sampleRate = rate > 0.0 ? rate : defaultRate;
    note = noteText;

    // The headphones follow readiness, and a pressed button is released when the result stops
    // being usable.
    listenButton.setEnabled (ready);
    if (! ready)
        listenButton.setToggleState (false, juce::dontSendNotification);

    // Play only needs a list with at least one mark and an open recording, and it is released when
    // that no longer holds.
    const auto canPlayMarks = info->hasMarks() && marksGiven && ! marks.empty() && hasResult;
    playOnlyToggle.setVisible (info->hasMarks());
    playOnlyToggle.setEnabled (canPlayMarks);
    if (! canPlayMarks)
        playOnlyToggle.setToggleState (false, juce::dontSendNotification);

    updateStepText();
}

void CleanupPanel::setStep (int index, bool playing)
{
    // Unchanged input returns early, so repeated calls with the same position do not rebuild the
    // texts.
    if (index == stepIndex && playing == stepPlaying)
        return;
    stepIndex = index;
    stepPlaying = playing;
    updateStepText();
}

void CleanupPanel::setAutoValueText (const juce::String& text)
{
    // The text goes on the row at index autoTextRow, so a panel needs at least three rows.
    if (rows.size() <= (std::size_t) autoTextRow)
        return;
    // The text function writes the unit itself, so the slider adds none.
    auto& slider = rows[(std::size_t) autoTextRow]->slider;
    // The slider's text function is replaced by one built from the text, the row's minimum and the
    // row's suffix.
    slider.textFromValueFunction = AutoValueText { text, slider.getMinimum(), info->sliders[(std::size_t) autoTextRow].suffix };
    // The suffix is cleared so the unit is not written twice.
    slider.setTextValueSuffix ({});
    // Redraws the value box now instead of at the next value change.
    slider.updateText();
}

void CleanupPanel::turnListenOff()
{
    listenButton.setToggleState (false, juce::dontSendNotification);
}

void CleanupPanel::turnPlayOnlyOff()
{
    playOnlyToggle.setToggleState (false, juce::dontSendNotification);
}

int CleanupPanel::markCount() const noexcept
{
    // With no list given the count is zero, even if an earlier list was copied in before.
    return marksGiven ? (int) marks.size() : 0;
}

bool CleanupPanel::hasView() const noexcept
{
    return view != nullptr;
}

void CleanupPanel::refreshView()
{
    // The view refreshes itself from the copy it is given.
    if (view != nullptr)
        view->setSettings (getSettings());
}

void CleanupPanel::setLevels (std::shared_ptr<const vellora::CleanupFeatures> features)
{
    if (view != nullptr)
        view->setLevels (std::move (features));
}

juce::String CleanupPanel::pluralFor (int n) const
{
    // Only exactly one takes the singular, so zero reads as plural, for example "0" plus the
    // plural.
    return n == 1 ? info->markSingular : info->markPlural;
}

//==============================================================================
void CleanupPanel::updateStepText()
{
    const auto n = markCount();
    const auto on = powerSwitch.getToggleState();

    juce::String status;
    // The checks run in order: no recording, then detection running, then tools without marks (the
    // note), then marks found, else none found.
    if (! hasResult)
        status = "Open a recording to use this.";
    else if (busy)
        status = "Listening to the recording...";
    else if (! info->hasMarks())
        status = note;
    else if (n > 0)
    {
        // The marks are half-open sample ranges, so end minus start is each mark's length.
        std::int64_t samples = 0;
        for (const auto& [start, end] : marks)
            samples += end - start;
        // For example, marks (0, 4800) and (9600, 14400) at 48000 Hz sum to 9600 samples, which is
        // 0.2 s, so the status reads "Found 2 ..." followed by "(0.2 s in all)".
        const auto seconds = (double) samples / sampleRate;

        status = "Found " + juce::String (n) + " " + pluralFor (n);
        if (seconds >= shortestTotalShown)
            status << " (" << oneDecimal (seconds) << " s in all)";
        // The wording follows the power switch, which is why the switch's click handler rebuilds
        // these texts.
        status << (on ? ", marked in green along the bottom of the waveform: each one is being fixed."
                      : ", marked in teal along the bottom of the waveform.");
        status << "\nStep through them below and listen.";
        if (note.isNotEmpty())
            status << "\n" << note;
    }
    else
        status = "No " + info->markPlural + " at this sensitivity.\nRaise it to find more.";
    statusLabel.setText (status, juce::dontSendNotification);

    if (info->hasMarks())
    {
        juce::String step;
        if (n > 0)
        {
            // The index shown is one-based: index 2 while playing reads as the capitalised
            // singular plus " 3 of n", and while not playing as "Next: 3 of n".
            if (stepIndex < 0)
                step = "After the last of " + juce::String (n);
            else if (stepPlaying)
                step = withCapital (info->markSingular) + " " + juce::String (stepIndex + 1) + " of " + juce::String (n);
            else
                step = "Next: " + juce::String (stepIndex + 1) + " of " + juce::String (n);
        }
        stepLabel.setText (step, juce::dontSendNotification);
        // The step text turns teal while the playhead is inside the mark.
        stepLabel.setColour (juce::Label::textColourId, juce::Colour (stepPlaying ? palette::teal : palette::dimText));
    }
    // Tools without marks always have a count of zero, so their hidden step buttons stay disabled
    // too.
    previousButton.setEnabled (n > 0);
    nextButton.setEnabled (n > 0);
}

bool CleanupPanel::isActive() const
{
    // Switched off, no recording or detection still running always means inactive.
    if (! powerSwitch.getToggleState() || ! hasResult || busy)
        return false;
    // Tools without marks depend on the readiness flag, and tools with marks on having at least
    // one mark.
    if (! info->hasMarks())
        return ready;
    return markCount() > 0;
}

juce::String CleanupPanel::getRowStatus() const
{
    const auto& name = info->name;
    // Covers both no recording and detection running, for example "Clicks...".
    if (! hasResult || busy)
        return name + "...";
    if (! info->hasMarks())
        return name + (isActive() ? ": on" : ": off");

    const auto n = juce::String (markCount());
    if (isActive())
        return name + (info->kind == cleanClicks ? ": repairing " : ": reducing ") + n;
    return name + ": " + n + " found";
}

juce::String CleanupPanel::settingsWithoutEffectText() const
{
    static const juce::String nothingYet = "On, set to nothing yet: click the robot for what's recommended";
    // The entries of values are read at the fixed indices above.
    const auto& v = values;
    switch (info->kind)
    {
        case cleanEq:
        {
            // The EQ counts as doing nothing when every one of the first eqBandValues entries is
            // within 0.05 dB of zero and the high-pass entry is below 20 Hz.
            const auto flat = std::all_of (v.begin(), v.begin() + eqBandValues,
                                           [] (float x) { return std::abs (x) < eqNoBandDb; });
            return v[eqHighPassValue] < eqHighPassOffHz && flat ? nothingYet : juce::String();
        }
        case cleanCompressor:
            // The compressor does nothing at a ratio of 1 or below with gain within 0.05 dB of
            // zero, whatever the threshold is.
            return v[compressorRatioValue] <= 1.0f && std::abs (v[compressorGainValue]) < noGainDb ? nothingYet
                                                                                                   : juce::String();
        case cleanTone:
            return v[toneDriveValue] <= 0.0f ? nothingYet : juce::String();
        // Other kinds never report an empty setting.
        default:
            return {};
    }
}

juce::String CleanupPanel::getDockStatus() const
{
    const auto& heading = info->heading;
    if (! hasResult)
        return heading;
    if (busy)
        return heading + ": listening...";

    const auto active = isActive();
    if (info->hasMarks())
    {
        const auto n = markCount();
        if (n == 0)
            return "No " + info->markPlural + " found";
        const auto counted = juce::String (n) + " " + pluralFor (n);
        if (active)
            return (info->kind == cleanClicks ? "Repairing " : "Turning down ") + counted;
        return "Found " + counted + ", left as they are";
    }

    // The settings are read once, so A, Manual and Values all come from the same block.
    const auto s = getSettings();
    // Only an active tool set by hand can show the "set to nothing yet" hint, and it takes the
    // place of the kind's own line.
    if (active && s.Manual)
        if (const auto nothing = settingsWithoutEffectText(); nothing.isNotEmpty())
            return nothing;

    switch (info->kind)
    {
        case cleanNoise:
            // With A at 10 this reads "Reducing noise by up to 10.0 dB".
            return active ? "Reducing noise by up to " + oneDecimal (s.A) + " dB" : "Noise not reduced";
        case cleanReverb:
            return active ? "Reducing reverb by " + rounded (s.A) + " %" : "Reverb not reduced";
        case cleanEq:
            if (! active)
                return "Voice not EQ'd";
            // In recommended mode A is the share of the suggestion: A at 100 reads "Shaping the
            // voice (100 % of the suggestion)".
            return s.Manual ? juce::String ("EQ set by hand")
                            : "Shaping the voice (" + rounded (s.A) + " % of the suggestion)";
        case cleanCompressor:
        {
            if (! active)
                return "Not compressed";
            if (! s.Manual)
                return "Compressing, " + rounded (s.A) + " %";
            // A ratio at or above infiniteRatio is shown as a fixed symbol instead of a number,
            // and any lower ratio with one decimal.
            const auto ratio = s.Values[compressorRatioValue] >= infiniteRatio
                                   ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"))
                                   : oneDecimal (s.Values[compressorRatioValue]);
            // A threshold of -18 and a ratio of 4 read "Compressing at -18.0 dB, 4.0:1".
            return "Compressing at " + oneDecimal (s.Values[compressorThresholdValue]) + " dB, " + ratio + ":1";
        }
        case cleanTone:
            if (! active)
                return "No colour added";
            return s.Manual ? "Adding colour, drive " + oneDecimal (s.Values[toneDriveValue]) + " dB"
                            : "Adding colour, " + rounded (s.A) + " %";
        // Kinds not named above take the heading: with A at 100, "<heading> applied, 100 %".
        default:
            // The EQ fixes and boxiness: the tool, whether it is applied, and how much.
            return active ? heading + " applied, " + rounded (s.A) + " %" : heading + " not applied";
    }
}

//==============================================================================
void CleanupPanel::paint (juce::Graphics& g)
{
    // The fill covers the whole area, which setOpaque in the constructor relies on.
    g.fillAll (juce::Colour (palette::background));
    g.setColour (juce::Colour (palette::border));
    drawPanelFrame (g, getLocalBounds());
}

void CleanupPanel::resized()
{
    CleanupPanelShape shape;
    shape.hasMarks = info->hasMarks();
    shape.hasView = hasView();
    // Only the compressor's view is laid out at its compact fixed size.
    shape.compactView = info->kind == cleanCompressor;
    // The voice kinds report no rows, so the layout reserves no space for their hidden sliders.
    shape.numRows = isVoiceKind (info->kind) ? 0 : (int) rows.size();
    shape.hasOption = info->optionText.isNotEmpty();

    const auto l = layoutCleanupPanel (getLocalBounds(), shape);
    // The header gets the headphones only while they are visible, and the view's recommended
    // button only when a view exists.
    layoutHeaderRow (l.header, headingLabel, powerSwitch, listenButton.isVisible() ? &listenButton : nullptr,
                     view != nullptr ? &view->recommendedButton : nullptr);
    if (view != nullptr)
        view->setBounds (l.view);
    statusLabel.setBounds (l.status);
    previousButton.setBounds (l.previous);
    stepLabel.setBounds (l.stepLabel);
    nextButton.setBounds (l.next);
    playOnlyToggle.setBounds (l.playOnly);
    // Rows beyond the layout's fixed row arrays are left where they are.
    for (std::size_t k = 0; k < rows.size() && k < l.rowSliders.size(); ++k)
    {
        rows[k]->label.setBounds (l.rowLabels[k]);
        rows[k]->slider.setBounds (l.rowSliders[k]);
    }
    optionToggle.setBounds (l.option);
    changesLabel.setBounds (l.changes);
}
