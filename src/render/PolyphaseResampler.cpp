#include "render/PolyphaseResampler.h"

#include "render/ParallelParts.h"
#include "render/TapDotProduct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace
{
constexpr double pi = 3.141592653589793;

// The filter is designed for this stop-band attenuation, in dB. Kaiser's
// length estimate N = (A - 7.95) / (14.36 x transition / rate) gives the
// length; his beta 0.1102 x (A - 8.7) gives the window's shape.
constexpr double attenuationDb = 100.0;
constexpr double kaiserLengthOffset = 7.95;
constexpr double kaiserLengthSlope = 14.36;
constexpr double kaiserBeta = 10.06126;
constexpr double besselAtBeta = 2984.218577655781; // I0 (kaiserBeta)

// The transition band is this share of the lower rate's Nyquist frequency and
// ends at it, so everything that would fold back is in the stop band.
constexpr double transitionShare = 0.09;

constexpr double besselRelativeEnd = 1.0e-12;
constexpr int besselMaxTerms = 49;
constexpr double sincCentre = 1.0e-12;

constexpr std::int32_t rowGranule = TapDotProduct::granule;

// The work of one process call is shared out to at most this many threads,
// and only when it is at least this many frames: below that, handing it out
// costs more than it saves.
constexpr int maxParts = 4;
constexpr std::int32_t minFramesToShare = 4096;

// Cycles are made side by side only while that many of them span at most
// this many input frames: beyond, a process call would make many frames
// only to drop them.
constexpr std::int64_t maxCycleStretch = 16384;

/** The modified Bessel function I0 from its power series. */
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int m = 1; m <= besselMaxTerms; ++m)
    {
        const double f = x / (2.0 * m);
        term *= f * f;
        sum += term;
        if (term < besselRelativeEnd * sum)
            break;
    }
    return sum;
}

std::int64_t roundedRate (double rate)
{
    return std::isfinite (rate) ? std::llround (rate) : 0;
}

} // namespace

//==============================================================================
PolyphaseResampler::~PolyphaseResampler() = default;

PolyphaseResampler::PolyphaseResampler (double inputRate, double outputRate, std::int32_t channelCount)
    : numChannels (std::max (1, channelCount)),
      inputs ((std::size_t) numChannels),
      outputs ((std::size_t) numChannels)
{
    const auto in = roundedRate (inputRate);
    const auto out = roundedRate (outputRate);
    if (in < 1 || out < 1 || in == out)
        return;

    active = true;
    const auto g = std::gcd (in, out);
    up = out / g;
    down = in / g;
    numPhases = (std::int32_t) std::min<std::int64_t> (up, maxPhases);

    const double nyquist = 0.5 * (double) std::min (in, out);
    const double transition = transitionShare * nyquist;
    const auto length = std::ceil ((attenuationDb - kaiserLengthOffset) / (transition * kaiserLengthSlope) * 0.5 * (double) in);
    sideTaps = std::max (minTapsPerSide, (std::int32_t) length);
    const std::int32_t taps = 2 * sideTaps;
    rowStride = (taps + rowGranule - 1) / rowGranule * rowGranule;

    // Consecutive output frames step through the phases by downFactor at a
    // time; the rows are stored in that order, so that the filter is read
    // front to back like the input instead of jumping about the table.
    slotOfPhase.resize ((std::size_t) numPhases);
    for (std::int64_t i = 0; i < numPhases; ++i)
        slotOfPhase[(std::size_t) (numPhases == up ? (i * down) % up : i)] = (std::int32_t) i;

    const double fc = (nyquist - transition / 2.0) / (double) in;
    table.assign ((std::size_t) numPhases * (std::size_t) rowStride, 0.0f);
    std::vector<double> row ((std::size_t) taps);

    for (std::int32_t p = 0; p < numPhases; ++p)
    {
        double sum = 0.0;
        for (std::int32_t k = 0; k < taps; ++k)
        {
            // Distance in input frames from the tap's frame to the output instant.
            const double t = k - sideTaps + 1 - (double) p / numPhases;
            const double r = t / sideTaps;
            const double w = std::abs (r) >= 1.0 ? 0.0 : besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselAtBeta;
            const double arg = 2.0 * fc * t;
            const double s = std::abs (arg) < sincCentre ? 1.0 : std::sin (pi * arg) / (pi * arg);
            row[(std::size_t) k] = 2.0 * fc * s * w;
            sum += row[(std::size_t) k];
        }

        float* dest = table.data() + (std::size_t) slotOfPhase[(std::size_t) p] * (std::size_t) rowStride;
        for (std::int32_t k = 0; k < taps; ++k)
            dest[k] = (float) (row[(std::size_t) k] / sum);
    }

    workers = std::make_unique<ParallelParts> (ParallelParts::partsForThisComputer (maxParts));
    partWork = [this] (int part) { computePart (part); };
    prepareCycles();

    // The history before the first frame is silence.
    base = -(std::int64_t) (sideTaps - 1);
    for (auto& input : inputs)
        input.assign ((std::size_t) (sideTaps - 1 + rowStride), 0.0f);
    heldFrames = sideTaps - 1;
}

void PolyphaseResampler::prepareCycles()
{
    // Only when every fraction has its own row, and a few cycles side by side
    // stay a short stretch of input.
    const auto vector = TapDotProduct::forThisProcessor();
    if (numPhases != up || down * vector.lanes > maxCycleStretch)
        return;

    byCycles = true;
    cycleLanes = vector.lanes;
    constexpr auto across = TapDotProduct::across;
    const std::int32_t taps = 2 * sideTaps;

    // Output j of a cycle lies at frame j x down / up of it, with the row of
    // fraction j x down mod up; its taps start sideTaps - 1 frames before. A
    // lane's row i holds the cycle's frame i - (sideTaps - 1).
    const auto frameOf = [this] (std::int64_t j) { return (std::int32_t) (j * down / up); };
    cycleRows = frameOf (up - 1) + taps;

    for (std::int64_t first = 0; first < up; first += across)
    {
        const auto last = std::min<std::int64_t> (first + across, up) - 1;
        const auto firstRow = frameOf (first);
        const auto rows = frameOf (last) - firstRow + taps;
        runFirstRow.push_back (firstRow);
        runRows.push_back (rows);
        runTaps.push_back (cycleTaps.size());
        cycleTaps.resize (cycleTaps.size() + (std::size_t) rows * across, 0.0f);

        float* run = cycleTaps.data() + runTaps.back();
        for (auto j = first; j <= last; ++j)
        {
            const float* row = coefficients ((std::int32_t) ((j * down) % up));
            const auto offset = frameOf (j) - firstRow;
            for (std::int32_t k = 0; k < taps; ++k)
                run[(std::size_t) (offset + k) * across + (std::size_t) (j - first)] = row[k];
        }
    }

    const auto parts = (std::size_t) (workers != nullptr ? workers->getNumParts() : 1);
    cycleInputs.assign (parts, std::vector<float> ((std::size_t) (2 * cycleRows * cycleLanes)));
    cycleSums.assign (parts, std::vector<float> ((std::size_t) (2 * across * cycleLanes)));
}

//==============================================================================
void PolyphaseResampler::appendFrames (const float* const* channelData, std::int32_t numFrames)
{
    if (! active || numFrames <= 0)
        return;

    // The buffers keep their size and only grow; what they hold beyond the
    // held frames is the slack of zeros the padded rows read into.
    const auto needed = (std::size_t) (heldFrames + numFrames + rowStride);
    for (std::int32_t c = 0; c < numChannels; ++c)
    {
        auto& input = inputs[(std::size_t) c];
        if (input.size() < needed)
            input.resize (needed);
        float* dest = input.data() + heldFrames;
        if (channelData != nullptr)
            std::memcpy (dest, channelData[c], sizeof (float) * (std::size_t) numFrames);
        else
            std::fill_n (dest, numFrames, 0.0f);
        std::fill_n (dest + numFrames, rowStride, 0.0f);
    }
    heldFrames += numFrames;
}

void PolyphaseResampler::feed (const float* const* channelData, std::int32_t numFrames)
{
    if (numFrames <= 0)
        return;
    appendFrames (channelData, numFrames);
    fed += numFrames;
}

void PolyphaseResampler::appendSilence (std::int32_t numFrames)
{
    appendFrames (nullptr, numFrames);
}

void PolyphaseResampler::startAt (std::int64_t firstInput, std::int64_t firstOutput) noexcept
{
    if (! active)
        return;
    base = firstInput;
    heldFrames = 0;
    fed = std::max<std::int64_t> (0, firstInput);
    producedFrames = std::max<std::int64_t> (0, firstOutput);
    numMade = 0;
    // Nothing held: the slack the padded rows read into is all there is.
    for (auto& input : inputs)
        std::fill (input.begin(), input.begin() + std::min<std::size_t> (input.size(), (std::size_t) rowStride), 0.0f);
}

void PolyphaseResampler::workAlone()
{
    workers.reset();
}

PolyphaseResampler::Position PolyphaseResampler::positionOf (std::int64_t frameIndex) const noexcept
{
    // Output frame n lies at n x down / up input frames: whole frame f and
    // r / up of a frame past it.
    const auto a = frameIndex * down;
    Position p { a / up, a % up };
    return p;
}

std::int64_t PolyphaseResampler::Position::firstInputFrame (const PolyphaseResampler& owner, std::int32_t& phase) const noexcept
{
    if (owner.numPhases == owner.up)
    {
        phase = (std::int32_t) part;
        return frame;
    }

    // More fractions than rows: the nearest row, which may be the next frame's first.
    phase = (std::int32_t) std::llround ((double) owner.numPhases * (double) part / (double) owner.up);
    if (phase == owner.numPhases)
    {
        phase = 0;
        return frame + 1;
    }
    return frame;
}

void PolyphaseResampler::process (std::int64_t totalWanted)
{
    numMade = 0;
    if (! active || producedFrames >= totalWanted)
        return;

    // How many frames the input allows: a frame needs the input up to
    // tapsPerSide() frames past its own, so its frame must lie below `limit`.
    // Frame positions only grow, so the frames that can be made are the first
    // ones; the closed form finds the count without rounding of the phase,
    // which can only move a frame later, so a last look settles it.
    const std::int64_t limit = base + heldFrames - sideTaps;
    auto count = limit <= 0 ? 0 : std::max<std::int64_t> (0, (limit * up + down - 1) / down - producedFrames);
    count = std::min (count, totalWanted - producedFrames);
    while (count > 0)
    {
        std::int32_t phase;
        if (positionOf (producedFrames + count - 1).firstInputFrame (*this, phase) < limit)
            break;
        --count;
    }

    const auto made = (std::int32_t) count;
    for (auto& output : outputs)
        if ((std::int64_t) output.size() < made)
            output.resize ((std::size_t) made);

    // The frames themselves, in parts side by side when there are many.
    numMade = made;
    if (made >= minFramesToShare && workers != nullptr)
        workers->run (partWork);
    else
        computeFrames (0, made, 0);
    producedFrames += made;

    // Forget the input that no later output frame reaches back to.
    const auto keep = producedFrames * down / up - sideTaps + 1;
    if (base < keep)
    {
        const auto drop = std::min (keep - base, heldFrames);
        const auto remaining = (std::size_t) (heldFrames - drop + rowStride);
        for (auto& input : inputs)
            std::memmove (input.data(), input.data() + drop, sizeof (float) * remaining);
        base += drop;
        heldFrames -= drop;
    }
}

void PolyphaseResampler::computePart (int part) noexcept
{
    // Whole batches per part, so that the parts meet at batch boundaries.
    const auto parts = workers != nullptr ? workers->getNumParts() : 1;
    const auto batches = (numMade + TapDotProduct::batch - 1) / TapDotProduct::batch;
    const auto perPart = (batches + parts - 1) / parts * TapDotProduct::batch;
    const auto first = std::min (numMade, part * perPart);
    computeFrames (first, std::min (numMade, first + perPart), part);
}

void PolyphaseResampler::computeFrames (std::int32_t from, std::int32_t to, int part) noexcept
{
    if (byCycles)
        computeFramesByCycles (from, to, part);
    else
        computeFramesOneByOne (from, to);
}

void PolyphaseResampler::computeFramesByCycles (std::int32_t from, std::int32_t to, int part) noexcept
{
    static const TapDotProduct vector = TapDotProduct::forThisProcessor();
    constexpr int across = TapDotProduct::across;
    if (from >= to)
        return;

    const auto lanes = cycleLanes;
    const auto firstOutput = producedFrames + from, endOutput = producedFrames + to;
    float* laneRows[2] = { cycleInputs[(std::size_t) part].data(), cycleInputs[(std::size_t) part].data() + cycleRows * lanes };
    float* sums[2] = { cycleSums[(std::size_t) part].data(), cycleSums[(std::size_t) part].data() + across * lanes };
    const auto held = heldFrames + rowStride; // the slack after the held frames is silence too

    // The cycles side by side, from the one holding the first frame wanted on;
    // frames of their lanes that are not wanted here are made and dropped.
    for (auto cycle = firstOutput / up; cycle * up < endOutput; cycle += lanes)
    {
        for (std::int32_t c = 0; c < numChannels; c += 2)
        {
            const bool pair = c + 1 < numChannels;
            for (int k = 0; k < (pair ? 2 : 1); ++k)
            {
                const float* input = inputs[(std::size_t) (c + k)].data();
                float* rows = laneRows[k];
                const auto first = cycle * down - (sideTaps - 1) - base;
                if (first >= 0 && first + (lanes - 1) * down + cycleRows <= held)
                {
                    // Every lane within the held input: row by row, each lane a step of a cycle on.
                    for (std::int32_t i = 0; i < cycleRows; ++i, rows += lanes)
                    {
                        const float* column = input + first + i;
                        for (std::int32_t l = 0; l < lanes; ++l)
                            rows[l] = column[l * down];
                    }
                    continue;
                }
                for (std::int32_t l = 0; l < lanes; ++l)
                {
                    // Frames outside the held input read as silence: they only feed frames that are dropped.
                    const auto start = first + l * down;
                    const auto validFrom = std::clamp<std::int64_t> (-start, 0, cycleRows);
                    const auto validTo = std::clamp<std::int64_t> (held - start, validFrom, cycleRows);
                    std::int64_t i = 0;
                    for (; i < validFrom; ++i)
                        rows[i * lanes + l] = 0.0f;
                    for (; i < validTo; ++i)
                        rows[i * lanes + l] = input[start + i];
                    for (; i < cycleRows; ++i)
                        rows[i * lanes + l] = 0.0f;
                }
            }

            // All of the cycles' frames wanted: no frame to test.
            const bool whole = cycle * up >= firstOutput && (cycle + lanes) * up <= endOutput;
            float* out0 = outputs[(std::size_t) c].data();
            float* out1 = pair ? outputs[(std::size_t) c + 1].data() : nullptr;

            for (std::size_t run = 0; run < runRows.size(); ++run)
            {
                const auto firstJ = (std::int64_t) run * across;
                if (! whole && ((cycle + lanes - 1) * up + firstJ + across - 1 < firstOutput || cycle * up + firstJ >= endOutput))
                    continue;

                const auto rowOffset = (std::size_t) runFirstRow[run] * (std::size_t) lanes;
                vector.acrossLanes (cycleTaps.data() + runTaps[run], runRows[run], laneRows[0] + rowOffset,
                                    pair ? laneRows[1] + rowOffset : nullptr, sums[0], sums[1]);

                const int outputsOfRun = (int) std::min<std::int64_t> (across, up - firstJ);
                for (int a = 0; a < outputsOfRun; ++a)
                {
                    const float* s0 = sums[0] + a * lanes;
                    const float* s1 = sums[1] + a * lanes;
                    auto frame = cycle * up + firstJ + a;
                    for (std::int32_t l = 0; l < lanes; ++l, frame += up)
                    {
                        if (! whole && (frame < firstOutput || frame >= endOutput))
                            continue;
                        const auto at = (std::size_t) (frame - producedFrames);
                        out0[at] = s0[l];
                        if (pair)
                            out1[at] = s1[l];
                    }
                }
            }
        }
    }
}

void PolyphaseResampler::computeFramesOneByOne (std::int32_t from, std::int32_t to) noexcept
{
    static const TapDotProduct dot = TapDotProduct::forThisProcessor();
    constexpr int batch = TapDotProduct::batch;
    if (from >= to)
        return;

    const float* rows[batch];
    std::size_t offsets[batch];
    const float* x0[batch];
    const float* x1[batch];
    float sums0[batch], sums1[batch];

    // Frame positions are stepped by down / up from the first one on, without dividing.
    auto position = positionOf (producedFrames + from);
    const std::int64_t wholeStep = down / up, partStep = down % up;

    for (auto first = from; first < to; first += batch)
    {
        const int count = std::min (batch, to - first);
        for (int j = 0; j < count; ++j)
        {
            std::int32_t phase;
            const auto frame = position.firstInputFrame (*this, phase);
            rows[j] = table.data() + (std::size_t) slotOfPhase[(std::size_t) phase] * (std::size_t) rowStride;
            offsets[j] = (std::size_t) (frame - sideTaps + 1 - base);

            position.frame += wholeStep;
            position.part += partStep;
            if (position.part >= up)
            {
                position.part -= up;
                ++position.frame;
            }
        }
        // A short batch repeats its last frame, so that every frame is summed
        // exactly as in a full one.
        for (int j = count; j < batch; ++j)
        {
            rows[j] = rows[count - 1];
            offsets[j] = offsets[count - 1];
        }

        for (std::int32_t c = 0; c < numChannels; c += 2)
        {
            const bool pair = c + 1 < numChannels;
            for (int j = 0; j < batch; ++j)
            {
                x0[j] = inputs[(std::size_t) c].data() + offsets[j];
                if (pair)
                    x1[j] = inputs[(std::size_t) c + 1].data() + offsets[j];
            }

            if (pair)
                dot.two (rows, x0, x1, rowStride, sums0, sums1);
            else
                dot.one (rows, x0, rowStride, sums0);

            for (int j = 0; j < count; ++j)
            {
                outputs[(std::size_t) c][(std::size_t) (first + j)] = sums0[j];
                if (pair)
                    outputs[(std::size_t) c + 1][(std::size_t) (first + j)] = sums1[j];
            }
        }
    }
}

//==============================================================================
const float* PolyphaseResampler::getOutput (std::int32_t channel) const noexcept
{
    return outputs[(std::size_t) std::clamp (channel, 0, numChannels - 1)].data();
}

float* PolyphaseResampler::getOutput (std::int32_t channel) noexcept
{
    return outputs[(std::size_t) std::clamp (channel, 0, numChannels - 1)].data();
}

std::int32_t PolyphaseResampler::getNumOutputFrames() const noexcept
{
    return numMade;
}

std::int64_t PolyphaseResampler::outputLengthFor (std::int64_t inputFrames) const noexcept
{
    return (inputFrames * up + down - 1) / down;
}

const float* PolyphaseResampler::coefficients (std::int32_t phase) const noexcept
{
    if (table.empty())
        return nullptr;
    const auto slot = slotOfPhase[(std::size_t) std::clamp (phase, 0, numPhases - 1)];
    return table.data() + (std::size_t) slot * (std::size_t) rowStride;
}
