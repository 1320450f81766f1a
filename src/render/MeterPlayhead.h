#pragma once

//==============================================================================
/**
    The playback position a level meter follows while sound plays.

    The transport's read position moves in steps of an audio callback. Between
    them the meter's position runs on at real time, and each new reading pulls
    it a quarter of the way towards the transport; a reading more than 0.25 s
    away from where it should be (a seek, a switch, a stall) is taken as it is.

    Message thread only; plain values, no allocation.
*/
class MeterPlayhead
{
public:
    /** Gives the position to show, and remembers it for the next call.

        @param measuredSeconds  the transport's read position, in seconds
        @param nowMs            the time of the reading, in milliseconds
        @param playing          whether the transport is playing
        @returns the position to show, in seconds (the reading itself when
                 stopped, on the first call, or after a jump)
    */
    double follow (double measuredSeconds, double nowMs, bool playing) noexcept;

    /** Forgets the last position, so the next reading is taken as it is. */
    void reset() noexcept { lastSeconds = -1.0; }

    static constexpr double pullRange = 0.25;  /**< Seconds from the running position a reading is pulled within. */
    static constexpr double pullShare = 0.25;  /**< Share of the way towards the reading taken per call. */

private:
    double lastSeconds = -1.0, lastMs = 0.0;
};
