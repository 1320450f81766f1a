// The walk over a recording's chunk headers: what it refuses, where it
// stops, and which chunks it hides from the framework's reader, on headers
// built byte by byte.

#include "render/HeaderSizeCheck.h"

#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vellora::test;

namespace
{
constexpr std::uint64_t largestPosition = (1ull << 63) - 1;

/** The names a hidden chunk is shown under, as the four bytes read from the file. */
constexpr std::uint32_t junk = 'J' | ('U' << 8) | ('N' << 16) | ('K' << 24);
constexpr std::uint32_t trkn = 'T' | ('r' << 8) | ('k' << 16) | ('n' << 24);

/** RF64 with a ds64 table declaring `tableBytes` bytes and the given sizes,
    a mono 16-bit format chunk, and a data chunk whose 64 bytes begin at byte
    80 (with a table of 28 bytes). */
juce::MemoryBlock rf64 (std::uint64_t riffSize, std::uint64_t dataSize, std::uint32_t tableBytes = 28)
{
    return CraftedBytes()
        .name ("RF64").le32 (0xffffffffu).name ("WAVE").name ("ds64").le32 (tableBytes).le64 (riffSize).le64 (dataSize)
        .bytes (0, std::min<std::uint32_t> (tableBytes, 28) - 16)
        .wavFormat (1, 16).name ("data").le32 (0xffffffffu).bytes (0, 64)
        .block();
}

/** A stream that fails every seek past `limit` and reads nothing there. */
struct SeekLimitedStream : juce::MemoryInputStream
{
    SeekLimitedStream (const juce::MemoryBlock& block, juce::int64 seekLimit)
        : juce::MemoryInputStream (block, false), limit (seekLimit) {}

    bool setPosition (juce::int64 position) override
    {
        if (position > limit)
            return false;
        return juce::MemoryInputStream::setPosition (position);
    }

    juce::int64 limit;
};

struct Hidden
{
    std::int64_t position;
    std::uint32_t shownAs;
    bool operator== (const Hidden&) const = default;
};

std::vector<Hidden> hiddenOf (const HeaderWalk& walk)
{
    std::vector<Hidden> hidden;
    for (const auto& c : walk.hiddenChunks)
        hidden.push_back ({ c.position, c.shownAs });
    return hidden;
}
} // namespace

//==============================================================================
TEST (HeaderWalk, RefusesSizesNoFileCanHaveAndStopsWhereTheFileEnds)
{
    // The samples begin at byte 80 in rf64(): a size s ends them, with a pad
    // byte when s is odd, at 80 + s (+ 1).
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool canBeTrue;
    };

    const Case cases[] = {
        { "samples ending one short of the largest position", rf64 (1000, largestPosition - 81), true },
        { "samples ending at the largest position, their pad byte past it", rf64 (1000, largestPosition - 80), false },
        { "samples ending past the largest position", rf64 (1000, largestPosition - 79), false },
        { "a data size of 2^64 - 1 (negative)", rf64 (1000, ~0ull), false },
        { "a RIFF size of 2^63 - 1", rf64 (largestPosition, 64), true },
        { "a RIFF size of 2^63 (negative)", rf64 (1ull << 63, 64), false },
        { "a size table too short for its sizes", rf64 (1000, 64, 24), false },
        { "a size table longer than the file", rf64 (1000, 64, 1000), false },
        { "the 568-byte RF64: samples ending at 2^63 - 2, then nothing", CraftedBytes()
              .name ("RF64").le32 (0xffffffffu).name ("WAVE")
              .name ("ds64").le32 (28).le64 (largestPosition).le64 ((1ull << 63) - 58).le64 (0).le32 (0)
              .name ("data").le32 (0xffffffffu).bytes (0, 512).block(), true },
        { "an unknown chunk past the end of the file", CraftedBytes()
              .name ("RIFF").le32 (1000).name ("WAVE").wavFormat (1, 16).name ("JUNK").le32 (0xfffffff0u).bytes (0, 8).block(), true },
        { "a list chunk past the end of the file", CraftedBytes()
              .name ("RIFF").le32 (1000).name ("WAVE").wavFormat (1, 16).name ("LIST").le32 (0xfffffff0u).bytes (0, 8).block(), false },
        { "a chunk header cut by the end of the file", CraftedBytes()
              .name ("RIFF").le32 (1000).name ("WAVE").wavFormat (1, 16).name ("LIST").le16 (0xffff).block(), true },
        { "a sample rate with its top bit set", CraftedBytes()
              .name ("RIFF").le32 (36).name ("WAVE").name ("fmt ").le32 (16).le16 (1).le16 (1).le32 (0x80000000u)
              .le32 (0).le16 (2).le16 (16).name ("data").le32 (0).block(), false },
        { "an AIFF comment chunk past the end of the file", CraftedBytes()
              .name ("FORM").be32 (1000).name ("AIFF").name ("COMT").be32 (0xfffffff0u).bytes (0, 8).block(), false },
        { "AIFF samples said to begin 2 GB past the end of the file", CraftedBytes()
              .name ("FORM").be32 (1000).name ("AIFF").name ("SSND").be32 (16).be32 (0x7fffffffu).be32 (0).bytes (0, 8).block(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryInputStream in (c.bytes, false);
        EXPECT_EQ (headerSizesCanBeTrue (in, (std::int64_t) c.bytes.getSize()), c.canBeTrue);
    }
}

TEST (HeaderWalk, HidesTheMetadataChunksOnTheReadersWay)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        std::vector<Hidden> hidden;
    };

    const Case cases[] = {
        // WAVE at 8, format at 12 (24 bytes), then: bext of 10 at 36, an
        // empty LIST at 54, the data (4 bytes) at 62, a cue chunk of 3 bytes
        // with its pad byte at 74, a JUNK chunk at 86.
        { "a WAV file", CraftedBytes()
              .name ("RIFF").le32 (86).name ("WAVE").wavFormat (1, 16)
              .name ("bext").le32 (10).bytes ('b', 10).name ("LIST").le32 (0)
              .name ("data").le32 (4).bytes (0, 4).name ("cue ").le32 (3).bytes ('c', 4).name ("JUNK").le32 (0).block(),
          { { 36, junk }, { 54, trkn }, { 74, junk } } },
        { "a WAV file whose container ends before its last chunk", CraftedBytes()
              .name ("RIFF").le32 (38).name ("WAVE").wavFormat (1, 16)
              .name ("smpl").le32 (2).bytes (0, 2).name ("LIST").le32 (4).bytes (0, 4).block(),
          { { 36, junk } } },
        // FORM at 0, then a comment chunk of 2 at 12, an empty marker chunk at 22,
        // a sound chunk of 8 at 30, a cate chunk of 1 with its pad byte at 46.
        { "an AIFF file", CraftedBytes()
              .name ("FORM").be32 (48).name ("AIFF").name ("COMT").be32 (2).be16 (65535).name ("MARK").be32 (0)
              .name ("SSND").be32 (8).be32 (0).be32 (0).name ("cate").be32 (1).bytes (0, 2).block(),
          { { 12, junk }, { 22, junk }, { 46, junk } } },
        { "an AIFF form whose size has its top bit set", CraftedBytes()
              .name ("FORM").be32 (0x80000010u).name ("AIFF").name ("COMT").be32 (2).be16 (65535).block(),
          {} },
        { "a refused file hides nothing", CraftedBytes()
              .name ("RIFF").le32 (100).name ("WAVE").name ("cue ").le32 (4).bytes (0, 4).name ("LIST").le32 (0xfffffff0u).block(),
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryInputStream in (c.bytes, false);
        EXPECT_EQ (hiddenOf (walkHeader (in, (std::int64_t) c.bytes.getSize())), c.hidden);
    }
}

TEST (HeaderWalk, AFailedSeekEndsTheWalk)
{
    // A list chunk behind 64 KB of samples: reaching it takes a seek.
    constexpr std::uint32_t sampleBytes = 65536;
    const auto block = CraftedBytes()
                                    .name ("RIFF").le32 (4 + 24 + 8 + sampleBytes + 8 + 4).name ("WAVE").wavFormat (1, 16)
                                    .name ("data").le32 (sampleBytes).bytes (0, sampleBytes)
                                    .name ("LIST").le32 (4).name ("INFO").block();
    const auto size = (std::int64_t) block.getSize();
    const std::vector<Hidden> listHidden { { 12 + 24 + 8 + sampleBytes, junk } };

    juce::MemoryInputStream whole (block, false);
    EXPECT_EQ (hiddenOf (walkHeader (whole, size)), listHidden) << "with every seek allowed";

    SeekLimitedStream limited (block, sampleBytes);
    const auto walk = walkHeader (limited, size);
    EXPECT_TRUE (walk.sizesCanBeTrue);
    EXPECT_TRUE (walk.hiddenChunks.empty()) << "nothing past the failed seek is taken as read";

    // A file whose real size ends inside the list chunk's header: nothing
    // past that size is taken as read, whatever the stream holds.
    juce::MemoryInputStream cut (block, false);
    EXPECT_TRUE (hiddenOf (walkHeader (cut, size - 8)).empty());
}
