/*
 * Subtracts a modelled mains hum from a block-reading chain while leaving digital silence exactly
 * untouched. The constructor decides once, through removesHum, whether the stage works at all; if
 * not, process just forwards the input reader. When active, process splits each request into
 * pieces no larger than the prepared capacity. processPiece reads each piece with `context`
 * samples of margin on each side into per-channel buffers, renders the negated hum into scratch,
 * and adds it wherever the silence test fails.
 */
#include "render/HumRemovalStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Largest piece processed at once when prepare() was not called.
constexpr std::int32_t defaultBlock = 4096;
} // namespace

HumRemovalStage::HumRemovalStage (BlockReader in, std::shared_ptr<const vellora::HumTrack> humTrack,
                                  const HumSettings& settings, std::int32_t numChannels, std::int64_t recordingLength)
    : input (in),
      track (std::move (humTrack)),
      harmonics (settings.harmonics),
      active (removesHum (settings, track.get())),
      length (recordingLength),
      channels (std::max<std::int32_t> (numChannels, 1)),
      pieceOutputs ((std::size_t) channels),
      readPointers ((std::size_t) channels)
{
    // Preparing here lets process run even when prepare() is never called.
    if (active)
        prepare (defaultBlock);
}

bool HumRemovalStage::removesHum (const HumSettings& settings, const vellora::HumTrack* track) noexcept
{
    // The mains frequency must match exactly, so a track measured for 50 Hz is never applied under
    // 60 Hz settings.
    return settings.on && settings.harmonics >= 1 && track != nullptr && track->harmonics >= 1
        && track->frameCount >= 2 && track->fundamentalHz == settings.mainsHz;
}

void HumRemovalStage::prepare (std::int32_t maxBlockFrames)
{
    if (! active)
        return;

    // The capacity only grows, so a later, smaller prepare() never shrinks buffers an earlier
    // caller relied on.
    blockCapacity = std::max (blockCapacity, std::max<std::int32_t> (maxBlockFrames, 1));
    buffers.resize ((std::size_t) channels);
    bufferPointers.clear();
    for (auto& b : buffers)
    {
        b.assign ((std::size_t) (blockCapacity + 2 * context), 0.0f);
        bufferPointers.push_back (b.data());
    }
    scratch.assign ((std::size_t) blockCapacity, 0.0f);
    // One entry more than the buffer: index span stays 0 and ends the backward count.
    silentAhead.assign ((std::size_t) (blockCapacity + 2 * context + 1), 0);
}

void HumRemovalStage::process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels)
{
    if (count <= 0 || numChannels <= 0)
        return;

    if (! active)
    {
        input (start, count, output, numChannels);
        return;
    }

    // Channels beyond the recording's read as silence, as the chain gives them.
    const auto m = std::min (numChannels, channels);
    for (auto c = m; c < numChannels; ++c)
        std::memset (output[c], 0, sizeof (float) * (std::size_t) count);

    for (std::int32_t done = 0; done < count;)
    {
        // Pieces never exceed blockCapacity, which keeps process from reallocating the buffers.
        const auto piece = std::min (count - done, blockCapacity);
        for (std::int32_t c = 0; c < m; ++c)
            pieceOutputs[(std::size_t) c] = output[c] + done;
        processPiece (start + done, piece, pieceOutputs.data(), m);
        done += piece;
    }
}

void HumRemovalStage::processPiece (std::int64_t start, std::int32_t count, float* const* output,
                                    std::int32_t numChannels) noexcept
{
    // Buffer index `context` holds position `start`; positions before 0 and
    // from the length on stay zero.
    const auto from = std::max<std::int64_t> (0, start - context);
    // E.g. start 10, count 100, context 32: from is 0, read at buffer index 22; indices 0 to 21
    // (positions -32 to -11) stay zero.
    const auto to = std::min (start + count + context, length);
    const auto span = (std::size_t) (count + 2 * context);
    for (std::int32_t c = 0; c < numChannels; ++c)
        std::fill (buffers[(std::size_t) c].begin(), buffers[(std::size_t) c].begin() + (std::ptrdiff_t) span, 0.0f);

    if (from < to)
    {
        for (std::int32_t c = 0; c < numChannels; ++c)
            readPointers[(std::size_t) c] = bufferPointers[(std::size_t) c] + (from - start + context);
        input (from, (std::int32_t) (to - from), readPointers.data(), numChannels);
    }

    for (std::int32_t c = 0; c < numChannels; ++c)
    {
        std::fill (scratch.begin(), scratch.begin() + count, 0.0f);
        // A gain of -1 makes scratch the negated hum, so adding it below subtracts the hum.
        vellora::renderHumTrack (*track, c, harmonics, start, count, scratch.data(), -1.0f);

        // A sample is digital silence when more than `context` silent samples
        // end at it (counted from the buffer's start) and the `context`
        // samples after it are silent too.
        const float* x = bufferPointers[(std::size_t) c];
        const auto last = (std::int32_t) span;
        silentAhead[(std::size_t) last] = 0;
        // silentAhead[i] counts consecutive silent samples from i to the buffer's end, built
        // backwards.
        for (auto i = last - 1; i >= 0; --i)
            silentAhead[(std::size_t) i] = std::abs (x[i]) <= silentLevel ? silentAhead[(std::size_t) i + 1] + 1 : 0;

        std::int32_t run = 0;
        // Primes run with the silent stretch that ends just before the piece's first sample.
        for (std::int32_t i = 0; i < context; ++i)
            run = silentAhead[(std::size_t) i] > 0 ? run + 1 : 0;

        float* out = output[c];
        for (std::int32_t j = 0; j < count; ++j)
        {
            const auto i = context + j;
            run = silentAhead[(std::size_t) i] > 0 ? run + 1 : 0;
            // With context 32, a sample needs at least 33 silent samples ending at it and the next
            // 32 silent before the hum is skipped.
            const bool silence = run > context && silentAhead[(std::size_t) i + 1] >= context;
            out[j] = (silence ? 0.0f : scratch[(std::size_t) j]) + x[i];
        }
    }
}
