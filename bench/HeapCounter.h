#pragma once

// Heap accounting for the whole benchmark program (one atomic addition per
// allocation): the bytes held through new and delete now, and the most held
// since the last mark.

namespace vellora::bench
{
/** Bytes held through new now. */
long long heapBytesNow() noexcept;

/** Starts a new peak at the bytes held now and returns them. */
long long markHeapPeak() noexcept;

/** The most bytes held since the last `markHeapPeak`. */
long long heapPeakBytes() noexcept;
} // namespace vellora::bench
