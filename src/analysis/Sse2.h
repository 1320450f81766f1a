#pragma once

// SSE2 is part of every 64-bit x86 processor. Code that uses it keeps a plain
// fallback for other processors; both compute exactly the same numbers, since the
// vector instructions round each operation as the scalar ones do.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #include <emmintrin.h>
    #define VELLORA_HAS_SSE2 1
#else
    #define VELLORA_HAS_SSE2 0
#endif

// Vector code compiled for a wider instruction set than the build's own (chosen
// at run time) must round exactly as the plain code does: no fused
// multiply-adds, which some of those sets bring along.
#if defined(__GNUC__) && ! defined(__clang__)
    #define VELLORA_EXACT_TARGET(isa) __attribute__ ((target (isa), optimize ("fp-contract=off")))
#elif defined(__clang__)
    #define VELLORA_EXACT_TARGET(isa) __attribute__ ((target (isa)))
#endif
