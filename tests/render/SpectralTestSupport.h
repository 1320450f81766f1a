#pragma once

// Clean-up features, speech masks and signals for the spectral stage's tests.

#include "analysis/CleanupFeatures.h"
#include "model/SpeechMask.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace vellora::test
{
/** Features of a recording of `length` samples at `rate` with 480-sample
    frames: every frame at -20 dB, a flat noise profile of `noisePower` per
    bin in each channel, and, when asked, a small random room echo.
*/
inline std::shared_ptr<CleanupFeatures> spectralFeatures (std::int64_t length, double rate = 48000.0, int channels = 1,
                                                          float noisePower = 1.0f, bool echo = false)
{
    auto f = std::make_shared<CleanupFeatures>();
    f->sampleRate = rate;
    f->channels = channels;
    f->hop = 480;
    f->length = length;
    f->fftSize = CleanupFeatures::fftSizeFor (rate);
    f->levelDb.assign ((std::size_t) f->frameCount(), -20.0f);
    f->quietLevelDb = -60.0f;
    f->loudLevelDb = -20.0f;
    const auto bins = (std::size_t) f->fftSize / 2 + 1;
    f->noisePower.assign ((std::size_t) channels, std::vector<float> (bins, noisePower));
    if (echo)
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> tap (-0.05f, 0.05f);
        f->roomEcho.assign ((std::size_t) channels, std::vector<std::complex<float>> (bins * 10));
        for (auto& row : f->roomEcho)
            for (std::size_t i = 10; i < row.size(); ++i)
                row[i] = { tap (random), tap (random) };
    }
    return f;
}

/** A speech mask of `blocks` level blocks that marks [from, to) as speech. */
inline SpeechMask speechBetween (std::size_t blocks, std::size_t from, std::size_t to)
{
    auto mask = std::make_shared<std::vector<std::uint8_t>> (blocks, 0);
    for (auto k = from; k < std::min (to, blocks); ++k)
        (*mask)[k] = 1;
    return mask;
}

/** A sine of the given amplitude and frequency. */
inline std::vector<float> sine (std::int64_t length, double hz, double amplitude, double rate = 48000.0)
{
    std::vector<float> x ((std::size_t) length);
    for (std::int64_t i = 0; i < length; ++i)
        x[(std::size_t) i] = (float) (amplitude * std::sin (2.0 * 3.141592653589793 * hz * (double) i / rate));
    return x;
}

/** The RMS of [from, to) of a signal. */
inline double rmsOf (const std::vector<float>& x, std::int64_t from, std::int64_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[(std::size_t) i] * x[(std::size_t) i];
    return std::sqrt (sum / (double) std::max<std::int64_t> (to - from, 1));
}
} // namespace vellora::test
