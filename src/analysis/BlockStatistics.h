#pragma once

#include "analysis/CleanupFeatures.h"
#include "analysis/FormantEstimator.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    Sorts the recording's spectrum blocks by level, to learn the noise profile
    from the quietest ones and the speech spectrum from the loudest, and
    measures the formants of the voiced ones.

    The clean-up pass cuts the recording into back-to-back blocks of `fftSize`
    sample frames (a last partial block is not analysed) and hands each one to
    `processBlock`. Every block goes whole into one of 60 buckets of 2 dB by
    its level; a bucket keeps the sums of its blocks' power spectra (per
    channel) and of their dB spectra. At the end `fillSpectra` turns the
    quietest 15 % of the blocks into `noisePower` and the loudest 30 % into
    `speechPower` and `speechDb`. No speech or pause decision is involved.

    Memory stays bounded whatever the length: at most 60 x (channels + 1) x
    bins doubles, a bucket's sums made when it is first used, plus one
    formant measurement per voiced block. One thread at a time.
*/
class BlockStatistics
{
public:
    static constexpr int bucketCount = 60;       /**< Level buckets of 2 dB from -120 dB up. */
    static constexpr float lowestBucketDb = -120.0f;
    static constexpr int firstNoiseBucket = 10;  /**< -100 dB: quieter blocks never shape the noise profile. */

    /** @param channels    channels per block, at least 1
        @param sampleRate  Hz, above 0
        @param fftSize     block length and transform size, a power of two */
    BlockStatistics (int channels, double sampleRate, int fftSize);

    BlockStatistics (const BlockStatistics&) = delete;
    BlockStatistics& operator= (const BlockStatistics&) = delete;

    /** Adds one block.

        Blocks of digital silence (mean square at or below 1e-12), at or below
        -120 dB, or holding samples that are not finite count nowhere. When the
        voice was found voiced at the block's end (pitch above 0, last voicing
        above 0.7) the formants of the block's channel-mean spectrum are
        measured too.

        @param channelBlocks  `channels` pointers to `fftSize` samples each
        @param currentPitch   the pitch tracker's current pitch, Hz
        @param lastVoicing    the last frame's voicing, 0 to 1
    */
    void processBlock (const float* const* channelBlocks, float currentPitch, float lastVoicing);

    /** Fills `noisePower`, `speechPower` and `speechDb` of the record from the
        blocks counted so far; each stays empty when fewer than four blocks
        count for it. */
    void fillSpectra (CleanupFeatures& record) const;

    /** One measurement per voiced block whose formants were found, in block order. */
    const std::vector<FormantMeasurement>& formantMeasurements() const noexcept { return formants; }

    /** Blocks counted in a bucket (bucket q holds levels in [-120 + 2q, -118 + 2q) dB,
        the first also below, the last also above). */
    int countInBucket (int bucket) const noexcept { return buckets[static_cast<std::size_t> (bucket)].count; }

    /** The bucket a block level falls into. */
    static int bucketFor (float levelDb) noexcept;

private:
    struct Bucket
    {
        std::int32_t count = 0;
        std::vector<std::vector<double>> power; // per channel, per bin
        std::vector<double> db;                 // per bin
    };

    int channels;
    int fftSize;
    int bins;
    double sampleRate;
    std::vector<Bucket> buckets;
    std::vector<float> window;
    std::vector<std::complex<float>> spectrum;
    std::vector<double> meanPower;
    std::vector<double> logs;
    FormantEstimator formantEstimator;
    std::vector<FormantMeasurement> formants;
};

} // namespace vellora
