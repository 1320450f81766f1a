#pragma once

#include <complex>
#include <vector>

/** Transforms the data in place: X[k] = sum over t of x[t] e^(-2 pi i k t / n), not
    divided by n. For an inverse, conjugate before and after and divide by n.
    Plain radix-2 in single precision, each stage's twiddles the running product of
    its step rounded to float at every step; several butterflies run at once where
    the processor allows, with exactly the same results on every processor.
    Allocates nothing (its tables are made while the program loads); reentrant.
    @param data  n values, n a power of two; lengths 0 and 1 are left as they are
*/
void fft (std::vector<std::complex<float>>& data) noexcept;

/** The same transform in double precision, for measurements that need its
    range (a -200 dB floor): each stage's twiddles are the running product of
    its step, in double. Allocates nothing; reentrant.
    @param data  n values, n a power of two; lengths 0 and 1 are left as they are
*/
void fftDouble (std::vector<std::complex<double>>& data) noexcept;
