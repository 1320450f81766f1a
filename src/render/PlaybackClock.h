#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

//==============================================================================
/**
    The time the playback logic goes by: a millisecond counter for the
    transport switch and the rebuild delay, and a finer one for smoothing the
    shown playhead. Injected, so the switch can be stepped through its states
    in tests with a clock that only moves when told.
*/
class PlaybackClock
{
public:
    virtual ~PlaybackClock() = default;

    /** Milliseconds since some fixed moment; wraps around after 2^32 ms. */
    virtual std::uint32_t getMillisecondCounter() const = 0;

    /** Milliseconds since some fixed moment, with a fraction. */
    virtual double getMillisecondCounterHiRes() const = 0;
};

//==============================================================================
/** The system's clock. */
class SystemPlaybackClock final : public PlaybackClock
{
public:
    std::uint32_t getMillisecondCounter() const override { return juce::Time::getMillisecondCounter(); }
    double getMillisecondCounterHiRes() const override { return juce::Time::getMillisecondCounterHiRes(); }
};
