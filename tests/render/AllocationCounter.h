#pragma once

#include <cstddef>

namespace vellora::test
{
/** Counts the allocations made through the global operator new on any
    thread while an instance lives. The test program replaces operator new
    and delete for this; outside such a scope they cost one atomic load.
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** False in a build whose sanitizer replaces the allocator itself: the
        counter then counts nothing. */
    static bool isAvailable() noexcept;

    /** Every allocation the calling thread has made since it began (0
        when the counter is not available): the difference across a call
        tells whether that call allocated, whatever other threads do.
    */
    static std::size_t countOnThisThread() noexcept;

    /** Allocations since construction. */
    std::size_t count() const noexcept;

private:
    std::size_t startCount;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;
};
} // namespace vellora::test
