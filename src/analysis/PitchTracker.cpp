/*
 * Turns the decimated pitch signal into per-frame pitch, voicing and low-frequency spectra.
 * analysePitchFrame copies the pitch ring into `recent`, newest sample first. It takes normalised
 * autocorrelations over the lag range through `correlate`, which picks the widest vector way the
 * processor has. It then keeps the best lag, or a third or half of it. appendLowSpectrum windows
 * the low ring from its oldest sample and transforms it. After the last frame, recentreLowSpectrum
 * moves each spectrum back by the half window that recentreShift works out.
 */
#include "analysis/PitchTracker.h"

#include "analysis/Fft.h"
#include "analysis/HannWindow.h"
#include "analysis/Sse2.h"

#include <algorithm>
#include <cmath>

#if VELLORA_HAS_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    #include <immintrin.h>
    #define VELLORA_PITCH_AVX 1
#else
    #define VELLORA_PITCH_AVX 0
#endif

namespace vellora
{
namespace
{
constexpr double targetPitchRate = 8000.0;  // the decimated signal's rate, roughly
constexpr double windowSeconds = 0.032;     // pitch window
constexpr double highestPitchHz = 400.0;    // shortest lag searched
constexpr double lowestPitchHz = 70.0;      // longest lag searched
constexpr double lowSpectrumSeconds = 0.12; // the low spectrum's window, at least
constexpr double lowSpectrumTopHz = 300.0;  // the low spectrum reaches just above this
constexpr double silentEnergy = 1e-12;
constexpr float confidentVoicing = 0.8f;
constexpr float voicedVoicing = 0.6f;
constexpr double octaveShare = 0.9;         // a shorter lag this good is the true period

/** Lags handled together: each one's sum still runs over i in order, so the
    results are those of one plain loop per lag. */
constexpr int lagBlock = 16;
// avx512Correlate computes 32 lags per block, so it reads up to 31 values past the last requested
// lag. `recent` carries this many trailing zeros so that every read stays inside it, whichever way
// runs.
constexpr int widestLagBlock = 32; // the padding the widest way needs

/** out[j] = sum over i < length of g[i] g[i + firstLag + j], for j < count, each
    sum taken in ascending i. g must hold firstLag + length + count rounded up to
    lagBlock values. */
#if ! VELLORA_HAS_SSE2
void plainCorrelate (const double* g, int length, int firstLag, int count, double* out) noexcept
{
    // Lags past `count` in the last block are computed too, from the zero padding, and then
    // dropped when copying out.
    for (int j0 = 0; j0 < count; j0 += lagBlock)
    {
        const double* shifted = g + firstLag + j0;
        double sums[lagBlock] = {};
        // The loop over i is outside the loop over k, so each lag's sum builds up in ascending i,
        // in the same order as the vector ways.
        for (int i = 0; i < length; ++i)
            for (int k = 0; k < lagBlock; ++k)
                sums[k] += g[i] * shifted[i + k];
        for (int k = 0; k < lagBlock && j0 + k < count; ++k)
            out[j0 + k] = sums[k];
    }
}
#else
void sseCorrelate (const double* g, int length, int firstLag, int count, double* out) noexcept
{
    for (int j0 = 0; j0 < count; j0 += lagBlock)
    {
        const double* shifted = g + firstLag + j0;
        // Eight two-lane accumulators hold the 16 lags of one block.
        __m128d a[lagBlock / 2];
        for (auto& v : a)
            v = _mm_setzero_pd();
        for (int i = 0; i < length; ++i)
        {
            const __m128d gi = _mm_set1_pd (g[i]);
            for (int k = 0; k < lagBlock / 2; ++k)
                a[k] = _mm_add_pd (a[k], _mm_mul_pd (gi, _mm_loadu_pd (shifted + i + 2 * k)));
        }
        double sums[lagBlock];
        for (int k = 0; k < lagBlock / 2; ++k)
            _mm_storeu_pd (sums + 2 * k, a[k]);
        for (int k = 0; k < lagBlock && j0 + k < count; ++k)
            out[j0 + k] = sums[k];
    }
}
#endif

#if VELLORA_PITCH_AVX
VELLORA_EXACT_TARGET ("avx") void avxCorrelate (const double* g, int length, int firstLag, int count,
                                                    double* out) noexcept
{
    for (int j0 = 0; j0 < count; j0 += lagBlock)
    {
        const double* shifted = g + firstLag + j0;
        // Four four-lane accumulators cover the 16 lags of one block.
        __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd(), a2 = _mm256_setzero_pd(), a3 = _mm256_setzero_pd();
        for (int i = 0; i < length; ++i)
        {
            const __m256d gi = _mm256_broadcast_sd (g + i);
            const double* p = shifted + i;
            a0 = _mm256_add_pd (a0, _mm256_mul_pd (gi, _mm256_loadu_pd (p)));
            a1 = _mm256_add_pd (a1, _mm256_mul_pd (gi, _mm256_loadu_pd (p + 4)));
            a2 = _mm256_add_pd (a2, _mm256_mul_pd (gi, _mm256_loadu_pd (p + 8)));
            a3 = _mm256_add_pd (a3, _mm256_mul_pd (gi, _mm256_loadu_pd (p + 12)));
        }
        double sums[lagBlock];
        _mm256_storeu_pd (sums, a0);
        _mm256_storeu_pd (sums + 4, a1);
        _mm256_storeu_pd (sums + 8, a2);
        _mm256_storeu_pd (sums + 12, a3);
        for (int k = 0; k < lagBlock && j0 + k < count; ++k)
            out[j0 + k] = sums[k];
    }
}

/** 32 lags at a time. */
VELLORA_EXACT_TARGET ("avx512f") void avx512Correlate (const double* g, int length, int firstLag, int count,
                                                          double* out) noexcept
{
    // Four eight-lane accumulators cover 32 lags, twice lagBlock, which is why the padding is
    // widestLagBlock.
    constexpr int wideBlock = 32;
    for (int j0 = 0; j0 < count; j0 += wideBlock)
    {
        const double* shifted = g + firstLag + j0;
        __m512d a0 = _mm512_setzero_pd(), a1 = _mm512_setzero_pd(), a2 = _mm512_setzero_pd(), a3 = _mm512_setzero_pd();
        for (int i = 0; i < length; ++i)
        {
            const __m512d gi = _mm512_set1_pd (g[i]);
            const double* p = shifted + i;
            a0 = _mm512_add_pd (a0, _mm512_mul_pd (gi, _mm512_loadu_pd (p)));
            a1 = _mm512_add_pd (a1, _mm512_mul_pd (gi, _mm512_loadu_pd (p + 8)));
            a2 = _mm512_add_pd (a2, _mm512_mul_pd (gi, _mm512_loadu_pd (p + 16)));
            a3 = _mm512_add_pd (a3, _mm512_mul_pd (gi, _mm512_loadu_pd (p + 24)));
        }
        double sums[wideBlock];
        _mm512_storeu_pd (sums, a0);
        _mm512_storeu_pd (sums + 8, a1);
        _mm512_storeu_pd (sums + 16, a2);
        _mm512_storeu_pd (sums + 24, a3);
        for (int k = 0; k < wideBlock && j0 + k < count; ++k)
            out[j0 + k] = sums[k];
    }
}

// Evaluated once during static initialisation; __builtin_cpu_init must run before
// __builtin_cpu_supports can be relied on there.
const bool hasAvx = [] { __builtin_cpu_init(); return __builtin_cpu_supports ("avx") != 0; }();
const bool hasAvx512 = [] { __builtin_cpu_init(); return __builtin_cpu_supports ("avx512f") != 0; }();
#endif

/** The lag correlations, several lags at a time where the processor allows;
    every way gives the same numbers. */
void correlate (const double* g, int length, int firstLag, int count, double* out) noexcept
{
#if VELLORA_PITCH_AVX
    // The widest available way is tried first; the SSE2 or plain loop is the fallback.
    if (hasAvx512)
        return avx512Correlate (g, length, firstLag, count, out);
    if (hasAvx)
        return avxCorrelate (g, length, firstLag, count, out);
#endif
#if VELLORA_HAS_SSE2
    sseCorrelate (g, length, firstLag, count, out);
#else
    plainCorrelate (g, length, firstLag, count, out);
#endif
}

double energy (const double* g, int length) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += g[i] * g[i];
    return sum;
}
} // namespace

// A sample rate that is not positive or not finite falls back to 8000 Hz.
PitchTracker::PitchTracker (double sampleRateToUse)
    : sampleRate (sampleRateToUse > 0.0 && std::isfinite (sampleRateToUse) ? sampleRateToUse : targetPitchRate)
{
    // Example at 44100 Hz: the factor is lround(5.5125) = 6 and the rate is 7350 Hz. The window is
    // lround(235.2) = 235, lowestLag is floor(18.375) = 18 and highestLag is ceil(105) = 105.
    decimationFactor = std::max (1, static_cast<int> (std::lround (sampleRate / targetPitchRate)));
    rate = sampleRate / decimationFactor;
    window = std::max (1, static_cast<int> (std::lround (windowSeconds * rate)));
    lowestLag = std::max (2, static_cast<int> (std::floor (rate / highestPitchHz)));
    highestLag = std::max (lowestLag, static_cast<int> (std::ceil (rate / lowestPitchHz)));

    // This is the smallest power of two from 256 up that covers 0.12 s. At 8000 Hz, 960 samples
    // need 1024, so a bin is 7.8125 Hz and lowBins is ceil(38.4) + 1 = 40, capped at half the
    // transform.
    int lowSize = 256;
    while (lowSize < std::lround (lowSpectrumSeconds * rate))
        lowSize *= 2;
    lowBinHz = static_cast<float> (rate / lowSize);
    lowBins = std::min (static_cast<int> (std::ceil (lowSpectrumTopHz / lowBinHz)) + 1, lowSize / 2);

    // The ring holds the window plus the longest lag, so the window shifted by highestLag still
    // lies inside it.
    pitchRing.assign (static_cast<std::size_t> (window + highestLag), 0.0f);
    lowRing.assign (static_cast<std::size_t> (lowSize), 0.0f);
    lowWindow = makeHannWindow (lowSize, false);
    lowBuffer.resize (static_cast<std::size_t> (lowSize));

    const int lags = highestLag - lowestLag + 1;
    // These zeros after the ring copy are never overwritten, because analysePitchFrame writes only
    // pitchRing.size() values.
    recent.assign (pitchRing.size() + widestLagBlock, 0.0);
    correlations.assign (static_cast<std::size_t> (lags), 0.0);
}

float PitchTracker::analysePitchFrame (std::int32_t frameIndex, std::vector<PitchPoint>& confidentPoints)
{
    // Newest first: from just before the write index down to the start, then
    // from the end down to the write index.
    const int size = static_cast<int> (pitchRing.size());
    // After this, g[0] is the newest sample and g[i + lag] lies lag samples before g[i].
    int k = 0;
    for (int at = pitchWrite - 1; at >= 0; --at)
        recent[static_cast<std::size_t> (k++)] = pitchRing[static_cast<std::size_t> (at)];
    for (int at = size - 1; at >= pitchWrite; --at)
        recent[static_cast<std::size_t> (k++)] = pitchRing[static_cast<std::size_t> (at)];
    const double* g = recent.data();

    // A silent or non-finite window reports no pitch and a voicing of 0, and adds no confident
    // point.
    const double e0 = energy (g, window);
    if (e0 <= silentEnergy || ! std::isfinite (e0))
    {
        pitch = 0.0f;
        return 0.0f;
    }

    const int lags = highestLag - lowestLag + 1;
    correlate (g, window, lowestLag, lags, correlations.data());

    // e is the energy of the window shifted by the current lag. Each step adds the sample that
    // enters at lag + window and removes the one leaving at lag, so it is not summed again.
    double e = energy (g + lowestLag, window);
    float best = 0.0f;
    int bestLag = 0;
    for (int lag = lowestLag; lag <= highestLag; ++lag)
    {
        // Lags whose shifted window is silent are skipped. Because best starts at 0 and must be
        // beaten strictly, negative correlations never win, and ties keep the shorter lag.
        if (e > silentEnergy)
        {
            const auto rho = static_cast<float> (correlations[static_cast<std::size_t> (lag - lowestLag)] / std::sqrt (e * e0));
            if (rho > best)
            {
                best = rho;
                bestLag = lag;
            }
        }
        if (lag < highestLag)
            e = e + g[lag + window] * g[lag + window] - g[lag] * g[lag];
    }

    // A voice correlates well at twice and three times its period too; prefer the
    // shortest period that does nearly as well as the best one.
    if (bestLag > 0)
    {
        const int found = bestLag;
        for (int n : { 3, 2 })
        {
            // Example: a best lag of 90 tries 30 first and then 45. The first one reaching 0.9
            // times the best correlation is taken; candidates below lowestLag are skipped.
            const int candidate = static_cast<int> (std::lround (static_cast<double> (found) / n));
            if (candidate < lowestLag)
                continue;
            const double c = correlations[static_cast<std::size_t> (candidate - lowestLag)];
            // The candidate's energy is summed directly, because the sliding e has already moved
            // on to highestLag.
            const double ec = energy (g + candidate, window);
            if (ec > silentEnergy && static_cast<float> (c / std::sqrt (ec * e0)) >= octaveShare * best)
            {
                bestLag = candidate;
                break;
            }
        }
    }

    // The voicing stays that of the best lag, even when a shorter lag gives the pitch.
    if (best >= confidentVoicing && bestLag > 0)
        confidentPoints.push_back ({ frameIndex, static_cast<float> (rate / bestLag) });

    pitch = (best >= voicedVoicing && bestLag > 0) ? static_cast<float> (rate / bestLag) : 0.0f;
    // best is never below 0; the clamp only limits it to 1.
    return std::clamp (best, 0.0f, 1.0f);
}

void PitchTracker::appendLowSpectrum (std::vector<float>& lowSpectrum)
{
    // Oldest sample first: from the write index to the end, then from the start.
    const auto size = lowRing.size();
    // Samples from lowWrite to the end are the oldest, so window index i matches each sample's
    // position in time.
    const auto older = size - static_cast<std::size_t> (lowWrite);
    const float* ring = lowRing.data();
    const float* w = lowWindow.data();
    auto* out = lowBuffer.data();
    for (std::size_t i = 0; i < older; ++i)
        out[i] = { ring[static_cast<std::size_t> (lowWrite) + i] * w[i], 0.0f };
    for (std::size_t i = older; i < size; ++i)
        out[i] = { ring[i - older] * w[i], 0.0f };

    // Only the first lowBins powers are appended, which keeps the band up to just above 300 Hz.
    fft (lowBuffer);
    for (int b = 0; b < lowBins; ++b)
    {
        const auto x = lowBuffer[static_cast<std::size_t> (b)];
        lowSpectrum.push_back (x.real() * x.real() + x.imag() * x.imag());
    }
}

std::int64_t PitchTracker::recentreShift (std::int32_t hop) const noexcept
{
    // Example: a 1024-point transform at 8000 Hz spans 0.128 s, half of it 0.064 s. At 48000 Hz
    // with a hop of 480, that is lround(6.4) = 6 frames; a hop of 0 or below counts as 1.
    const double halfWindowSeconds = static_cast<double> (lowRing.size()) * 0.5 / rate;
    return std::max<std::int64_t> (0, std::llround (halfWindowSeconds * sampleRate / std::max (1, hop)));
}

void PitchTracker::recentreLowSpectrum (std::vector<float>& lowSpectrum, std::int64_t frames, std::int32_t hop) const
{
    const auto bins = static_cast<std::int64_t> (lowBins);
    // An empty, mis-sized or zero-frame input is left unchanged.
    if (bins <= 0 || frames <= 0 || static_cast<std::int64_t> (lowSpectrum.size()) != frames * bins)
        return;

    // Frame f takes a later frame's spectrum, so walking forward never reads
    // a spectrum already overwritten.
    const auto shift = recentreShift (hop);
    for (std::int64_t f = 0; f < frames; ++f)
    {
        // The last `shift` frames all take the final frame's spectrum, since no later one exists.
        const auto from = std::min (f + shift, frames - 1);
        if (from != f)
            std::copy_n (lowSpectrum.begin() + from * bins, bins, lowSpectrum.begin() + f * bins);
    }
}

} // namespace vellora
