#pragma once

//==============================================================================
/**
    One second-order filter section in single precision, run in transposed
    direct form II. The coefficients are normalised by a0. A fresh section
    passes its input unchanged (b0 = 1, everything else 0).

    Two sections in series, one with `butterworthQ1` and one with
    `butterworthQ2`, make a fourth-order Butterworth filter.
*/
struct BiquadSection
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f; /**< Feed-forward coefficients. */
    float a1 = 0.0f, a2 = 0.0f;            /**< Feedback coefficients (a0 = 1). */
    float s1 = 0.0f, s2 = 0.0f;            /**< The two state values. */

    /** Filters one sample and returns the output, in float arithmetic. */
    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** Clears the state, keeping the coefficients. */
    void reset() noexcept { s1 = s2 = 0.0f; }
};

/** Q of the first of the two sections of a fourth-order Butterworth filter. */
inline constexpr double butterworthQ1 = 0.541196100146197;
/** Q of the second of the two sections of a fourth-order Butterworth filter. */
inline constexpr double butterworthQ2 = 1.3065629648763766;

/** Fills the coefficients of `section` with a second-order high-pass.

    @param section     receives b0, b1, b2, a1, a2; its state is left as it is
    @param sampleRate  Hz, above 0
    @param cutoff      Hz; limited to at most 0.45 x sampleRate, then to at least 1 Hz
    @param q           the section's quality factor (see butterworthQ1, butterworthQ2)
*/
void designButterworthSection (BiquadSection& section, double sampleRate, double cutoff, double q);

/** Fills the coefficients of `section` with a second-order low-pass, the twin of
    `designButterworthSection`.

    @param section     receives b0, b1, b2, a1, a2; its state is left as it is
    @param sampleRate  Hz, above 0
    @param cutoff      Hz; limited to at most 0.45 x sampleRate, then to at least 1 Hz
    @param q           the section's quality factor (see butterworthQ1, butterworthQ2)
*/
void designButterworthLowPass (BiquadSection& section, double sampleRate, double cutoff, double q);
