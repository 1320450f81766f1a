#pragma once

// Clean-up features with spectra of known shape, for the voice tools' tests.

#include "analysis/CleanupFeatures.h"
#include "render/ThirdOctaveLevels.h"

#include <cmath>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <vector>

namespace vellora::test
{
/** Features at 48 kHz with a 2048-point transform and no spectra yet. */
inline std::shared_ptr<CleanupFeatures> plainFeatures (float medianPitchHz = 120.0f)
{
    auto features = std::make_shared<CleanupFeatures>();
    features->sampleRate = 48000.0;
    features->fftSize = 2048;
    features->medianPitchHz = medianPitchHz;
    return features;
}

/** A power spectrum whose third-octave levels are the given ones: each
    band's power spread evenly over the bins that lie in it alone (the nominal
    centres make a few neighbours share a bin, which stays empty), and nothing
    between the bands.
*/
inline std::vector<float> spectrumWithBandLevels (const ThirdOctaveArray& levelsDb, double sampleRate = 48000.0,
                                                  int fftSize = 2048)
{
    std::vector<float> power ((size_t) fftSize / 2 + 1, 0.0f);
    std::vector<int> bandsOfBin (power.size(), 0);
    std::vector<std::vector<size_t>> binsOfBand ((size_t) numThirdOctaves);
    const double edge = std::pow (2.0, 1.0 / 6.0);
    for (int i = 0; i < numThirdOctaves; ++i)
    {
        const double lo = thirdOctaveCentres[(size_t) i] / edge, hi = thirdOctaveCentres[(size_t) i] * edge;
        for (size_t k = 1; k < power.size(); ++k)
        {
            const double hz = (double) k * sampleRate / fftSize;
            if (hz >= lo && hz < hi)
            {
                binsOfBand[(size_t) i].push_back (k);
                ++bandsOfBin[k];
            }
        }
    }
    for (int i = 0; i < numThirdOctaves; ++i)
    {
        std::vector<size_t> own;
        for (const auto k : binsOfBand[(size_t) i])
            if (bandsOfBin[k] == 1)
                own.push_back (k);
        for (const auto k : own)
            power[k] = (float) (std::pow (10.0, levelsDb[(size_t) i] / 10.0) / (double) own.size());
    }
    return power;
}

/** A dB spectrum at `baseDb` with a plateau `heightDb` higher over the bins
    [first, first + width).
*/
inline std::vector<float> spectrumWithPlateau (float baseDb, int first, int width, float heightDb, int bins = 1025)
{
    std::vector<float> db ((size_t) bins, baseDb);
    for (int k = first; k < first + width && k < bins; ++k)
        db[(size_t) k] += heightDb;
    return db;
}
/** A Baritone (120 Hz) whose spectrum is typical speech of the lower voices
    at the third-octave centres, with the low mids (200 to 500 Hz) `muddyDb`
    louder.
*/
inline std::shared_ptr<CleanupFeatures> baritoneWithLowMids (float muddyDb)
{
    ThirdOctaveArray levels { 40.0f, 45.0f, 50.0f, 54.4f, 57.7f, 56.8f, 60.2f, 60.3f, 59.0f, 62.1f, 62.1f,
                              60.5f, 56.8f, 53.7f, 53.0f, 52.0f, 48.7f, 48.1f, 46.8f, 45.6f, 44.5f, 44.3f,
                              43.7f, 43.4f, 41.3f, 38.0f };
    for (int i = 6; i <= 10; ++i)
        levels[(size_t) i] += muddyDb;
    auto features = plainFeatures (120.0f);
    features->speechPower = spectrumWithBandLevels (levels);
    return features;
}

/** Features whose speech dB spectrum is flat at -40 dB with plateaus (first
    bin, width in bins, height in dB) that stand out as resonances.
*/
inline std::shared_ptr<CleanupFeatures> speechWithResonances (std::initializer_list<std::tuple<int, int, float>> plateaus)
{
    auto features = plainFeatures();
    features->speechDb.assign (1025, -40.0f);
    for (const auto& [first, width, height] : plateaus)
        for (int k = first; k < first + width; ++k)
            features->speechDb[(size_t) k] += height;
    return features;
}
} // namespace vellora::test
