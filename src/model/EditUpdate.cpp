/*
 * Keeps the edit of the open recording and brings it up to date. recordingOpened resets it,
 * analysisFinished makes it live by borrowing the analyser's level vectors, and updateEdit then
 * reruns pause detection and passes the result to the host. setBleedMarks and updateSpeechMask
 * derive the bleed-adjusted levels and the shared speech mask from those borrowed levels.
 * makeEditPlan turns the stored detection into a timeline, and makeWaveformData hands out pointers
 * into the members and borrowed vectors instead of copies.
 */
#include "model/EditUpdate.h"

#include "model/BleedAdjustedLevels.h"
#include "model/LoudnessBlockMask.h"

#include <algorithm>
#include <cmath>

namespace
{
// The shortest fade at the ends of the edited recording, ms.
constexpr float shortestEdgeFadeMs = 10.0f;

// The output mode that keeps the length and mutes the pauses.
constexpr int muteOutputMode = 2;

// Lets activeBlockLevels return a reference before any analysis, when levels is still null.
const std::vector<float> noLevels;
} // namespace

float edgeFadeMs (const PauseParams& params)
{
    const auto pad = (std::isnan (params.pad) || params.pad < 0.0f) ? 0.0f : params.pad;
    // Example: padding 40 ms gives 20 ms, and with an effective fade of 15 ms the result is 15 ms.
    // Because the minimum is taken last, an effective fade below 10 ms also pulls the result below
    // 10 ms.
    return std::min (std::max (pad / 2.0f, shortestEdgeFadeMs), effectiveFadeMs (params));
}

//==============================================================================
EditUpdate::EditUpdate (Host& h) : host (h) {}

void EditUpdate::recordingOpened (double newSampleRate, std::int64_t newLength)
{
    analysed = false;
    sampleRate = newSampleRate;
    // A negative length is stored as 0.
    length = std::max<std::int64_t> (0, newLength);
    levels = samplePeaks = nullptr;
    // Until the next analysis, the block size falls back to that of a fresh WaveformData.
    blockSize = WaveformData().blockSize;
    bleedMarks.clear();
    bleedAdjustedLevels.clear();
    bypass = false;
    handEdits = {};
    // The hand edits were replaced wholesale, so the generation moves on just as changeHandEdits
    // would move it.
    ++handEditsGeneration;
    detection = {};
    listeningCuts.clear();
    listeningSections.clear();
    speechMask.reset();
}

void EditUpdate::analysisFinished (const std::vector<float>& newLevels,
                                   const std::vector<float>& newSamplePeaks,
                                   std::int32_t newBlockSize)
{
    levels = &newLevels;
    samplePeaks = &newSamplePeaks;
    // Clamped to at least 1, so a zero or negative block size from the analysis is never stored.
    blockSize = std::max<std::int32_t> (1, newBlockSize);
    bleedAdjustedLevels.clear(); // made for the levels of another analysis
    analysed = true;
}

bool EditUpdate::setBleedMarks (std::vector<Interval> marks, bool removeBleed)
{
    bleedMarks = std::move (marks);

    std::vector<float> adjusted;
    // An empty result means activeBlockLevels falls back to the analyser's levels.
    if (analysed && removeBleed && ! bleedMarks.empty())
        adjusted = makeBleedAdjustedLevels (*levels, bleedMarks, blockSize);

    // Compared before the move. For example, clearing the marks when no adjusted levels existed
    // reports no change.
    const auto changed = adjusted != bleedAdjustedLevels;
    bleedAdjustedLevels = std::move (adjusted);
    // The mask uses the marks themselves, so it is rebuilt even when the levels are unchanged.
    updateSpeechMask();
    return changed;
}

const std::vector<float>& EditUpdate::activeBlockLevels() const noexcept
{
    if (! bleedAdjustedLevels.empty())
        return bleedAdjustedLevels;
    return levels != nullptr ? *levels : noLevels;
}

//==============================================================================
void EditUpdate::updateEdit()
{
    if (analysed)
    {
        detection = findPauses (activeBlockLevels(), blockSize, length, sampleRate, params,
                                handEdits.keptPoints, handEdits.keepRanges, handEdits.removeRanges);
        // Copied before the bypass below, so listening keeps the cuts the parameters make.
        listeningCuts = detection.cuts;
        listeningSections = detection.keptSections;

        // With the Pauses switch off the saved file keeps everything; the
        // listening copy above still skips the pauses.
        if (bypass)
        {
            detection.cuts.clear();
            detection.keptPauses.clear();
            detection.removedStretches.clear();
            detection.keptSections = { { 0, length } };
        }

        updateSpeechMask();
        host.refreshLoudnessAndSibilance();

        // The de-esser's map follows the edit even when what plays does not.
        const auto follows = host.playbackFollowsEdit();
        if (! follows && host.isDeEsserOn())
            host.requestPlaybackRebuild();

        host.showWaveform (makeWaveformData());

        if (follows)
            host.requestPlaybackRebuild();
    }

    host.refreshInfoLine();
}

void EditUpdate::updateSpeechMask()
{
    if (! analysed)
    {
        speechMask.reset();
        return;
    }

    // Built from the analyser's levels, not the bleed-adjusted ones; the marks are passed in
    // separately.
    auto mask = makeSpeechMask (*levels, params.threshold, bleedMarks, blockSize);
    // An equal mask keeps the old shared vector, so its holders see no change and no rebuild is
    // requested.
    if (speechMask != nullptr && *speechMask == mask)
        return;

    speechMask = std::make_shared<const std::vector<std::uint8_t>> (std::move (mask));

    if (host.isSpeechMaskInUse())
        host.requestPlaybackRebuild();
}

EditPlan EditUpdate::makeEditPlan (bool applyEdit, bool forListening) const
{
    if (! applyEdit || ! analysed || (bypass && ! forListening))
        return buildEditMap ({ { 0, length } }, length, 0, cutLayout);

    const auto fade = msToSamples (effectiveFadeMs (params), sampleRate);
    const auto edgeFade = msToSamples (edgeFadeMs (params), sampleRate);
    // The mute layout applies only to the saved file and only when the output mode is 2.
    const auto layout = (host.getOutputMode() == muteOutputMode && ! forListening) ? muteLayout : cutLayout;
    // Under bypass, detection.keptSections was replaced by the whole recording, so listening takes
    // its sections from the saved copy.
    const auto& sections = bypass ? listeningSections : detection.keptSections;
    return buildEditMap (sections, length, fade, layout, {}, edgeFade);
}

std::vector<std::uint8_t> EditUpdate::loudnessBlockMask (std::size_t blockCount) const
{
    // The leading :: calls the free function rather than this member of the same name.
    return ::loudnessBlockMask (detection.keptSections, blockCount, blockSize,
                                host.getOutputMode() == muteOutputMode);
}

WaveformData EditUpdate::makeWaveformData() const
{
    WaveformData data;
    data.sampleRate = sampleRate;
    data.length = length;
    if (! analysed)
        return data;

    data.peakLevels = samplePeaks;
    data.levels = &activeBlockLevels();
    data.editLists = &detection;
    data.blockSize = blockSize;
    data.threshold = params.threshold;
    data.appliedGains = host.getAppliedLevelerGains();
    data.comparedGains = host.getComparedLevelerGains();
    return data;
}
