#include "storage/BackgroundFileWriter.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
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
