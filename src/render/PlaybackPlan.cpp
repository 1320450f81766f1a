#include "render/PlaybackPlan.h"

#include "render/PauseMasks.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double joinFadeSeconds = 0.01;    // crossfade between the pieces of Cuts and of play-only marks
constexpr double markLeadSeconds = 0.35;    // heard before each play-only mark
constexpr double markTailSeconds = 0.25;    // heard after each play-only mark
constexpr double pauseRampSeconds = 0.01;   // the pause-only weights rise this fast after a word
constexpr double shortestPauseSeconds = 0.06;
constexpr float underQuietDb = 15.0f, lowestPauseDb = -90.0f;

std::int64_t secondsToSamples (double seconds, double sampleRate)
{
    return (std::int64_t) std::llround (sampleRate * seconds);
}

/** The marks widened by their lead and tail, merged where they meet. */
std::vector<Interval> widenMarks (const std::vector<Interval>& marks, double sampleRate, std::int64_t length)
{
    const auto before = secondsToSamples (markLeadSeconds, sampleRate);
    const auto after = secondsToSamples (markTailSeconds, sampleRate);

    std::vector<Interval> stretches;
    for (const auto& mark : marks)
    {
        const Interval widened { std::max<std::int64_t> (mark.start - before, 0), std::min (mark.end + after, length) };
        if (stretches.empty() || widened.start > stretches.back().end)
            stretches.push_back (widened);
        else
            stretches.back().end = std::max (stretches.back().end, widened.end);
    }
    return stretches;
}

/** The pauses to listen to: runs of feature frames away from speech and not
    far under the recording's quiet level, each at least 60 ms long.
*/
std::vector<Interval> pauseStretches (const vellora::CleanupFeatures& features, const SpeechMask& speech,
                                      double sampleRate, std::int64_t length)
{
    const auto weights = pauseOnlyMask (features, speech, pauseRampSeconds);
    const auto hop = (std::int64_t) std::max<std::int32_t> (features.hop, 1);
    const auto shortest = secondsToSamples (shortestPauseSeconds, sampleRate);
    const auto least = std::max (features.quietLevelDb - underQuietDb, lowestPauseDb);

    std::vector<Interval> stretches;
    const auto frames = std::min (weights.size(), features.levelDb.size());
    std::size_t i = 0;
    while (i < frames)
    {
        const auto heard = [&] (std::size_t k) { return weights[k] > 0.0f && features.levelDb[k] >= least; };
        if (! heard (i))
        {
            ++i;
            continue;
        }
        auto j = i;
        while (j < frames && heard (j))
            ++j;
        const Interval run { (std::int64_t) i * hop, std::min ((std::int64_t) j * hop, length) };
        if (run.length() >= shortest)
            stretches.push_back (run);
        i = j;
    }
    return stretches;
}
} // namespace

PlaybackPlan makePlaybackPlan (const EditUpdate& edit, PlayMode mode, ListenTarget listen,
                               bool playAsRecorded, const std::vector<Interval>& playOnlyMarks,
                               const vellora::CleanupFeatures* features)
{
    // Listening to a repair tool plays the recording as recorded; the voice
    // tools are heard through the edit like everything else.
    const auto plain = listen == listenNone || (listen >= listenEq && listen <= listenBoxiness);
    const auto edited = mode == PlayMode::edited && plain && ! playAsRecorded;
    const auto cuts = mode == PlayMode::cuts && plain && edit.isAnalysed() && ! playAsRecorded;

    const auto sampleRate = edit.getSampleRate();
    const auto length = edit.getLength();
    const auto fade = secondsToSamples (joinFadeSeconds, sampleRate);

    PlaybackPlan result;
    if (cuts)
    {
        // With the Pauses switch off the saved file cuts nothing, but Cuts
        // still plays what the parameters would cut.
        const auto& cutList = edit.isBypassed() ? edit.getListeningCuts() : edit.getDetection().cuts;
        result.plan = buildEditMap (cutList, length, fade, cutLayout, {}, fade);
    }
    else
    {
        result.plan = edit.makeEditPlan (edited, true);
    }

    const auto playOnly = ! playOnlyMarks.empty();
    if (playOnly)
        result.plan = buildEditMap (widenMarks (playOnlyMarks, sampleRate, length), length, fade, cutLayout);

    // Hum, noise and reverb are heard in the pauses only.
    auto pausesOnly = false;
    if (! playOnly && features != nullptr && (listen == listenHum || listen == listenNoise || listen == listenReverb))
    {
        const auto pauses = pauseStretches (*features, edit.getSpeechMask(), sampleRate, length);
        if (! pauses.empty())
        {
            result.plan = buildEditMap (pauses, length, fade, cutLayout);
            pausesOnly = true;
        }
    }

    result.followsEdit = edited || cuts || playOnly || pausesOnly;
    return result;
}
