// MainComponent: the Pauses controls (the six bar sliders, the pause-mode and
// output-mode choices, Trim, Bypass, the automatic threshold and the
// threshold line) and the pause parameters they give the edit.

#include "app/MainComponent.h"

#include "analysis/AutoThreshold.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
// The font height of each slider's name label.
constexpr float sliderNameFontHeight = 15.0f;
// The pixel size of the value box at the right of each bar slider.
constexpr int sliderTextBoxWidth = 74, sliderTextBoxHeight = 24;

/** How a Pauses slider is set up: its name, range, step, unit, the value at
    the middle of its travel (none when 0) and its tooltip. The kept-pause
    slider's name and tooltip follow the output mode (updatePauseModeTexts).
*/
struct PauseSliderSetup
{
    // Empty for the kept-pause slider, whose name comes from updatePauseModeTexts.
    const char* name;
    double minimum, maximum, step;
    const char* suffix;
    // 0 leaves the slider linear; anything else must lie strictly between minimum and maximum, or
    // the skew in setUpSlider is undefined.
    double middle;
    const char* tooltip;
};

// In the order threshold, minimum pause, padding, kept pause, minimum speech, fades.
const PauseSliderSetup pauseSliders[] = {
    { "Threshold", -80.0, -6.0, 0.1, " dB", 0.0,
      "Anything quieter than this is a pause. Set it between the room noise and your quietest breath." },
    { "Cut pauses longer than", 100.0, 3000.0, 10.0, " ms", 600.0,
      "Pauses shorter than this (between words, breaths) are never touched." },
    { "Keep padding", 0.0, 500.0, 5.0, " ms", 120.0,
      "Audio kept before and after speech so breaths and word endings aren't clipped." },
    { "", 100.0, 2000.0, 10.0, " ms", 500.0, "" },
    { "Ignore blips under", 0.0, 300.0, 5.0, " ms", 60.0,
      "Clicks, bumps and mouth noises shorter than this don't count as speech." },
    { "Fades", 2.0, 300.0, 1.0, " ms", 40.0,
      "How gently each cut goes: with Cut, the crossfade from one side of a pause to the other; with Mute, the fade "
      "into and out of the silence. Longer is smoother and more subtle. It always fades in the pause, never on your "
      "words: at most as long as the pause left there minus the padding." },
};
} // namespace

//==============================================================================
void MainComponent::setUpPausesControls (const WindowSettings& preferences)
{
    outputModeChoice.addItem ("Mute pauses (same length)", outputModeMute);
    outputModeChoice.addItem ("Cut pauses out (shorter)", outputModeCut);
    // Restores the saved mode; an id that is neither item leaves no selection, which getOutputMode
    // reads as Mute.
    outputModeChoice.setSelectedId (preferences.outputMode, juce::dontSendNotification);
    outputModeChoice.setTooltip ("Output. Mute keeps the file exactly as long as the recording, with the pauses silenced, "
                                 "so it stays in sync with other tracks. Cut takes the pauses out and makes a shorter file.");
    outputModeChoice.onChange = [this]
    {
        // Saves the choice at once, then rewords the pause-mode choice for Mute or Cut, then
        // rebuilds the edit in that mode.
        settingsFile->setValue (settingsKeys::outputMode, outputModeChoice.getSelectedId());
        updatePauseModeTexts();
        updateEdit();
    };

    // A default PauseParams gives each control its starting value.
    const PauseParams start;
    // The same order as pauseSliders, paired by index; a slider added to one list has to be added
    // to the other at the same place.
    const std::pair<BarSlider*, double> sliders[] = {
        { &thresholdSlider, start.threshold }, { &minGapSlider, start.minGap }, { &padSlider, start.pad },
        { &keepPauseSlider, start.keepPause }, { &minSpeechSlider, start.minSpeech }, { &fadeSlider, start.fade },
    };
    for (size_t i = 0; i < std::size (sliders); ++i)
    {
        const auto& setup = pauseSliders[i];
        auto& slider = *sliders[i].first;
        // The kept-pause row gets an empty name and tooltip here, and updatePauseModeTexts fills
        // both in below.
        setUpSlider (slider, setup.name, setup.minimum, setup.maximum, setup.step, setup.suffix, sliders[i].second, setup.middle);
        slider.setTooltip (setup.tooltip);
    }

    autoThresholdButton.setIcon ("bot.svg", false);
    autoThresholdButton.setOnColour (juce::Colour (palette::accent));
    // Clicking flips the toggle before onClick runs, so autoThresholdClicked sees the new state.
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
    // A pressed eye means the line is hidden, so the waveform shows the line while the button is
    // up.
    thresholdLineButton.onClick = [this] { waveform.setShowThreshold (! thresholdLineButton.getToggleState()); };
    addAndMakeVisible (thresholdLineButton);
    // Hiding the line by double-clicking it presses the eye silently, since the waveform has
    // already hidden it.
    waveform.onThresholdHidden = [this] { thresholdLineButton.setToggleState (true, juce::dontSendNotification); };
    // When the waveform's overview changes size, the tool panels are laid out again.
    waveform.onOverviewResized = [this] { layoutToolPanels(); };

    pauseModeChoice.addItem ("Shorten pauses to", pauseModeKeepPart);
    pauseModeChoice.addItem ("Remove pauses", pauseModeRemoveAll);
    // Shorten pauses is the first selection, chosen silently before any onChange is set.
    pauseModeChoice.setSelectedId (pauseModeKeepPart, juce::dontSendNotification);
    pauseModeChoice.onChange = [this]
    {
        // A mode change rereads every pause parameter, which also enables or disables the
        // kept-pause slider, then rebuilds the edit.
        readPauseParams();
        updateEdit();
    };
    for (auto* choice : { &outputModeChoice, &pauseModeChoice })
    {
        choice->setLookAndFeel (&vellora::ui::Look::getInstance());
        // These choices never take keyboard focus, even when clicked, so key presses keep going
        // elsewhere in the window.
        choice->setWantsKeyboardFocus (false);
        choice->setMouseClickGrabsKeyboardFocus (false);
    }
    addAndMakeVisible (pauseModeChoice);
    // Has to come after the pause-mode items exist, since it renames them and sets the kept-pause
    // slider's name and tooltip.
    updatePauseModeTexts();

    trimToggle.setToggleState (start.trimEnds, juce::dontSendNotification);
    trimToggle.setTooltip ("Also cut the silence before the first word and after the last");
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
        // Order matters: the controls and switch follow the new state first, then readPauseParams
        // hands the bypass to the edit, then the edit is rebuilt.
        updatePausesEnabled();
        readPauseParams();
        updateEdit();
    };
    for (auto* toggle : { &trimToggle, &bypassToggle })
    {
        toggle->setWantsKeyboardFocus (false);
        toggle->setMouseClickGrabsKeyboardFocus (false);
    }
    // Kept hidden; the visible Pauses switch drives it with a synchronous notification.
    addChildComponent (bypassToggle);
}

void MainComponent::setUpSlider (BarSlider& slider, const juce::String& name, double minimum, double maximum,
                                 double step, const juce::String& suffix, double value, double middle)
{
    slider.setRange (minimum, maximum, step);
    if (middle > 0.0)
        slider.setSkewFactor (std::log (0.5) / std::log ((middle - minimum) / (maximum - minimum)), false);

    slider.setTextValueSuffix (suffix);
    // One decimal for steps below 1 (the 0.1 dB threshold), whole numbers otherwise.
    slider.setNumDecimalPlacesToDisplay (step < 1.0 ? 1 : 0);

    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, sliderTextBoxWidth, sliderTextBoxHeight);
    // A click does not jump the value to the pointer; the bar is dragged from where it stands.
    slider.setSliderSnapsToMousePosition (false);
    slider.setMouseCursor (juce::MouseCursor::NormalCursor);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    // Set silently, so building the controls starts no edit.
    slider.setValue (value, juce::dontSendNotification);
    slider.setWantsKeyboardFocus (false);
    slider.setMouseClickGrabsKeyboardFocus (false);
    slider.onValueChange = [this]
    {
        // Any slider move rereads all the pause parameters and rebuilds the edit.
        readPauseParams();
        updateEdit();
    };
    addAndMakeVisible (slider);

    auto& label = slider.getNameLabel();
    label.setText (name, juce::dontSendNotification);
    label.setFont (juce::Font (sliderNameFontHeight));
    label.setJustificationType (juce::Justification::centredLeft);
    // setUpPauseSection adds these name labels to the pause section, which takes them out of this
    // component.
    addAndMakeVisible (label);
}

//==============================================================================
int MainComponent::getOutputMode() const
{
    // Any id other than Cut, including 0 when nothing is selected, counts as Mute.
    return outputModeChoice.getSelectedId() == outputModeCut ? outputModeCut : outputModeMute;
}

// The bypass is not part of the values; captureChangeMark reads it from bypassToggle.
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

// Everything is set silently, so no edit follows; callers such as applySettings run
// readPauseParams and updateEdit themselves.
void MainComponent::setPauseControlValues (const PauseControlValues& values)
{
    thresholdSlider.setValue (values.threshold, juce::dontSendNotification);
    minGapSlider.setValue (values.minGap, juce::dontSendNotification);
    padSlider.setValue (values.pad, juce::dontSendNotification);
    fadeSlider.setValue (values.fade, juce::dontSendNotification);
    keepPauseSlider.setValue (values.keepPause, juce::dontSendNotification);
    minSpeechSlider.setValue (values.minSpeech, juce::dontSendNotification);
    // Any pause-mode id other than Remove all falls back to Shorten.
    pauseModeChoice.setSelectedId (values.pauseModeId == pauseModeRemoveAll ? pauseModeRemoveAll : pauseModeKeepPart,
                                   juce::dontSendNotification);
    trimToggle.setToggleState (values.trimEnds, juce::dontSendNotification);
}

void MainComponent::readPauseParams()
{
    // The leading :: calls the free function that turns the control values into the edit's
    // parameters.
    const auto params = ::readPauseParams (getPauseControlValues());
    edit.setPauseParams (params);
    edit.setBypass (bypassToggle.getToggleState());
    // The same rule as updatePausesEnabled, here from the parameters just read.
    keepPauseSlider.setEnabled (params.keepPart && ! bypassToggle.getToggleState());
}

//==============================================================================
float MainComponent::recommendedThreshold() const
{
    // With a measured leak the levels hold a second, quieter voice: the
    // threshold goes in the valley above it.
    if (bleedProfile != nullptr && bleedProfile->valid)
        return pickAutoThreshold (edit.activeBlockLevels());
    // Without a valid leak profile the threshold is picked from percentiles of the levels.
    return pickThresholdFromPercentiles (edit.activeBlockLevels());
}

void MainComponent::applyAutoThreshold()
{
    // A synchronous notification runs the slider's onValueChange, so the edit has the new
    // threshold before setAutoThreshold records it as the pick.
    thresholdSlider.setValue (recommendedThreshold(), juce::sendNotificationSync);
    setAutoThreshold (true);
}

void MainComponent::autoThresholdClicked()
{
    // The button has already toggled: turned on after the analysis, it picks again; any other
    // click just stops following.
    if (autoThresholdButton.getToggleState() && isAnalysed())
        applyAutoThreshold();
    else
        autoThreshold = false;
}

void MainComponent::setAutoThreshold (bool shouldFollow)
{
    autoThreshold = shouldFollow;
    // Stores the slider's current value as the pick, whether following is switched on or off.
    autoThresholdValue = (float) thresholdSlider.getValue();
    // Set silently, so autoThresholdClicked does not run again.
    autoThresholdButton.setToggleState (shouldFollow, juce::dontSendNotification);
}

void MainComponent::followAutoThreshold()
{
    // Following starts from the threshold as it now stands.
    setAutoThreshold (true);
}
