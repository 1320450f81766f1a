/*
 * Turns down the band above a cutoff wherever the sibilance map asks for it, and when listened to
 * plays only the marked stretches with faded edges. The constructor decides whether the stage is
 * active and designs a Kaiser-windowed linear-phase low-pass. prepare(), or the first process()
 * call, sizes two cache slots and the per-sample gain and envelope arrays. process() cuts a block
 * into pieces no longer than that capacity. Each piece picks a slot by whether it continues that
 * slot's last block, fills the cache with half a filter of context on both sides, and mixes the
 * low band with the turned-down rest sample by sample.
 */
#include "render/DeEssStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double highestCutoffShare = 0.4;   // of the sample rate
constexpr double lowestCutoffHz = 1000.0;
constexpr double stopBandDb = 60.0;
constexpr double transitionHz = 1000.0;
// Kaiser's length estimate: taps ≈ (stop-band dB − 7.95) / (14.36 × transition / rate).
constexpr double kaiserOffsetDb = 7.95, kaiserSlope = 14.36;
constexpr std::int32_t shortestHalf = 8;
// Matches Kaiser's beta formula for 60 dB, 0.1102 × (60 − 8.7) ≈ 5.65; it is fixed here, not
// recomputed from stopBandDb.
constexpr double kaiserBeta = 5.65;
constexpr int besselTerms = 40;
constexpr double pi = 3.141592653589793;

/** The modified Bessel function of the first kind, order 0, from 40 terms of its series. */
double besselI0 (double x) noexcept
{
    double sum = 0.0, term = 1.0; // ((x/2)^j / j!) for j = 0
    for (int j = 0; j < besselTerms; ++j)
    {
        if (j > 0)
            term *= (x / 2.0) / j;
        // The series adds the squares of these terms, I0(x) = Σ ((x/2)^j / j!)^2; each term is
        // built from the one before, so no factorial is ever formed.
        sum += term * term;
    }
    return sum;
}

double sinc (double y) noexcept
{
    // The unnormalised sinc; at 0 it returns the limit 1 instead of 0/0.
    return y == 0.0 ? 1.0 : std::sin (y) / y;
}
} // namespace

//==============================================================================
DeEssStage::DeEssStage (BlockReader inputReader, double sampleRate, std::int32_t numChannels, std::int64_t sourceLength,
                        std::shared_ptr<const vellora::SibilanceMap> sibilanceMap, const SibilanceSettings& settings,
                        bool listenToIt)
    : input (inputReader),
      map (std::move (sibilanceMap)),
      channels (std::max<std::int32_t> (numChannels, 1)),
      length (std::max<std::int64_t> (sourceLength, 0)),
      listen (listenToIt),
      on (settings.on),
      dot (TapDotProduct::forThisProcessor())
{
    // When inactive no filter is designed, so half stays 0, taps stays empty and process() only
    // passes the input through, or silence when listened to.
    active = (on || listen) && map != nullptr && ! map->stretches.empty() && map->blockSize >= 1;
    if (! active)
        return;

    designFilter (sampleRate, settings.aboveHz);
    for (auto& slot : slots)
        slot.buffers.assign ((std::size_t) channels, {});
    readPointers.assign ((std::size_t) channels, nullptr);
    pieceOutputs.assign ((std::size_t) channels, nullptr);
}

double DeEssStage::cutoffFor (double aboveHz, double sampleRate) noexcept
{
    const auto highest = highestCutoffShare * sampleRate;
    // At 48 kHz an Above of 25000 Hz gives 19200 Hz, and one of 500 Hz gives 1000 Hz.
    return aboveHz > highest ? highest : std::max (aboveHz, lowestCutoffHz);
}

std::int32_t DeEssStage::halfLengthFor (double sampleRate) noexcept
{
    const auto estimate = (stopBandDb - kaiserOffsetDb) / (kaiserSlope * transitionHz / sampleRate);
    // At 48000 Hz: 52.05 / (14.36 × 1000 / 48000) ≈ 173.98 taps, half rounded up is 87, so the
    // filter has 175 taps; at 44100 Hz half is 80.
    return std::max (shortestHalf, (std::int32_t) std::ceil (estimate * 0.5));
}

void DeEssStage::designFilter (double sampleRate, double aboveHz)
{
    // w is the cutoff as a share of Nyquist, so the ideal low-pass impulse response is w · sinc(π
    // w i).
    const auto w = 2.0 * cutoffFor (aboveHz, sampleRate) / sampleRate;
    half = halfLengthFor (sampleRate);

    std::vector<double> designed ((std::size_t) (2 * half + 1));
    const auto i0Beta = besselI0 (kaiserBeta);
    double sum = 0.0;
    for (std::int32_t i = -half; i <= half; ++i)
    {
        // Dividing by half + 1 rather than half keeps the window above zero at the outermost taps.
        const auto r = (double) i / (double) (half + 1);
        const auto window = besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / i0Beta;
        const auto tap = w * sinc (pi * w * i) * window;
        designed[(std::size_t) (i + half)] = tap;
        sum += tap;
    }

    taps.resize (designed.size());
    for (std::size_t k = 0; k < designed.size(); ++k)
        taps[k] = (float) (designed[k] / sum);

    // Rounds the tap count up to whole granules; the extra taps are zeros and add nothing to a dot
    // product.
    const auto granules = ((std::int32_t) taps.size() + TapDotProduct::granule - 1) / TapDotProduct::granule;
    paddedTaps.assign ((std::size_t) (granules * TapDotProduct::granule), 0.0f);
    std::copy (taps.begin(), taps.end(), paddedTaps.begin());
}

void DeEssStage::prepare (std::int32_t maxBlockFrames)
{
    // An inactive stage never touches the caches, so it needs no memory for them.
    if (active)
        reserve (std::max<std::int32_t> (maxBlockFrames, 1));
}

void DeEssStage::reserve (std::int32_t blockFrames)
{
    // Room for a block with its context on both sides, plus what the dot
    // product reads past the last tap (zeros in the padded taps) for the last
    // batch of four.
    const auto slack = (std::int32_t) (paddedTaps.size() - taps.size()) + TapDotProduct::batch;
    // Room for blockFrames samples with half on each side, plus slack: the last row of a batch
    // starts up to batch − 1 samples further on and reads paddedTaps.size() samples.
    const auto capacity = (std::size_t) (blockFrames + 2 * half + slack);

    blockCapacity = blockFrames;
    for (auto& slot : slots)
    {
        for (auto& buffer : slot.buffers)
            buffer.assign (capacity, 0.0f);
        // What the slot held no longer fits where it was: it starts afresh.
        slot.lastEnd = -1;
        slot.cacheStart = slot.cacheEnd = 0;
        slot.offset = 0;
    }
    // Every gain starts at 1, the value processPiece relies on outside reducing pieces.
    gains.assign ((std::size_t) blockFrames + TapDotProduct::batch, 1.0f);
    envelope.assign ((std::size_t) blockFrames, 0.0f);
}

//==============================================================================
void DeEssStage::process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels)
{
    // Channels beyond the stage's own count are not written.
    const auto n = std::min (channels, numChannels);
    if (count <= 0 || n <= 0)
        return;

    if (! active)
    {
        // With nothing marked, a listened stage reads its input and then silences it; otherwise
        // the input passes through unchanged.
        input (start, count, output, n);
        if (listen)
            for (std::int32_t c = 0; c < n; ++c)
                std::memset (output[c], 0, sizeof (float) * (std::size_t) count);
        return;
    }

    // Only a stage nobody prepared allocates here, and only once.
    if (blockCapacity == 0)
        reserve (count);

    for (std::int32_t done = 0; done < count;)
    {
        // Each piece writes at offset done through pieceOutputs; after the first, a piece
        // continues the previous piece's slot because its start equals that slot's lastEnd.
        const auto piece = std::min (blockCapacity, count - done);
        for (std::int32_t c = 0; c < n; ++c)
            pieceOutputs[(std::size_t) c] = output[c] + done;
        processPiece (start + done, piece, pieceOutputs.data(), n);
        done += piece;
    }
}

DeEssStage::Slot& DeEssStage::slotFor (std::int64_t start)
{
    // A block starting where a slot's last block ended continues that stream and reuses its cached
    // context.
    for (auto& slot : slots)
        if (slot.lastEnd == start)
            return slot;

    // A block that continues neither stream takes the slot used least recently.
    auto& slot = slots[1].stamp < slots[0].stamp ? slots[1] : slots[0];
    // Both ends at start − half leave the cache empty but in place, so fillCache() keeps that
    // start and reads everything. With both stamps still 0, slots[0] is taken.
    slot.cacheStart = slot.cacheEnd = start - half;
    slot.offset = 0;
    return slot;
}

void DeEssStage::fillCache (Slot& slot, std::int64_t from, std::int64_t to)
{
    // The new window starts inside what is held: the samples before from are dropped by moving
    // offset, and the rest are kept. Held [0, 300) and from 100 make offset grow by 100.
    if (slot.cacheStart < from && from <= slot.cacheEnd)
    {
        slot.offset += (std::int32_t) (from - slot.cacheStart);
        slot.cacheStart = from;
    }
    else if (from != slot.cacheStart)
    {
        slot.cacheStart = slot.cacheEnd = from;
        slot.offset = 0;
    }

    if (slot.cacheEnd >= to)
        return;

    const auto held = (std::int32_t) (slot.cacheEnd - slot.cacheStart);
    const auto needed = (std::int32_t) (to - slot.cacheStart);
    const auto slack = (std::int32_t) (paddedTaps.size() - taps.size()) + TapDotProduct::batch;
    // Compacting only when out of room keeps the move rare; the check counts the slack the dot
    // product reads past the end.
    if ((std::size_t) (slot.offset + needed + slack) > slot.buffers[0].size())
    {
        // Out of room at the back: what is held moves to the front.
        for (auto& buffer : slot.buffers)
            std::memmove (buffer.data(), buffer.data() + slot.offset, sizeof (float) * (std::size_t) held);
        slot.offset = 0;
    }

    // Context outside the recording reads as silence.
    const auto readFrom = std::min (std::max<std::int64_t> (slot.cacheEnd, 0), to);
    const auto readTo = std::max (std::min (to, length), readFrom);
    const auto at = [&] (std::int64_t position) { return (std::size_t) slot.offset + (std::size_t) (position - slot.cacheStart); };

    for (std::size_t c = 0; c < slot.buffers.size(); ++c)
    {
        auto* buffer = slot.buffers[c].data();
        std::fill (buffer + at (slot.cacheEnd), buffer + at (readFrom), 0.0f);
        std::fill (buffer + at (readTo), buffer + at (to), 0.0f);
        // The reader writes straight into the cache just after the leading zeros.
        readPointers[c] = buffer + at (readFrom);
    }
    if (readTo > readFrom)
        input (readFrom, (std::int32_t) (readTo - readFrom), readPointers.data(), channels);

    slot.cacheEnd = to;
}

//==============================================================================
float DeEssStage::gainAt (std::int64_t position) const noexcept
{
    if (map == nullptr || map->blockSize < 1)
        return 1.0f;

    const auto& v = map->values;
    // t is the position in blocks, counted between block centres; block b's centre is sample (b +
    // 0.5) × blockSize − 0.5. With blockSize 256, sample 127 gives t ≈ −0.002 and sample 128 gives
    // t ≈ 0.002.
    const auto t = ((double) position + 0.5) / (double) map->blockSize - 0.5;
    const auto i = (std::int64_t) std::floor (t);
    // Blocks outside the map read as 0 dB, no reduction.
    const auto valueAt = [&v] (std::int64_t k) { return k >= 0 && k < (std::int64_t) v.size() ? v[(std::size_t) k] : 0.0f; };
    const auto a = valueAt (i), b = valueAt (i + 1);
    // Returning exactly 1 where neither neighbour reduces lets processPiece pass those samples
    // untouched; the negated comparisons also treat NaN as no reduction.
    if (! (a > 0.0f) && ! (b > 0.0f))
        return 1.0f;

    const auto db = (double) a + ((double) b - (double) a) * (t - (double) i);
    // Values are dB of reduction, interpolated linearly in dB; 6 dB gives a gain of about 0.501.
    return (float) std::pow (10.0, -db / 20.0);
}

float DeEssStage::envelopeAt (std::int64_t position) const noexcept
{
    // map is not checked for null: only processPiece calls this, and only an active stage, whose
    // map is non-null, reaches it.
    const auto& stretches = map->stretches;
    const auto g = (std::int64_t) map->blockSize;
    const auto ramp = (double) std::max<std::int64_t> (g, 1);

    // The first stretch starting after position + g, and the two before it.
    const auto after = std::upper_bound (stretches.begin(), stretches.end(), position + g,
                                         [] (std::int64_t p, const auto& s) { return p < s.first; });
    const auto index = after - stretches.begin();

    double envelope = 0.0;
    for (auto k = std::max<std::ptrdiff_t> (0, index - 2); k < index; ++k)
    {
        const auto [s, t] = stretches[(std::size_t) k];
        if (s - g <= position && position < t + g)
            envelope = std::max (envelope, (double) std::min ({ g, position - s + g + 1, t + g - position }) / ramp);
    }
    return (float) envelope;
}

void DeEssStage::processPiece (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n)
{
    auto& slot = slotFor (start);
    // The cache must cover half a filter on each side of the piece: [start − half, start + count +
    // half).
    fillCache (slot, start - half, start + count + half);
    slot.lastEnd = start + count;
    // The stamp orders the slots for the least-recently-used choice in slotFor().
    slot.stamp = ++stampCounter;

    // The gains of the piece; a piece whose blocks are all untouched is copied.
    bool anyReduced = false;
    if (listen)
    {
        for (std::int32_t i = 0; i < count; ++i)
        {
            const auto e = envelopeAt (start + i);
            envelope[(std::size_t) i] = std::min (e, 1.0f);
            // A gain is computed only where the envelope is open and the tool is on; a listened
            // but switched-off tool plays the sibilants as recorded.
            gains[(std::size_t) i] = on && e > 0.0f ? gainAt (start + i) : 1.0f;
            anyReduced = anyReduced || gains[(std::size_t) i] < 1.0f;
        }
    }
    else
    {
        const auto g = (double) map->blockSize;
        const auto& v = map->values;
        const auto firstBlock = (std::int64_t) std::floor (((double) start + 0.5) / g - 0.5);
        // The +1 adds the block after the last sample's, since gainAt() interpolates toward block
        // i + 1, so every value gainAt() could read for the piece is checked.
        const auto lastBlock = (std::int64_t) std::floor (((double) (start + count - 1) + 0.5) / g - 0.5) + 1;
        for (auto b = std::max<std::int64_t> (firstBlock, 0); b <= std::min<std::int64_t> (lastBlock, (std::int64_t) v.size() - 1); ++b)
            anyReduced = anyReduced || v[(std::size_t) b] > 0.0f;

        if (anyReduced)
            for (std::int32_t i = 0; i < count; ++i)
                gains[(std::size_t) i] = gainAt (start + i);
    }

    const float* tapRows[TapDotProduct::batch];
    // All four rows share the same taps; only the input rows differ.
    std::fill (std::begin (tapRows), std::end (tapRows), paddedTaps.data());
    const auto tapCount = (std::int32_t) paddedTaps.size();

    for (std::int32_t c = 0; c < n; ++c)
    {
        // x[k] is the input at start - half + k.
        const float* x = slot.buffers[(std::size_t) c].data() + slot.offset;
        float* out = output[c];

        if (! anyReduced)
        {
            // Nothing reduced: the centred input sample x[i + half] is the output, bit for bit.
            std::memcpy (out, x + half, sizeof (float) * (std::size_t) count);
        }
        else
        {
            float sums[TapDotProduct::batch];
            for (std::int32_t i = 0; i < count; i += TapDotProduct::batch)
            {
                // m shortens the last batch when count is not a multiple of the batch size.
                const auto m = std::min<std::int32_t> (TapDotProduct::batch, count - i);
                bool filter = false;
                for (std::int32_t k = 0; k < m; ++k)
                    filter = filter || gains[(std::size_t) (i + k)] < 1.0f;

                if (filter)
                {
                    // Row k starts at the first input of the window centred on output i + k, one
                    // sample after row k − 1.
                    const float* rows[TapDotProduct::batch] = { x + i, x + i + 1, x + i + 2, x + i + 3 };
                    dot.one (tapRows, rows, tapCount, sums);
                }

                for (std::int32_t k = 0; k < m; ++k)
                {
                    const auto xi = x[i + k + half];
                    const auto gain = gains[(std::size_t) (i + k)];
                    // sums[k] is the low band and xi − sums[k] the rest, so the output is low +
                    // gain × rest. A unity gain skips the filter, so sums is read only where this
                    // batch computed it.
                    out[i + k] = gain >= 1.0f ? xi : sums[k] + gain * (xi - sums[k]);
                }
            }
        }

        // Listening multiplies by the envelope, so outside the marked stretches and their fades
        // the output is 0.
        if (listen)
            for (std::int32_t i = 0; i < count; ++i)
                out[i] *= envelope[(std::size_t) i];
    }

    // The gains stay 1 between pieces that reduce nothing.
    if (anyReduced)
        std::fill (gains.begin(), gains.begin() + count, 1.0f);
}
