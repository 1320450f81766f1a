#pragma once

#include "analysis/RecordingReader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vellora
{
//==============================================================================
/** The level of every level block above one frequency: the RMS over all
    channels after a fourth-order high-pass there, in dB; -100 for a block
    whose RMS is at or below 1e-5. One value per level block, the last one
    for a partial block at the end.

    The owner keeps beside it the frequency it was measured at.
*/
using SibilanceFeatures = std::vector<float>;

/** Readers worth giving computeSibilanceFeatures: the recording is read and
    filtered on this many threads at most. */
inline constexpr int mostSibilanceReaders = 6;

/** Measures the level of every level block above `aboveHz`, reading the
    whole recording once in chunks of 100 blocks.

    The high-pass is the one the level analysis measures its band above
    4.5 kHz with, run the same way, so at 4500 Hz the result equals that
    band's levels bit for bit. Samples that are not finite read as 0.

    Pure apart from the reads; any thread. The reader and the stop query are
    called on the calling thread only.

    @param reader      reads the recording (only frames inside it are asked for)
    @param channels    the recording's channel count; at least 1 is used
    @param length      the recording's length in samples
    @param sampleRate  Hz, above 0
    @param blockSize   samples per level block (the level analysis' block size)
    @param aboveHz     corner of the high-pass; limited to 1 Hz .. 0.45 x sampleRate
    @param stop        asked once per chunk; true gives an empty result
    @returns one dB value per level block; empty when stopped, when the recording is empty or when blockSize is below 1
*/
SibilanceFeatures computeSibilanceFeatures (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                            double sampleRate, std::int32_t blockSize, double aboveHz,
                                            const StopQuery& stop);

/** The same with several readers of the same recording, each used on a
    thread of its own (the first on the calling thread, a thread is started
    for each other one): each thread reads the next chunk nobody has taken
    and filters it, from a filter that settles on the samples just before
    the chunk. A chunk whose filter did not settle exactly where the one
    before ended is filtered again from there, so the result is the same
    bit for bit whatever the number of readers.

    Only the calling thread asks the stop query, before each chunk it takes;
    the other threads stop before their next chunk. At least one reader.
*/
SibilanceFeatures computeSibilanceFeatures (std::span<const RecordingReader> readers, std::int32_t channels,
                                            std::int64_t length, double sampleRate, std::int32_t blockSize,
                                            double aboveHz, const StopQuery& stop);

/** computeSibilanceFeatures with several readers and the filters settling
    over a given number of samples before each chunk (at most one chunk)
    instead of as many as the filter needs; -1 for that. For tests of the
    chunks filtered again.
*/
SibilanceFeatures computeSibilanceFeaturesSettling (std::span<const RecordingReader> readers, std::int32_t channels,
                                                    std::int64_t length, double sampleRate, std::int32_t blockSize,
                                                    double aboveHz, const StopQuery& stop, std::int32_t settlingFrames);

} // namespace vellora
