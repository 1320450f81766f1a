/*
 * Keeps the first failed read under a mutex; the atomic flag lets happened() check without
 * locking.
 */
#include "storage/ReadFailure.h"

#include <cstring>

void ReadFailure::note (int error, std::int64_t byteOffset) noexcept
{
    const std::lock_guard<std::mutex> hold (lock);
    // Checked under the lock, so of racing calls only the first is kept.
    if (failed.load (std::memory_order_relaxed))
        return;
    systemError = error;
    offset = byteOffset;
    // Stored last with release order, so a thread seeing true in happened() also sees the error
    // and offset.
    failed.store (true, std::memory_order_release);
}

void ReadFailure::noteSample (std::int64_t sample) noexcept
{
    const std::lock_guard<std::mutex> hold (lock);
    if (failed.load (std::memory_order_relaxed) && firstSample < 0)
        firstSample = sample;
}

int ReadFailure::error() const noexcept
{
    const std::lock_guard<std::mutex> hold (lock);
    return systemError;
}

std::int64_t ReadFailure::byteOffset() const noexcept
{
    const std::lock_guard<std::mutex> hold (lock);
    return offset;
}

std::int64_t ReadFailure::sample() const noexcept
{
    const std::lock_guard<std::mutex> hold (lock);
    return firstSample;
}

juce::String ReadFailure::reason() const
{
    if (! happened())
        return {};
    const auto error = this->error();
    // An error number of 0 is how note() marks a file that ended early.
    return error != 0 ? juce::String (std::strerror (error)) : juce::String ("it ended early");
}
