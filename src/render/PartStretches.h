#pragma once

#include <cstdint>
#include <vector>

//==============================================================================
/**
    Where a render split into parts is cut: into one long stretch per part,
    each rendered in order from its start, so that what the stages read
    before a position after a jump (their look-back) is paid once per part
    and not once per block.

    Every part but the first starts with a jump and pays the look-back; the
    first starts at the beginning and pays nothing, so its stretch is longer
    by that much and the parts end together. There are as many parts as
    allowed, but no more than keep the look-backs they pay within a share of
    the whole render; a single part means the render runs in one go.

    The cuts lie on whole blocks, so the parts' blocks are those of one run.
    A pure function of its arguments.

    @param length         frames to render, at least 0
    @param lookBack       frames a part reads before its stretch to start it
    @param mostParts      the most parts wanted
    @param mostExtraWork  the most the look-backs may add, as a share of length
    @param blockFrames    the block size; every stretch holds at least one block
    @returns the first frame of each stretch (the first is 0), followed by
             length: the stretches are [cuts[i], cuts[i + 1])
*/
std::vector<std::int64_t> partStretches (std::int64_t length, std::int64_t lookBack, int mostParts, double mostExtraWork,
                                         std::int32_t blockFrames);
