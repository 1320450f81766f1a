// MainComponent: construction, the audio device and teardown.

#include "app/MainComponent.h"

#include "model/DataFolder.h"

namespace
{
const char* const audioDeviceKey = "audioDevice";
const char* const recentFilesKey = "recentFiles";
const char* const outputModeKey = "outputMode";

constexpr int noInputs = 0;
constexpr int stereoOutputs = 2;

/** How the settings file is kept: per user, as XML, written 3 s after the last change. */
juce::PropertiesFile::Options settingsFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vellora";
    options.folderName = "Vellora";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}
} // namespace

//==============================================================================
MainComponent::MainComponent()
{
    setOpaque (true);

    for (int id = 0; id < numCleanTools; ++id)
        cleanTools[(std::size_t) id] = defaultCleanToolSettings (id);

    formatManager.registerBasicFormats();

    // An older data folder is copied in once, before the settings are read.
    migrateDataFolder();
    const auto dataFolder = getDataFolder();
    dataFolder.createDirectory();
    settingsFile = std::make_unique<juce::PropertiesFile> (dataFolder.getChildFile (settingsFileName),
                                                           settingsFileOptions());

    // The saved device, else the default one; without any, playback is silent.
    const auto savedDevice = settingsFile->getXmlValue (audioDeviceKey);
    if (deviceManager.initialise (noInputs, stereoOutputs, savedDevice.get(), true).isNotEmpty())
        deviceManager.initialiseWithDefaultDevices (noInputs, stereoOutputs);

    deviceManager.addChangeListener (this);
    deviceManager.addAudioCallback (&sourcePlayer);
    mixer.addInputSource (&transportA, false);
    mixer.addInputSource (&transportB, false);
    sourcePlayer.setSource (&panSource);

    readAheadA.startThread();
    readAheadB.startThread();

    // The settings the open work depends on; the controls read the rest.
    recentFiles.setMaxNumberOfItems (maxRecentFiles);
    recentFiles.restoreFromString (settingsFile->getValue (recentFilesKey));
    outputMode = settingsFile->getIntValue (outputModeKey, outputModeMute) == outputModeCut ? outputModeCut : outputModeMute;
    edit.setPauseParams (::readPauseParams (pauseControls));

    // The window's layout gives the view its place.
    addAndMakeVisible (waveform);

    setWantsKeyboardFocus (true);
    setSize (startWidth, startHeight);
    updateInfoLine();
    startTimer (timerIntervalMs);
}

MainComponent::~MainComponent()
{
    stopTimer();
    shuttingDown = true;

    // The work of the open recording is kept before anything is taken down.
    saveOpenWork();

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
    mixer.removeAllInputs();

    deviceManager.removeAudioCallback (&sourcePlayer);
    deviceManager.removeChangeListener (this);
}

//==============================================================================
void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (const auto state = deviceManager.createStateXml())
        settingsFile->setValue (audioDeviceKey, state.get());

    settingsFile->saveIfNeeded();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void MainComponent::resized() {}
