// MainComponent: the settings record of the open recording in both directions,
// the automatic threshold, and what the edit, the history and the session
// store ask of the window.

#include "app/MainComponent.h"


//==============================================================================
SessionSettings MainComponent::captureSettings() const
{
    auto s = captureChangeMark().settings;

    const auto& hand = edit.getHandEdits();
    s.keptPauses = hand.keptPoints;
    s.keepRanges = hand.keepRanges;
    s.removeRanges = hand.removeRanges;
    return s;
}

SettingsChangeMark MainComponent::captureChangeMark() const
{
    SettingsChangeMark mark;
    mark.handEditsGeneration = edit.getHandEditsGeneration();
    auto& s = mark.settings;

    const auto pauses = getPauseControlValues();
    s.threshold = (float) pauses.threshold;
    s.minGap = (float) pauses.minGap;
    s.pad = (float) pauses.pad;
    s.fade = (float) pauses.fade;
    s.keepPause = (float) pauses.keepPause;
    s.minSpeech = (float) pauses.minSpeech;
    s.pauseMode = pauses.pauseModeId;
    s.trimEnds = pauses.trimEnds;
    s.bypass = bypassToggle.getToggleState();
    s.autoThreshold = autoThreshold;

    s.loudness = loudnessPanel.getTargets();

    const auto hum = humPanel.getState();
    s.humOn = hum.on;
    s.humFrequency = hum.frequencyId;
    s.humHarmonics = hum.harmonics;
    s.humTones = hum.otherTones;

    const auto sibilance = sibilancePanel.getSettings();
    s.deEssOn = sibilance.on;
    s.deEssSensitivity = sibilance.sensitivity;
    s.deEssMax = sibilance.reduction;
    s.deEssFrom = sibilance.aboveHz;

    const auto bleed = bleedPanel.getSettings();
    s.bleedOn = bleed.on;
    s.bleedSensitivity = bleed.sensitivity;

    for (int n = 0; n < numCleanTools; ++n)
        s.clean[(std::size_t) n] = getCleanPanel (n).getSettings();

    s.voiceLevel = (float) enhancePanel.voiceSlider.getValue();
    s.backgroundLevel = (float) enhancePanel.backgroundSlider.getValue();
    s.musicLevel = (float) enhancePanel.musicSlider.getValue();
    return mark;
}

void MainComponent::applySettings (const SessionSettings& s)
{
    // The Pauses controls and the Pauses switch, all without notification.
    PauseControlValues pauses;
    pauses.threshold = s.threshold;
    pauses.minGap = s.minGap;
    pauses.pad = s.pad;
    pauses.fade = s.fade;
    pauses.keepPause = s.keepPause;
    pauses.minSpeech = s.minSpeech;
    pauses.pauseModeId = s.pauseMode;
    pauses.trimEnds = s.trimEnds;
    setPauseControlValues (pauses);
    setAutoThreshold (s.autoThreshold); // after the threshold, which it takes as the pick's
    updatePauseModeTexts();
    bypassToggle.setToggleState (s.bypass, juce::dontSendNotification);
    updatePausesEnabled();

    // Loudness: a change that reaches or leaves loudness control is heard.
    const auto loudnessWasOn = loudnessPanel.getTargets().on;
    loudnessPanel.setTargets (s.loudness);
    if (s.loudness.on || loudnessWasOn)
        requestPlaybackRebuild();

    auto& hand = edit.changeHandEdits();
    hand.keptPoints = s.keptPauses;
    hand.keepRanges = s.keepRanges;
    hand.removeRanges = s.removeRanges;

    history.setLastSeenSettings (s);

    const auto sibilanceBefore = sibilancePanel.getSettings();
    sibilancePanel.setSettings ({ s.deEssOn, s.deEssSensitivity, s.deEssMax, s.deEssFrom });
    const auto sibilance = sibilancePanel.getSettings();

    const auto bleedBefore = bleedPanel.getSettings();
    bleedPanel.setSettings ({ s.bleedOn, s.bleedSensitivity });
    const auto bleed = bleedPanel.getSettings();

    // What is heard is rebuilt once, from the whole record, after every part is in.
    bool rebuild = false, refreshInfo = false;

    readPauseParams();
    if (bleed.on != bleedBefore.on || bleed.sensitivity != bleedBefore.sensitivity)
    {
        refreshBleedMap(); // the edit below finds the pauses in the levels it leaves
        rebuild = true;
    }
    updateEdit();

    if (sibilance.on != sibilanceBefore.on || sibilance.sensitivity != sibilanceBefore.sensitivity
        || sibilance.reduction != sibilanceBefore.reduction || sibilance.aboveHz != sibilanceBefore.aboveHz)
    {
        // The edit update above already made the map from the new settings.
        if (! isAnalysed())
            updateSibilance();
        rebuild = refreshInfo = true;
    }

    const auto humBefore = humPanel.getSettings();
    humPanel.setState ({ s.humOn, s.humFrequency, s.humHarmonics, s.humTones });
    startHumTones();
    if (humPanel.getSettings() != humBefore)
    {
        quiet.request (DeferredWork::humMeasurement);
        rebuild = refreshInfo = true;
    }
    updateHumRow();

    bool toolsChanged = false;
    const auto level = [] (const juce::Slider& slider) { return (float) slider.getValue(); };
    if (level (enhancePanel.voiceSlider) != s.voiceLevel || level (enhancePanel.backgroundSlider) != s.backgroundLevel
        || level (enhancePanel.musicSlider) != s.musicLevel)
    {
        enhancePanel.setLevels (s.voiceLevel, s.backgroundLevel, s.musicLevel);
        toolsChanged = true;
    }

    applyCleanToolSettings (s.clean, toolsChanged);

    if (toolsChanged)
    {
        updateToolDescriptions();
        rebuild = refreshInfo = true;
    }

    if (rebuild)
        rebuildPlayback();
    if (refreshInfo)
        updateInfoLine();
}

void MainComponent::updateEdit()
{
    // A new edit changes what is heard and measured: the work that follows
    // it (a new hum scan over the pauses, the loudness) waits for quiet.
    if (isAnalysed())
        quiet.noteChange();

    edit.updateEdit();
}

void MainComponent::resetHistory (const juce::String& description)
{
    // A new history forgets what Enhance kept to put back, and what it said.
    settingsBeforeEnhance.reset();
    enhanceMessage.clear();
    history.resetHistory (description);
}

ChangeWording MainComponent::getChangeWording() const
{
    ChangeWording wording;
    wording.outputMode = getOutputMode();
    wording.sampleRate = sampleRate;
    wording.detectedHumHz = getDetectedHumHz();
    return wording;
}

//==============================================================================
bool MainComponent::isSpeechMaskInUse() const
{
    // The noise reduction pulls its gain to the floor in the pauses, the
    // de-reverberation works after the words, the hum's extra tones are
    // notched in the pauses, and their headphones play the pauses alone: all
    // of them read the mask, whatever part of the recording plays.
    const auto listen = getListenTarget();
    return getCleanPanel (cleanNoise).getSettings().On || getCleanPanel (cleanReverb).getSettings().On
        || humPanel.getSettings().on
        || listen == listenNoise || listen == listenReverb || listen == listenHum;
}

void MainComponent::showWaveform (const WaveformData& data)
{
    waveform.setData (data);
}

std::optional<Interval> MainComponent::getSelection() const
{
    const auto start = waveform.getSelectionStart(), end = waveform.getSelectionEnd();
    if (start >= end)
        return std::nullopt;
    return Interval { start, end };
}

bool MainComponent::isMouseButtonDown() const
{
    return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
}

void MainComponent::stopListening()
{
    humPanel.stopListening();
    sibilancePanel.turnListenOff();
    for (int n = 0; n < numCleanTools; ++n)
        getCleanPanel (n).turnListenOff();
    bleedPanel.turnListenOff();
    enhancePanel.backgroundListen.setToggleState (false, juce::dontSendNotification);
    enhancePanel.musicListen.setToggleState (false, juce::dontSendNotification);
    rebuildPlayback();
    updateInfoLine();
}

//==============================================================================
void MainComponent::showWarning (const juce::String& title, const juce::String& message)
{
    if (shuttingDown)
    {
        juce::Logger::writeToLog (title + ": " + message);
        return;
    }

    alerts.show (juce::MessageBoxOptions()
                     .withIconType (juce::MessageBoxIconType::WarningIcon)
                     .withTitle (title)
                     .withMessage (message)
                     .withButton ("OK"));
}

void MainComponent::askQuestion (const juce::String& title, const juce::String& message,
                                 const juce::String& firstButton, const juce::String& secondButton,
                                 std::function<void (int answer)> onAnswer)
{
    constexpr int dismissed = 0, first = 1, second = 2;

    auto makeWindow = [this, title, message, firstButton, secondButton]
    {
        auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::InfoIcon, this);
        window->addButton (firstButton, first);
        window->addButton (secondButton, second);
        return window;
    };

    // The window gives 0 when it is closed without a button (Escape).
    alerts.show (title, message, std::move (makeWindow), [onAnswer = std::move (onAnswer)] (int result)
                 {
                     if (onAnswer != nullptr)
                         onAnswer (result == first || result == second ? result : dismissed);
                 });
}

void MainComponent::chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                      const juce::String& pattern,
                                      std::function<void (const juce::File& chosen)> onChosen)
{
    fileChooser = std::make_unique<juce::FileChooser> (title, initialFile, pattern);

    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    fileChooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                              {
                                  if (onChosen != nullptr)
                                      onChosen (chooser.getResult());
                              });
}
