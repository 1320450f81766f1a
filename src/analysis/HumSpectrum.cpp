/*
 * Computes the hum chart's spectrum: each frame's window, optionally with the modelled hum
 * subtracted first, loses its mean, is Hann-windowed and transformed, and its bin powers up to
 * about 1300 Hz are averaged over the frames and converted to dB against a full-scale sine. The
 * hum is rendered over the frame's whole read span, pre-roll included, so runs of digital silence
 * are counted from the read's start and a run that began before the window already counts as long
 * there.
 */
#include "analysis/HumSpectrum.h"

#include "analysis/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace vellora
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float silentLevel = 1e-5f;        // |x| at or below this is digital silence
constexpr std::int32_t silentRunLength = 64; // longer runs of silence keep their silence
constexpr std::int32_t silentRunLead = 32;   // the start of a run still gets the hum taken off
constexpr double powerFloor = 1e-30;

/** The frame minus the modelled hum, left untouched where it is digital silence. */
void subtractHum (const HumScan::Frame& frame, const HumTrack& track, std::int32_t harmonics, std::vector<float>& work)
{
    const auto count = (std::int32_t) frame.samples.size();
    work.assign ((std::size_t) count, 0.0f);
    // Renders all channels together with gain -1, so work starts as the negated hum over the
    // frame's read span.
    renderHumTrack (track, -1, harmonics, frame.readStart, count, work.data(), -1.0f);

    std::int32_t run = 0;
    for (std::int32_t j = 0; j < count; ++j)
    {
        // Once a silent run passes 64 samples, the hum is zeroed from 32 samples back through the
        // current one: a long run's first 32 samples keep the subtraction and the rest stay
        // silent, while runs of 64 or fewer keep it throughout; j is then at least 64, so the fill
        // never starts before the buffer.
        run = std::abs (frame.samples[(std::size_t) j]) <= silentLevel ? run + 1 : 0;
        if (run > silentRunLength)
            std::fill (work.begin() + (j - silentRunLead), work.begin() + j + 1, 0.0f);
    }
    for (std::int32_t j = 0; j < count; ++j)
        work[(std::size_t) j] += frame.samples[(std::size_t) j];
}
} // namespace

std::int32_t humSpectrumBins (const HumScan& scan) noexcept
{
    if (! (scan.binHz > 0.0) || scan.fftSize < 2)
        return 0;
    // At 48 kHz with fftSize 32768, binHz is about 1.465, so ceil (887.5) + 1 gives 889 bins.
    const auto upTo = (std::int64_t) std::ceil (humSpectrumTopHz / scan.binHz) + 1;
    return (std::int32_t) std::min<std::int64_t> (upTo, scan.fftSize / 2);
}

std::vector<float> computeHumSpectrum (const HumScan& scan, const HumTrack* track, std::int32_t harmonics,
                                       const StopQuery& stop)
{
    const auto bins = humSpectrumBins (scan);
    const auto n = (std::size_t) scan.fftSize;
    std::vector<float> out ((std::size_t) bins, humSpectrumFloorDb);
    if (scan.frames.empty() || bins == 0)
        return out;

    std::vector<double> hann (n);
    for (std::size_t j = 0; j < n; ++j)
        hann[j] = 0.5 - 0.5 * std::cos (twoPi * (double) j / (double) n);

    const bool removing = track != nullptr && harmonics > 0;
    std::vector<double> power ((std::size_t) bins, 0.0);
    std::vector<std::complex<double>> buffer (n);
    std::vector<float> work;

    for (const auto& frame : scan.frames)
    {
        if (stop && stop())
            return {};

        const float* signal = frame.samples.data();
        if (removing)
        {
            subtractHum (frame, *track, harmonics, work);
            signal = work.data();
        }
        signal += frame.windowOffset;

        // Removing the mean keeps a DC offset from leaking into the lowest bins through the
        // window.
        double sum = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            sum += signal[j];
        const double mean = sum / (double) n;
        for (std::size_t j = 0; j < n; ++j)
            buffer[j] = { hann[j] * ((double) signal[j] - mean), 0.0 };

        fftDouble (buffer);
        for (std::size_t k = 0; k < (std::size_t) bins; ++k)
            power[k] += std::norm (buffer[k]);
    }

    // A sine of peak amplitude A at a bin centre gives A N / 4 there.
    const double reference = 20.0 * std::log10 ((double) n * 0.25);
    const auto frames = (double) scan.frames.size();
    for (std::size_t k = 0; k < (std::size_t) bins; ++k)
        out[k] = (float) std::max (10.0 * std::log10 (power[k] / frames + powerFloor) - reference,
                                   (double) humSpectrumFloorDb);
    return out;
}

} // namespace vellora
