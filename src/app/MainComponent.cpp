// MainComponent: construction, the audio device and teardown.

#include "app/MainComponent.h"

#include "model/DataFolder.h"
#include "storage/FileNameBytes.h"
#include "storage/SaveTarget.h"
#include "storage/SettingsFile.h"
#include "render/RecordingFormats.h"

namespace
{
constexpr int noInputs = 0;
constexpr int stereoOutputs = 2;
} // namespace

//==============================================================================
MainComponent::MainComponent()
{
    setOpaque (true);

    registerRecordingFormats (formatManager);

    // An older data folder is copied in once, before the settings are read.
    const auto memoriesNotCopied = migrateDataFolder();
    const auto dataFolder = getDataFolder();
    auto whyDataIsLost = whyNothingCanBeKeptIn (dataFolder);
    if (whyDataIsLost.isEmpty())
        if (const auto notMade = makeFolderForSaves (dataFolder); notMade.isNotEmpty())
            whyDataIsLost = "Your settings, the files you worked on lately and the edits of your recordings can't be "
                            "kept: " + notMade;
    settingsFile = openSettingsFile (fileInFolder (dataFolder, settingsFileName));

    // The saved device, else the default one; without any, playback is silent.
    const auto savedDevice = readXmlValue (*settingsFile, settingsKeys::audioDevice);
    if (deviceManager.initialise (noInputs, stereoOutputs, savedDevice.get(), true).isNotEmpty())
        deviceManager.initialiseWithDefaultDevices (noInputs, stereoOutputs);

    deviceManager.addChangeListener (this);
    deviceManager.addAudioCallback (&sourcePlayer);
    sourcePlayer.setSource (&panSource);

    playbackA.startReadAhead();
    playbackB.startReadAhead();

    menuBar.setModel (this);
    addAndMakeVisible (menuBar);

    // Every control, and the preferences that the settings file keeps for them.
    const auto preferences = readWindowSettings (*settingsFile);
    restoreRecentFiles();
    setUpCleanTools (preferences);
    connectVoiceToolViews();
    setUpControls (preferences);
    setUpLoudness (preferences);
    setUpSibilance (preferences);
    setUpBleed (preferences);
    setUpHum();
    setUpEnhance (preferences);
    readPauseParams();

    setWantsKeyboardFocus (true);
    setSize (startWidth, startHeight);
    updateLoudness (false);
    updateSibilance();
    updateToolDescriptions();
    updateInfoLine();
    startTimer (timerIntervalMs);

    // Said once, as the window opens: nothing of this run would be kept, or
    // the copy into a new Data folder left memories behind.
    const auto warnAsWindowOpens = [this] (const juce::String& title, const juce::String& message)
    {
        if (message.isNotEmpty())
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this), title, message]
                                             {
                                                 if (safe != nullptr)
                                                     safe->showWarning (title, message);
                                             });
    };
    warnAsWindowOpens (dataCantBeKeptTitle, whyDataIsLost);
    warnAsWindowOpens (memoriesNotCopiedTitle, memoriesNotCopied);
}

MainComponent::~MainComponent()
{
    stopTimer();
    shuttingDown = true;
    menuBar.setModel (nullptr);

    // Audio Setup shows the device manager: its windows go before anything else.
    closeSideWindows();

    // The work of the open recording is kept before anything is taken down:
    // its memory is handed to the writer and waited for.
    saveOpenWork();
    memory.waitForWrites();

    // Every job reads through the format manager: all of them end here, before
    // any member goes.
    stopEveryJob();

    disconnectAudioGraph();
    settingsFile->saveIfNeeded();
    vBlank = juce::VBlankAttachment();
}

void MainComponent::disconnectAudioGraph()
{
    transportSwitch.reset();

    // The player lets go of the pan source under its own lock, then releases it.
    sourcePlayer.setSource (nullptr);

    deviceManager.removeAudioCallback (&sourcePlayer);
    deviceManager.removeChangeListener (this);
}

//==============================================================================
void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (const auto state = deviceManager.createStateXml())
        writeXmlValue (*settingsFile, settingsKeys::audioDevice, *state);

    settingsFile->saveIfNeeded();
}

