/*
 * Measures a recording block by block, each block lasting blockSeconds. For every block it stores
 * the peak and RMS of a signal filtered at the given cutoff, the raw sample peak, the RMS of a
 * second band filtered at highBandCutoffHz, a K-weighted loudness, and a true peak. Calls go
 * prepare, then process any number of times with consecutive audio, then finish. The running sums
 * and samplesInBlock carry over between process calls, so blocks do not depend on how the audio is
 * split. The true-peak meter runs separately on the raw samples. It is handed the analyzer, which
 * collects its peaks per block through noteTruePeak until finish merges them.
 */
#include "model/LevelAnalyzer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vellora
{
namespace
{
// 20 log10 of this is -100 dB. Anything at or below it is stored as silenceDb.
constexpr float quietestLevel = 1e-5f;     // at or below this a level reads as silence
constexpr double loudnessOffsetDb = -0.691; // makes a 1 kHz sine read its own RMS level
constexpr double loudnessFloor = 1e-20;     // keeps the logarithm of a silent block finite
constexpr int truePeakFlushSteps = TruePeakMeter::lookAhead;

// The K-weighting's two stages: a high shelf lifting the top by about 4 dB,
// then a high-pass near 38 Hz.
constexpr double shelfPiFc = 5284.078578647628; // pi x the shelf's corner frequency, Hz
constexpr double shelfGainExponent = 0.19999219269866736;
constexpr double shelfBandExponent = 0.4996667741545416;
constexpr double shelfQ = 0.7071752369554196;
constexpr double highPassPiFc = 119.8061151453059; // pi x the high-pass corner frequency, Hz
constexpr double highPassQ = 0.5003270373238773;

// Linear amplitude to dB, so 0.5 gives about -6.02 dB.
float toDb (float value) noexcept
{
    return value > quietestLevel ? 20.0f * std::log10 (value) : LevelAnalyzer::silenceDb;
}

/** A damaged sample (NaN or infinite) is measured as silence. */
inline float finiteOrZero (float x) noexcept
{
    // The comparison is false for NaN and for both infinities, so those become 0.
    return std::abs (x) <= FLT_MAX ? x : 0.0f;
}
} // namespace

LevelAnalyzer::LevelAnalyzer() = default;

void LevelAnalyzer::prepare (double sampleRate, int channels, float cutoffHz)
{
    // Rounded to the nearest sample, and never below 1, so the division in noteTruePeak is always
    // defined.
    blockSize = static_cast<int> (std::max (1LL, std::llround (sampleRate * blockSeconds)));

    // At least one set of filters exists even for zero or negative channel counts.
    filters.assign (static_cast<std::size_t> (std::max (1, channels)), ChannelFilters {});
    for (auto& f : filters)
    {
        designButterworthSection (f.cutoff[0], sampleRate, cutoffHz, butterworthQ1);
        designButterworthSection (f.cutoff[1], sampleRate, cutoffHz, butterworthQ2);
        designButterworthSection (f.high[0], sampleRate, highBandCutoffHz, butterworthQ1);
        designButterworthSection (f.high[1], sampleRate, highBandCutoffHz, butterworthQ2);

        auto& shelf = f.kWeight[0];
        {
            // The bilinear transform with the prewarped frequency tan(pi fc / fs). vh is the shelf
            // gain as a linear factor, about 1.585, which is roughly 4 dB.
            const double k = std::tan (shelfPiFc / sampleRate);
            const double vh = std::pow (10.0, shelfGainExponent);
            const double vb = std::pow (vh, shelfBandExponent);
            const double a0 = 1.0 + k / shelfQ + k * k;
            shelf.b0 = (vh + vb * k / shelfQ + k * k) / a0;
            shelf.b1 = 2.0 * (k * k - vh) / a0;
            shelf.b2 = (vh - vb * k / shelfQ + k * k) / a0;
            shelf.a1 = 2.0 * (k * k - 1.0) / a0;
            shelf.a2 = (1.0 - k / shelfQ + k * k) / a0;
        }

        auto& highPass = f.kWeight[1];
        {
            const double k = std::tan (highPassPiFc / sampleRate);
            const double a0 = 1.0 + k / highPassQ + k * k;
            // The numerator (1 - z^-1)^2 puts a double zero at 0 Hz. Only the feedback terms are
            // divided by a0.
            highPass.b0 = 1.0;
            highPass.b1 = -2.0;
            highPass.b2 = 1.0;
            highPass.a1 = 2.0 * (k * k - 1.0) / a0;
            highPass.a2 = (1.0 - k / highPassQ + k * k) / a0;
        }
    }

    // Clearing every result list lets prepare start a fresh analysis on an analyzer that has been
    // used before.
    for (auto* v : { &levels, &samplePeaks, &truePeaks, &rms, &highRms, &blockLoudness, &linearTruePeaks })
        v->clear();
    meter.prepare (channels);
    samplesInBlock = 0;
    rawPeak = highPassedPeak = 0.0f;
    sumHighPassed = sumHighBand = sumKWeighted = 0.0;
}

void LevelAnalyzer::process (const float* const* channelData, int numChannels, int numSamples)
{
    // An empty call returns before the meter advances, so the meter and the filters stay at the
    // same sample.
    if (numSamples <= 0)
        return;

    measureTruePeaks (channelData, numChannels, numSamples);

    // Input channels beyond the prepared filter sets are ignored.
    const int channels = std::clamp (numChannels, 0, static_cast<int> (filters.size()));
    for (int done = 0; done < numSamples;)
    {
        // A span never crosses a block boundary. With blockSize 480, 400 samples already in the
        // block and 200 new ones, the span is 80 samples, the block closes, and the next span is
        // 120.
        const int length = std::min (numSamples - done, blockSize - samplesInBlock);
        switch (channels)
        {
            // One and two channels get copies compiled for a fixed channel count. Any other count
            // uses the runtime loop, working directly on the stored filters.
            case 1: filterSpan<1> (channelData, channels, done, length); break;
            case 2: filterSpan<2> (channelData, channels, done, length); break;
            default: filterSpan<0> (channelData, channels, done, length); break;
        }
        done += length;
        samplesInBlock += length;
        if (samplesInBlock >= blockSize)
            closeBlock (channels);
    }
}

void LevelAnalyzer::measureTruePeaks (const float* const* channelData, int numChannels, int numSamples)
{
    // The meter depends only on the raw samples and on the peaks it noted, never on
    // the filters, so it can run over the whole call ahead of them.
    const int channels = std::clamp (numChannels, 0, meter.getNumRings());
    for (int i = 0; i < numSamples; ++i)
    {
        // Every channel's sample is written before the meter advances one step. stepPerBlock
        // receives the analyzer so it can note a peak or read one back.
        for (int c = 0; c < channels; ++c)
            meter.write (c, finiteOrZero (channelData[c][i]));
        meter.advance();
        meter.stepPerBlock (channels, *this);
    }
}

template <int fixedChannels>
void LevelAnalyzer::filterSpan (const float* const* channelData, int numChannels, int offset, int length) noexcept
{
    // Work on local copies so that the filter states and sums stay in registers
    // instead of being written back after every sample.
    constexpr int localChannels = fixedChannels > 0 ? fixedChannels : 1;
    // In the runtime case, f points at the stored filters and input stays unused.
    const int channels = fixedChannels > 0 ? fixedChannels : numChannels;
    ChannelFilters local[localChannels];
    ChannelFilters* f = filters.data();
    if constexpr (fixedChannels > 0)
    {
        std::copy_n (filters.data(), fixedChannels, local);
        f = local;
    }

    const float* input[localChannels];
    if constexpr (fixedChannels > 0)
        for (int c = 0; c < fixedChannels; ++c)
            input[c] = channelData[c] + offset;

    float raw = rawPeak, highPassed = highPassedPeak;
    double sumH = sumHighPassed, sumU = sumHighBand, sumK = sumKWeighted;

    // A biquad in transposed direct form II, computed in double precision. It takes the
    // coefficients as already divided by a0.
    const auto runDouble = [] (DoubleSection& s, double x) noexcept
    {
        const double y = s.b0 * x + s.s1;
        s.s1 = s.b1 * x - s.a1 * y + s.s2;
        s.s2 = s.b2 * x - s.a2 * y;
        return y;
    };

    for (int i = 0; i < length; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            const float x = finiteOrZero (fixedChannels > 0 ? input[c][i] : channelData[c][offset + i]);
            auto& cf = f[c];
            // Both bands are two cascaded sections fed by the same cleaned sample.
            const float h = cf.cutoff[1].process (cf.cutoff[0].process (x));
            const float u = cf.high[1].process (cf.high[0].process (x));
            raw = std::max (raw, std::abs (x));
            highPassed = std::max (highPassed, std::abs (h));
            // The sums gather every channel of the block. closeBlock divides them by the channel
            // count times the block length.
            sumH += static_cast<double> (h) * h;
            sumU += static_cast<double> (u) * u;
            const double k = runDouble (cf.kWeight[1], runDouble (cf.kWeight[0], x));
            sumK += k * k;
        }
    }

    if constexpr (fixedChannels > 0)
        std::copy_n (local, fixedChannels, filters.data());
    rawPeak = raw;
    highPassedPeak = highPassed;
    sumHighPassed = sumH;
    sumHighBand = sumU;
    sumKWeighted = sumK;
}

void LevelAnalyzer::closeBlock (int channels)
{
    // n counts samples per channel, which can be less than blockSize for the last block.
    const int n = samplesInBlock;
    levels.push_back (toDb (highPassedPeak));
    samplePeaks.push_back (toDb (rawPeak));

    // Two channels of 480 samples give m = 960. The floor of 1 guards an empty block.
    const double m = std::max (1, std::max (channels, 1) * n);
    rms.push_back (toDb (static_cast<float> (std::sqrt (sumHighPassed / m))));
    highRms.push_back (toDb (static_cast<float> (std::sqrt (sumHighBand / m))));

    // Channels add up, as loudness does; they are not averaged.
    blockLoudness.push_back (static_cast<float> (
        loudnessOffsetDb + 10.0 * std::log10 (sumKWeighted / std::max (n, 1) + loudnessFloor)));

    // Every running value resets, so the next block starts from zero.
    samplesInBlock = 0;
    rawPeak = highPassedPeak = 0.0f;
    sumHighPassed = sumHighBand = sumKWeighted = 0.0;
}

void LevelAnalyzer::finish()
{
    // A partly filled last block is still stored, so the block lists cover every sample.
    if (samplesInBlock > 0)
        closeBlock (static_cast<int> (filters.size()));

    // Zeros behind the last sample let the meter examine the last 16 samples.
    for (int i = 0; i < truePeakFlushSteps; ++i)
    {
        meter.writeFlushZeros();
        meter.stepPerBlock (meter.getNumRings(), *this);
    }

    // There is one true peak per sample-peak block. A block the meter never noted counts as 0, and
    // the max keeps the true peak at least as high as the sample peak.
    truePeaks.resize (samplePeaks.size());
    for (std::size_t i = 0; i < truePeaks.size(); ++i)
    {
        const float linear = i < linearTruePeaks.size() ? linearTruePeaks[i] : 0.0f;
        truePeaks[i] = std::max (toDb (linear), samplePeaks[i]);
    }
    // Swapping with an empty vector frees the memory of the linear list, which finish no longer
    // needs.
    std::vector<float>().swap (linearTruePeaks);
}

void LevelAnalyzer::noteTruePeak (std::int64_t position, float linearPeak)
{
    // Block index is the position divided by blockSize: position 1000 with blockSize 480 lands in
    // block 2. The list grows with zeros to reach it, and only the highest peak per block is kept.
    if (position < 0)
        return;
    const auto block = static_cast<std::size_t> (position / blockSize);
    if (block >= linearTruePeaks.size())
        linearTruePeaks.resize (block + 1, 0.0f);
    linearTruePeaks[block] = std::max (linearTruePeaks[block], linearPeak);
}

float LevelAnalyzer::getNotedTruePeak (std::int64_t position) const noexcept
{
    // Any position before the start or past the noted blocks reads as 0.
    if (position < 0)
        return 0.0f;
    const auto block = static_cast<std::size_t> (position / blockSize);
    return block < linearTruePeaks.size() ? linearTruePeaks[block] : 0.0f;
}
} // namespace vellora
