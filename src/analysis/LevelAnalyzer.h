#pragma once

#include "analysis/BiquadSection.h"
#include "analysis/TruePeakMeter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    Measures a recording in 10 ms level blocks: for each block the peak after a
    high-pass (the block levels that the threshold, the pause detection and the
    waveform use), the plain sample peak, the true peak, the RMS after the
    high-pass, the RMS above 4.5 kHz and the K-weighted loudness.

    Use: `prepare` once (allocates), `process` sample blocks of any length in
    order, then `finish` once. The results are complete only after `finish`.
    Samples that are not finite (NaN, infinity) are measured as 0, so a damaged
    sample cannot spoil the filters for the rest of the recording.

    One thread at a time. The analyser is moved, never copied, from the thread
    that fills it to the one that reads it; the six result vectors may be moved
    out of a finished analyser.
*/
class LevelAnalyzer
{
public:
    static constexpr int defaultBlockSize = 480;       /**< Block size before `prepare` (10 ms at 48 kHz). */
    static constexpr double blockSeconds = 0.01;      /**< Length of a level block. */
    static constexpr double highBandCutoffHz = 4500.0; /**< Lower edge of the band measured by `highRms`. */
    static constexpr float silenceDb = -100.0f;       /**< Level of a block with nothing measured. */

    /** An empty analysis with a block size of 480 samples. */
    LevelAnalyzer();

    LevelAnalyzer (LevelAnalyzer&&) noexcept = default;
    LevelAnalyzer& operator= (LevelAnalyzer&&) noexcept = default;
    LevelAnalyzer (const LevelAnalyzer&) = delete;
    LevelAnalyzer& operator= (const LevelAnalyzer&) = delete;

    /** Starts a new analysis, emptying every result.
        @param sampleRate  Hz, above 0; the block size becomes max(1, round(sampleRate x 0.01))
        @param channels    channels that will be fed (at least one is prepared)
        @param cutoffHz    corner of the high-pass behind `levels` and `rms` (the first
                           analysis uses 80 Hz); limited to 1 Hz .. 0.45 x sampleRate
    */
    void prepare (double sampleRate, int channels, float cutoffHz);

    /** Feeds the next numSamples frames. Blocks need not line up with the level blocks.
        Channels beyond those prepared are ignored.
        @param channelData  numChannels pointers to numSamples floats each
    */
    void process (const float* const* channelData, int numChannels, int numSamples);

    /** Closes the last partial block and fills `truePeaks`. Call once, after the last `process`. */
    void finish();

    /** Raises the true peak of the level block holding a sample position (the meter reports here).
        @param position    sample position, 0 or more (earlier positions are ignored)
        @param linearPeak  the peak found there, linear
    */
    void noteTruePeak (std::int64_t position, float linearPeak)
    {
        if (position < 0)
            return;
        const auto block = blockOf (position);
        if (block >= linearTruePeaks.size())
            linearTruePeaks.resize (block + 1, 0.0f);
        linearTruePeaks[block] = std::max (linearTruePeaks[block], linearPeak);
    }

    /** The linear true peak noted so far for the level block holding a position, 0 when none. */
    float getNotedTruePeak (std::int64_t position) const noexcept
    {
        if (position < 0)
            return 0.0f;
        const auto block = blockOf (position);
        return block < linearTruePeaks.size() ? linearTruePeaks[block] : 0.0f;
    }

    /** Where the K-weighting filters of every channel stand between two calls
        to `process`: all that the loudness of the signal still to come takes
        from the signal so far. Equal states give equal loudness from there on.
    */
    struct KWeightingState
    {
        std::vector<double> values; /**< Each filter's two state values, filter after filter, channel after channel. */
        bool operator== (const KWeightingState&) const = default;
    };

    /** The K-weighting filters' state now. */
    KWeightingState getKWeightingState() const;

    /** Puts the K-weighting filters in a state taken from an analyser prepared
        alike; the other filters and the block being filled are left as they are.
    */
    void setKWeightingState (const KWeightingState& state) noexcept;

    //==============================================================================
    int blockSize = defaultBlockSize; /**< Samples per level block, at least 1. */

    std::vector<float> levels;        /**< dB per block: peak of the high-passed signal over all channels. */
    std::vector<float> samplePeaks;   /**< dB per block: peak of the raw signal over all channels. */
    std::vector<float> truePeaks;     /**< dB per block: true peak, never below `samplePeaks`; filled by `finish`. */
    std::vector<float> rms;           /**< dB per block: RMS of the high-passed signal over all channels. */
    std::vector<float> highRms;       /**< dB per block: RMS above 4.5 kHz over all channels. */
    std::vector<float> blockLoudness; /**< LUFS per block: K-weighted loudness, every channel weighted 1. */

private:
    friend class SharedLevelAnalysis;

    /** A second-order section in double precision, transposed direct form II. */
    struct DoubleSection
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        double process (double x) noexcept
        {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    /** Every filter of one channel. */
    struct ChannelFilters
    {
        BiquadSection cutoff[2];   // fourth-order high-pass at the given cutoff
        BiquadSection high[2];     // fourth-order high-pass at 4.5 kHz
        DoubleSection kWeight[2];  // high shelf, then high-pass
    };

    template <int fixedChannels>
    void filterSpan (const float* const* channelData, int numChannels, int offset, int length) noexcept;
    void measureTruePeaks (const float* const* channelData, int numChannels, int numSamples);
    void closeBlock (int channels);

    /** The five figures of a closed level block (the true peak comes later). */
    struct BlockFigures
    {
        float level = silenceDb, samplePeak = silenceDb, rms = silenceDb, highRms = silenceDb;
        float loudness = silenceDb; /**< LUFS */
    };

    /** The figures of a closed block of n frames of `channels` channels, from its
        peaks (linear) and its sums of squares. */
    static BlockFigures figuresOf (int channels, int n, float raw, float highPassed,
                                   double sumH, double sumU, double sumK) noexcept;

    /** Writes the figures of a closed block at `index` of the result vectors, which
        already hold that index (`truePeaks` excepted). */
    void storeBlock (std::size_t index, const BlockFigures& figures) noexcept;

    /** Fills `truePeaks` from the noted linear peaks and releases those. */
    void fillTruePeaks();

    std::size_t blockOf (std::int64_t position) const noexcept
    {
        if (position < lastBlockStart || position - lastBlockStart >= blockSize)
        {
            lastBlock = static_cast<std::size_t> (position / blockSize);
            lastBlockStart = static_cast<std::int64_t> (lastBlock) * blockSize;
        }
        return lastBlock;
    }

    std::vector<ChannelFilters> filters;
    double sumHighPassed = 0.0, sumHighBand = 0.0, sumKWeighted = 0.0;
    TruePeakMeter meter;
    std::vector<float> linearTruePeaks;
    // The meter asks about neighbouring positions one after another: the block of the
    // last one asked saves a division.
    mutable std::int64_t lastBlockStart = 0;
    mutable std::size_t lastBlock = 0;
    int samplesInBlock = 0;
    float rawPeak = 0.0f, highPassedPeak = 0.0f;
};
} // namespace vellora

//==============================================================================
/** The per-block reference of the true-peak meter: the analyser's noted block peaks. */
struct TruePeakMeter::BlockPeaks
{
    vellora::LevelAnalyzer& analyser;
    float get (std::int64_t position) const noexcept { return analyser.getNotedTruePeak (position); }
    void note (std::int64_t position, float peak) { analyser.noteTruePeak (position, peak); }
};

inline void TruePeakMeter::stepPerBlock (int channels, vellora::LevelAnalyzer& owner)
{
    BlockPeaks reference { owner };
    step (channels, reference);
}

inline void TruePeakMeter::processPerBlock (const float* const* channelData, int channels, int numSamples,
                                            vellora::LevelAnalyzer& owner)
{
    BlockPeaks reference { owner };
    processFrames (channelData, channels, numSamples, reference);
}
