// MainComponent: the controls of the top bar and the info line, set up once
// at construction with their texts, ranges, starting values and handlers.
// No handler runs while they are set up: every value is set silently.

#include "app/MainComponent.h"

#include "model/PlaybackKnobs.h"
#include "storage/StoredPath.h"
#include "ui/Palette.h"
#include "ui/PanelControls.h"

namespace palette = vellora::ui::palette;
using vellora::ui::refuseFocus;

namespace
{
// Point sizes for the recording's name (bold) and details labels; the next line sizes the knob
// labels, the floating readout and the hint and status labels of the info line.
constexpr float nameFontHeight = 17.0f, detailsFontHeight = 16.0f;
constexpr float knobLabelFontHeight = 15.0f, readoutFontHeight = 16.0f, infoFontHeight = 16.0f;
// With JUCE's minimum horizontal scale, the hint label may squeeze its text down to 70% width
// before it truncates, while the name and status labels keep 1.0 and never squeeze.
constexpr float hintMinimumScale = 0.7f;
// Pixels of padding left and right inside the name and details labels; top and bottom stay zero.
constexpr int labelSideBorder = 4;

// ARGB value painted behind the floating knob readout, which also gets the palette's border colour
// as an outline.
constexpr juce::uint32 readoutBackground = 0xff0b0d0e;
// Opacity of the info button while the info line is off; it goes back to 1.0 when switched on,
// both when the stored preference is applied and on each click.
constexpr float infoOffAlpha = 0.35f;

// The knobs turn from 210 to 510 degrees and take a 160-pixel drag end to end.
constexpr float knobStartAngle = 3.6651917f, knobEndAngle = 8.901179f;
// Pixels of drag for the knob's whole range, given to setMouseDragSensitivity; velocity mode is
// off, so the value follows drag distance alone.
constexpr int knobDragPixels = 160;
// The volume knob runs in dB from volumeOffDb up to 0 in 0.1 dB steps, and the skew puts -15 dB at
// the knob's halfway angle instead of the arithmetic middle.
constexpr double volumeMiddleDb = -15.0, volumeStepDb = 0.1;
// Pan runs from -50 to +50 in whole steps and is stored under the pan50 key; 0 is centre and the
// double-click value.
constexpr double panLimit = 50.0, panStep = 1.0;

// Flags put into a component's properties: bipolar is set on the pan knob, wrap on the hint and
// status labels.
const juce::Identifier bipolarProperty { "bipolar" };
const juce::Identifier wrapProperty { "wrap" };

// Gives a button its off and on icons and its tooltip; buttons whose look doesn't change pass the
// same file twice, and recolourAll goes to setIcons unchanged.
void setUpIconButton (vellora::ui::IconButton& button, const juce::String& offIcon, const juce::String& onIcon,
                      bool recolourAll, const juce::String& tooltip)
{
    button.setIcons (offIcon, onIcon, recolourAll);
    button.setTooltip (tooltip);
}

// The rotary setup the volume and pan knobs share: no text box, since values appear in the
// separate readout, the wheel turns them, and refuseFocus keeps them from taking keyboard focus.
void setUpKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.setRotaryParameters (knobStartAngle, knobEndAngle, true);
    knob.setMouseDragSensitivity (knobDragPixels);
    knob.setVelocityBasedMode (false);
    knob.setScrollWheelEnabled (true);
    refuseFocus (knob);
}
} // namespace

//==============================================================================
void MainComponent::setUpControls (const WindowSettings& preferences)
{
    // Transport, mode and name controls come first; then the clock, whose mode toggle writes the
    // clockRemaining key each time it changes.
    setUpTransportButtons();
    setUpModeButtons();
    setUpRecordingLabels();

    clock.setShowTimeLeft (preferences.clockRemaining);
    clock.onModeChanged = [this] (bool showTimeLeft) { settingsFile->setValue (settingsKeys::clockRemaining, showTimeLeft); };
    addAndMakeVisible (clock);
    addAndMakeVisible (colourKey);

    // The knobs take the stored volume and pan; the pause controls take their stored settings.
    setUpKnobs (preferences);
    setUpPausesControls (preferences);

    // Both flags are only stored here; the colour key's hide handler turns the key off through
    // setShowColourKey.
    showColourKey = preferences.showColourKey;
    hideInfo = preferences.hideInfo;
    colourKey.onHide = [this] { setShowColourKey (false); };

    setUpDock();
    setUpPauseSection();

    // The stored height is applied before its handler is attached; later, a changed height is
    // saved and the whole window is laid out again with resized().
    waveform.setOverviewHeight (preferences.overviewHeight);
    waveform.onOverviewHeightChanged = [this] (int height)
    {
        settingsFile->setValue (settingsKeys::overviewHeight, height);
        resized();
    };

    // Naming comes last, after every control in its list has been set up.
    setUpInfoLine (preferences);
    identifyControls();
}

void MainComponent::identifyControls()
{
    // Stable names for automation and tests, independent of the texts shown.
    const std::pair<juce::Component*, const char*> controls[] = {
        { &backToStartButton, "backToStart" }, { &previousButton, "previous" }, { &playButton, "play" },
        { &nextButton, "next" }, { &stopButton, "stop" }, { &muteButton, "mute" }, { &loopButton, "loop" },
        { &originalButton, "original" }, { &editedButton, "edited" }, { &cutsButton, "cuts" },
        { &nameLabel, "name" }, { &detailsLabel, "details" }, { &hintLabel, "hint" }, { &clock, "clock" },
        { &panKnob, "pan" }, { &readout, "readout" }, { &colourKey, "colourKey" }, { &pauseModeChoice, "pauseMode" },
        { &trimToggle, "trim" }, { &bypassToggle, "bypass" }, { &autoThresholdButton, "autoThreshold" },
        { &pauseSection, "pauseSection" }, { &pauseSection.getSwitch(), "pausesSwitch" },
        { &pauseSection.getListenButton(), "pausesHeadphones" }, { &longPausesLabel, "longPauses" },
        { &pausesRow, "pausesRow" }, { &toolsTab, "toolsTab" }, { &pausesTab, "pausesTab" }, { &toolsList, "toolsList" },
        { &loudnessPanel, "loudnessPanel" }, { &loudnessRow, "loudnessRow" }, { &loudnessTab, "loudnessTab" },
        { &sibilancePanel, "sibilancePanel" }, { &sibilanceRow, "sibilanceRow" }, { &sibilanceTab, "sibilanceTab" },
        { &bleedPanel, "bleedPanel" }, { &bleedRow, "bleedRow" }, { &bleedTab, "bleedTab" },
        { &humPanel, "humPanel" }, { &humRow, "humRow" }, { &humTab, "humTab" },
        { &thresholdLineButton, "thresholdLine" }, { &waveform, "waveform" }, { &infoButton, "info" },
        { &statusLabel, "status" }, { &thresholdSlider, "threshold" }, { &minGapSlider, "minGap" }, { &padSlider, "pad" },
        { &keepPauseSlider, "keepPause" }, { &minSpeechSlider, "minSpeech" }, { &fadeSlider, "fade" },
        { &volumeKnob, "volume" }, { &panLabel, "panLabel" }, { &volumeLabel, "volumeLabel" },
    };
    // Pairs are applied in array order, so a control listed twice would keep its later name.
    for (const auto& [component, id] : controls)
        component->setComponentID (id);

    // The menu bar's items are its children, one per menu, left to right: "menuFile" ... "menuHelp".
    menuBar.setComponentID ("menuBar");
    // Names are matched to the bar's children by position, and the loop stops at the shorter
    // count, so extra children or names stay unnamed; with names File, Edit, View, Help and four
    // children, the IDs become "menuFile" through "menuHelp".
    const auto menuNames = getMenuBarNames();
    for (int i = 0; i < menuBar.getNumChildComponents() && i < menuNames.size(); ++i)
        menuBar.getChildComponent (i)->setComponentID ("menu" + menuNames[i]);
}

void MainComponent::setUpTransportButtons()
{
    setUpIconButton (backToStartButton, "skip-back.svg", "skip-back.svg", true, "Back to the start (Home)");
    // Seeks to frame 0 and clears the waveform's user-scrolled flag.
    backToStartButton.onClick = [this]
    {
        seekTo (0);
        waveform.setUserScrolled (false);
    };

    setUpIconButton (previousButton, "rewind.svg", "rewind.svg", true,
                     "Previous section: the start of this one, or the one before (Left arrow)");
    // stepSection takes the direction as -1 for previous and +1 for next.
    previousButton.onClick = [this] { stepSection (-1); };

    // Play is the only transport button given two different icons: play while off and pause while
    // on.
    setUpIconButton (playButton, "play.svg", "pause.svg", true, "Play / pause (Space)");
    playButton.onClick = [this] { togglePlay(); };

    setUpIconButton (nextButton, "fast-forward.svg", "fast-forward.svg", true,
                     "Next section: skip to where the next words start (Right arrow)");
    nextButton.onClick = [this] { stepSection (1); };

    setUpIconButton (stopButton, "square.svg", "square.svg", true, "Stop and go back to where you pressed play");
    stopButton.onClick = [this] { stopPlayback(); };

    // The loop button passes recolourAll false and shows the accent colour while on.
    setUpIconButton (loopButton, "repeat.svg", "repeat.svg", false,
                     "Loop (Ctrl+L, Cmd+L on a Mac): drag over the waveform to select a stretch, then loop it. "
                     "With no selection: the loop on / off (the first time, what's on screen). Drag a loop bar to move that end.");
    loopButton.setOnColour (juce::Colour (palette::accent));
    loopButton.onClick = [this] { toggleLoop(); };

    for (auto* button : { &backToStartButton, &previousButton, &playButton, &nextButton, &stopButton, &loopButton })
        addAndMakeVisible (button);
}

void MainComponent::setUpModeButtons()
{
    // All three mode buttons share one radio group, so turning one on turns the other two off.
    constexpr int modeRadioGroup = 1;

    originalButton.setTooltip ("Hear the recording as it is");
    editedButton.setTooltip ("Hear it edited. Playback skips straight over the pauses, so you don't sit through the silence; "
                             "with Mute pauses the saved file keeps them as silence and stays the same length.");
    cutsButton.setTooltip ("Hear only what will be removed, one cut after another, at its real level (turn the volume up "
                           "to hear quiet room tone). Next / Previous step through the cuts. If you hear speech here, "
                           "lower the threshold or keep that pause (double-click it).");

    // Connected edges draw the three as one segmented control: original on the left, edited in the
    // middle, cuts on the right.
    originalButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    editedButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    cutsButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    for (auto* button : { &originalButton, &editedButton, &cutsButton })
    {
        button->setClickingTogglesState (true);
        button->setRadioGroupId (modeRadioGroup);
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (palette::secondary));
        button->setColour (juce::TextButton::textColourOnId, juce::Colour (palette::text));
        // Every mode button calls the same playModeClicked handler.
        button->onClick = [this] { playModeClicked(); };
        refuseFocus (*button);
        addAndMakeVisible (button);
    }

    // Edited is the starting mode, set without notification so playModeClicked doesn't run during
    // setup.
    editedButton.setToggleState (true, juce::dontSendNotification);
}

void MainComponent::setUpRecordingLabels()
{
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    nameLabel.setFont (juce::Font (nameFontHeight, juce::Font::bold));
    nameLabel.setBorderSize ({ 0, labelSideBorder, 0, labelSideBorder });
    // A scale of 1.0 means a long name is truncated, never squeezed.
    nameLabel.setMinimumHorizontalScale (1.0f);
    nameLabel.onClick = [this] { showRecentPopup(); };
    addAndMakeVisible (nameLabel);
    // Until a recording is shown the name reads "No File Loaded" in the secondary colour, which
    // overrides the text colour set above; showRecording puts the text colour back.
    nameLabel.setText ("No File Loaded", juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (palette::secondary));

    detailsLabel.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    detailsLabel.setFont (juce::Font (detailsFontHeight));
    detailsLabel.setBorderSize ({ 0, labelSideBorder, 0, labelSideBorder });
    addAndMakeVisible (detailsLabel);
}

void MainComponent::showRecording (const juce::File& file, const juce::String& details)
{
    // A name that isn't UTF-8 shows as its readable stand-in.
    const auto shownPath = storePath (file.getFullPathName()).text;
    nameLabel.setText (readableFileName (file), juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    // Both labels carry the full stored path as their tooltip, while the name label shows only the
    // readable file name.
    nameLabel.setTooltip (shownPath);

    detailsLabel.setText (details, juce::dontSendNotification);
    detailsLabel.setTooltip (shownPath);
}

//==============================================================================
void MainComponent::setUpKnobs (const WindowSettings& preferences)
{
    // The mute toggle's click only refreshes the volume readout; the button is added hidden with
    // addChildComponent, like the readout below.
    setUpIconButton (muteButton, "volume-max.svg", "volume-mute.svg", false, "Mute playback");
    muteButton.setCanvasScale (true);
    muteButton.setOnColour (juce::Colour (palette::secondary));
    muteButton.setClickingTogglesState (true);
    muteButton.onClick = [this] { updateVolumeReadout(); };
    addChildComponent (muteButton);

    setUpKnob (volumeKnob);
    setUpKnob (panKnob);
    panKnob.getProperties().set (bipolarProperty, true);

    volumeKnob.setRange (volumeOffDb, 0.0, volumeStepDb);
    volumeKnob.setSkewFactorFromMidPoint (volumeMiddleDb);
    // A double-click puts the volume back to 0 dB, the top of its range.
    volumeKnob.setDoubleClickReturnValue (true, 0.0);
    volumeKnob.textFromValueFunction = [] (double db) { return volumeText (db); };
    volumeKnob.valueFromTextFunction = [] (const juce::String& text) { return volumeFromText (text); };
    // onDragStart shows the readout with the current value before the knob moves; each later value
    // change refreshes the readout, saves the dB value and shows the readout again.
    volumeKnob.onDragStart = [this] { knobChanged (volumeKnob); };
    volumeKnob.onValueChange = [this]
    {
        updateVolumeReadout();
        settingsFile->setValue (settingsKeys::volumeDb, volumeKnob.getValue());
        knobChanged (volumeKnob);
    };

    for (auto* label : { &panLabel, &volumeLabel })
    {
        label->setFont (juce::Font (knobLabelFontHeight));
        label->setColour (juce::Label::textColourId, juce::Colour (palette::secondary));
        label->setJustificationType (juce::Justification::centredRight);
        label->setBorderSize ({});
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }
    panLabel.setText ("Pan", juce::dontSendNotification);
    volumeLabel.setText ("Vol", juce::dontSendNotification);

    readout.setFont (juce::Font (readoutFontHeight));
    readout.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    readout.setColour (juce::Label::backgroundColourId, juce::Colour (readoutBackground));
    readout.setColour (juce::Label::outlineColourId, juce::Colour (palette::border));
    readout.setJustificationType (juce::Justification::centred);
    readout.setInterceptsMouseClicks (false, false);
    addChildComponent (readout);

    // The stored volume is set without notification, so nothing is saved and no readout appears;
    // updateVolumeReadout is then called by hand to match the knob.
    volumeKnob.setValue (preferences.volumeDb, juce::dontSendNotification);
    updateVolumeReadout();
    addAndMakeVisible (volumeKnob);

    panKnob.setRange (-panLimit, panLimit, panStep);
    panKnob.setDoubleClickReturnValue (true, 0.0);
    panKnob.textFromValueFunction = [] (double value) { return panText (value); };
    panKnob.onDragStart = [this] { knobChanged (panKnob); };
    panKnob.onValueChange = [this]
    {
        updatePanReadout();
        // Each pan change is saved at once under pan50, in the knob's -50 to +50 units.
        settingsFile->setValue (settingsKeys::pan50, panKnob.getValue());
        knobChanged (panKnob);
    };
    // Set silently like the volume, with the pan readout refreshed by hand.
    panKnob.setValue (preferences.pan50, juce::dontSendNotification);
    updatePanReadout();
    addAndMakeVisible (panKnob);
}

// Writes the knob's formatted value into the shared readout, marks the deferred readoutFade work
// and places the readout by whichever knob moved.
void MainComponent::knobChanged (juce::Slider& knob)
{
    readout.setText (knob.getTextFromValue (knob.getValue()), juce::dontSendNotification);
    quiet.mark (DeferredWork::readoutFade);
    placeReadout (knob);
}

//==============================================================================
void MainComponent::setUpInfoLine (const WindowSettings& preferences)
{
    hintLabel.setFont (juce::Font (infoFontHeight));
    hintLabel.setMinimumHorizontalScale (hintMinimumScale);
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    hintLabel.getProperties().set (wrapProperty, true);
    addAndMakeVisible (hintLabel);

    // The waveform's callbacks are attached before it is added, so none is missing once it is
    // shown.
    setUpWaveformCallbacks();
    addAndMakeVisible (waveform);

    infoButton.setIcon ("info.svg", false);
    infoButton.setCanvasScale (true);
    infoButton.setClickingTogglesState (true);
    infoButton.setOnColour (juce::Colour (palette::text));
    // The stored info-line state sets both the toggle and its opacity; on each click the opacity
    // and the saved key follow the new state, and updateWaveformHint refreshes the line.
    infoButton.setToggleState (preferences.infoLine, juce::dontSendNotification);
    infoButton.setTooltip ("Info: point at anything and what it does is shown here (otherwise the status). "
                           "Click to turn it off: the line goes empty. View > Hide Info takes the whole line away.");
    infoButton.setAlpha (preferences.infoLine ? 1.0f : infoOffAlpha);
    infoButton.onClick = [this]
    {
        const auto on = infoButton.getToggleState();
        infoButton.setAlpha (on ? 1.0f : infoOffAlpha);
        settingsFile->setValue (settingsKeys::infoLine, on);
        updateWaveformHint();
    };
    addAndMakeVisible (infoButton);

    statusLabel.setFont (juce::Font (infoFontHeight));
    statusLabel.setMinimumHorizontalScale (1.0f);
    statusLabel.getProperties().set (wrapProperty, true);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (statusLabel);
}

void MainComponent::setUpWaveformCallbacks()
{
    // A playhead moved on the waveform seeks the transport to that frame.
    waveform.onPlayheadMoved = [this] (std::int64_t frame) { seekTo (frame); };
    waveform.onLoopChanged = [this] (std::int64_t start, std::int64_t end)
    {
        // New loop bounds are passed with the loop's present on/off state, so moving a bar keeps
        // that state.
        updateLoopRange (start, end, transportCommands.isLoopOn());
    };
    // The leading :: calls the namespace-scope togglePauseAt, handing it this window and the
    // frame.
    waveform.onKeepPause = [this] (std::int64_t frame) { ::togglePauseAt (*this, frame); };

    // The slider's own handler reruns the edit with the dragged value.
    waveform.onThresholdChanged = [this] (float db) { thresholdSlider.setValue (db, juce::sendNotificationSync); };
    // Cleared, so nothing more runs when a threshold drag ends.
    waveform.onThresholdDragEnded = nullptr;
}
