#include "render/ChunkHidingStream.h"

#include <algorithm>

namespace
{
constexpr juce::int64 nameBytes = 4;
}

ChunkHidingStream::ChunkHidingStream (std::unique_ptr<juce::InputStream> source, std::vector<HiddenChunk> chunks)
    : totalLength (std::max<juce::int64> (source->getTotalLength(), 0)),
      buffered ((source->setPosition (0), source.release()), bufferBytes, true),
      hidden (std::move (chunks))
{
}

juce::int64 ChunkHidingStream::getTotalLength()
{
    return totalLength;
}

bool ChunkHidingStream::isExhausted()
{
    return cutShort || buffered.getPosition() >= totalLength;
}

juce::int64 ChunkHidingStream::getPosition()
{
    return buffered.getPosition();
}

bool ChunkHidingStream::setPosition (juce::int64 newPosition)
{
    lastSeek = newPosition;
    buffered.setPosition (newPosition);
    return newPosition >= 0;
}

int ChunkHidingStream::read (void* destBuffer, int maxBytesToRead)
{
    // Nothing is asked of the buffer at or past the end, so no position it
    // works out can pass the file's size.
    const auto start = buffered.getPosition();
    if (maxBytesToRead <= 0 || start >= totalLength)
        return 0;

    const auto wanted = (int) std::min<juce::int64> (maxBytesToRead, totalLength - start);
    const auto got = buffered.read (destBuffer, wanted);
    const auto end = start + std::max (got, 0);
    cutShort = cutShort || got < wanted;

    // The names that overlap what was read: those beginning less than a
    // name's length before it, up to its end.
    // A reader walking the chunks reads on from where it stopped: the first
    // of them is then the one after the last read's, found without a search.
    const auto from = start - (nameBytes - 1);
    const auto isFirst = [&] (size_t i)
    {
        return i <= hidden.size() && (i == hidden.size() || hidden[i].position >= from)
               && (i == 0 || hidden[i - 1].position < from);
    };
    if (! isFirst (nextChunk))
        nextChunk = (size_t) (std::lower_bound (hidden.begin(), hidden.end(), from,
                                                [] (const HiddenChunk& c, juce::int64 at) { return c.position < at; })
                              - hidden.begin());

    auto* bytes = static_cast<std::uint8_t*> (destBuffer);
    for (; nextChunk < hidden.size() && hidden[nextChunk].position < end; ++nextChunk)
        for (juce::int64 i = 0; i < nameBytes; ++i)
            if (const auto at = hidden[nextChunk].position + i; at >= start && at < end)
                bytes[at - start] = (std::uint8_t) (hidden[nextChunk].shownAs >> (8 * i));

    return got;
}
