#include "render/PolyphaseResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    #include <immintrin.h>
    #define VELLORA_RESAMPLER_AVX2 1
#else
    #define VELLORA_RESAMPLER_AVX2 0
#endif

namespace
{
constexpr double pi = 3.141592653589793;

// The filter is designed for this stop-band attenuation, in dB. Kaiser's
// length estimate N = (A - 7.95) / (14.36 x transition / rate) gives the
// length; his beta 0.1102 x (A - 8.7) gives the window's shape.
constexpr double attenuationDb = 100.0;
constexpr double kaiserLengthOffset = 7.95;
constexpr double kaiserLengthSlope = 14.36;
constexpr double kaiserBeta = 10.06126;
constexpr double besselAtBeta = 2984.218577655781; // I0 (kaiserBeta)

// The transition band is this share of the lower rate's Nyquist frequency and
// ends at it, so everything that would fold back is in the stop band.
constexpr double transitionShare = 0.09;

constexpr double besselRelativeEnd = 1.0e-12;
constexpr int besselMaxTerms = 49;
constexpr double sincCentre = 1.0e-12;

// Rows of taps are padded with zeros to a whole number of these, so the dot
// product runs over whole vectors of two accumulators.
constexpr std::int32_t rowGranule = 16;

/** The modified Bessel function I0 from its power series. */
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int m = 1; m <= besselMaxTerms; ++m)
    {
        const double f = x / (2.0 * m);
        term *= f * f;
        sum += term;
        if (term < besselRelativeEnd * sum)
            break;
    }
    return sum;
}

std::int64_t roundedRate (double rate)
{
    return std::isfinite (rate) ? std::llround (rate) : 0;
}

//==============================================================================
// The dot product of one row of taps with the input: the same summation order
// on every call, so a second pass gives the same bits.

float dotPortable (const float* taps, const float* x, std::int32_t n) noexcept
{
    float lanes[rowGranule] {};
    for (std::int32_t k = 0; k < n; k += rowGranule)
        for (std::int32_t j = 0; j < rowGranule; ++j)
            lanes[j] += taps[k + j] * x[k + j];

    float sum = 0.0f;
    for (float lane : lanes)
        sum += lane;
    return sum;
}

#if VELLORA_RESAMPLER_AVX2
__attribute__ ((target ("avx2,fma"))) float dotAvx2 (const float* taps, const float* x, std::int32_t n) noexcept
{
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    for (std::int32_t k = 0; k < n; k += rowGranule)
    {
        a0 = _mm256_fmadd_ps (_mm256_loadu_ps (taps + k), _mm256_loadu_ps (x + k), a0);
        a1 = _mm256_fmadd_ps (_mm256_loadu_ps (taps + k + 8), _mm256_loadu_ps (x + k + 8), a1);
    }
    const __m256 s = _mm256_add_ps (a0, a1);
    __m128 q = _mm_add_ps (_mm256_castps256_ps128 (s), _mm256_extractf128_ps (s, 1));
    q = _mm_add_ps (q, _mm_movehl_ps (q, q));
    q = _mm_add_ss (q, _mm_shuffle_ps (q, q, 1));
    return _mm_cvtss_f32 (q);
}

bool hasAvx2() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
}
#endif

using DotProduct = float (*) (const float*, const float*, std::int32_t) noexcept;

DotProduct pickDotProduct() noexcept
{
#if VELLORA_RESAMPLER_AVX2
    if (hasAvx2())
        return dotAvx2;
#endif
    return dotPortable;
}
} // namespace

//==============================================================================
PolyphaseResampler::PolyphaseResampler (double inputRate, double outputRate, std::int32_t channelCount)
    : numChannels (std::max (1, channelCount)),
      inputs ((std::size_t) numChannels),
      outputs ((std::size_t) numChannels)
{
    const auto in = roundedRate (inputRate);
    const auto out = roundedRate (outputRate);
    if (in < 1 || out < 1 || in == out)
        return;

    active = true;
    const auto g = std::gcd (in, out);
    up = out / g;
    down = in / g;
    numPhases = (std::int32_t) std::min<std::int64_t> (up, maxPhases);

    const double nyquist = 0.5 * (double) std::min (in, out);
    const double transition = transitionShare * nyquist;
    const auto length = std::ceil ((attenuationDb - kaiserLengthOffset) / (transition * kaiserLengthSlope) * 0.5 * (double) in);
    sideTaps = std::max (minTapsPerSide, (std::int32_t) length);
    const std::int32_t taps = 2 * sideTaps;
    rowStride = (taps + rowGranule - 1) / rowGranule * rowGranule;

    const double fc = (nyquist - transition / 2.0) / (double) in;
    table.assign ((std::size_t) numPhases * (std::size_t) rowStride, 0.0f);
    std::vector<double> row ((std::size_t) taps);

    for (std::int32_t p = 0; p < numPhases; ++p)
    {
        double sum = 0.0;
        for (std::int32_t k = 0; k < taps; ++k)
        {
            // Distance in input frames from the tap's frame to the output instant.
            const double t = k - sideTaps + 1 - (double) p / numPhases;
            const double r = t / sideTaps;
            const double w = std::abs (r) >= 1.0 ? 0.0 : besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselAtBeta;
            const double arg = 2.0 * fc * t;
            const double s = std::abs (arg) < sincCentre ? 1.0 : std::sin (pi * arg) / (pi * arg);
            row[(std::size_t) k] = 2.0 * fc * s * w;
            sum += row[(std::size_t) k];
        }

        float* dest = table.data() + (std::size_t) p * (std::size_t) rowStride;
        for (std::int32_t k = 0; k < taps; ++k)
            dest[k] = (float) (row[(std::size_t) k] / sum);
    }

    // The history before the first frame is silence.
    base = -(std::int64_t) (sideTaps - 1);
    for (auto& input : inputs)
        input.assign ((std::size_t) (sideTaps - 1 + rowStride), 0.0f);
    heldFrames = sideTaps - 1;
}

//==============================================================================
void PolyphaseResampler::appendFrames (const float* const* channelData, std::int32_t numFrames)
{
    if (! active || numFrames <= 0)
        return;

    for (std::int32_t c = 0; c < numChannels; ++c)
    {
        auto& input = inputs[(std::size_t) c];
        input.resize ((std::size_t) (heldFrames + numFrames + rowStride));
        float* dest = input.data() + heldFrames;
        if (channelData != nullptr)
            std::memcpy (dest, channelData[c], sizeof (float) * (std::size_t) numFrames);
        else
            std::fill_n (dest, numFrames, 0.0f);
        std::fill_n (dest + numFrames, rowStride, 0.0f);
    }
    heldFrames += numFrames;
}

void PolyphaseResampler::feed (const float* const* channelData, std::int32_t numFrames)
{
    if (numFrames <= 0)
        return;
    appendFrames (channelData, numFrames);
    fed += numFrames;
}

void PolyphaseResampler::appendSilence (std::int32_t numFrames)
{
    appendFrames (nullptr, numFrames);
}

void PolyphaseResampler::process (std::int64_t totalWanted)
{
    std::int32_t made = 0;
    if (! active)
    {
        for (auto& output : outputs)
            output.clear();
        return;
    }

    // At most this many frames can be made from the input held now.
    const auto reachable = ((base + heldFrames - sideTaps) * up) / down + 2;
    const auto room = std::max<std::int64_t> (0, std::min (totalWanted, reachable) - producedFrames);
    for (auto& output : outputs)
        if ((std::int64_t) output.size() < room)
            output.resize ((std::size_t) room);

    static const DotProduct dot = pickDotProduct();
    const std::int32_t taps = rowStride;
    const std::int64_t end = base + heldFrames;

    // Position of the next output frame in input frames: f + r / up, stepped
    // by down / up per frame without dividing.
    const auto start = producedFrames * down;
    std::int64_t f = start / up, r = start % up;
    const std::int64_t wholeStep = down / up, partStep = down % up;

    while (producedFrames < totalWanted)
    {
        std::int64_t frame = f;
        std::int32_t phase;
        if (numPhases == up)
        {
            phase = (std::int32_t) r;
        }
        else
        {
            phase = (std::int32_t) std::llround ((double) numPhases * (double) r / (double) up);
            if (phase == numPhases)
            {
                phase = 0;
                ++frame;
            }
        }

        if (frame + sideTaps >= end)
            break;

        const float* row = table.data() + (std::size_t) phase * (std::size_t) rowStride;
        const auto offset = (std::size_t) (frame - sideTaps + 1 - base);
        for (std::int32_t c = 0; c < numChannels; ++c)
            outputs[(std::size_t) c][(std::size_t) made] = dot (row, inputs[(std::size_t) c].data() + offset, taps);

        ++made;
        ++producedFrames;
        f += wholeStep;
        r += partStep;
        if (r >= up)
        {
            r -= up;
            ++f;
        }
    }

    for (auto& output : outputs)
        output.resize ((std::size_t) made);

    // Forget the input that no later output frame reaches back to.
    const auto keep = producedFrames * down / up - sideTaps + 1;
    if (base < keep)
    {
        const auto drop = std::min (keep - base, heldFrames);
        for (auto& input : inputs)
            input.erase (input.begin(), input.begin() + (std::ptrdiff_t) drop);
        base += drop;
        heldFrames -= drop;
    }
}

//==============================================================================
const float* PolyphaseResampler::getOutput (std::int32_t channel) const noexcept
{
    return outputs[(std::size_t) std::clamp (channel, 0, numChannels - 1)].data();
}

std::int32_t PolyphaseResampler::getNumOutputFrames() const noexcept
{
    return (std::int32_t) outputs.front().size();
}

std::int64_t PolyphaseResampler::outputLengthFor (std::int64_t inputFrames) const noexcept
{
    return (inputFrames * up + down - 1) / down;
}

const float* PolyphaseResampler::coefficients (std::int32_t phase) const noexcept
{
    if (table.empty())
        return nullptr;
    return table.data() + (std::size_t) std::clamp (phase, 0, numPhases - 1) * (std::size_t) rowStride;
}
