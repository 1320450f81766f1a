#pragma once

#include <complex>
#include <vector>

/** Transforms the data in place: X[k] = sum over t of x[t] e^(-2 pi i k t / n), not
    divided by n. For an inverse, conjugate before and after and divide by n.
    Plain radix-2 in single precision; allocates nothing; reentrant.
    @param data  n values, n a power of two; lengths 0 and 1 are left as they are
*/
void fft (std::vector<std::complex<float>>& data) noexcept;
