// MainComponent: the Pauses controls (the six bar sliders, the pause-mode and
// output-mode choices, Trim, the Pauses switch, the automatic threshold and
// the threshold line), the section that holds them, and the edit they drive.

#include "app/MainComponent.h"

#include "app/PauseSectionLayout.h"
#include "model/AutoThreshold.h"
#include "model/InfoLineText.h"
#include "ui/HeaderRow.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
constexpr float sliderNameFontHeight = 15.0f, titleFontHeight = 18.0f;
constexpr int sliderTextBoxWidth = 74, sliderTextBoxHeight = 24;
constexpr int labelWidthExtra = 12;
constexpr int choiceCut = 1, choiceMute = 2;              // the output-mode choice's item ids
constexpr int keepPartItem = 1, removeAllItem = 2;        // the pause-mode choice's item ids

/** A label's width as the section measures it: borders, text and 12 pixels. */
int textWidthWithBorders (const juce::Label& label)
{
    const auto border = label.getBorderSize();
    return border.getLeft() + border.getRight() + juce::roundToInt (label.getFont().getStringWidthFloat (label.getText()));
}
} // namespace

//==============================================================================
void MainComponent::setUpPausesControls (const WindowSettings& preferences)
{
    outputModeChoice.addItem ("Mute pauses (same length)", choiceMute);
    outputModeChoice.addItem ("Cut pauses out (shorter)", choiceCut);
    outputModeChoice.setSelectedId (preferences.outputMode == outputModeCut ? choiceCut : choiceMute, juce::dontSendNotification);
    outputModeChoice.setTooltip ("Output. Mute keeps the file exactly as long as the recording, with the pauses silenced, "
                                 "so it stays in sync with other tracks. Cut takes the pauses out and makes a shorter file.");
    outputModeChoice.onChange = [this]
    {
        settingsFile->setValue (settingsKeys::outputMode, outputModeChoice.getSelectedId());
        updatePauseModeTexts();
        updateEdit();
    };
    outputModeChoice.setWantsKeyboardFocus (false);

    const PauseParams start;
    setUpSlider (thresholdSlider, "Threshold", -80.0, -6.0, 0.1, " dB", start.threshold, 0.0);
    thresholdSlider.setTooltip ("Anything quieter than this is a pause. Set it between the room noise and your quietest breath.");
    setUpSlider (minGapSlider, "Cut pauses longer than", 100.0, 3000.0, 10.0, " ms", start.minGap, 600.0);
    minGapSlider.setTooltip ("Pauses shorter than this (between words, breaths) are never touched.");
    setUpSlider (padSlider, "Keep padding", 0.0, 500.0, 5.0, " ms", start.pad, 120.0);
    padSlider.setTooltip ("Audio kept before and after speech so breaths and word endings aren't clipped.");
    setUpSlider (keepPauseSlider, {}, 100.0, 2000.0, 10.0, " ms", start.keepPause, 500.0);
    setUpSlider (minSpeechSlider, "Ignore blips under", 0.0, 300.0, 5.0, " ms", start.minSpeech, 60.0);
    minSpeechSlider.setTooltip ("Clicks, bumps and mouth noises shorter than this don't count as speech.");
    setUpSlider (fadeSlider, "Fades", 2.0, 300.0, 1.0, " ms", start.fade, 40.0);
    fadeSlider.setTooltip ("How gently each cut goes: with Cut, the crossfade from one side of a pause to the other; "
                           "with Mute, the fade into and out of the silence. Longer is smoother and more subtle. It always "
                           "fades in the pause, never on your words: at most as long as the pause left there minus the padding.");

    autoThresholdButton.setIcon ("bot.svg", false);
    autoThresholdButton.setOnColour (juce::Colour (palette::accent));
    autoThresholdButton.setClickingTogglesState (true);
    autoThresholdButton.onClick = [this] { autoThresholdClicked(); };
    autoThresholdButton.setTooltip ("Recommended threshold: picked from this file's room noise and speech (and above the "
                                    "other speaker's leak once Bleed finds it), following as that changes. Moving the "
                                    "threshold yourself turns it off; click the robot to pick again.");
    addAndMakeVisible (autoThresholdButton);

    thresholdLineButton.setIcons ("eye.svg", "eye-off.svg", false);
    thresholdLineButton.setCanvasScale (true);
    thresholdLineButton.setClickingTogglesState (true);
    thresholdLineButton.setTooltip ("Show or hide the threshold line. It still works while hidden; this only moves it out "
                                    "of the way. Double-clicking the line hides it too.");
    thresholdLineButton.onClick = [this] { waveform.setShowThreshold (! thresholdLineButton.getToggleState()); };
    addAndMakeVisible (thresholdLineButton);
    waveform.onThresholdHidden = [this] { thresholdLineButton.setToggleState (true, juce::dontSendNotification); };
    waveform.onOverviewResized = [this] { layoutToolPanels(); };

    pauseModeChoice.addItem ("Shorten pauses to", keepPartItem);
    pauseModeChoice.addItem ("Remove pauses", removeAllItem);
    pauseModeChoice.setSelectedId (keepPartItem, juce::dontSendNotification);
    pauseModeChoice.onChange = [this]
    {
        readPauseParams();
        updateEdit();
    };
    for (auto* choice : { &outputModeChoice, &pauseModeChoice })
    {
        choice->setLookAndFeel (&vellora::ui::Look::getInstance());
        choice->setWantsKeyboardFocus (false);
        choice->setMouseClickGrabsKeyboardFocus (false);
    }
    addAndMakeVisible (pauseModeChoice);
    updatePauseModeTexts();

    trimToggle.setToggleState (start.trimEnds, juce::dontSendNotification);
    trimToggle.setTooltip ("Also cut the silence before the first and after the last word");
    trimToggle.onClick = [this]
    {
        readPauseParams();
        updateEdit();
    };

    bypassToggle.setTooltip ("Bypass the editing: nothing is cut or muted, no padding, fades or trimming, so the saved "
                             "file is the recording exactly as it is. Only the tools you turn on (Noise, say) change it. "
                             "For a recording that's already edited. Listening to Edited still skips the pauses, and the "
                             "threshold still says where the talking is, for the tools.");
    bypassToggle.setClickingTogglesState (true);
    bypassToggle.onClick = [this]
    {
        updatePausesEnabled();
        readPauseParams();
        updateEdit();
    };
    for (auto* toggle : { &trimToggle, &bypassToggle })
    {
        toggle->setWantsKeyboardFocus (false);
        toggle->setMouseClickGrabsKeyboardFocus (false);
    }
    addChildComponent (bypassToggle);
}

void MainComponent::setUpSlider (BarSlider& slider, const juce::String& name, double minimum, double maximum,
                                 double step, const juce::String& suffix, double value, double middle)
{
    slider.setRange (minimum, maximum, step);
    if (middle > 0.0)
        slider.setSkewFactor (std::log (0.5) / std::log ((middle - minimum) / (maximum - minimum)), false);

    slider.setTextValueSuffix (suffix);
    slider.setNumDecimalPlacesToDisplay (step < 1.0 ? 1 : 0);

    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, sliderTextBoxWidth, sliderTextBoxHeight);
    slider.setSliderSnapsToMousePosition (false);
    slider.setMouseCursor (juce::MouseCursor::NormalCursor);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    slider.setValue (value, juce::dontSendNotification);
    slider.setWantsKeyboardFocus (false);
    slider.setMouseClickGrabsKeyboardFocus (false);
    slider.onValueChange = [this]
    {
        readPauseParams();
        updateEdit();
    };
    addAndMakeVisible (slider);

    auto& label = slider.getNameLabel();
    label.setText (name, juce::dontSendNotification);
    label.setFont (juce::Font (sliderNameFontHeight));
    label.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (label);
}

//==============================================================================
void MainComponent::setUpPauseSection()
{
    // The section holds its controls in the order they are laid out.
    const std::initializer_list<juce::Component*> controls {
        &thresholdSlider.getNameLabel(), &thresholdSlider, &thresholdLineButton, &pauseModeChoice, &keepPauseSlider,
        &minGapSlider.getNameLabel(), &minGapSlider, &minSpeechSlider.getNameLabel(), &minSpeechSlider,
        &padSlider.getNameLabel(), &padSlider, &fadeSlider.getNameLabel(), &fadeSlider, &trimToggle,
        &pauseSection.getTitle(), &pauseSection.getSwitch(), &pauseSection.getListenButton(), &autoThresholdButton
    };
    for (auto* c : controls)
        pauseSection.addAndMakeVisible (c);

    auto& title = pauseSection.getTitle();
    title.setFont (juce::Font (titleFontHeight, juce::Font::bold));
    title.setColour (juce::Label::textColourId, juce::Colour (palette::text));

    auto& powerSwitch = pauseSection.getSwitch();
    powerSwitch.setTooltip ("Pauses: on / off. On, the pauses are muted or cut as set here; off, nothing is cut, muted, "
                            "padded, faded or trimmed: the saved file is the recording as it is, changed only by the tools "
                            "you turn on (listening to Edited still skips the pauses). Switch it off and on while it plays "
                            "to compare.");
    powerSwitch.setToggleState (true, juce::dontSendNotification);
    powerSwitch.onClick = [this]
    {
        bypassToggle.setToggleState (! pauseSection.getSwitch().getToggleState(), juce::sendNotificationSync);
    };

    auto& headphones = pauseSection.getListenButton();
    headphones.setIcon ("headphones.svg", false);
    headphones.setOnColour (juce::Colour (palette::accent));
    headphones.setClickingTogglesState (true);
    headphones.setTooltip ("Hear only what's cut, one pause after another, at its real level (the same as Cuts at the top).");
    headphones.onClick = [this]
    {
        auto& mode = pauseSection.getListenButton().getToggleState() ? cutsButton : editedButton;
        mode.setToggleState (true, juce::sendNotificationSync);
    };

    pausesRow.onClick = [this] { openToolTab (toolTabs::pauses, true); };
    addChildComponent (pauseSection);
    updatePausesRow();

    const auto& thresholdName = thresholdSlider.getNameLabel();
    longPausesLabel.setText ("Long pauses", juce::dontSendNotification);
    longPausesLabel.setFont (thresholdName.getFont());
    longPausesLabel.setColour (juce::Label::textColourId, thresholdName.findColour (juce::Label::textColourId));
    longPausesLabel.setBorderSize (thresholdName.getBorderSize());
    pauseSection.addAndMakeVisible (longPausesLabel);

    auto& keepPauseName = keepPauseSlider.getNameLabel();
    keepPauseName.setText (getOutputMode() == outputModeMute ? "Room tone kept" : "Shorten to", juce::dontSendNotification);
    pauseSection.addAndMakeVisible (keepPauseName);

    pauseSection.onLayout = [this] (juce::Rectangle<int> bounds) { layoutPauseSection (bounds); };
}

void MainComponent::layoutPauseSection (juce::Rectangle<int> bounds)
{
    const auto width = [] (const juce::Label& label) { return textWidthWithBorders (label) + labelWidthExtra; };

    PauseSectionLabels labels;
    labels.thresholdText = textWidthWithBorders (thresholdSlider.getNameLabel());
    labels.longPauses = width (longPausesLabel);
    labels.minGap = width (minGapSlider.getNameLabel());
    labels.minSpeech = width (minSpeechSlider.getNameLabel());
    labels.pad = width (padSlider.getNameLabel());
    labels.fade = width (fadeSlider.getNameLabel());

    const auto layout = ::layoutPauseSection (bounds, labels);

    // The robot sits in the title row, where a panel keeps its second button.
    layoutHeaderRow (layout.titleRow, pauseSection.getTitle(), pauseSection.getSwitch(),
                     &pauseSection.getListenButton(), &autoThresholdButton);

    const std::pair<juce::Label*, juce::Component*> rows[] = {
        { &thresholdSlider.getNameLabel(), &thresholdSlider },
        { &longPausesLabel, &pauseModeChoice },
        { &keepPauseSlider.getNameLabel(), &keepPauseSlider },
        { &minGapSlider.getNameLabel(), &minGapSlider },
        { &minSpeechSlider.getNameLabel(), &minSpeechSlider },
        { &padSlider.getNameLabel(), &padSlider },
        { &fadeSlider.getNameLabel(), &fadeSlider },
    };
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        rows[i].first->setBounds (layout.rows[i].label);
        rows[i].second->setBounds (layout.rows[i].control);
    }

    thresholdLineButton.setBounds (layout.thresholdLineButton);
    trimToggle.setBounds (layout.trim);
}

//==============================================================================
int MainComponent::getOutputMode() const
{
    return outputModeChoice.getSelectedId() == choiceCut ? outputModeCut : outputModeMute;
}

PauseControlValues MainComponent::getPauseControlValues() const
{
    PauseControlValues values;
    values.threshold = thresholdSlider.getValue();
    values.minSpeech = minSpeechSlider.getValue();
    values.minGap = minGapSlider.getValue();
    values.pad = padSlider.getValue();
    values.keepPause = keepPauseSlider.getValue();
    values.fade = fadeSlider.getValue();
    values.pauseModeId = pauseModeChoice.getSelectedId();
    values.trimEnds = trimToggle.getToggleState();
    return values;
}

void MainComponent::setPauseControlValues (const PauseControlValues& values)
{
    thresholdSlider.setValue (values.threshold, juce::dontSendNotification);
    minGapSlider.setValue (values.minGap, juce::dontSendNotification);
    padSlider.setValue (values.pad, juce::dontSendNotification);
    fadeSlider.setValue (values.fade, juce::dontSendNotification);
    keepPauseSlider.setValue (values.keepPause, juce::dontSendNotification);
    minSpeechSlider.setValue (values.minSpeech, juce::dontSendNotification);
    pauseModeChoice.setSelectedId (values.pauseModeId == removeAllItem ? removeAllItem : keepPartItem,
                                   juce::dontSendNotification);
    trimToggle.setToggleState (values.trimEnds, juce::dontSendNotification);
}

void MainComponent::readPauseParams()
{
    const auto params = ::readPauseParams (getPauseControlValues());
    edit.setPauseParams (params);
    edit.setBypass (bypassToggle.getToggleState());
    keepPauseSlider.setEnabled (params.keepPart && ! bypassToggle.getToggleState());
}

void MainComponent::updatePausesEnabled()
{
    const auto on = ! bypassToggle.getToggleState();
    pauseSection.getSwitch().setToggleState (on, juce::dontSendNotification);
    updatePausesRow();

    const std::initializer_list<juce::Component*> controls {
        &thresholdSlider, &minGapSlider, &padSlider, &minSpeechSlider, &fadeSlider, &pauseModeChoice, &trimToggle,
        &thresholdLineButton
    };
    for (auto* c : controls)
        c->setEnabled (on);

    keepPauseSlider.setEnabled (on && pauseModeChoice.getSelectedId() == keepPartItem);
    autoThresholdButton.setEnabled (on && isAnalysed());
}

void MainComponent::updatePausesRow()
{
    const auto off = bypassToggle.getToggleState();
    const auto& detection = edit.getDetection();
    pausesRow.setButtonText (pausesRowText (off, isAnalysed(), detection.hasSound, (int) detection.cuts.size(), getOutputMode()));

    const auto colour = juce::Colour (off ? palette::text : palette::accent);
    pausesRow.setColour (juce::TextButton::textColourOffId, colour);
    pausesRow.setColour (juce::TextButton::textColourOnId, colour);
    pausesRow.setTooltip (pausesRowTooltip);
}

void MainComponent::updatePauseModeTexts()
{
    const auto& texts = getPauseModeTexts (getOutputMode());

    pauseModeChoice.changeItemText (keepPartItem, texts.keepPartItem);
    pauseModeChoice.changeItemText (removeAllItem, texts.removeAllItem);
    pauseModeChoice.setText (texts.itemText (pauseModeChoice.getSelectedId()), juce::dontSendNotification);
    pauseModeChoice.setTooltip (texts.choiceTooltip);
    longPausesLabel.setTooltip (texts.choiceTooltip);

    keepPauseSlider.getNameLabel().setText (texts.keepPauseLabel, juce::dontSendNotification);
    keepPauseSlider.setTooltip (texts.keepPauseTooltip);
}

//==============================================================================
float MainComponent::recommendedThreshold() const
{
    // The valley picker needs a found bleed profile, which no analysis makes yet.
    return pickThresholdFromPercentiles (edit.activeBlockLevels());
}

void MainComponent::applyAutoThreshold()
{
    thresholdSlider.setValue (recommendedThreshold(), juce::sendNotificationSync);
    setAutoThreshold (true);
}

void MainComponent::autoThresholdClicked()
{
    if (autoThresholdButton.getToggleState() && isAnalysed())
        applyAutoThreshold();
    else
        autoThreshold = false;
}

void MainComponent::setAutoThreshold (bool shouldFollow)
{
    autoThreshold = shouldFollow;
    autoThresholdValue = (float) thresholdSlider.getValue();
    autoThresholdButton.setToggleState (shouldFollow, juce::dontSendNotification);
}

void MainComponent::followAutoThreshold()
{
    setAutoThreshold (true);
}
