/*
 * Replaces the global new and delete so each allocation through them adds its usable size to a
 * running total and raises a peak. markHeapPeak restarts that peak at the current total, so
 * heapPeakBytes minus the mark gives the most held since.
 */
#include "HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{
std::atomic<long long> heapBytes { 0 };
std::atomic<long long> heapPeak { 0 };

void* countedAlloc (std::size_t size)
{
    void* p = std::malloc (size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    // The usable size is counted, not the requested one, so countedFree subtracts exactly what was
    // added.
    const auto now = heapBytes += static_cast<long long> (malloc_usable_size (p));
    // On failure compare_exchange_weak reloads peak, so the loop ends once this thread stores now
    // or sees a peak at least as large.
    for (auto peak = heapPeak.load(); now > peak && ! heapPeak.compare_exchange_weak (peak, now);)
    {
    }
    return p;
}

void countedFree (void* p) noexcept
{
    if (p == nullptr)
        return;
    heapBytes -= static_cast<long long> (malloc_usable_size (p));
    std::free (p);
}
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
// The size passed in is ignored; countedFree looks the usable size up again.
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }

namespace vellora::bench
{
long long heapBytesNow() noexcept { return heapBytes.load(); }

long long markHeapPeak() noexcept
{
    const auto now = heapBytes.load();
    heapPeak = now;
    return now;
}

long long heapPeakBytes() noexcept { return heapPeak.load(); }
} // namespace vellora::bench
