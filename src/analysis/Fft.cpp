#include "analysis/Fft.h"

#include <cmath>
#include <utility>

void fft (std::vector<std::complex<float>>& data) noexcept
{
    static constexpr double minusTwoPi = -6.283185307179586;
    const std::size_t n = data.size();
    if (n < 2)
        return;

    // Bit-reversed order, with the reversed index kept as a counter that adds
    // from the top bit downwards.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    float* x = reinterpret_cast<float*> (data.data());
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double a = minusTwoPi / static_cast<double> (len);
        const float stepRe = static_cast<float> (std::cos (a));
        const float stepIm = static_cast<float> (std::sin (a));
        const std::size_t half = len / 2;

        for (std::size_t s = 0; s < n; s += len)
        {
            float wRe = 1.0f, wIm = 0.0f;
            for (std::size_t k = 0; k < half; ++k)
            {
                float* top = x + 2 * (s + k);
                float* bottom = x + 2 * (s + k + half);
                const float vRe = bottom[0] * wRe - bottom[1] * wIm;
                const float vIm = bottom[0] * wIm + bottom[1] * wRe;
                const float uRe = top[0], uIm = top[1];
                top[0] = uRe + vRe;
                top[1] = uIm + vIm;
                bottom[0] = uRe - vRe;
                bottom[1] = uIm - vIm;

                const float nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}
