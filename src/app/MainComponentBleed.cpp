// MainComponent: speaker bleed. In a recording made with one track per
// speaker, each track also carries the other speaker faintly. The user (or
// the opening of a recording) names the other speaker's track; a background
// job compares the two and measures the leak; from it and the panel's
// sensitivity come the stretches where only the leak is heard. They show in
// the panel and along the top of the waveform, are muted in playback and
// export once "Remove bleed" is on, and then count as silence for the pause
// detection. A measured leak also lifts the automatic threshold above it.

#include "app/MainComponent.h"

#include "analysis/AutoThreshold.h"
#include "analysis/BleedMap.h"
#include "analysis/BleedProfile.h"
#include "analysis/BleedTrackFeatures.h"
#include "app/ListenSource.h"
#include "jobs/JobResultMessage.h"
#include "storage/FileIdentity.h"
#include "storage/RegularFile.h"
#include "storage/StoredPath.h"
#include "render/RecordingReader.h"
#include "ui/Palette.h"

#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
constexpr double fallbackRate = 48000.0;
constexpr double largestDelaySeconds = 10.0; // how far either way the leak's delay is looked for
constexpr float thresholdMoveDb = 0.5f;      // a smaller move of the automatic threshold is left alone

const char* const rowTooltipEnd = ". Click to compare with the other speaker's track, see where they leak into this one, "
                                  "and mute it.";
const char* const sameRecordingText = "That's this recording. Choose the other speaker's track.";
} // namespace

//==============================================================================
void MainComponent::setUpBleed (const WindowSettings& preferences)
{
    bleedPanel.setSettings ({ false, (float) preferences.bleedSensitivity });

    bleedPanel.onChooseTrack = [this] { chooseOtherTrack(); };
    bleedPanel.onChange = [this]
    {
        settingsFile->setValue (settingsKeys::bleedSensitivity, (double) bleedPanel.getSettings().sensitivity);
        bleedSettingsChanged();
    };
    bleedPanel.onSwitch = [this]
    {
        updateBleedMap();
        rebuildPlayback();
        updateInfoLine();
    };
    bleedPanel.onListen = [this]
    { setListenExclusive (bleedPanel.isListening() ? listenSources::bleed : listenSources::none); };
    bleedPanel.onPlayMarked = [this]
    { setPlayOnlyExclusive (bleedPanel.isPlayingOnlyMarks() ? listenSources::bleed : listenSources::none); };
    bleedPanel.onStep = [this] (int step) { stepBleedMark (step); };
    bleedPanel.onClose = [this] { openToolTab (toolTabs::bleed, false); };

    bleedRow.onClick = [this] { openToolTab (toolTabs::bleed, true); };
    updateBleedRow();
}

void MainComponent::resetBleedForOpen()
{
    bleedPanel.setSettings ({ false, bleedPanel.getSettings().sensitivity });
    bleedPanel.turnListenOff();
    bleedPanel.turnPlayOnlyOff();
    bleedStepIndex = -1;
}

//==============================================================================
void MainComponent::setOtherTrack (const juce::File& otherTrackFile)
{
    // Only a regular file is ever read as a track: a folder, a pipe or a
    // device given here changes nothing. A file that does not exist (yet) is
    // kept, and its comparison says it couldn't be read.
    if (otherTrackFile != juce::File() && otherTrackFile.exists() && ! isRegularFile (otherTrackFile))
        return;

    const auto wasActive = bleedPanel.getSettings().on || bleedPanel.isListening() || bleedPanel.isPlayingOnlyMarks();

    // A comparison on its way is told to stop and set aside, unawaited.
    bleedJob.raiseGeneration();
    bleedJob.empty (0);
    bleedProfile.reset();

    // The recording itself (in any letter case, or through a link) is never
    // kept as its own partner, so it is never remembered or saved as one.
    const auto isThisRecording = otherTrackFile != juce::File() && refersToSameFile (otherTrackFile, currentFile);
    otherTrack = isThisRecording ? juce::File() : otherTrackFile;

    bleedPanel.setSettings ({ false, bleedPanel.getSettings().sensitivity });
    bleedPanel.turnListenOff();
    bleedPanel.turnPlayOnlyOff();

    if (! recordingFileExists())
        bleedPanel.reset();
    else if (isThisRecording)
        bleedPanel.setError (sameRecordingText);
    else
    {
        bleedPanel.setOtherTrack (otherTrack.getFullPathName());
        startBleedAnalysis();
    }

    updateBleedMap();
    if (wasActive)
        rebuildPlayback();
    updateInfoLine();
}

void MainComponent::chooseOtherTrack()
{
    if (! recordingFileExists())
        return;

    const auto start = otherTrack.existsAsFile() ? otherTrack : currentFile;
    otherTrackChooser = std::make_unique<juce::FileChooser> ("The other speaker's track (same session)", start,
                                                             formatManager.getWildcardForAllFormats());

    // The chooser belongs to this component, so its callback cannot outlive it.
    otherTrackChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [this] (const juce::FileChooser& chooser) { otherTrackChosen (chooser.getResult()); });
}

void MainComponent::otherTrackChosen (const juce::File& chosen)
{
    if (chosen == juce::File() || ! isRegularFile (chosen))
        return;

    setOtherTrack (chosen);
    openToolTab (toolTabs::bleed, true);
}

//==============================================================================
void MainComponent::startBleedAnalysis()
{
    // The tracks are compared frame by frame on the level blocks, which the first analysis sets.
    if (! canStartAnalysedJob() || otherTrack == juce::File() || refersToSameFile (otherTrack, currentFile))
        return;

    // The previous comparison is told to stop and set aside as the new one
    // starts: it may be deep in an hour of audio, and the window does not wait for it.
    const auto generation = bleedJob.raiseGeneration();
    bleedProfile.reset();
    bleedPanel.setComparing();

    const auto framePeriod = (double) levelAnalysis.blockSize / sampleRate;
    bleedJob.start (std::make_unique<BackgroundJob> (
        [formats = &formatManager, opened = openedRecording, other = otherTrack, framePeriod, generation,
         self = juce::Component::SafePointer<MainComponent> (this)] (BackgroundJob& job)
        {
            RecordingAsOpened recording (*formats, opened);
            runBleedAnalysis (job, *formats, recording, other, framePeriod, generation, self);
        }));

    updateBleedRow();
}

void MainComponent::runBleedAnalysis (BackgroundJob& job, juce::AudioFormatManager& formats, RecordingAsOpened& recording,
                                      const juce::File& other, double framePeriod, std::int32_t generation,
                                      juce::Component::SafePointer<MainComponent> self)
{
    const auto post = [&] (BleedResult result)
    {
        if (! job.shouldStop())
            postJobResult (self, &MainComponent::bleedJob, generation, std::move (result), &MainComponent::applyBleedResult);
    };

    // The other track is opened here, once, and read as it was then, every
    // read of it watched as the recording's are: a stretch of it that can't
    // be read would pass for its speaker's silence. Only a regular file is
    // opened: a pipe in its place would never end.
    RecordingAsOpened theirFile (formats, other);
    const RecordingReader own (recording.openReader());
    const RecordingReader theirs (theirFile.openReader());
    const auto theirTrouble = [&theirFile, &other]
    {
        const auto trouble = theirFile.trouble();
        return trouble.found() ? trouble.forOtherFile (other) : "Couldn't read " + readableFileName (other) + ".";
    };
    if (! own.isValid())
    {
        if (! postTroubleOf (recording, self, &MainComponent::bleedJob, generation))
            post ({ nullptr, "Couldn't read " + readableFileName (recording.getFile()) + "." });
        return;
    }
    if (! theirs.isValid() || theirs.getLength() <= 0)
    {
        post ({ nullptr, theirTrouble() });
        return;
    }

    const vellora::StopQuery stop = [&job] { return job.shouldStop(); };
    const auto features = [&] (const RecordingReader& reader)
    {
        return vellora::bleedTrackFeatures (std::cref (reader), std::max (1, reader.getNumChannels()), reader.getLength(),
                                            reader.getSampleRate(), framePeriod, stop);
    };

    const auto ownFeatures = features (own);
    if (job.shouldStop())
        return;
    const auto theirFeatures = features (theirs);
    if (job.shouldStop() || postTroubleOf (recording, self, &MainComponent::bleedJob, generation))
        return;
    if (theirFile.trouble().found())
    {
        post ({ nullptr, theirTrouble() });
        return;
    }

    auto profile = vellora::computeBleedProfile (ownFeatures, theirFeatures, largestDelaySeconds, stop);
    post ({ std::make_shared<const vellora::BleedProfile> (std::move (profile)), {} });
}

void MainComponent::applyBleedResult (BleedResult result)
{
    if (result.error.isNotEmpty())
    {
        bleedProfile.reset();
        bleedPanel.setError (result.error);
    }
    else
    {
        bleedProfile = std::move (result.profile);
        bleedPanel.setProfile (bleedProfile);
    }

    updateBleedMap();

    // A measured leak lifts the automatic threshold above it. While the user
    // has changed nothing yet, the opening's history step says so instead of
    // a step of its own.
    if (isAnalysed() && autoThreshold && bleedProfile != nullptr && bleedProfile->valid)
    {
        const auto picked = recommendedThreshold();
        if (std::abs (picked - (float) thresholdSlider.getValue()) >= thresholdMoveDb)
        {
            const auto historyFresh = history.getEntries().size() == 1;
            applyAutoThreshold();
            if (historyFresh)
            {
                resetHistory ("Opened " + readableFileName (currentFile) + " (auto threshold "
                              + juce::String (thresholdSlider.getValue(), 1) + " dB, above the bleed)");
                history.setSettingsAtOpen (captureSettings());
            }
        }
    }

    if (bleedPanel.isListening() || bleedPanel.getSettings().on)
        rebuildPlayback();
    updateInfoLine();
}

//==============================================================================
bool MainComponent::refreshBleedMap()
{
    std::shared_ptr<const vellora::BleedMap> map;
    if (isAnalysed() && bleedProfile != nullptr && bleedProfile->valid)
    {
        auto fresh = vellora::computeBleedMap (*bleedProfile, levelAnalysis.blockSize, lengthInSamples, sampleRate,
                                               bleedPanel.getSettings());

        // An equal map keeps its object, so that playback is not rebuilt for nothing.
        map = bleedMap != nullptr && *bleedMap == fresh ? bleedMap
                                                        : std::make_shared<const vellora::BleedMap> (std::move (fresh));
    }

    bleedMap = std::move (map);
    bleedPanel.setMap (bleedMap, sampleRate > 0.0 ? sampleRate : fallbackRate);

    // Blocks wholly inside a stretch count as silence while removal is on.
    const auto levelsChanged = edit.setBleedMarks (markIntervals (getBleedStretches()), bleedPanel.getSettings().on);

    updateBleedOverlay();
    updateBleedRow();
    updateBleedMarks();
    return levelsChanged;
}

void MainComponent::updateBleedMap()
{
    // The pauses are found again only when the levels they are found in changed.
    if (refreshBleedMap() && isAnalysed())
        updateEdit();
}

void MainComponent::bleedSettingsChanged()
{
    updateBleedMap();

    // The headphones and "Play only these" follow the stretches as well.
    if (bleedPanel.getSettings().on || bleedPanel.isListening() || bleedPanel.isPlayingOnlyMarks())
        requestPlaybackRebuild();

    updateInfoLine();
}

void MainComponent::stepBleedMark (int step)
{
    if (bleedMap != nullptr)
        playMark (bleedMap->stretches, bleedStepIndex, step);
    updateBleedMarks();
}

//==============================================================================
void MainComponent::updateBleedRow()
{
    const auto found = ! getBleedStretches().empty();
    const auto colour = juce::Colour (found && bleedPanel.getSettings().on ? palette::accent
                                      : found                             ? palette::marksFound
                                                                          : palette::text);
    bleedRow.setButtonText (bleedPanel.getRowStatus());
    bleedRow.setColour (juce::TextButton::textColourOffId, colour);
    bleedRow.setColour (juce::TextButton::textColourOnId, colour);
    bleedRow.setTooltip (bleedPanel.getDockStatus() + rowTooltipEnd);
}

void MainComponent::updateBleedOverlay()
{
    const auto shown = bleedMap != nullptr && isAnalysed() && dockOpen && frontTab == toolTabs::bleed;
    waveform.setBleedMarks (shown ? markIntervals (bleedMap->stretches) : std::vector<Interval>());
    waveform.repaint();
    updateMarksKey();
}

void MainComponent::updateMarksKey()
{
    // One key for every lane of marks the waveform shows.
    if (colourKey.setMarks (! waveform.getBleedMarks().empty(), ! waveform.getSibilanceMarks().empty(), toolMarkName,
                            toolMarksBeingFixed))
        resized();
}

void MainComponent::updateBleedMarks()
{
    if (! bleedTabOpen)
        return;

    const auto hint = findMarkAtPlayhead (getBleedStretches());
    if (hint.index != bleedPanel.getStepIndex() || hint.near != bleedPanel.isStepPlaying())
        bleedPanel.setStep (hint.index, hint.near);
}

//==============================================================================
std::span<const MarkStretch> MainComponent::getBleedStretches() const
{
    if (bleedMap == nullptr)
        return {};
    return bleedMap->stretches;
}

std::vector<Interval> MainComponent::getBleedPlayOnlyMarks() const
{
    return markIntervals (getBleedStretches());
}

bool MainComponent::bleedHasMarks() const
{
    return ! getBleedStretches().empty();
}

juce::String MainComponent::getBleedDockStatus()
{
    return bleedPanel.getDockStatus();
}
