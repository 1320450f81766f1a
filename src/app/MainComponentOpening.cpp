// MainComponent: opening a recording or a project, and the end of the first analysis.

#include "app/MainComponent.h"

#include "analysis/AutoThreshold.h"
#include "model/DisplayText.h"
#include "storage/PathValue.h"
#include "storage/RegularFile.h"
#include "storage/StoredPath.h"
#include "render/RecordingReader.h"

namespace
{
/** The facts of the details line: duration, rate, bit depth and channels. */
juce::String describeRecording (const juce::AudioFormatReader& reader)
{
    juce::String text = formatDuration ((double) reader.lengthInSamples / reader.sampleRate)
                        + " | " + formatSampleRate (reader.sampleRate) + " | ";

    if (reader.usesFloatingPointData)
        text << "32-bit float | ";
    else if (reader.bitsPerSample > 0)
        text << (int) reader.bitsPerSample << "-bit | ";

    const auto channels = std::max (1, (int) reader.numChannels);
    if (channels == 1)
        text << "mono";
    else if (channels == 2)
        text << "stereo";
    else
        text << channels << " channels";

    return text;
}

bool isNameBlank (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '_' || c == '-';
}
} // namespace

//==============================================================================
void MainComponent::openFile (const juce::File& file)
{
    if (ProjectFile::isProjectFile (file))
        openProject (file);
    else
        openRecording (file);
}

void MainComponent::openProject (const juce::File& file)
{
    // The project opens its recording through openRecording, which saves the
    // open work first; a project that can't be read changes nothing.
    project.open (file);
}

void MainComponent::saveOpenWork()
{
    // Only the recording memory: a project is written when the user saves it,
    // never behind their back (one that opened fresh keeps its stored edits).
    memory.save();
}

void MainComponent::openRecording (const juce::File& file)
{
    saveOpenWork();

    std::unique_ptr<juce::AudioFormatReader> reader (openRecordingFile (formatManager, file));

    if (reader == nullptr || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0))
    {
        showWarning ("Can't open file", file.getFileName() + " isn't an audio file this app can read.");
        return;
    }

    // From here on the new recording replaces the open one, project and all.
    project.forget();

    transportSwitch.reset();
    transportCommands.updateLoopRange (0, 0, false, reader->lengthInSamples);
    transportCommands.setStopPosition (-1);
    waveform.setLoop (0, 0, false);
    loopButton.setToggleState (false, juce::dontSendNotification);
    waveform.clearSelection();
    playAsRecorded = false;

    currentFile = file;
    exportCommand.forgetLastExport();
    sampleRate = reader->sampleRate;
    lengthInSamples = reader->lengthInSamples;
    numChannels = std::max (1, (int) reader->numChannels);

    edit.recordingOpened (sampleRate, lengthInSamples); // empties the edit, the hand edits and the bypass
    levelAnalysis = vellora::LevelAnalyzer();
    bypassToggle.setToggleState (false, juce::dontSendNotification);
    updatePausesEnabled();

    history.clear();
    settingsBeforeEnhance.reset();
    resetToolsForOpen();

    setOtherTrack (findPartnerTrack (file));
    rememberRecentFile (file);
    memory.recordingOpened();

    showRecording (file, describeRecording (*reader));
    reader.reset();

    resized();
    WaveformData empty;
    empty.length = lengthInSamples;
    empty.sampleRate = sampleRate;
    showWaveform (empty);

    rebuildPlayback();
    startAnalysis();
    updateInfoLine();
}

void MainComponent::resetToolsForOpen()
{
    resetLoudnessForOpen();

    resetHumForOpen();

    // Sibilance: off, nothing detected or analysed.
    resetSibilanceForOpen();

    // Clean-up and music: nothing analysed or running, no marks.
    resetJob (cleanupJob);
    cleanupRunning = false;
    cleanupFeatures.reset();
    resetJob (musicJob);
    musicRunning = false;
    musicMap.reset();

    resetCleanToolsForOpen();
    feedVoiceToolViews();

    // Bleed: off with its sensitivity kept.
    resetBleedForOpen();
}

void MainComponent::rememberRecentFile (const juce::File& file)
{
    addRecentFile (file);
    writePathValue (*settingsFile, settingsKeys::lastFolder, settingsKeys::lastFolderBytes,
                    folderOf (file).getFullPathName());
}

void MainComponent::addRecentFile (const juce::File& file)
{
    recentFiles.addFile (file);
    storeRecentFiles();
    menuItemsChanged();
}

//==============================================================================
juce::File MainComponent::findPartnerTrack (const juce::File& recording)
{
    static constexpr const char* word = "speaker";
    static const juce::StringArray extensions { ".wav", ".flac", ".aiff", ".aif", ".mp3", ".ogg" };

    const auto base = recording.getFileNameWithoutExtension();
    const auto lower = base.toLowerCase();
    const auto wordLength = (int) std::strlen (word);

    for (auto found = lower.indexOf (word); found >= 0; found = lower.indexOf (found + 1, word))
    {
        auto digitAt = found + wordLength;
        while (digitAt < lower.length() && isNameBlank (lower[digitAt]))
            ++digitAt;

        const auto digit = lower[digitAt];
        if ((digit != '1' && digit != '2') || juce::CharacterFunctions::isDigit (lower[digitAt + 1]))
            continue;

        const auto partnerBase = base.substring (0, digitAt) + (digit == '1' ? "2" : "1") + base.substring (digitAt + 1);

        juce::StringArray tried { recording.getFileExtension() };
        tried.addArray (extensions);

        for (const auto& extension : tried)
        {
            const auto candidate = recording.getSiblingFile (partnerBase + extension);
            if (isRegularFile (candidate))
                return candidate;
        }
    }

    return {};
}

juce::String MainComponent::cleanToolAttributeName (int cleanToolId)
{
    return cleanToolKeyPrefix (cleanToolId);
}

//==============================================================================
void MainComponent::analysisFinished (vellora::LevelAnalyzer analyser)
{
    levelAnalysis = std::move (analyser);
    edit.analysisFinished (levelAnalysis.levels, levelAnalysis.samplePeaks, levelAnalysis.blockSize);
    waveform.setStatusText ({});

    // The fresh state: the automatic threshold, the pauses it finds and the edit.
    history.setSettingsAtOpen (std::nullopt);
    thresholdSlider.setValue (recommendedThreshold(), juce::sendNotificationSync);
    setAutoThreshold (true); // part of the fresh state, so before the history takes it
    updateEdit();
    rebuildPlayback();

    resetHistory ("Opened " + currentFile.getFileName() + " (auto threshold "
                  + juce::String (thresholdSlider.getValue(), 1) + " dB)");
    history.setSettingsAtOpen (captureSettings());

    // Remembered edits or a project's settings come back now, or are offered.
    memory.firstAnalysisFinished();

    startFollowUpJobs();
}

void MainComponent::startFollowUpJobs()
{
    // A recording that was just opened holds no hum scan, no clean-up
    // features and no bleed profile yet: the tracks are compared on the
    // level blocks, so the comparison waits for the first analysis.
    startHumScan();

    if (cleanupFeatures == nullptr && ! cleanupRunning)
        startCleanupAnalysis();

    if (otherTrack != juce::File() && bleedProfile == nullptr && ! bleedJob.isRunning())
        startBleedAnalysis();
}
