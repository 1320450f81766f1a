// The walk over a WAV, RF64 or AIFF file's chunk headers, fed any bytes as a
// whole file: it must end, and never read or compute out of bounds.

#include "render/HeaderSizeCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream input (data, size, false);
    headerSizesCanBeTrue (input, (std::int64_t) size);
    return 0;
}
