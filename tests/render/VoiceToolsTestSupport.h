#pragma once

// Clean-up features with spectra of known shape, for the voice tools' tests.

#include "analysis/CleanupFeatures.h"
#include "render/ThirdOctaveLevels.h"

#include <cmath>
#include <memory>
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
} // namespace vellora::test
