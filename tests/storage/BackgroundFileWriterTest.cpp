#include "storage/BackgroundFileWriter.h"

#include "support/DriveImage.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using vellora::test::TempFolder;

TEST (BackgroundFileWriter, WritesOnItsOwnThreadAndTheLastTextOfAFileWins)
{
    TempFolder folder;
    const auto file = folder / "Sessions/talk.xml"; // its folder is made on the way

    std::mutex lock;
    std::vector<bool> outcomes;
    std::vector<std::thread::id> writtenOn;
    {
        BackgroundFileWriter writer;
        // A large first write keeps the thread busy while the others queue up;
        // a waiting text is replaced by a newer one, never written after it.
        writer.write (folder / "big.xml", juce::String::repeatedString ("x", 1 << 20));
        for (int i = 0; i < 50; ++i)
            writer.write (file, "version " + juce::String (i),
                          [&] (bool written)
                          {
                              const std::scoped_lock hold (lock);
                              outcomes.push_back (written);
                              if (written)
                                  writtenOn.push_back (std::this_thread::get_id());
                          });
        writer.waitFor (file);
        EXPECT_EQ (file.loadFileAsString(), "version 49");
    }

    ASSERT_EQ (outcomes.size(), 50u) << "every text is told how it went, once";
    EXPECT_TRUE (outcomes.back());
    ASSERT_FALSE (writtenOn.empty());
    for (const auto id : writtenOn)
        EXPECT_NE (id, std::this_thread::get_id());
    EXPECT_EQ ((folder / "big.xml").getSize(), 1 << 20);
}

TEST (BackgroundFileWriter, DestroyingItWaitsForEveryWriteAndAFailureIsTold)
{
    TempFolder folder;
    const auto blocked = folder / "in the way";
    ASSERT_TRUE (blocked.replaceWithText ("a file where a folder should be"));

    std::atomic<int> failed { 0 }, written { 0 };
    const auto count = [&] (bool ok) { ++(ok ? written : failed); };
    {
        BackgroundFileWriter writer;
        for (int i = 0; i < 20; ++i)
            writer.write (folder / ("file " + juce::String (i) + ".txt"), juce::String (i), count);
        writer.write (blocked.getChildFile ("memory.xml"), "never", count);
    }

    EXPECT_EQ (written.load(), 20);
    EXPECT_EQ (failed.load(), 1);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ ((folder / ("file " + juce::String (i) + ".txt")).loadFileAsString(), juce::String (i));
    EXPECT_EQ (blocked.loadFileAsString(), "a file where a folder should be");

    // Waiting with nothing handed over returns at once.
    BackgroundFileWriter idle;
    idle.waitFor (folder / "file 0.txt");
    idle.waitUntilIdle();
}

TEST (BackgroundFileWriter, WhereADriveRefusesATargetsNameTheTextGoesUnderTheOtherName)
{
    // A USB stick's drivers refuse names: FAT's takes only ASCII (saying
    // the operation isn't permitted), exFAT's takes no ':', '?' or control
    // character (saying no such file is there, though its folder is). The
    // text goes under the other name, in a folder made on the way; with no
    // other name the failure is told. Nothing else is left in the folder.
    using vellora::test::DriveImage;
    const struct
    {
        const char* what;
        DriveImage::Kind kind;
        const char* refused; // a name the drive takes no file of
    } rows[] = {
        { "FAT, an accent", DriveImage::Kind::fat, "caf\xc3\xa9 - 3b.xml" },
        { "exFAT, a colon", DriveImage::Kind::exfat, "a:b - 3b.xml" },
        { "exFAT, a question mark", DriveImage::Kind::exfat, "why? - 3b.xml" },
        { "exFAT, a control character", DriveImage::Kind::exfat, "take\x01 - 3b.xml" },
    };

    juce::StringArray notTried;
    int tried = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const DriveImage stick (row.kind, ::getuid());
        if (! stick.isMounted())
        {
            notTried.addIfNotAlreadyThere (stick.whyNot());
            continue;
        }
        ++tried;

        const auto sessions = stick.folder().getChildFile ("Data/Sessions");
        const auto refused = sessions.getChildFile (juce::String::fromUTF8 (row.refused));
        const auto other = sessions.getChildFile ("3b.xml");
        std::atomic<int> toldWritten { 0 }, toldFailed { 0 };
        const auto count = [&] (bool ok) { ++(ok ? toldWritten : toldFailed); };
        {
            BackgroundFileWriter writer;
            writer.write (refused, "the memory", count, other);
            writer.write (refused.getSiblingFile ("also " + refused.getFileName()), "no other name", count);
        }

        EXPECT_EQ (toldWritten.load(), 1);
        EXPECT_EQ (toldFailed.load(), 1);
        EXPECT_EQ (other.loadFileAsString(), "the memory");
        std::vector<std::string> left;
        for (const auto& file : sessions.findChildFiles (juce::File::findFilesAndDirectories, false))
            left.push_back (file.getFileName().toStdString());
        EXPECT_EQ (left, std::vector<std::string> { "3b.xml" }) << "only the other name; no temporary file is left";
    }
    if (tried == 0)
        GTEST_SKIP() << notTried.joinIntoString ("; ").toStdString();
    for (const auto& reason : notTried)
        std::printf ("Not tried: %s\n", reason.toRawUTF8());
}
