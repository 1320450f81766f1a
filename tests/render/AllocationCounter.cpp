#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The address and thread sanitizers bring their own allocator and must see
// every call, so under one the program keeps the standard allocator and the
// counter reports itself unavailable.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELLORA_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELLORA_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef VELLORA_COUNT_ALLOCATIONS
#define VELLORA_COUNT_ALLOCATIONS 1
#endif

// Counts every heap allocation of the test program while a counter lives.
// The framework's buffers allocate with malloc, not operator new, so the C
// allocator is interposed as well (glibc exports its own under __libc_*),
// and operator new and delete are replaced to go through it.

namespace
{
std::atomic<bool> counting { false };
std::atomic<std::size_t> allocations { 0 };
thread_local std::size_t threadAllocations = 0; // every allocation of the thread, counted or not
} // namespace

#if VELLORA_COUNT_ALLOCATIONS
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
void note() noexcept
{
    ++threadAllocations;
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* alignedAllocation (std::size_t size, std::size_t alignment) noexcept
{
    note();
    return __libc_memalign (alignment, size == 0 ? 1 : size);
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    note();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    note();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    note();
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) { return alignedAllocation (size, alignment); }
void* memalign (std::size_t alignment, std::size_t size) { return alignedAllocation (size, alignment); }

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    *result = alignedAllocation (size, alignment);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

void free (void* p)
{
    __libc_free (p);
}
}

namespace
{
void* newOrThrow (std::size_t size, std::size_t alignment = 0)
{
    auto* p = alignment > alignof (std::max_align_t) ? alignedAllocation (size, alignment)
                                                     : std::malloc (size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new (std::size_t size) { return newOrThrow (size); }
void* operator new[] (std::size_t size) { return newOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a) { return newOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return newOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return alignedAllocation (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return alignedAllocation (size, (std::size_t) a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

namespace vellora::test
{
AllocationCounter::AllocationCounter()
    : startCount (allocations.load())
{
    counting.store (true);
}

AllocationCounter::~AllocationCounter()
{
    counting.store (false);
}

bool AllocationCounter::isAvailable() noexcept
{
    return VELLORA_COUNT_ALLOCATIONS != 0;
}

std::size_t AllocationCounter::countOnThisThread() noexcept
{
    return threadAllocations;
}

std::size_t AllocationCounter::count() const noexcept
{
    return allocations.load() - startCount;
}
} // namespace vellora::test
