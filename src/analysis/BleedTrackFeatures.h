#pragma once

#include "analysis/RecordingReader.h"

#include <cstdint>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    The coarse band envelopes of one track of a two-microphone recording: 24
    band levels per frame, the frames lying on the level blocks of the open
    recording, so that frame f of this recording and frame f of the other
    speaker's track cover the same stretch of time whatever their rates.

    Only the bleed job holds these, for as long as it compares the tracks
    (about 35 MB per track-hour at 10 ms frames).
*/
struct BleedTrackFeatures
{
    /** Bands per frame: 150 Hz to 8 kHz, evenly spaced on a logarithmic scale. */
    static constexpr int bands = 24;

    /** The level of a band that was not measured (the pass was stopped first), dB. */
    static constexpr float notMeasuredDb = -200.0f;

    /** Length of a frame in seconds: the open recording's level block. */
    double framePeriod = 0.0;

    /** Whole frames in the track: floor(length / sample rate / framePeriod). */
    std::int32_t frameCount = 0;

    /** frameCount x bands levels in dB, frame after frame. */
    std::vector<float> bandLevels;

    /** The level of band b (0 .. bands - 1) in frame f, dB. */
    float level (std::int32_t f, int b) const noexcept { return bandLevels[(std::size_t) f * bands + (std::size_t) b]; }

    /** The bands of frame f, dB. */
    const float* frame (std::int32_t f) const noexcept { return bandLevels.data() + (std::size_t) f * bands; }
};

/** Measures the 24 band levels of every frame of a track, reading it once.

    Each frame is a Hann-windowed stretch of 1024 samples (2048 above 60 kHz)
    centred on the middle of its level block, taken from the mean of the
    channels (samples that are not finite read as 0, and the track is silent
    beyond its ends). A band's level is its share of the frame's power,
    scaled so that a full-scale sine reads about 0 dB in its band. Keeps about
    one read block of mono samples at a time.

    Pure apart from the reads; any thread.

    @param reader       reads the track (only frames inside it are asked for)
    @param channels     the track's channel count; at least 1 is used
    @param length       the track's length in samples
    @param sampleRate   the track's rate in Hz, above 0
    @param framePeriod  seconds per frame: the open recording's block size over its rate
    @param stop         asked before frame 0 and every 1024 frames divided by the channel count; true returns what was
                        measured so far, the other levels left at notMeasuredDb
    @returns the features; no frames when the length, rate or period is not positive
*/
BleedTrackFeatures bleedTrackFeatures (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                       double sampleRate, double framePeriod, const StopQuery& stop);

/** The total level of each frame: 10 log10 of the sum of its bands' powers, dB. */
std::vector<float> sumBandLevels (const BleedTrackFeatures& features);

/** A percentile of a list of values, none dropped: the value that an ascending
    sort would put at index fraction x (n - 1), clamped to 0 .. n - 1 and
    truncated, found by a partial sort.

    @param values    taken by value (the copy is reordered)
    @param fraction  0 to 1
    @returns the value, or -200 for an empty list
*/
float framePercentile (std::vector<float> values, double fraction);

} // namespace vellora
