#pragma once

#include "render/HeaderSizeCheck.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    A recording's file as the framework's readers are shown it: read through a
    buffer, with the chunks a header walk chose to hide (see walkHeader) shown
    under the names it gave them, so that a reader never reads their contents
    into its metadata, which this program never uses.

    Every other byte is the file's own. The stream ends at the size the file
    had when it was opened, whatever a position asked for: reading there or
    past it gives nothing, and isExhausted() says so (a reader walking chunks
    counts on that to stop). Once a read short of that size gives less than
    asked (the file failed to read, or was cut short since), the stream has
    ended too: a decoder handed no bytes asks whether the file ended, and
    the FLAC decoder would otherwise ask again for ever.

    Reading neither allocates nor locks. One thread at a time. Not copyable.
*/
class ChunkHidingStream : public juce::InputStream
{
public:
    /** Shows `source` (read from its start) with the given chunks hidden;
        they must be in file order, as walkHeader gives them.
    */
    ChunkHidingStream (std::unique_ptr<juce::InputStream> source, std::vector<HiddenChunk> hidden);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

    /** The position asked for by the latest setPosition(), -1 before the
        first. A reader seeks to the start of a block of samples before it
        reads it, so this tells where it takes a frame to lie.
    */
    juce::int64 getLastSeek() const noexcept { return lastSeek; }

private:
    static constexpr int bufferBytes = 16384;

    const juce::int64 totalLength;
    juce::BufferedInputStream buffered;
    const std::vector<HiddenChunk> hidden;
    juce::int64 lastSeek = -1;
    size_t nextChunk = 0; // where the last read left off among the hidden chunks
    bool cutShort = false; // a read short of the end gave less than asked

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChunkHidingStream)
};
