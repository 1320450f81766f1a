#pragma once

#include "model/EditPlan.h"
#include "render/BlockReader.h"

#include <cstdint>
#include <span>

/** Renders one block of the edited timeline.

    Each section of the plan that overlaps output frames [position,
    position + numFrames) is read from the source and added into the output
    with its gain and its quarter-sine fades, so the fade-out of one section
    and the fade-in of the next sum to an equal-power crossfade, and muted
    pauses come out as silence. Any start position and any block size give
    the same samples.

    @param sections     the sections of an EditPlan, in increasing outputStart
    @param position     first frame of the output timeline to render (may be negative or past the end)
    @param numFrames    frames to render; 0 or less renders and reads nothing
    @param output       numChannels buffers of at least numFrames floats; overwritten
    @param scratch      numChannels buffers of at least numFrames floats; the reader fills them
    @param numChannels  channels in output and scratch
    @param source       reads the recording (or the render chain) on its own timeline

    Real-time safe: no allocation and no lock; the sections are found by
    binary search, so long edits cost no more per block than short ones. The
    source is read once for each section the block overlaps (twice across a
    crossfade) and not at all where the block lies in a muted pause.
*/
void renderEdit (std::span<const EditSection> sections,
                 std::int64_t position,
                 std::int32_t numFrames,
                 float* const* output,
                 float* const* scratch,
                 std::int32_t numChannels,
                 BlockReader source);
