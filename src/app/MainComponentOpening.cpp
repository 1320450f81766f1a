// MainComponent: opening a recording or a project, and the end of the first analysis.

#include "app/MainComponent.h"

#include "analysis/AutoThreshold.h"
#include "model/DisplayText.h"
#include "storage/FileNameBytes.h"
#include "storage/OpenedFile.h"
#include "storage/ReadFailure.h"
#include "storage/PathValue.h"
#include "storage/RegularFile.h"
#include "storage/StoredPath.h"
#include "storage/Utf8Repair.h"
#include "render/RecordingReader.h"

#include <string_view>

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

    // The file is held open from here on: an export reads that very file,
    // whatever later comes to lie at its name. What opening reads is taken
    // as it always was.
    auto opened = OpenedFile::open (file);
    ReadFailure openingReads;
    std::unique_ptr<juce::AudioFormatReader> reader (
        opened != nullptr ? openRecordingStream (formatManager, file, opened->createStream (openingReads)) : nullptr);

    if (reader == nullptr || reader->lengthInSamples <= 0 || ! (reader->sampleRate > 0.0))
    {
        showWarning ("Can't open file", readableFileName (file) + " isn't an audio file this app can read.");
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
    openedRecording = std::move (opened);
    recordingTrouble = {};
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
    static constexpr std::u32string_view word = U"speaker";
    static const juce::StringArray extensions { ".wav", ".flac", ".aiff", ".aif", ".mp3", ".ogg" };

    // The name is read as code points that keep every byte, one that isn't
    // UTF-8 standing for itself, and the partner's name is written back from
    // them: "Speaker 1 caf\xe9.wav" finds "Speaker 2 caf\xe9.wav", and the
    // framework's name functions never walk such a name as characters.
    const auto parts = namePartsOf (recording);
    const auto base = codePointsKeepingBadBytes (parts.base);
    const auto lower = lowerCaseCodePointsKeepingBadBytes (parts.base);

    const auto at = [&lower] (size_t i) { return i < lower.size() ? lower[i] : U'\0'; };

    for (auto found = lower.find (word); found != std::u32string::npos; found = lower.find (word, found + 1))
    {
        auto digitAt = found + word.size();
        while (digitAt < lower.size() && isNameBlank ((juce::juce_wchar) lower[digitAt]))
            ++digitAt;

        const auto digit = at (digitAt);
        if ((digit != U'1' && digit != U'2') || juce::CharacterFunctions::isDigit ((juce::juce_wchar) at (digitAt + 1)))
            continue;

        auto partner = base;
        partner[digitAt] = digit == U'1' ? U'2' : U'1';
        const auto partnerBase = textOfCodePoints (partner);

        // Added as it is: the list's own constructors would read the
        // extension's bytes as characters.
        juce::StringArray tried;
        tried.add (parts.extension);
        tried.addArray (extensions);

        for (const auto& extension : tried)
        {
            const auto candidate = fileBeside (recording, partnerBase + extension);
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

    resetHistory ("Opened " + readableFileName (currentFile) + " (auto threshold "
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
