#include "render/CompressorStage.h"

#include "render/ApproximateMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr float rangeDb = 30.0f;            // the most the gain computer changes the gain
constexpr float rmsWindowMs = 10.0f;
constexpr float instantStepDb = 1e9f;       // an attack or release of 0 ms
constexpr float logEnvelopeShare = 0.1f;    // a log envelope moves a tenth of the distance times its rate
constexpr float logEnvelopeSlowest = 0.25f; // but never less than a quarter of its linear rate
constexpr double silenceDb = -120.0, powerFloor = 1e-20;
constexpr float dbToOctaves = 0.16609640474436813f; // log2(10) / 20: 10^(dB / 20) = 2^(dB x this)
constexpr std::int32_t readChunkFrames = 8192;   // the look-back after a jump is read in pieces this long

std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept
{
    const auto q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int32_t roundedSteps (double ms, double stepMs) noexcept
{
    return (std::int32_t) std::lround (ms / stepMs);
}

/** Steps a stage needs at its slowest to cross the whole range. Worked in
    double with a little slack, so that an exact whole number of steps (30 dB
    at 0.005 dB a step) is not pushed up by one by the rounding of the rate.
*/
std::int32_t spanSteps (float ms, double stepMs, bool logEnvelope) noexcept
{
    if (! (ms > 0.0f))
        return 0;
    const double stepDb = 10.0 * stepMs / std::max ((double) ms, 1.0);
    const double slowest = stepDb * (logEnvelope ? logEnvelopeSlowest : 1.0);
    return (std::int32_t) std::ceil (rangeDb / slowest - 1e-9) + 1;
}
} // namespace

//==============================================================================
template <typename Value>
void CompressorStage::StepRing<Value>::reserve (std::int64_t steps)
{
    const auto capacity = std::bit_ceil ((std::uint64_t) std::max<std::int64_t> (steps, 2));
    if (capacity <= values.size())
        return;
    values.assign ((size_t) capacity, Value {});
    start = end = 0;
}

template <typename Value>
void CompressorStage::StepRing<Value>::keepFrom (std::int64_t from) noexcept
{
    if (from < start || from > end)
        start = end = from;
}

template <typename Value>
void CompressorStage::StepRing<Value>::extendTo (std::int64_t newEnd) noexcept
{
    end = std::max (end, newEnd);
    start = std::max (start, end - (std::int64_t) values.size());
}

//==============================================================================
CompressorStage::CompressorStage (BlockReader in, double sampleRate, std::int32_t channels, std::int64_t sourceLength,
                                  CompressorParams compressorParams, ToneParams toneParams, bool shouldListenCompressor,
                                  bool shouldListenTone)
    : input (in, channels, sourceLength),
      passThrough (in),
      numChannels (std::max<std::int32_t> (channels, 1)),
      compressor (std::move (compressorParams)),
      tone (toneParams),
      toneCurve (toneParams),
      listenCompressor (shouldListenCompressor),
      listenTone (shouldListenTone),
      stepSamples (vellora::compressorBlockLength (sampleRate))
{
    const double stepMs = stepSamples * 1000.0 / (sampleRate > 0.0 ? sampleRate : 48000.0);
    const auto stepLength = (float) stepMs;

    lookAheadSteps = std::max (0, roundedSteps (compressor.lookAheadMs, stepMs));
    rmsSteps = compressor.rms ? std::max (1, roundedSteps (rmsWindowMs, stepMs)) : 1;
    attackStepDb = compressor.attackMs > 0.0f ? 10.0f * stepLength / compressor.attackMs : instantStepDb;
    releaseStepDb = compressor.releaseMs > 0.0f ? 10.0f * stepLength / std::max (compressor.releaseMs, 1.0f)
                                                : instantStepDb;
    attackSpanSteps = spanSteps (compressor.attackMs, stepMs, compressor.logEnvelope);
    releaseSpanSteps = spanSteps (compressor.releaseMs, stepMs, compressor.logEnvelope);

    if (compressor.meter != nullptr)
        compressor.meter->setSamplesPerEntry (stepSamples);
}

std::int64_t CompressorStage::lookBack() const noexcept
{
    if (! compressor.on)
        return 0;
    // From the block's first step back to the first step analysed.
    return (std::int64_t) (releaseSpanSteps + attackSpanSteps + rmsSteps + 2) * stepSamples;
}

std::int64_t CompressorStage::windowSteps (std::int32_t frames) const noexcept
{
    // [f, s1 + lookAhead + 2) around a block of `frames` samples.
    const auto blockSteps = (std::int64_t) frames / stepSamples + 3;
    return blockSteps + lookAheadSteps + releaseSpanSteps + attackSpanSteps + rmsSteps + 4;
}

void CompressorStage::prepare (std::int32_t maxBlockFrames)
{
    reserveFor (std::max<std::int32_t> (maxBlockFrames, 1));
}

void CompressorStage::reserveFor (std::int32_t maxBlockFrames)
{
    preparedFrames = maxBlockFrames;
    const auto blockSteps = (size_t) (maxBlockFrames / stepSamples + 4);
    compressed.resize ((size_t) maxBlockFrames);

    if (compressor.on)
    {
        const auto steps = windowSteps (maxBlockFrames);
        powers.reserve (steps);
        levels.reserve (steps);
        smoothedGains.resize (blockSteps);
        stepGains.resize (blockSteps);
        released.resize (blockSteps + 2);
        sampleGains.resize ((size_t) maxBlockFrames);
        input.prepare ((std::int64_t) maxBlockFrames + (std::int64_t) (lookAheadSteps + 6) * stepSamples
                       + readChunkFrames + stepSamples);
    }
    else if (tone.on)
    {
        input.prepare (maxBlockFrames);
    }
}

//==============================================================================
void CompressorStage::process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n)
{
    const auto m = std::min (n, numChannels);
    if (count <= 0 || m <= 0)
        return;

    // Neither part works: the input as it is, or nothing to hear.
    if (! compressor.on && ! tone.on)
    {
        if (listenCompressor || listenTone)
            for (std::int32_t c = 0; c < m; ++c)
                std::memset (output[c], 0, sizeof (float) * (size_t) count);
        else
            passThrough (start, count, output, m);
        return;
    }

    if (count > preparedFrames)
        reserveFor (count);

    // The tone alone needs no look-back.
    if (! compressor.on)
    {
        render (start, count, input.read (start, start + count), start, output, m);
        return;
    }

    const std::int64_t s = stepSamples;
    const auto s0 = floorDiv (start, s) - 1;
    const auto s1 = floorDiv (start + count - 1, s) + 1;
    const auto first = s0 - releaseSpanSteps - attackSpanSteps - 1 - rmsSteps;
    const auto end = s1 + lookAheadSteps + 2;

    // The input pointers cover [from, ...), which holds the block.
    const float* const* samples = nullptr;
    std::int64_t from = start;
    powers.keepFrom (first);
    if (end <= powers.end)
    {
        samples = input.read (start, start + count);
    }
    else
    {
        // After a jump the look-back is read in pieces, so the input buffer
        // stays the size of a block; the last piece holds the block itself.
        const auto a = powers.end;
        const auto blockStep = std::clamp (floorDiv (start, s), a, end);
        const auto chunkSteps = std::max<std::int64_t> (1, readChunkFrames / s);
        for (auto k = a; k < blockStep; k += chunkSteps)
        {
            const auto k2 = std::min (k + chunkSteps, blockStep);
            computePowers (k, k2, input.read (k * s, k2 * s), k * s);
            powers.extendTo (k2);
        }

        from = std::min (blockStep * s, start);
        samples = input.read (from, std::max (end * s, start + count));
        computePowers (blockStep, end, samples, from);
        powers.extendTo (end);
    }

    updateLevels (first + rmsSteps, s1 + 2);
    computeStepGains (first + rmsSteps, s0, s1);
    computeSampleGains (start, count, s0);

    render (start, count, samples, from, output, m);
}

//==============================================================================
void CompressorStage::computePowers (std::int64_t fromStep, std::int64_t toStep, const float* const* samples,
                                     std::int64_t samplesStart) noexcept
{
    const auto s = (std::int64_t) stepSamples;
    const auto channels = input.getNumChannels();
    const double perStep = 1.0 / ((double) channels * (double) s);

    for (auto k = fromStep; k < toStep; ++k)
    {
        const auto at = (size_t) (k * s - samplesStart);
        double power = 0.0;
        for (std::int32_t c = 0; c < channels; ++c)
        {
            const float* x = samples[c] + at;
            if (compressor.rms)
            {
                // Four running sums, always met in the same order, so a
                // step's power never depends on the block it was read in.
                double sums[4] = {};
                std::int64_t i = 0;
                for (; i + 4 <= s; i += 4)
                    for (int j = 0; j < 4; ++j)
                        sums[j] += (double) x[i + j] * (double) x[i + j];
                for (; i < s; ++i)
                    sums[0] += (double) x[i] * (double) x[i];
                power += (sums[0] + sums[1]) + (sums[2] + sums[3]);
            }
            else
            {
                for (std::int64_t i = 0; i < s; ++i)
                    power = std::max (power, (double) x[i] * (double) x[i]);
            }
        }
        powers[k] = compressor.rms ? power * perStep : power;
    }
}

void CompressorStage::updateLevels (std::int64_t first, std::int64_t end) noexcept
{
    levels.keepFrom (first);

    for (auto k = levels.end; k < end; ++k)
    {
        double detector = 0.0;
        if (compressor.rms)
        {
            // The mean power of the 10 ms that end at the look-ahead point.
            for (auto j = k + lookAheadSteps - rmsSteps + 1; j <= k + lookAheadSteps; ++j)
                detector += powers[j];
            detector /= rmsSteps;
        }
        else
        {
            for (auto j = k; j <= k + lookAheadSteps; ++j)
                detector = std::max (detector, powers[j]);
        }

        const auto level = (float) std::max (10.0 * std::log10 (detector + powerFloor), silenceDb);
        auto target = compressor.gainReductionDb (level);
        // Expansion is worked as a reduction and turned back afterwards.
        if (compressor.expand)
            target = -target;
        levels[k] = { level, std::max (target, -rangeDb) };
    }

    levels.extendTo (end);
}

void CompressorStage::computeStepGains (std::int64_t first, std::int64_t s0, std::int64_t s1) noexcept
{
    const bool logEnvelope = compressor.logEnvelope;
    const float attack = attackStepDb, release = releaseStepDb;
    float attacked = 0.0f, gain = 0.0f;

    // The attack limits how fast the gain goes down, the release how fast it
    // comes back; a gain that should rise passes the attack at once.
    for (auto k = first; k <= s1 + 1; ++k)
    {
        const float g = levels[k].targetDb;
        if (k == first)
        {
            attacked = gain = g;
        }
        else
        {
            const float a = logEnvelope ? std::max (logEnvelopeShare * attack * (attacked - g), logEnvelopeSlowest * attack)
                                        : attack;
            attacked = std::max (g, attacked - a);
            const float r = logEnvelope ? std::max (logEnvelopeShare * release * (attacked - gain), logEnvelopeSlowest * release)
                                        : release;
            gain = std::min (attacked, gain + r);
        }

        if (k >= s0 - 1)
            released[(size_t) (k - (s0 - 1))] = gain;
    }

    auto* meter = compressor.meter.get();
    for (auto k = s0; k <= s1; ++k)
    {
        const auto i = (size_t) (k - s0);
        auto smoothed = 0.25f * released[i] + 0.5f * released[i + 1] + 0.25f * released[i + 2];
        if (compressor.expand)
            smoothed = -smoothed;
        stepGains[i] = smoothed + compressor.makeupDb;
        if (meter != nullptr)
            meter->write (k, levels[k].levelDb, smoothed);
    }
}

void CompressorStage::computeSampleGains (std::int64_t start, std::int32_t count, std::int64_t s0) noexcept
{
    // The step gains sit at the steps' centres and the gain in dB moves
    // linearly between them. Sample p lies at (p + 0.5) / S - 0.5 steps:
    // between centres u and u + 1 at the fraction r / 2S, worked in whole
    // numbers so that every sample's fraction is exact.
    const std::int64_t twoS = 2 * (std::int64_t) stepSamples;
    const auto q = 2 * start + 1 - stepSamples;
    auto u = floorDiv (q, twoS);
    auto r = q - u * twoS;
    const float perHalfSample = 1.0f / (float) twoS;

    for (std::int32_t i = 0; i < count;)
    {
        const auto n = (std::int32_t) std::min<std::int64_t> (count - i, (twoS - r + 1) / 2);
        const float d0 = stepGains[(size_t) (u - s0)];
        const float slope = (stepGains[(size_t) (u + 1 - s0)] - d0) * perHalfSample;
        const auto halfSamples = (std::int32_t) r; // under 2S
        float* gains = sampleGains.data() + i;
        for (std::int32_t k = 0; k < n; ++k)
            gains[k] = approximate::exp2 ((d0 + slope * (float) (halfSamples + 2 * k)) * dbToOctaves);

        i += n;
        r += 2 * (std::int64_t) n - twoS;
        ++u;
    }
}

void CompressorStage::render (std::int64_t start, std::int32_t count, const float* const* in, std::int64_t inStart,
                              float* const* out, std::int32_t m) noexcept
{
    const auto offset = (size_t) (start - inStart);
    const float dryWet = compressor.dryWet;
    const auto n = (size_t) count;
    const float* gains = sampleGains.data();
    float* y = compressed.data();

    // Each part in its own pass over the block, so that each runs in vector registers.
    for (std::int32_t c = 0; c < m; ++c)
    {
        const float* x = in[c] + offset;
        float* o = out[c];

        if (compressor.on)
            for (size_t i = 0; i < n; ++i)
                y[i] = x[i] + (gains[i] * x[i] - x[i]) * dryWet;
        else
            std::copy_n (x, n, y);

        if (listenCompressor)
        {
            for (size_t i = 0; i < n; ++i)
                o[i] = y[i] - x[i];
        }
        else if (tone.on)
        {
            const auto shape = toneCurve;
            if (listenTone)
                for (size_t i = 0; i < n; ++i)
                    o[i] = shape (y[i]) - y[i];
            else
                for (size_t i = 0; i < n; ++i)
                    o[i] = shape (y[i]);
        }
        else if (listenTone)
        {
            std::fill_n (o, n, 0.0f);
        }
        else
        {
            std::copy_n (y, n, o);
        }
    }
}
