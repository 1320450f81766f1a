// MainComponent: stepping through a tool's marks. Previous and next play one
// mark and stop at its end; a mark that the edit would play only in part (it
// lies partly in a cut) is played as recorded, and the edit comes back once
// it has played.

#include "app/MainComponent.h"

MarkAtPlayhead MainComponent::findMarkAtPlayhead (std::span<const MarkStretch> marks) const
{
    return findMarkAt (marks, getPlayheadSample(), sampleRate);
}

void MainComponent::playMark (std::span<const MarkStretch> marks, std::int32_t& stepIndex, std::int32_t step)
{
    const auto* source = transportSwitch.getActiveSource();
    if (source == nullptr || marks.empty())
        return;

    const auto target = chooseMarkToPlay (marks, getPlayheadSample(), stepIndex, step, sampleRate);
    if (target < 0)
        return;

    stepIndex = target;
    const auto mark = marks[(size_t) target];

    // What plays now skips the cuts (or plays only them): a mark it would cut
    // short is heard as recorded. Marks played back to back are heard as they are.
    const auto unedited = playbackFollowsTheEdit && getPlayOnlyMarks().empty()
                          && isMarkShortenedBy (source->getPlan(), mark, lengthInSamples);
    if (unedited != playAsRecorded)
    {
        playAsRecorded = unedited;
        if (transportSwitch.isPlaying())
            transportSwitch.getActiveTransport().stop();
        rebuildPlayback();
    }

    seekTo (mark.first);
    waveform.setUserScrolled (false);
    if (! transportSwitch.isPlaying())
        transportCommands.togglePlay();
    transportCommands.setStopPosition (mark.second);
}
