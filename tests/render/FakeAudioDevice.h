#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace vellora::test
{
/** A stand-in for a sound card: its own thread pulls stereo blocks from a
    source at the pace of the given rate, as a device's callback would, and
    keeps the first channel of what it played. It also notes the slowest
    callback and, given a probe of the calling thread's allocations, how
    many its callbacks made.
*/
class FakeAudioDevice
{
public:
    /** @param source           what it plays; prepared by start()
        @param sampleRate       the rate it pulls at, Hz
        @param blockSize        frames per callback
        @param framesToKeep     how much of the first channel to keep
        @param allocationProbe  returns the calling thread's allocations so far; may be empty
    */
    FakeAudioDevice (juce::AudioSource& source, double sampleRate, int blockSize, std::int64_t framesToKeep,
                     std::function<std::size_t()> allocationProbe = {})
        : source (source), rate (sampleRate), block (blockSize), probe (std::move (allocationProbe)),
          buffer (2, blockSize), kept ((std::size_t) framesToKeep, 0.0f)
    {
    }

    ~FakeAudioDevice() { stop(); }

    /** Prepares the source, then starts calling it. */
    void start()
    {
        source.prepareToPlay (block, rate);
        running = true;
        thread = std::thread ([this] { run(); });
    }

    /** Stops calling, then releases the source. */
    void stop()
    {
        if (! thread.joinable())
            return;
        running = false;
        thread.join();
        source.releaseResources();
    }

    /** Frames played so far. Any thread. */
    std::int64_t getFramesPlayed() const noexcept { return played.load(); }

    /** Waits until `frames` more frames have been played than now. */
    void waitFrames (std::int64_t frames) const
    {
        const auto until = getFramesPlayed() + frames;
        while (getFramesPlayed() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    /** The first channel as played, up to framesToKeep (read after stop()). */
    const std::vector<float>& getKept() const noexcept { return kept; }

    /** The slowest callback so far, in milliseconds. */
    double getWorstCallbackMs() const noexcept { return worstMs.load(); }

    /** Allocations the callbacks made (0 without a probe). */
    std::size_t getCallbackAllocations() const noexcept { return allocations.load(); }

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration<double> ((double) block / rate);
        auto next = clock::now();

        while (running)
        {
            const auto before = probe ? probe() : 0;
            const auto started = clock::now();
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
            const auto ms = std::chrono::duration<double, std::milli> (clock::now() - started).count();
            if (probe)
                allocations += probe() - before;
            if (ms > worstMs.load())
                worstMs = ms;

            const auto at = played.load();
            const auto n = std::min<std::int64_t> (block, (std::int64_t) kept.size() - at);
            if (n > 0)
                std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, kept.begin() + at);
            played += block;

            next += std::chrono::duration_cast<clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioSource& source;
    const double rate;
    const int block;
    std::function<std::size_t()> probe;
    juce::AudioBuffer<float> buffer;
    std::vector<float> kept;
    std::atomic<bool> running { false };
    std::atomic<std::int64_t> played { 0 };
    std::atomic<double> worstMs { 0.0 };
    std::atomic<std::size_t> allocations { 0 };
    std::thread thread;
};
} // namespace vellora::test
