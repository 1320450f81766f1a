#pragma once

#include "RenderTestSupport.h"

#include "render/EditedAudioSource.h"
#include "render/PlaybackClock.h"
#include "render/PlaybackTransport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace vellora::test
{
/** A clock that moves only when told. */
struct FakeClock final : PlaybackClock
{
    std::uint32_t ms = 1000;
    double hiResMs = 1000.0;

    std::uint32_t getMillisecondCounter() const override { return ms; }
    double getMillisecondCounterHiRes() const override { return hiResMs; }

    /** Moves both counters on. */
    void advance (std::uint32_t milliseconds)
    {
        ms += milliseconds;
        hiResMs += milliseconds;
    }
};

/** A transport without a device: the test moves its play position and its
    read-ahead by hand. A seek reaches the source at once.
*/
struct FakeTransport final : PlaybackTransport
{
    std::shared_ptr<EditedAudioSource> held;
    EditedAudioSource* source = nullptr;
    double sourceRate = 0.0;
    bool playing = false;
    float gain = 1.0f;
    std::int64_t position = 0;
    std::int64_t driftPerRead = 0;  // moves the position on every read, like a running audio thread
    int seeks = 0;

    void setSource (std::shared_ptr<EditedAudioSource> s, double rate) override
    {
        EXPECT_FALSE (playing) << "a source is changed only on a stopped transport";
        held = std::move (s);
        source = held.get();
        sourceRate = source != nullptr ? rate : 0.0;
        position = 0;
        if (source != nullptr)
            source->prepareToPlay (512, rate);
    }
    void start() override { playing = source != nullptr; }
    void stop() override { playing = false; }
    bool isPlaying() const override { return playing; }
    void setGain (float g) override { gain = g; }

    std::int64_t getReadPosition() const override
    {
        const auto p = position;
        const_cast<FakeTransport*> (this)->position += driftPerRead;
        return p;
    }

    void setReadPosition (std::int64_t p) override
    {
        ++seeks;
        position = p;
        if (source != nullptr)
            source->setNextReadPosition (p);
    }

    double getSourceSampleRate() const override { return sourceRate; }
    std::int64_t getTotalLength() const override { return source != nullptr ? source->getTotalLength() : 0; }

    /** The device plays `frames` more (while playing). */
    void play (std::int64_t frames)
    {
        if (playing)
            position += frames;
    }

    /** The read-ahead renders `frames` more of the source from where it stands. */
    void readAhead (int frames)
    {
        if (source == nullptr)
            return;
        juce::AudioBuffer<float> buffer (2, frames);
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    }
};
} // namespace vellora::test
