#pragma once

#include "analysis/CleanupFeatures.h"
#include "analysis/RecordingReader.h"

#include <cstdint>
#include <memory>

namespace vellora
{
/** Reads a whole recording once, block by block, and gathers everything the
    detect-and-repair tools need in one record: per-frame band levels, pitch
    and voicing, the low spectrum, formants, the noise profile and speech
    spectrum, click candidates with their repairs, the level percentiles, the
    median pitch and, at the end, the room-echo model.

    Only the click clusters and the room-echo seconds are read a second time.
    Samples that are not finite are taken as 0, so a damaged sample cannot
    spoil the filters for the rest of the recording; every buffer is cleared
    before it is read into, so a read that fails leaves silence behind.

    A pure function of its inputs, for a background job's thread: the reader
    and the stop query are called on the calling thread only. With helper
    threads the click clusters are refined on them as well; the record is the
    same as with none.

    @param reader         reads the recording; asked only for frames inside [0, length)
    @param channels       the recording's channel count (values below 1 count as 1)
    @param length         the recording's length in sample frames
    @param sampleRate     Hz, above 0
    @param hop            the frame hop in samples, the level-block size (values below 1 count as 1)
    @param stopRequested  asked before each read block (100 frames, fewer when wide), before each click
                          cluster, inside the room-echo model and at the very end;
                          true stops the pass
    @param helperThreads  extra threads for the click refinement, 0 for none
    @returns the record, or null when the pass was told to stop
*/
std::shared_ptr<const CleanupFeatures> computeCleanupFeatures (const RecordingReader& reader, std::int32_t channels,
                                                               std::int64_t length, double sampleRate, std::int32_t hop,
                                                               const StopQuery& stopRequested, int helperThreads = 0);

} // namespace vellora
