#pragma once

#include "analysis/Sse2.h"

// Loops written once in plain C++ and compiled twice: for the build's own
// instruction set and, chosen while the program runs, for AVX2, where the
// compiler runs eight floats at a time. The body goes into an always-inlined
// function that both copies call; VELLORA_EXACT_TARGET keeps the wide copy
// from fusing multiplies and adds, so both give exactly the same numbers.
#if VELLORA_HAS_SSE2 && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    #define VELLORA_VECTOR_DISPATCH 1
#else
    #define VELLORA_VECTOR_DISPATCH 0
#endif

#if defined(__GNUC__) || defined(__clang__)
    #define VELLORA_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
    #define VELLORA_ALWAYS_INLINE inline
#endif

namespace vellora
{
/** True when the processor runs AVX2 (asked once). */
inline bool cpuHasAvx2() noexcept
{
#if VELLORA_VECTOR_DISPATCH
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}
} // namespace vellora
