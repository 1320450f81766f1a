#pragma once

#include "analysis/BleedTrackFeatures.h"
#include "analysis/RecordingReader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    How the other speaker's track leaks into this recording: with what delay,
    how much quieter, and in which level blocks the leak rather than this
    speaker explains what is heard.

    Made once by the bleed job and then shared read-only: the bleed map, the
    automatic threshold and the bleed panel read it, and only when `valid`.
*/
struct BleedProfile
{
    /** The leak was measured reliably. */
    bool valid = false;

    /** 8 s windows in which the other speaker talks enough to be compared. */
    std::int32_t windowCount = 0;

    /** Windows whose envelopes matched (correlation 0.6 or more). */
    std::int32_t goodWindowCount = 0;

    /** Median delay of the leak behind the other track, seconds (positive: heard later here). */
    float delaySeconds = 0.0f;

    /** Median level of the leak relative to the other track, dB (negative: quieter). */
    float leakDb = 0.0f;

    /** Median correlation of the good windows, -1 .. 1. */
    float correlation = 0.0f;

    /** Per level block, how far this recording lies above the predicted leak
        plus its noise floor, dB; 99 where not worked out. */
    std::vector<float> ownMarginDb;

    /** Per level block, how far the predicted leak lies above the noise floor, dB;
        -99 where not worked out. */
    std::vector<float> leakAboveFloorDb;

    /** Per level block, the third largest of the 24 band margins of this
        recording over the predicted leak plus floor, dB; 99 where not worked out. */
    std::vector<float> bandMarginDb;
};

/** How closely the band envelopes of two tracks follow each other over frames
    [start, end) of A, B read `lag` frames earlier: a correlation over the
    frames (every `step`-th) in which B is active, the bands summed in groups
    of `bandsPerGroup` and each group centred on its own means.

    @param a              features of this recording
    @param b              features of the other track
    @param activeB        per frame of B, nonzero where the other speaker talks
    @param start          first frame of A
    @param end            one past the last frame of A
    @param lag            frames by which B is read earlier (negative: later)
    @param step           every how many frames to look, at least 1
    @param bandsPerGroup  1, 2, 3, 4, 6, 8, 12 or 24
    @returns -1 .. 1, or -2 when the frames fall outside either track or fewer
             than an eighth of them are active in B
*/
float bandEnvelopeCorrelation (const BleedTrackFeatures& a, const BleedTrackFeatures& b,
                               std::span<const std::uint8_t> activeB, std::int32_t start, std::int32_t end,
                               std::int32_t lag, std::int32_t step, std::int32_t bandsPerGroup);

/** Measures the leak of the other speaker's track into this recording.

    Finds the 8 s windows where the other speaker talks, agrees on a delay
    from the best matches of up to 16 of them, refines it window by window
    within half a second, takes the level difference per band in the windows
    that match well, and then predicts the leak block by block from the other
    track, following the delay and leak from window to window.

    Pure; any thread.

    @param a         features of this recording (its frames are its level blocks)
    @param b         features of the other track, on the same frame period
    @param maxDelay  the largest delay looked for either way, seconds (the job passes 10)
    @param stop      asked before each window of both searches; true gives a profile that is not valid
    @returns the profile; not valid when either track is shorter than 200 frames, the
             other speaker never talks long enough, no delay is agreed, fewer than three
             windows match, or the match is weak or the leak louder than -4 dB; it still
             holds the counts reached
*/
BleedProfile computeBleedProfile (const BleedTrackFeatures& a, const BleedTrackFeatures& b, double maxDelay,
                                  const StopQuery& stop);

} // namespace vellora
