/*
 * Files each fftSize-frame block in a 2 dB level bucket, then derives the noise profile, the
 * speech spectrum and formant measurements from those buckets. processBlock gets its level from
 * the mean square over all channels and skips silent or damaged blocks. For each kept block it
 * adds the windowed per-channel power spectra, and the dB of their channel mean, to that bucket's
 * sums. fillSpectra reads only those sums, so it reflects just the blocks added before it is
 * called. The scratch vectors spectrum, meanPower and logs are overwritten for every block and
 * hold nothing between calls.
 */
#include "analysis/BlockStatistics.h"

#include "analysis/Fft.h"
#include "analysis/HannWindow.h"
#include "analysis/Log10Block.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr double silentMeanSquare = 1e-12;
constexpr float voicedVoicing = 0.7f;
constexpr double powerFloor = 1e-20;
constexpr int leastBlocks = 4;
constexpr int noisePercent = 15;
constexpr int speechPercent = 30;
} // namespace

BlockStatistics::BlockStatistics (int channelsToUse, double rate, int size)
    : channels (std::max (1, channelsToUse)),
      fftSize (std::max (4, size)),
      bins (fftSize / 2 + 1),
      sampleRate (rate),
      buckets (bucketCount),
      window (makeHannWindow (fftSize, true)),
      spectrum (static_cast<std::size_t> (fftSize)),
      meanPower (static_cast<std::size_t> (bins)),
      logs (static_cast<std::size_t> (bins)),
      formantEstimator (bins, rate / fftSize)
{
}

int BlockStatistics::bucketFor (float levelDb) noexcept
{
    // Truncation works toward zero, so -95 dB gives 12.5 and lands in bucket 12, while -119 dB
    // gives 0.5 and lands in bucket 0; 0 dB gives 60 and is clamped to 59.
    const auto q = static_cast<int> ((levelDb - lowestBucketDb) * 0.5f);
    return std::clamp (q, 0, bucketCount - 1);
}

void BlockStatistics::processBlock (const float* const* channelBlocks, float currentPitch, float lastVoicing)
{
    // Four running sums, so that the additions need not wait on each other (the
    // block length is a power of two, at least 4).
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = channelBlocks[c];
        // The stride of 4 reads past the block unless fftSize is a multiple of 4, which the
        // power-of-two size of at least 4 ensures.
        for (int i = 0; i < fftSize; i += 4)
        {
            s0 += static_cast<double> (x[i]) * x[i];
            s1 += static_cast<double> (x[i + 1]) * x[i + 1];
            s2 += static_cast<double> (x[i + 2]) * x[i + 2];
            s3 += static_cast<double> (x[i + 3]) * x[i + 3];
        }
    }
    const double meanSquare = ((s0 + s1) + (s2 + s3)) / (static_cast<double> (channels) * fftSize);
    // A damaged block (NaN or infinity) has no level to file it under.
    if (! (meanSquare > silentMeanSquare) || ! std::isfinite (meanSquare))
        return;
    const auto level = static_cast<float> (10.0 * std::log10 (meanSquare));
    if (level <= lowestBucketDb)
        return;

    auto& bucket = buckets[static_cast<std::size_t> (bucketFor (level))];
    // A bucket's sums are allocated only when its first block arrives, so buckets that stay unused
    // cost no memory.
    if (bucket.power.empty())
    {
        bucket.power.assign (static_cast<std::size_t> (channels), std::vector<double> (static_cast<std::size_t> (bins), 0.0));
        bucket.db.assign (static_cast<std::size_t> (bins), 0.0);
    }

    // Dividing by a power of two is exactly multiplying by its reciprocal.
    const bool exactReciprocal = (channels & (channels - 1)) == 0;
    // The reciprocal is used only when it is exact, so the mean comes out identical to dividing by
    // channels.
    const double reciprocal = 1.0 / channels;
    std::fill (meanPower.begin(), meanPower.end(), 0.0);
    for (int c = 0; c < channels; ++c)
    {
        const float* x = channelBlocks[c];
        for (int i = 0; i < fftSize; ++i)
            spectrum[static_cast<std::size_t> (i)] = { x[i] * window[static_cast<std::size_t> (i)], 0.0f };
        fft (spectrum);

        auto& sums = bucket.power[static_cast<std::size_t> (c)];
        for (int b = 0; b < bins; ++b)
        {
            const auto v = spectrum[static_cast<std::size_t> (b)];
            const float p = v.real() * v.real() + v.imag() * v.imag();
            sums[static_cast<std::size_t> (b)] += p;
            meanPower[static_cast<std::size_t> (b)] += exactReciprocal ? static_cast<double> (p) * reciprocal
                                                                       : static_cast<double> (p) / channels;
        }
    }
    // The floor keeps log10 finite on an all-zero bin, which then adds -200 dB instead of negative
    // infinity.
    for (int b = 0; b < bins; ++b)
        logs[static_cast<std::size_t> (b)] = meanPower[static_cast<std::size_t> (b)] + powerFloor;
    log10Block (logs.data(), logs.data(), bins);
    for (int b = 0; b < bins; ++b)
        bucket.db[static_cast<std::size_t> (b)] += 10.0 * logs[static_cast<std::size_t> (b)];

    // Formants are measured on the channel-mean power spectrum, and a measurement is kept only
    // when the estimator returns more than 0.
    if (currentPitch > 0.0f && lastVoicing > voicedVoicing)
    {
        FormantMeasurement measurement;
        if (formantEstimator.estimate (meanPower.data(), measurement.formantHz) > 0.0f)
        {
            measurement.levelDb = level;
            formants.push_back (measurement);
        }
    }

    // Only blocks that passed the level checks are counted, so the counts match the sums.
    ++bucket.count;
}

void BlockStatistics::fillSpectra (CleanupFeatures& record) const
{
    const auto binCount = static_cast<std::size_t> (bins);

    // Noise profile: the quietest blocks from -100 dB up, whole buckets at a time.
    int noiseBlocks = 0;
    for (int q = firstNoiseBucket; q < bucketCount; ++q)
        noiseBlocks += buckets[static_cast<std::size_t> (q)].count;
    record.noisePower.clear();
    if (noiseBlocks >= leastBlocks)
    {
        // A target of 15 % but at least 2 blocks, with whole buckets taken: for 100 blocks the
        // target is 15, and buckets holding 8 and then 12 blocks are both taken, averaging 20
        // blocks.
        const int need = std::max (2, noiseBlocks * noisePercent / 100);
        std::vector<std::vector<double>> sums (static_cast<std::size_t> (channels), std::vector<double> (binCount, 0.0));
        int taken = 0;
        for (int q = firstNoiseBucket; q < bucketCount && taken < need; ++q)
        {
            const auto& bucket = buckets[static_cast<std::size_t> (q)];
            if (bucket.count == 0)
                continue;
            for (int c = 0; c < channels; ++c)
                for (std::size_t b = 0; b < binCount; ++b)
                    sums[static_cast<std::size_t> (c)][b] += bucket.power[static_cast<std::size_t> (c)][b];
            taken += bucket.count;
        }
        record.noisePower.assign (static_cast<std::size_t> (channels), std::vector<float> (binCount));
        for (int c = 0; c < channels; ++c)
            for (std::size_t b = 0; b < binCount; ++b)
                record.noisePower[static_cast<std::size_t> (c)][b] = static_cast<float> (sums[static_cast<std::size_t> (c)][b] / std::max (1, taken));
    }

    // Speech spectrum: the loudest blocks, from the top bucket down.
    int allBlocks = 0;
    // Unlike the noise count, the speech count includes the buckets below -100 dB.
    for (const auto& bucket : buckets)
        allBlocks += bucket.count;
    record.speechPower.clear();
    record.speechDb.clear();
    if (allBlocks >= leastBlocks)
    {
        const int need = std::max (2, allBlocks * speechPercent / 100);
        std::vector<double> power (binCount, 0.0), db (binCount, 0.0);
        int taken = 0;
        for (int q = bucketCount - 1; q >= 0 && taken < need; --q)
        {
            const auto& bucket = buckets[static_cast<std::size_t> (q)];
            if (bucket.count == 0)
                continue;
            for (std::size_t b = 0; b < binCount; ++b)
            {
                for (int c = 0; c < channels; ++c)
                    power[b] += bucket.power[static_cast<std::size_t> (c)][b] / channels;
                db[b] += bucket.db[b];
            }
            taken += bucket.count;
        }
        record.speechPower.resize (binCount);
        record.speechDb.resize (binCount);
        for (std::size_t b = 0; b < binCount; ++b)
        {
            record.speechPower[b] = static_cast<float> (power[b] / std::max (1, taken));
            record.speechDb[b] = static_cast<float> (db[b] / std::max (1, taken));
        }
    }
}

} // namespace vellora
