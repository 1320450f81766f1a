#pragma once

#include "model/IntervalSet.h"
#include "render/TransportSwitch.h"

#include <cstdint>
#include <vector>

//==============================================================================
/**
    The operations behind the play controls, the Playback menu and the
    waveform's clicks: seek, play or pause, stop, previous and next section,
    loop, and a stop position before which the playing source fades out.

    All positions are on the recording's timeline; they are mapped through
    the active source's plan, so the user never sees the output timeline.
    Each command first settles a switch under way. What the window must show
    in turn (the waveform's playhead and loop range, the Loop button, the
    menus) it does after the call, from the results and getters here.

    Message thread only. The switch must outlive this object. Not copyable.
*/
class TransportCommands
{
public:
    /** @param transports  the two transports and their sources */
    explicit TransportCommands (TransportSwitch& transports);

    //==============================================================================
    /** Moves the playhead to a position of the recording; a position inside a
        cut goes to the start of the next kept section. Clears the stop
        position.
    */
    void seekTo (std::int64_t position);

    /** Plays or pauses. Paused, the playhead stays; started at the end of the
        timeline, playback starts over from the beginning.

        @returns true when playback started (the waveform follows the playhead again)
    */
    bool togglePlay();

    /** Stops and returns the playhead to where play was last pressed.
        @returns true when there was something to stop (the waveform follows the playhead again)
    */
    bool stopPlayback();

    /** Steps to the previous (direction <= 0) or next section of a list.
        Next goes to the first entry starting more than one sample after the
        playhead. Previous goes to the last entry starting before the playhead
        (more than half a second before it while playing, so pressing it twice
        goes two sections back), or to 0 when there is none.

        @param direction  > 0 next, otherwise previous
        @param sections   the play-only marks, else the cuts in Cuts mode, else the kept sections
        @param analysed   the recording's first analysis has finished
        @returns true when the playhead moved (the waveform follows the playhead again)
    */
    bool stepSection (std::int32_t direction, const std::vector<Interval>& sections, bool analysed);

    //==============================================================================
    /** Sets the position on the recording at which playback ends (-1 for
        none) and hands it to the sources.
    */
    void setStopPosition (std::int64_t position);

    /** The stop position on the recording's timeline; -1 when none. */
    std::int64_t getStopPosition() const noexcept { return stopPosition; }

    /** Hands the stop position to the sources: the active one gets it mapped
        into its plan (or -1); the standby one is cleared when there is none.
    */
    void publishStopPosition();

    /** The timer's check of the stop position: once the playhead has reached
        it, stops playback and seeks to just before it.

        @returns true when it stopped (the waveform's playhead moves to getPlayheadSample())
    */
    bool checkStopPosition();

    /** The playhead where play was last pressed. */
    std::int64_t getPlayStart() const noexcept { return playStart; }

    //==============================================================================
    /** What toggleLoop did. */
    struct LoopToggle
    {
        bool done = false;            /**< Something was toggled (there is a source). */
        bool clearSelection = false;  /**< The loop took the selection; the view clears it. */
    };

    /** Turns the loop on or off: over the selection when there is one, else
        over the last loop range, else over the visible part of the waveform.
        Once on, a playhead outside the loop goes to its start.

        @param selection       the view's selection on the recording (empty when start >= end)
        @param viewStart       the view's first visible frame
        @param viewWidth       the view's width in pixels
        @param framesPerPixel  frames of the recording per pixel of the view
        @param length          the recording's length in samples
    */
    LoopToggle toggleLoop (Interval selection, double viewStart, std::int32_t viewWidth,
                           double framesPerPixel, std::int64_t length);

    /** Sets the loop range, limited to the recording; the loop is on only
        when asked and the range is not empty.

        @returns true when the start, end or on flag changed (the waveform's copy needs updating)
    */
    bool updateLoopRange (std::int64_t start, std::int64_t end, bool on, std::int64_t length);

    /** One display refresh of the loop while playing: once the playhead
        crosses the loop's end, it jumps back to the loop's start.

        @returns true when it jumped (the waveform follows the playhead again)
    */
    bool loopStep();

    /** Loop start on the recording's timeline. */
    std::int64_t getLoopStart() const noexcept { return loopStart; }

    /** Loop end on the recording's timeline. */
    std::int64_t getLoopEnd() const noexcept { return loopEnd; }

    /** True while the loop is on. */
    bool isLoopOn() const noexcept { return loopOn; }

    /** Pixels at the view's right edge that the visible loop range leaves out. */
    static constexpr std::int32_t loopViewMargin = 62;

private:
    TransportSwitch& transports;
    std::int64_t stopPosition = -1;
    std::int64_t playStart = 0;
    std::int64_t loopStart = 0, loopEnd = 0;
    bool loopOn = false;
    std::int64_t lastLoopCheck = -1;

    TransportCommands (const TransportCommands&) = delete;
    TransportCommands& operator= (const TransportCommands&) = delete;
};
