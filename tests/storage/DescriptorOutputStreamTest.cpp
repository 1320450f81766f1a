#include "storage/DescriptorOutputStream.h"

#include "support/FileSizeLimit.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

using vellora::test::TempFolder;

TEST (DescriptorOutputStream, WritesWhereItsPositionIsAsAWavWriterMovesIt)
{
    // A header written first, the data after it in blocks of every size
    // around the buffer's, then the header again with the length filled in,
    // and a part written further on first, as an export in parts does. The
    // reference is the same writes into a string.
    TempFolder folder;
    const auto file = folder / "written";
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE (fd, 0);

    constexpr size_t buffer = 64;
    std::string expected;
    const auto put = [&expected] (size_t at, const std::string& bytes)
    {
        if (expected.size() < at + bytes.size())
            expected.resize (at + bytes.size(), '\0');
        expected.replace (at, bytes.size(), bytes);
    };
    {
        DescriptorOutputStream out (fd, buffer);
        const std::string header (44, 'h');
        ASSERT_TRUE (out.write (header.data(), header.size()));
        put (0, header);

        // A later part first, beyond the end, then the blocks before it.
        ASSERT_TRUE (out.setPosition (2000));
        ASSERT_TRUE (out.write ("later part", 10));
        put (2000, "later part");
        ASSERT_TRUE (out.setPosition (44));

        size_t at = 44;
        for (const size_t size : { 1, 63, 64, 65, 200, 3, 0, 128 })
        {
            const std::string block (size, (char) ('a' + size % 26));
            ASSERT_TRUE (out.write (block.data(), block.size()));
            put (at, block);
            at += size;
            EXPECT_EQ (out.getPosition(), (juce::int64) at);
        }

        ASSERT_TRUE (out.setPosition (4));
        ASSERT_TRUE (out.write ("LENGTH", 6));
        put (4, "LENGTH");
        out.flush();
        EXPECT_EQ (out.getError(), 0);
        ASSERT_TRUE (out.setPosition (2010)); // left buffered: written as the stream ends
        ASSERT_TRUE (out.write ("!", 1));
        put (2010, "!");
    }
    ::close (fd);

    juce::MemoryBlock read;
    ASSERT_TRUE (file.loadFileAsData (read));
    EXPECT_EQ (std::string (static_cast<const char*> (read.getData()), read.getSize()), expected);
}

TEST (DescriptorOutputStream, AFailedWriteSaysWhatTheSystemAnswered)
{
    TempFolder folder;
    ASSERT_TRUE ((folder / "existing").replaceWithText ("x"));

    struct Case
    {
        const char* what;
        juce::File file;
        int flags;
        bool sizeLimited;
        int error;
        const char* text;
    };
    const Case cases[] = {
        // The device that is always full answers every write as a full disk does.
        { "a full disk", juce::File ("/dev/full"), O_WRONLY, false, ENOSPC, "Writing failed (is the disk full?)" },
        { "a file larger than allowed", folder / "limited", O_RDWR | O_CREAT, true, EFBIG, "Writing failed (File too large)" },
        { "a descriptor open for reading only", folder / "existing", O_RDONLY, false, EBADF,
          "Writing failed (Bad file descriptor)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto fd = ::open (c.file.getFullPathName().toRawUTF8(), c.flags | O_CLOEXEC, 0600);
        ASSERT_GE (fd, 0);
        const std::string block (100000, 'x');
        {
            std::unique_ptr<vellora::test::FileSizeLimit> limit;
            if (c.sizeLimited)
                limit = std::make_unique<vellora::test::FileSizeLimit> (4096);
            DescriptorOutputStream out (fd);
            out.write (block.data(), block.size());
            out.flush();
            EXPECT_EQ (out.getError(), c.error);
            EXPECT_FALSE (out.write ("more", 4)) << "nothing more after a failure";
        }
        ::close (fd);
        EXPECT_EQ (writeFailureText (c.error), c.text);
    }
}
