/*
 * Turns a power spectrum into 26 third-octave levels in dB. thirdOctaveLevels sums the bins whose
 * frequency falls inside each band, falls back on the nearest bin's density for a band too narrow
 * to hold one, and returns -200 dB in every band for input it cannot read. noiseThirdOctaveLevels
 * checks the features with hasVoiceSpectrum, averages the learned noise channels bin by bin and
 * passes the mean through thirdOctaveLevels.
 */
#include "render/ThirdOctaveLevels.h"

#include <algorithm>
#include <cmath>

namespace
{
// The level given to every band when no levels can be computed.
constexpr float silentDb = -200.0f;
// Added before the logarithm so a band of zero power reads 10 x log10 (1e-20) = -200 dB, the same
// as silentDb, instead of minus infinity.
constexpr double powerFloor = 1e-20;
constexpr std::size_t fewestBins = 4;

ThirdOctaveArray silentBands()
{
    ThirdOctaveArray levels;
    levels.fill (silentDb);
    return levels;
}
} // namespace

const ThirdOctaveArray thirdOctaveCentres { 50.0f,   63.0f,   80.0f,   100.0f,  125.0f,  160.0f,  200.0f,
                                            250.0f,  315.0f,  400.0f,  500.0f,  630.0f,  800.0f,  1000.0f,
                                            1250.0f, 1600.0f, 2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f,
                                            6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f };

ThirdOctaveArray thirdOctaveLevels (const std::vector<float>& spectrum, double sampleRate, std::int32_t fftSize)
{
    // A spectrum too short to hold a band, or one without a usable bin width,
    // reads as silence rather than dividing by zero.
    if (spectrum.size() < fewestBins || ! (sampleRate > 0.0) || fftSize <= 0)
        return silentBands();

    const double binHz = sampleRate / fftSize;
    const auto last = (std::int64_t) spectrum.size() - 1;
    // Half a third-octave either side of the centre: for the 1000 Hz band the edges are about
    // 890.9 Hz and 1122.5 Hz.
    const double edge = std::pow (2.0, 1.0 / 6.0);

    ThirdOctaveArray levels {};
    for (int i = 0; i < numThirdOctaves; ++i)
    {
        const double centre = thirdOctaveCentres[(size_t) i];
        const double lo = centre / edge, hi = centre * edge;
        // Floor and ceil widen the candidate bins by up to one bin each side, and the test below
        // keeps only those truly inside; bin 0 (DC) is never counted. At 48 kHz and 1024 points
        // the 1000 Hz band scans bins 19 to 24, and only bins 20 to 23 (937.5 to 1078.1 Hz) pass.
        const auto first = std::max<std::int64_t> (1, (std::int64_t) std::floor (fftSize * lo / sampleRate));
        const auto end = std::min<std::int64_t> ((std::int64_t) std::ceil (fftSize * hi / sampleRate), last);

        double power = 0.0;
        int counted = 0;
        for (auto k = first; k <= end; ++k)
        {
            const double hz = (double) k * sampleRate / fftSize;
            if (hz >= lo && hz < hi)
            {
                power += spectrum[(size_t) k];
                ++counted;
            }
        }

        // Narrow low bands of a short transform hold no bin: the nearest
        // bin's density over the band's width.
        if (counted == 0)
        {
            // The bin nearest the centre, kept within 1 to last; its power over binHz is a
            // density, multiplied by the band's width in Hz.
            const auto b = std::clamp<std::int64_t> (std::llround (fftSize * centre / sampleRate), 1, last);
            power = spectrum[(size_t) b] * (hi - lo) / binHz;
        }

        levels[(size_t) i] = (float) (10.0 * std::log10 (power + powerFloor));
    }
    return levels;
}

bool hasVoiceSpectrum (const vellora::CleanupFeatures* features) noexcept
{
    // Only the speech spectrum's length is checked; the noise spectrum's length is not.
    return features != nullptr && features->speechPower.size() >= fewestBins && features->sampleRate > 0.0
        && features->fftSize > 0;
}

ThirdOctaveArray noiseThirdOctaveLevels (const vellora::CleanupFeatures* features)
{
    if (! hasVoiceSpectrum (features) || features->noisePower.empty())
        return silentBands();

    // Each channel's share summed bin by bin, up to the first channel's length.
    const auto& channels = features->noisePower;
    // Each channel's bins are divided by the channel count before being added, so mean is an
    // average. Bins a channel lacks get no share from it, and bins past the first channel's length
    // are dropped; an empty first channel gives an empty mean, which reads as silence.
    const auto count = (float) channels.size();
    std::vector<float> mean (channels.front().size(), 0.0f);
    for (const auto& channel : channels)
        for (size_t k = 0; k < std::min (channel.size(), mean.size()); ++k)
            mean[k] += channel[k] / count;

    return thirdOctaveLevels (mean, features->sampleRate, features->fftSize);
}
