/*
 * Measures a recording in fixed level blocks. `process` first runs the true-peak meter over the
 * whole call. Then `filterSpan` pushes spans that never cross a block edge through each channel's
 * cutoff high-pass, 4.5 kHz high-pass and K-weighting, accumulating peaks and sums of squares.
 * When a block fills, `closeBlock` turns those into dB figures. The running peaks, sums and filter
 * states are members, so a block may span several `process` calls. `finish` closes the partial
 * block, flushes the meter with zeros and merges the noted linear true peaks into `truePeaks`.
 */
#include "analysis/LevelAnalyzer.h"

#include "analysis/Sse2.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vellora
{
namespace
{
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

// Continuous at the threshold: 20 log10(1e-5) is -100 dB, the same as silenceDb, so 1e-5 and
// anything below read -100.
float toDb (float value) noexcept
{
    return value > quietestLevel ? 20.0f * std::log10 (value) : LevelAnalyzer::silenceDb;
}

/** A damaged sample (NaN or infinite) is measured as silence. */
inline float finiteOrZero (float x) noexcept
{
    // NaN compares false and infinity exceeds FLT_MAX, so both fall to 0.
    return std::abs (x) <= FLT_MAX ? x : 0.0f;
}
} // namespace

LevelAnalyzer::LevelAnalyzer() = default;

void LevelAnalyzer::prepare (double sampleRate, int channels, float cutoffHz)
{
    // For example, 44100 Hz gives 441 samples and 48000 Hz gives 480. Very low rates still get a
    // block of at least 1.
    blockSize = static_cast<int> (std::max (1LL, std::llround (sampleRate * blockSeconds)));

    // Fresh default sections replace the old ones, so no filter state carries over from an earlier
    // analysis. A channel count below 1 still prepares one set.
    filters.assign (static_cast<std::size_t> (std::max (1, channels)), ChannelFilters {});
    for (auto& f : filters)
    {
        // `filterSpan` runs section 0 and then section 1, so each pair forms the fourth-order
        // high-pass.
        designButterworthSection (f.cutoff[0], sampleRate, cutoffHz, butterworthQ1);
        designButterworthSection (f.cutoff[1], sampleRate, cutoffHz, butterworthQ2);
        designButterworthSection (f.high[0], sampleRate, highBandCutoffHz, butterworthQ1);
        designButterworthSection (f.high[1], sampleRate, highBandCutoffHz, butterworthQ2);

        auto& shelf = f.kWeight[0];
        {
            // Prewarped bilinear design, with every coefficient divided by a0 so that
            // `DoubleSection::process` can assume a leading 1. At DC the numerator and denominator
            // both sum to 4k^2/a0, giving gain 1. At Nyquist they sum to 4vh/a0 and 4/a0, so the
            // top is raised by vh.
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
            // The 1, -2, 1 numerator puts a double zero at DC, so a constant offset never reaches
            // the loudness sum.
            highPass.b0 = 1.0;
            highPass.b1 = -2.0;
            highPass.b2 = 1.0;
            highPass.a1 = 2.0 * (k * k - 1.0) / a0;
            highPass.a2 = (1.0 - k / highPassQ + k * k) / a0;
        }
    }

    // `linearTruePeaks` is emptied too, so peaks noted in an earlier analysis cannot leak into
    // this one.
    for (auto* v : { &levels, &samplePeaks, &truePeaks, &rms, &highRms, &blockLoudness, &linearTruePeaks })
        v->clear();
    meter.prepare (channels);
    samplesInBlock = 0;
    rawPeak = highPassedPeak = 0.0f;
    sumHighPassed = sumHighBand = sumKWeighted = 0.0;
    // Resets the cache used by `blockOf` to the first block.
    lastBlockStart = 0;
    lastBlock = 0;
}

void LevelAnalyzer::process (const float* const* channelData, int numChannels, int numSamples)
{
    if (numSamples <= 0)
        return;

    measureTruePeaks (channelData, numChannels, numSamples);

    // Channels beyond the prepared filters are ignored. A negative count acts as 0, which still
    // advances the blocks and closes them as silence.
    const int channels = std::clamp (numChannels, 0, static_cast<int> (filters.size()));
    for (int done = 0; done < numSamples;)
    {
        // Cuts each span at the end of the current block. For example, with blockSize 480, 400
        // samples already in the block and 1000 fed, the spans are 80, 480 and 440.
        const int length = std::min (numSamples - done, blockSize - samplesInBlock);
        // Mono and stereo get fixed-count instantiations, which can take the SSE2 lanes. Any other
        // count uses the generic loop.
        switch (channels)
        {
            case 1: filterSpan<1> (channelData, channels, done, length); break;
            case 2: filterSpan<2> (channelData, channels, done, length); break;
            default: filterSpan<0> (channelData, channels, done, length); break;
        }
        done += length;
        samplesInBlock += length;
        // The block's RMS divisor uses this call's channel count.
        if (samplesInBlock >= blockSize)
            closeBlock (channels);
    }
}

void LevelAnalyzer::measureTruePeaks (const float* const* channelData, int numChannels, int numSamples)
{
    // The meter depends only on the raw samples and on the peaks it noted, never on
    // the filters, so it can run over the whole call ahead of them.
    meter.processPerBlock (channelData, std::clamp (numChannels, 0, meter.getNumRings()), numSamples, *this);
}

template <int fixedChannels>
void LevelAnalyzer::filterSpan (const float* const* channelData, int numChannels, int offset, int length) noexcept
{
    // Works on local copies of the running figures and writes them back at the end, so the inner
    // loop does not touch members.
    float raw = rawPeak, highPassed = highPassedPeak;
    double sumH = sumHighPassed, sumU = sumHighBand, sumK = sumKWeighted;

#if VELLORA_HAS_SSE2
    if constexpr (fixedChannels == 1 || fixedChannels == 2)
    {
        // Four float lanes: the cutoff high-pass of channels 0 and 1, then the 4.5 kHz
        // high-pass of channels 0 and 1; two double lanes: the K-weighting of each
        // channel. A mono file leaves the second channel's lanes idle at zero.
        constexpr int C = fixedChannels;
        const BiquadSection idle;
        const DoubleSection idleDouble;
        const auto lane = [&] (auto member, int c, bool high) -> const BiquadSection&
        {
            if (c >= C)
                return idle;
            return high ? filters[(std::size_t) c].high[member] : filters[(std::size_t) c].cutoff[member];
        };
        const auto kLane = [&] (int stage, int c) -> const DoubleSection&
        { return c >= C ? idleDouble : filters[(std::size_t) c].kWeight[stage]; };

        struct FloatStage
        {
            __m128 b0, b1, b2, a1, a2, s1, s2;
        } hp[2];
        struct DoubleStage
        {
            __m128d b0, b1, b2, a1, a2, s1, s2;
        } kw[2];
        // Packs each stage's coefficients and states lane by lane in the order cutoff ch0, cutoff
        // ch1, 4.5 kHz ch0, 4.5 kHz ch1.
        for (int stage = 0; stage < 2; ++stage)
        {
            const auto& c0 = lane (stage, 0, false);
            const auto& c1 = lane (stage, 1, false);
            const auto& h0 = lane (stage, 0, true);
            const auto& h1 = lane (stage, 1, true);
            hp[stage] = { _mm_setr_ps (c0.b0, c1.b0, h0.b0, h1.b0), _mm_setr_ps (c0.b1, c1.b1, h0.b1, h1.b1),
                          _mm_setr_ps (c0.b2, c1.b2, h0.b2, h1.b2), _mm_setr_ps (c0.a1, c1.a1, h0.a1, h1.a1),
                          _mm_setr_ps (c0.a2, c1.a2, h0.a2, h1.a2), _mm_setr_ps (c0.s1, c1.s1, h0.s1, h1.s1),
                          _mm_setr_ps (c0.s2, c1.s2, h0.s2, h1.s2) };
            const auto& k0 = kLane (stage, 0);
            const auto& k1 = kLane (stage, 1);
            kw[stage] = { _mm_setr_pd (k0.b0, k1.b0), _mm_setr_pd (k0.b1, k1.b1), _mm_setr_pd (k0.b2, k1.b2),
                          _mm_setr_pd (k0.a1, k1.a1), _mm_setr_pd (k0.a2, k1.a2), _mm_setr_pd (k0.s1, k1.s1),
                          _mm_setr_pd (k0.s2, k1.s2) };
        }

        // Clearing the sign bit gives the absolute value of each lane.
        const __m128 signMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 rawLanes = _mm_set1_ps (raw), highPassedLanes = _mm_set1_ps (highPassed);
        const float* in0 = channelData[0] + offset;
        // In mono this points at channel 0 again, but it is never read because x1 is forced to 0.
        const float* in1 = channelData[C - 1] + offset;

        for (int i = 0; i < length; ++i)
        {
            const float x0 = finiteOrZero (in0[i]);
            const float x1 = C == 2 ? finiteOrZero (in1[i]) : 0.0f;
            // Both filter bands see the same samples: lanes 0 and 1 feed the cutoff high-pass,
            // lanes 2 and 3 the 4.5 kHz one.
            __m128 v = _mm_setr_ps (x0, x1, x0, x1);
            __m128d k = _mm_setr_pd (x0, x1);
            rawLanes = _mm_max_ps (rawLanes, _mm_and_ps (v, signMask));

            for (auto& st : hp)
            {
                // The same transposed direct form II step as `DoubleSection::process`. Setting v =
                // y feeds stage 0's output into stage 1.
                const __m128 y = _mm_add_ps (_mm_mul_ps (st.b0, v), st.s1);
                st.s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (st.b1, v), _mm_mul_ps (st.a1, y)), st.s2);
                st.s2 = _mm_sub_ps (_mm_mul_ps (st.b2, v), _mm_mul_ps (st.a2, y));
                v = y;
            }
            for (auto& st : kw)
            {
                const __m128d y = _mm_add_pd (_mm_mul_pd (st.b0, k), st.s1);
                st.s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (st.b1, k), _mm_mul_pd (st.a1, y)), st.s2);
                st.s2 = _mm_sub_pd (_mm_mul_pd (st.b2, k), _mm_mul_pd (st.a2, y));
                k = y;
            }

            highPassedLanes = _mm_max_ps (highPassedLanes, _mm_and_ps (v, signMask));
            // `_mm_cvtps_pd` widens only the two low lanes.
            const __m128d h = _mm_cvtps_pd (v);                   // h of channels 0 and 1
            // `movehl` brings the 4.5 kHz lanes 2 and 3 down to 0 and 1 before widening.
            const __m128d u = _mm_cvtps_pd (_mm_movehl_ps (v, v)); // u of channels 0 and 1
            const __m128d hh = _mm_mul_pd (h, h), uu = _mm_mul_pd (u, u), kk = _mm_mul_pd (k, k);
            // Channel 0, then channel 1: the order in which the sums grow.
            sumH += _mm_cvtsd_f64 (hh);
            sumU += _mm_cvtsd_f64 (uu);
            sumK += _mm_cvtsd_f64 (kk);
            if constexpr (C == 2)
            {
                sumH += _mm_cvtsd_f64 (_mm_unpackhi_pd (hh, hh));
                sumU += _mm_cvtsd_f64 (_mm_unpackhi_pd (uu, uu));
                sumK += _mm_cvtsd_f64 (_mm_unpackhi_pd (kk, kk));
            }
        }

        // `_mm_store_ps` and `_mm_store_pd` require 16-byte aligned targets.
        alignas (16) float rawOut[4], highPassedOut[4];
        _mm_store_ps (rawOut, rawLanes);
        _mm_store_ps (highPassedOut, highPassedLanes);
        // Lanes 2 and 3 of rawLanes repeat the samples of lanes 0 and 1, so only the first two are
        // read.
        raw = std::max (rawOut[0], rawOut[1]);
        highPassed = std::max (highPassedOut[0], highPassedOut[1]); // lanes 2 and 3 hold the 4.5 kHz band

        // Writes the lane states back into the sections so that the next span, on either path,
        // resumes the filters where they stopped. Only the C real channels are written.
        for (int stage = 0; stage < 2; ++stage)
        {
            alignas (16) float s1[4], s2[4];
            alignas (16) double k1[2], k2[2];
            _mm_store_ps (s1, hp[stage].s1);
            _mm_store_ps (s2, hp[stage].s2);
            _mm_store_pd (k1, kw[stage].s1);
            _mm_store_pd (k2, kw[stage].s2);
            for (int c = 0; c < C; ++c)
            {
                auto& f = filters[(std::size_t) c];
                f.cutoff[stage].s1 = s1[c];
                f.cutoff[stage].s2 = s2[c];
                f.high[stage].s1 = s1[2 + c];
                f.high[stage].s2 = s2[2 + c];
                f.kWeight[stage].s1 = k1[c];
                f.kWeight[stage].s2 = k2[c];
            }
        }
    }
    else
#endif
    {
        // The generic path serves any channel count, and also mono and stereo when SSE2 is
        // unavailable.
        for (int i = 0; i < length; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                const float x = finiteOrZero (channelData[c][offset + i]);
                auto& f = filters[(std::size_t) c];
                const float h = f.cutoff[1].process (f.cutoff[0].process (x));
                const float u = f.high[1].process (f.high[0].process (x));
                raw = std::max (raw, std::abs (x));
                highPassed = std::max (highPassed, std::abs (h));
                sumH += static_cast<double> (h) * h;
                sumU += static_cast<double> (u) * u;
                const double k = f.kWeight[1].process (f.kWeight[0].process (x));
                sumK += k * k;
            }
        }
    }

    rawPeak = raw;
    highPassedPeak = highPassed;
    sumHighPassed = sumH;
    sumHighBand = sumU;
    sumKWeighted = sumK;
}

void LevelAnalyzer::closeBlock (int channels)
{
    // The five vectors grow together by one entry. `truePeaks` is left alone until `finish`.
    const auto index = levels.size();
    for (auto* v : { &levels, &samplePeaks, &rms, &highRms, &blockLoudness })
        v->resize (index + 1);
    storeBlock (index, figuresOf (channels, samplesInBlock, rawPeak, highPassedPeak, sumHighPassed, sumHighBand, sumKWeighted));

    // Starts the next block from empty peaks and sums.
    samplesInBlock = 0;
    rawPeak = highPassedPeak = 0.0f;
    sumHighPassed = sumHighBand = sumKWeighted = 0.0;
}

LevelAnalyzer::BlockFigures LevelAnalyzer::figuresOf (int channels, int n, float raw, float highPassed,
                                                      double sumH, double sumU, double sumK) noexcept
{
    BlockFigures f;
    f.level = toDb (highPassed);
    f.samplePeak = toDb (raw);

    // m counts every sample in the block. For example, stereo with n = 480 gives 960, and the
    // outer max keeps an empty block from dividing by 0.
    const double m = std::max (1, std::max (channels, 1) * n);
    f.rms = toDb (static_cast<float> (std::sqrt (sumH / m)));
    f.highRms = toDb (static_cast<float> (std::sqrt (sumU / m)));

    // Channels add up, as loudness does; they are not averaged.
    f.loudness = static_cast<float> (loudnessOffsetDb + 10.0 * std::log10 (sumK / std::max (n, 1) + loudnessFloor));
    return f;
}

void LevelAnalyzer::storeBlock (std::size_t index, const BlockFigures& f) noexcept
{
    levels[index] = f.level;
    samplePeaks[index] = f.samplePeak;
    rms[index] = f.rms;
    highRms[index] = f.highRms;
    blockLoudness[index] = f.loudness;
}

void LevelAnalyzer::finish()
{
    // The partial block is closed with the prepared channel count, not the count of the last call.
    if (samplesInBlock > 0)
        closeBlock (static_cast<int> (filters.size()));

    // Zeros behind the last sample let the meter examine the last 16 samples.
    for (int i = 0; i < truePeakFlushSteps; ++i)
    {
        // Each step writes one frame of zeros and lets the meter examine it. Doing this lookAhead
        // times pushes the last real samples through its window.
        meter.writeFlushZeros();
        meter.stepPerBlock (meter.getNumRings(), *this);
    }

    fillTruePeaks();
}

LevelAnalyzer::KWeightingState LevelAnalyzer::getKWeightingState() const
{
    KWeightingState state;
    // Each channel contributes two sections with two state values each.
    state.values.reserve (filters.size() * 4);
    for (const auto& f : filters)
        for (const auto& section : f.kWeight)
        {
            state.values.push_back (section.s1);
            state.values.push_back (section.s2);
        }
    return state;
}

void LevelAnalyzer::setKWeightingState (const KWeightingState& state) noexcept
{
    std::size_t i = 0;
    for (auto& f : filters)
        for (auto& section : f.kWeight)
        {
            // A state that is too short stops the loop, leaving the remaining sections as they
            // were. Extra values beyond the filters are ignored.
            if (i + 2 > state.values.size())
                return;
            section.s1 = state.values[i++];
            section.s2 = state.values[i++];
        }
}

void LevelAnalyzer::fillTruePeaks()
{
    // Only blocks that have a sample peak get a true peak. Noted peaks for positions past the last
    // block are dropped.
    truePeaks.resize (samplePeaks.size());
    for (std::size_t i = 0; i < truePeaks.size(); ++i)
    {
        // A block with no noted peak reads 0, which becomes silenceDb and then gives way to the
        // sample peak.
        const float linear = i < linearTruePeaks.size() ? linearTruePeaks[i] : 0.0f;
        truePeaks[i] = std::max (toDb (linear), samplePeaks[i]);
    }
    // Swapping with an empty vector frees the buffer's capacity, not just its contents.
    std::vector<float>().swap (linearTruePeaks);
}

} // namespace vellora
