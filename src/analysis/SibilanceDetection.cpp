/*
 * Estimates where sibilance begins in a recording from per-block level figures. The quiet
 * reference is the 10th percentile of usable block RMS levels. Candidate blocks have a peak near
 * the threshold and most of their energy in the high band, well above that reference. The most
 * sibilant candidates each get an FFT frame centred on them, read through the reader, and their
 * power spectra are summed over channels and frames. Sixth-octave bands of that sum give the peak
 * frequency, the start frequency and a suggested filter frequency.
 */
#include "analysis/SibilanceDetection.h"

#include "analysis/Fft.h"
#include "analysis/HannWindow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

namespace vellora
{
namespace
{
constexpr float usableLevelDb = -99.0f;
constexpr std::size_t fewestUsable = 20;       // quiet-reference blocks, candidates and frames alike
constexpr float belowThresholdDb = 20.0f;      // candidates peak at most this far under the threshold
constexpr float bandShareDb = -3.0f;           // energy above 4.5 kHz within 3 dB of the whole block's
constexpr float overQuietDb = 15.0f;
constexpr std::size_t mostCandidates = 400;
constexpr double largeRate = 60000.0;
constexpr int smallFft = 2048, largeFft = 4096;
constexpr double lowestBandHz = 2000.0, highestBandHz = 14000.0, topShareOfRate = 0.45;
constexpr int fewestBands = 4;
constexpr double startShareOfPeak = 0.25;      // 6 dB down
constexpr double aboveStepHz = 500.0, lowestAboveHz = 3000.0, highestAboveHz = 9000.0, aboveShareOfRate = 0.4;

inline float finiteOrZero (float x) noexcept
{
    // A NaN fails the comparison, so NaN and infinities become zero, and one bad sample cannot
    // turn the summed spectrum into NaN.
    return std::abs (x) <= FLT_MAX ? x : 0.0f;
}

struct Band
{
    double mean = 0.0, centre = 0.0;
};
} // namespace

SibilanceDetection detectSibilanceStart (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                         double sampleRate, std::int32_t blockSize, std::span<const float> highBandDb,
                                         std::span<const float> rmsDb, std::span<const float> peakDb,
                                         float thresholdDb, const StopQuery& stop)
{
    // The three spans are read only up to the shortest. A non-positive block size or rate,
    // including a NaN rate, gives an empty result.
    const auto n = std::min ({ highBandDb.size(), rmsDb.size(), peakDb.size() });
    if (n == 0 || blockSize <= 0 || ! (sampleRate > 0.0))
        return {};

    // The quiet reference: the 10th percentile of the usable block levels.
    std::vector<float> usable;
    usable.reserve (n);
    for (std::size_t i = 0; i < n; ++i)
        if (rmsDb[i] > usableLevelDb)
            usable.push_back (rmsDb[i]);
    if (usable.size() < fewestUsable)
        return {};
    // nth_element places only the element of rank size/10, without a full sort; for example, 25
    // usable levels give rank 2.
    const auto tenth = usable.begin() + (std::ptrdiff_t) (usable.size() / 10);
    std::nth_element (usable.begin(), tenth, usable.end());
    const auto q10 = *tenth;

    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < n; ++i)
        if (peakDb[i] >= thresholdDb - belowThresholdDb && highBandDb[i] - rmsDb[i] > bandShareDb
            && highBandDb[i] > q10 + overQuietDb)
            candidates.push_back (i);
    if (candidates.size() < fewestUsable)
        return {};

    // The most sibilant first; equal ones in the order of the recording.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [&] (std::size_t a, std::size_t b) { return highBandDb[a] > highBandDb[b]; });
    if (candidates.size() > mostCandidates)
        candidates.resize (mostCandidates);

    // At 96 kHz, 4096 points give bins of about 23.4 Hz, the same as 2048 points at 48 kHz.
    const int size = sampleRate > largeRate ? largeFft : smallFft;
    const auto bins = (std::size_t) size / 2 + 1;
    const auto window = makeHannWindow (size, false);
    const int c = std::max (1, channels);

    std::vector<std::vector<float>> frames ((std::size_t) c, std::vector<float> ((std::size_t) size));
    std::vector<float*> pointers ((std::size_t) c);
    for (std::size_t ch = 0; ch < frames.size(); ++ch)
        pointers[ch] = frames[ch].data();
    std::vector<std::complex<float>> spectrum ((std::size_t) size);
    std::vector<double> sum (bins, 0.0);

    SibilanceDetection result;
    for (const auto i : candidates)
    {
        if (stop && stop())
            return {};

        // A frame centred on the block, in 64 bits.
        const auto p = (std::int64_t) blockSize * (std::int64_t) i + blockSize / 2 - size / 2;
        if (p < 0 || p + size > length)
            continue;

        reader (p, size, pointers.data(), c);
        for (const auto& frame : frames)
        {
            for (std::size_t k = 0; k < (std::size_t) size; ++k)
                spectrum[k] = { finiteOrZero (frame[k]) * window[k], 0.0f };
            fft (spectrum);
            for (std::size_t k = 0; k < bins; ++k)
                sum[k] += (double) spectrum[k].real() * spectrum[k].real() + (double) spectrum[k].imag() * spectrum[k].imag();
        }
        ++result.framesUsed;
    }

    // With too few frames the result is not found, but it still reports how many frames were read.
    if (result.framesUsed < (std::int32_t) fewestUsable)
        return { false, result.framesUsed, 0.0f, 0.0f, 0.0f };

    // Sixth-octave bands from 2 kHz up to the top.
    const auto top = std::min (topShareOfRate * sampleRate, highestBandHz);
    const auto binWidth = sampleRate / size;
    const auto ratio = std::pow (2.0, 1.0 / 6.0);
    std::vector<Band> bands;
    // Each band runs from a to b, one sixth of an octave apart (ratio about 1.1225). Bands stop
    // once b passes the top, which is 45% of the rate capped at 14 kHz. A band with no bins keeps
    // a mean of zero.
    for (double a = lowestBandHz, b = a * ratio; b <= top; a = b, b *= ratio)
    {
        const auto from = std::min ((std::size_t) std::ceil (a / binWidth), bins);
        const auto to = std::min ((std::size_t) std::ceil (b / binWidth), bins);
        Band band;
        band.centre = std::sqrt (a * b);
        if (to > from)
            band.mean = std::accumulate (sum.begin() + (std::ptrdiff_t) from, sum.begin() + (std::ptrdiff_t) to, 0.0)
                      / (double) (to - from);
        bands.push_back (band);
    }
    if (bands.size() < (std::size_t) fewestBands)
        return { false, result.framesUsed, 0.0f, 0.0f, 0.0f };

    std::size_t peak = 0;
    for (std::size_t k = 1; k < bands.size(); ++k)
        if (bands[k].mean > bands[peak].mean)
            peak = k;

    auto start = peak;
    // The start walks down while the band below holds at least a quarter of the peak power, that
    // is, within 6 dB. It stops at the first band that falls short.
    while (start > 0 && bands[start - 1].mean >= startShareOfPeak * bands[peak].mean)
        --start;

    result.found = true;
    result.peakHz = (float) bands[peak].centre;
    // The centre is sqrt(a*b), so dividing it by 2^(1/12), half a band's ratio, gives exactly the
    // band's lower edge a.
    result.startHz = (float) (bands[start].centre / std::pow (2.0, 1.0 / 12.0));

    const auto limit = std::min (aboveShareOfRate * sampleRate, highestAboveHz);
    // The start is rounded down to a 500 Hz step, then kept between 3 kHz and the lesser of 40% of
    // the rate and 9 kHz; for example, 5040 Hz becomes 5000 Hz.
    auto above = std::floor ((double) result.startHz / aboveStepHz) * aboveStepHz;
    if (above > limit)
        above = limit;
    else if (above < lowestAboveHz)
        above = lowestAboveHz;
    result.suggestedAboveHz = (float) above;
    return result;
}

} // namespace vellora
