#pragma once

#include <cstdint>
#include <memory>

namespace vellora
{
//==============================================================================
/**
    The transform of a real signal of N samples into its N/2 + 1 bins, and
    back: the short-time spectral processing of the render chain runs one of
    each per frame and channel.

    A real signal of N samples is transformed as a complex one of N/2, so it
    costs about half of a complex transform of N. The twiddles come from tables
    worked out in double precision, and the values are kept as separate real
    and imaginary arrays, so that a transform followed by its inverse returns
    the signal to within a few parts in 10^7 of its largest value: a spectral
    process that changes nothing gives the sound back as it was. Several
    butterflies run at once where the processor allows, with the same results
    on every processor.

    The constructor allocates the tables and the working arrays; forward() and
    inverse() then allocate nothing. An object works for one thread at a time
    (its working arrays are its own); use one per stage.
*/
class RealFft
{
public:
    /** @param size  N, a power of two from 4 to 65536 */
    explicit RealFft (std::int32_t size);
    ~RealFft();

    /** N. */
    std::int32_t getSize() const noexcept { return size; }

    /** The N/2 + 1 bins of a real signal: X[k] = sum over t of x[t] e^(-2 pi i k t / N),
        not divided by N. The imaginary parts of bins 0 and N/2 come out as 0.

        @param input  N samples
        @param re     receives N/2 + 1 real parts
        @param im     receives N/2 + 1 imaginary parts
    */
    void forward (const float* input, float* re, float* im) noexcept;

    /** The same as forward() with the input multiplied by a window first, sample by sample. */
    void forwardWindowed (const float* input, const float* window, float* re, float* im) noexcept;

    /** The real signal of N samples whose spectrum is the conjugate-symmetric
        continuation of the given N/2 + 1 bins, times N: the real part of the
        unnormalised inverse transform, x[t] = Re sum over k < N of X[k] e^(2 pi i k t / N).
        The imaginary parts of bins 0 and N/2 do not count.

        @param re      N/2 + 1 real parts
        @param im      N/2 + 1 imaginary parts
        @param output  receives N samples, each multiplied by the matching value of `window`
        @param window  N factors applied on the way out (a synthesis window with any scaling)
    */
    void inverseWindowed (const float* re, const float* im, const float* window, float* output) noexcept;

private:
    void transformHalf() noexcept;
    void finishForward (float* re, float* im) noexcept;

    std::int32_t size, half;
    struct Tables;
    std::unique_ptr<Tables> tables;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};

} // namespace vellora
