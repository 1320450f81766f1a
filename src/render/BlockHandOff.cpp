/*
 * Passes filled blocks from the maker's thread to one consumer thread through a ring of three
 * slots. All state is guarded by one mutex and one condition variable that is notified on every
 * change. The maker calls nextBlock, fills that slot, then calls handOver; the consumer frees a
 * slot only after its callback returns.
 */
#include "render/BlockHandOff.h"

#include <algorithm>

BlockHandOff::BlockHandOff (std::int32_t channels, Consumer consumer_)
    : numChannels (std::max (1, channels)), consume (std::move (consumer_))
{
    for (auto& slot : slots)
    {
        slot.channels.resize ((std::size_t) numChannels);
        slot.pointers.resize ((std::size_t) numChannels);
    }
    consumer = std::thread ([this] { consumeLoop(); });
}

BlockHandOff::~BlockHandOff()
{
    stop();
}

float* const* BlockHandOff::nextBlock (std::int32_t numFrames)
{
    {
        // The slot to fill must not be waiting or being consumed.
        std::unique_lock<std::mutex> guard (lock);
        // The filling slot is `consuming + queued` modulo 3, so while fewer than 3 are queued it
        // is never the slot the consumer holds.
        changed.wait (guard, [this] { return queued < numSlots || failed; });
    }

    auto& slot = slots[filling];
    for (std::size_t c = 0; c < slot.channels.size(); ++c)
    {
        // Channels only grow, so later shorter blocks reuse the storage.
        if ((std::int32_t) slot.channels[c].size() < numFrames)
            slot.channels[c].resize ((std::size_t) numFrames);
        slot.pointers[c] = slot.channels[c].data();
    }
    return slot.pointers.data();
}

bool BlockHandOff::handOver (std::int32_t numFrames)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        if (failed)
            return false;
        slots[filling].frames = numFrames;
        filling = (filling + 1) % numSlots;
        ++queued;
    }
    changed.notify_all();
    return true;
}

bool BlockHandOff::finish()
{
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return queued == 0 || failed; });
        // Set only once the queue is empty, so the consumer's next wake sees queued 0 and returns.
        ending = true;
    }
    changed.notify_all();
    if (consumer.joinable())
        consumer.join();
    return ! failed;
}

void BlockHandOff::stop()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        ending = dropping = true;
    }
    changed.notify_all();
    if (consumer.joinable())
        consumer.join();
}

void BlockHandOff::consumeLoop()
{
    for (;;)
    {
        Slot* slot;
        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return queued > 0 || ending; });
            // After stop, blocks still queued are dropped; after finish, the loop keeps consuming
            // until the queue is empty.
            if (dropping || failed || queued == 0)
                return;
            slot = &slots[consuming];
        }

        const bool ok = consume (slot->pointers.data(), slot->frames);

        {
            std::lock_guard<std::mutex> guard (lock);
            consuming = (consuming + 1) % numSlots;
            --queued;
            failed = failed || ! ok;
        }
        changed.notify_all();
    }
}
