#pragma once

#include "analysis/CleanupFeatures.h"

#include <array>
#include <cstdint>
#include <vector>

//==============================================================================
/** Number of third-octave bands the voice tools work in, 50 Hz to 16 kHz. */
inline constexpr int numThirdOctaves = 26;

/** Levels or gains in dB, one per third-octave band, lowest first. */
using ThirdOctaveArray = std::array<float, numThirdOctaves>;

/** The bands' centre frequencies in Hz: 50, 63, 80, ... 12500, 16000. */
extern const ThirdOctaveArray thirdOctaveCentres;

/** The level in dB of each third-octave band of a power spectrum.

    Each level is the power summed over the band's bins (lower edge centre /
    2^(1/6) included, upper edge centre x 2^(1/6) excluded), not a mean, so
    wide high bands read higher than narrow low ones for flat noise; the
    voice tools only ever compare such levels with each other. A band too
    narrow to hold a bin takes the power density of its nearest bin times the
    band's width. Pure.

    @param spectrum    bin powers; bin k lies at k x sampleRate / fftSize
    @param sampleRate  Hz
    @param fftSize     the transform size the spectrum came from
    @returns 26 levels in dB; -200 in every band of a silent spectrum, and of
             a spectrum under 4 bins or with a rate or size that is not above 0
*/
ThirdOctaveArray thirdOctaveLevels (const std::vector<float>& spectrum, double sampleRate, std::int32_t fftSize);

/** True when the features hold a voice spectrum the voice tools can read: a
    speech spectrum of at least 4 bins, a rate and a transform size above 0.
*/
bool hasVoiceSpectrum (const vellora::CleanupFeatures* features) noexcept;

/** The third-octave levels of the learned room noise, its channels averaged
    bin by bin; -200 dB in every band when no noise was learned or the
    features hold no usable spectrum.
*/
ThirdOctaveArray noiseThirdOctaveLevels (const vellora::CleanupFeatures* features);
