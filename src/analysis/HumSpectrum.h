#pragma once

#include "analysis/HumScan.h"
#include "analysis/HumTrack.h"
#include "analysis/RecordingReader.h"

#include <cstdint>
#include <vector>

namespace vellora
{
/** Upper end of the hum chart's spectrum, Hz. */
constexpr double humSpectrumTopHz = 1300.0;

/** Value of a bin with no power, dB. */
constexpr float humSpectrumFloorDb = -200.0f;

/** Number of bins of the hum spectrum for a scan: up to about 1300 Hz, at most
    half the window length.
*/
std::int32_t humSpectrumBins (const HumScan& scan) noexcept;

/** The averaged power spectrum of the scan's frames, from 0 to about 1300 Hz,
    in dB relative to a full-scale sine (a steady tone of peak amplitude A reads
    20 log10 A in its bin; empty bins read -200).

    With a track and at least one harmonic it is the spectrum after hum removal:
    the modelled hum (the average of the track's channels) is subtracted from
    every frame first, as the removal stage would, except in digital silence.

    @param scan       the frames to measure
    @param track      the hum to take off first; null for the spectrum as recorded
    @param harmonics  harmonics to take off
    @param stop       asked between frames; true gives an empty result
    @returns humSpectrumBins (scan) values in dB, each at least -200; empty when stopped
*/
std::vector<float> computeHumSpectrum (const HumScan& scan, const HumTrack* track, std::int32_t harmonics,
                                       const StopQuery& stop = {});

} // namespace vellora
