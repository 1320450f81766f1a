#include "app/FreedMemory.h"

#include <cstdlib> // says which C library this is

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace vellora
{
namespace
{
// Blocks below this size come from the program's own heap rather than
// straight from the system, bytes. With half of it, Enhance on an hour still
// maps about 2,000 fresh pages; with this, under 200.
constexpr int ownHeapLimitBytes = 64 * 1024 * 1024;
// Free memory at the top of the heap beyond this goes back to the system, bytes.
constexpr int keptFreeBytes = 128 * 1024 * 1024;
} // namespace

void keepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    mallopt (M_MMAP_THRESHOLD, ownHeapLimitBytes);
    mallopt (M_TRIM_THRESHOLD, keptFreeBytes);
#endif
}
} // namespace vellora
