// MainComponent: the Pauses section, the dock panel that holds the Pauses
// controls under a title row with their switch and headphones, and what
// follows the Pauses switch and the output mode: which controls are enabled,
// the Pauses row of the tools list and the words of the pause-mode choice.

#include "app/MainComponent.h"

#include "app/PauseSectionLayout.h"
#include "model/InfoLineText.h"
#include "ui/HeaderRow.h"
#include "ui/Palette.h"
#include "ui/PanelControls.h"

namespace palette = vellora::ui::palette;

namespace
{
constexpr float titleFontHeight = 18.0f;
constexpr int labelWidthExtra = 12;

/** A label's text width in its own font, with its left and right borders. */
int textWidthWithBorders (const juce::Label& label)
{
    const auto border = label.getBorderSize();
    // Adds the label's left and right border to its text width, rounded to whole pixels: borders
    // of 4 and 4 around text 83.6 px wide give 92.
    return border.getLeft() + border.getRight() + juce::roundToInt (label.getFont().getStringWidthFloat (label.getText()));
}
} // namespace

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
    // Children added later sit above earlier ones, so the title row's switch, headphones and robot
    // are stacked over the rows.
    for (auto* c : controls)
        pauseSection.addAndMakeVisible (c);

    auto& title = pauseSection.getTitle();
    // The section's bold title font, at its own height.
    title.setFont (juce::Font (titleFontHeight, juce::Font::bold));
    title.setColour (juce::Label::textColourId, juce::Colour (palette::text));

    auto& powerSwitch = pauseSection.getSwitch();
    powerSwitch.setTooltip ("Pauses: on / off. On, the pauses are muted or cut as set here; off, nothing is cut, muted, "
                            "padded, faded or trimmed: the saved file is the recording as it is, changed only by the tools "
                            "you turn on (listening to Edited still skips the pauses). Switch it off and on while it plays "
                            "to compare.");
    // The switch starts on, and afterwards it mirrors the inverse of bypassToggle:
    // updatePausesEnabled sets it silently from there.
    powerSwitch.setToggleState (true, juce::dontSendNotification);
    powerSwitch.onClick = [this]
    {
        // The switch acts only through bypassToggle. A synchronous notification runs
        // bypassToggle's onClick (updatePausesEnabled, readPauseParams, updateEdit) before this
        // handler returns.
        bypassToggle.setToggleState (! pauseSection.getSwitch().getToggleState(), juce::sendNotificationSync);
    };

    auto& headphones = pauseSection.getListenButton();
    vellora::ui::setUpHeadphones (
        headphones, "Hear only what's cut, one pause after another, at its real level (the same as Cuts at the top).");
    headphones.onClick = [this]
    {
        // Headphones on choose the Cuts play mode and off go back to Edited, each by toggling that
        // button with its own click handling.
        auto& mode = pauseSection.getListenButton().getToggleState() ? cutsButton : editedButton;
        mode.setToggleState (true, juce::sendNotificationSync);
    };

    pausesRow.onClick = [this] { openToolTab (toolTabs::pauses, true); };
    // Added hidden; the section shows only once something makes it visible.
    addChildComponent (pauseSection);
    // Gives the tools list's Pauses row its text and colour before anything is laid out.
    updatePausesRow();

    const auto& thresholdName = thresholdSlider.getNameLabel();
    longPausesLabel.setText ("Long pauses", juce::dontSendNotification);
    // The Long pauses label takes the threshold name's font, colour and border, so it matches the
    // slider names and layoutPauseSection measures it the same way.
    longPausesLabel.setFont (thresholdName.getFont());
    longPausesLabel.setColour (juce::Label::textColourId, thresholdName.findColour (juce::Label::textColourId));
    longPausesLabel.setBorderSize (thresholdName.getBorderSize());
    pauseSection.addAndMakeVisible (longPausesLabel);

    auto& keepPauseName = keepPauseSlider.getNameLabel();
    // A first wording from the output mode; updatePauseModeTexts later replaces it with the
    // wording from the pause-mode texts.
    keepPauseName.setText (getOutputMode() == outputModeMute ? "Room tone kept" : "Shorten to", juce::dontSendNotification);
    pauseSection.addAndMakeVisible (keepPauseName);

    // The panel calls back with its bounds each time it lays out, so the rows follow the dock's
    // size.
    pauseSection.onLayout = [this] (juce::Rectangle<int> bounds) { layoutPauseSection (bounds); };
}

void MainComponent::layoutPauseSection (juce::Rectangle<int> bounds)
{
    // Each row label's width is its measured text plus labelWidthExtra; only the threshold text is
    // passed bare.
    const auto width = [] (const juce::Label& label) { return textWidthWithBorders (label) + labelWidthExtra; };

    PauseSectionLabels labels;
    labels.thresholdText = textWidthWithBorders (thresholdSlider.getNameLabel());
    labels.longPauses = width (longPausesLabel);
    labels.minGap = width (minGapSlider.getNameLabel());
    labels.minSpeech = width (minSpeechSlider.getNameLabel());
    labels.pad = width (padSlider.getNameLabel());
    labels.fade = width (fadeSlider.getNameLabel());

    // The leading :: calls the free layout function, not this member of the same name.
    const auto layout = ::layoutPauseSection (bounds, labels);

    // The robot sits in the title row, where a panel keeps its second button.
    layoutHeaderRow (layout.titleRow, pauseSection.getTitle(), pauseSection.getSwitch(),
                     &pauseSection.getListenButton(), &autoThresholdButton);

    // This order has to match layout.rows index for index: threshold, Long pauses with the mode
    // choice, kept pause, minimum gap, minimum speech, padding, fades.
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

    // The eye button and Trim lie outside the rows and get their own rectangles.
    thresholdLineButton.setBounds (layout.thresholdLineButton);
    trimToggle.setBounds (layout.trim);
}

//==============================================================================
void MainComponent::updatePausesEnabled()
{
    const auto on = ! bypassToggle.getToggleState();
    // Set silently, so the switch's onClick does not flip bypassToggle back and loop.
    pauseSection.getSwitch().setToggleState (on, juce::dontSendNotification);
    updatePausesRow();

    const std::initializer_list<juce::Component*> controls {
        &thresholdSlider, &minGapSlider, &padSlider, &minSpeechSlider, &fadeSlider, &pauseModeChoice, &trimToggle,
        &thresholdLineButton
    };
    // Every Pauses control follows the switch, apart from the kept-pause slider and the robot,
    // which have extra conditions below.
    for (auto* c : controls)
        c->setEnabled (on);

    // The kept-pause length only means something when pauses are shortened; readPauseParams
    // applies the same rule from params.keepPart.
    keepPauseSlider.setEnabled (on && pauseModeChoice.getSelectedId() == pauseModeKeepPart);
    // The recommended threshold is picked from the analysed levels, so the robot waits for the
    // analysis.
    autoThresholdButton.setEnabled (on && isAnalysed());
}

void MainComponent::updatePausesRow()
{
    const auto off = bypassToggle.getToggleState();
    const auto& detection = edit.getDetection();
    // The row's words come from the bypass state, the analysis, whether sound was found, the
    // number of cuts and the output mode.
    pausesRow.setButtonText (pausesRowText (off, isAnalysed(), detection.hasSound, (int) detection.cuts.size(), getOutputMode()));

    // Accent while the pauses are on, plain text while bypassed; setting both the off and on text
    // colours keeps the row the same colour whatever its toggle state.
    const auto colour = juce::Colour (off ? palette::text : palette::accent);
    pausesRow.setColour (juce::TextButton::textColourOffId, colour);
    pausesRow.setColour (juce::TextButton::textColourOnId, colour);
    pausesRow.setTooltip (pausesRowTooltip);
}

void MainComponent::updatePauseModeTexts()
{
    const auto& texts = getPauseModeTexts (getOutputMode());

    // Renames both items in place, so their ids and the selection stay as they are.
    pauseModeChoice.changeItemText (pauseModeKeepPart, texts.keepPartItem);
    pauseModeChoice.changeItemText (pauseModeRemoveAll, texts.removeAllItem);
    // Sets the shown text again from the selected id so it uses the new wording.
    pauseModeChoice.setText (texts.itemText (pauseModeChoice.getSelectedId()), juce::dontSendNotification);
    pauseModeChoice.setTooltip (texts.choiceTooltip);
    // The Long pauses label shares the choice's tooltip.
    longPausesLabel.setTooltip (texts.choiceTooltip);

    keepPauseSlider.getNameLabel().setText (texts.keepPauseLabel, juce::dontSendNotification);
    keepPauseSlider.setTooltip (texts.keepPauseTooltip);
}
