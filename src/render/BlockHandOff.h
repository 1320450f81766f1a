#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

//==============================================================================
/**
    Hands blocks of samples from the thread that makes them to a thread of
    its own that consumes them (writes them to a file, compares them with a
    file), so that making the next block and consuming the last one happen
    at the same time. At most a few blocks wait in between; the maker waits
    when all are taken.

    The blocks are consumed in the order they were handed over, one at a
    time, on the consumer's thread. The consumer returns false to refuse
    any further blocks (a failure); the maker learns it at its next hand-over
    or at `finish`.

    Made and used by one thread (the maker); the consumer's thread starts
    with the object and ends with `finish`, `stop` or the destructor. The
    buffers grow to the longest block handed over and are kept.
    Not copyable.
*/
class BlockHandOff
{
public:
    /** Consumes one block: numChannels channels of numFrames samples, valid only during the call. */
    using Consumer = std::function<bool (const float* const* channels, std::int32_t numFrames)>;

    /** Starts the consumer's thread.
        @param numChannels  channels per block, at least 1
        @param consumer     called on the consumer's thread for each block
    */
    BlockHandOff (std::int32_t numChannels, Consumer consumer);

    /** Stops the consumer's thread without waiting for the blocks still queued. */
    ~BlockHandOff();

    /** A free block of at least numFrames frames per channel to fill, waiting
        until one is free. Fill it, then hand it over with `handOver`.
    */
    float* const* nextBlock (std::int32_t numFrames);

    /** Hands over the block from `nextBlock` holding numFrames frames.
        @returns false when the consumer has refused a block: nothing more is consumed
    */
    bool handOver (std::int32_t numFrames);

    /** Waits until every block handed over is consumed and ends the thread.
        @returns true when the consumer took every block
    */
    bool finish();

    /** Ends the thread as soon as the block being consumed is done, dropping the rest. */
    void stop();

private:
    struct Slot
    {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
        std::int32_t frames = 0;
    };

    static constexpr int numSlots = 3;

    void consumeLoop();

    const std::int32_t numChannels;
    Consumer consume;
    Slot slots[numSlots];
    int filling = 0;   // the slot the maker fills next
    int queued = 0;    // slots handed over and not yet consumed (the oldest is `consuming`)
    int consuming = 0; // the slot the consumer takes next
    bool failed = false, ending = false, dropping = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread consumer;

    BlockHandOff (const BlockHandOff&) = delete;
    BlockHandOff& operator= (const BlockHandOff&) = delete;
};
