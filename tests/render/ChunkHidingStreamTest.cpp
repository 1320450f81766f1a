// The view of a recording's file that the framework's readers are given:
// the file's own bytes but for the names of hidden chunks, however it is read.

#include "render/ChunkHidingStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr std::uint32_t junk = 'J' | ('U' << 8) | ('N' << 16) | ('K' << 24);
}

TEST (ChunkHidingStream, ShowsTheFileButForTheHiddenNamesHoweverItIsRead)
{
    // 40,000 bytes counting up, with names hidden at the start, in the
    // middle, across the view's 16 KB buffer and at the very end.
    constexpr int fileBytes = 40000;
    juce::MemoryBlock file (fileBytes);
    for (int i = 0; i < fileBytes; ++i)
        file[i] = (char) (i * 7);

    const std::vector<HiddenChunk> hidden { { 0, junk }, { 4000, junk }, { 16382, junk }, { fileBytes - 4, junk } };
    auto expected = file;
    for (const auto& h : hidden)
        std::memcpy (static_cast<char*> (expected.getData()) + h.position, "JUNK", 4);

    ChunkHidingStream view (std::make_unique<juce::MemoryInputStream> (file, false), hidden);
    EXPECT_EQ (view.getTotalLength(), fileBytes);

    struct Read
    {
        juce::int64 from;
        int bytes;
    };
    const Read reads[] = {
        { 0, fileBytes }, { 0, 1 }, { 1, 2 }, { 3, 4 }, { 3999, 2 }, { 4002, 1 }, { 4002, 5 },
        { 16380, 8 }, { 16384, 3 }, { 16385, 1 }, { fileBytes - 6, 6 }, { fileBytes - 2, 100 },
    };

    for (const auto& r : reads)
    {
        SCOPED_TRACE (juce::String (r.from) + " + " + juce::String (r.bytes));
        ASSERT_TRUE (view.setPosition (r.from));
        std::vector<char> got ((size_t) r.bytes, 0);
        const auto count = view.read (got.data(), r.bytes);
        ASSERT_EQ (count, (int) std::min<juce::int64> (r.bytes, fileBytes - r.from));
        EXPECT_EQ (std::memcmp (got.data(), static_cast<const char*> (expected.getData()) + r.from, (size_t) count), 0);
        EXPECT_EQ (view.getPosition(), r.from + count);
        EXPECT_EQ (view.getLastSeek(), r.from);
    }

    // Read a byte at a time from the start, as a reader reading fields does.
    ASSERT_TRUE (view.setPosition (0));
    for (int i = 0; i < fileBytes; ++i)
    {
        char byte = 0;
        ASSERT_EQ (view.read (&byte, 1), 1);
        ASSERT_EQ (byte, expected[i]) << i;
    }
    EXPECT_TRUE (view.isExhausted());
}

TEST (ChunkHidingStream, EndsAtTheFilesSizeWhateverPositionIsAskedFor)
{
    juce::MemoryBlock file (100, true);
    ChunkHidingStream view (std::make_unique<juce::MemoryInputStream> (file, false), {});

    struct Case
    {
        juce::int64 position;
        bool exhausted;
    };
    const Case cases[] = {
        { 99, false },
        { 100, true },
        { 101, true },
        { std::numeric_limits<juce::int64>::max() - 2, true },
        { std::numeric_limits<juce::int64>::max(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        view.setPosition (c.position);
        EXPECT_EQ (view.isExhausted(), c.exhausted);
        char bytes[8] {};
        EXPECT_EQ (view.read (bytes, (int) sizeof bytes), c.exhausted ? 0 : 1);
    }

    EXPECT_FALSE (view.setPosition (-1)) << "no position comes before the start";
}
