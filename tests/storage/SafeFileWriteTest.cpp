#include "storage/SafeFileWrite.h"

#include "support/FileSizeLimit.h"
#include "support/KilledSaver.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

using vellora::test::FileSizeLimit;
using vellora::test::TempFolder;

TEST (SafeFileWrite, ReplacesTheWholeFile)
{
    TempFolder folder;
    const auto target = folder / "memory.xml";

    ASSERT_TRUE (writeFileSafely (target, "first"));
    EXPECT_EQ (target.loadFileAsString(), "first");

    ASSERT_TRUE (writeFileSafely (target, juce::String::fromUTF8 ("second, longer \xc3\xa9")));
    EXPECT_EQ (target.loadFileAsString(), juce::String::fromUTF8 ("second, longer \xc3\xa9"));
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

TEST (SafeFileWrite, WritesATargetWhoseNameTakesAllTheRoomThereIs)
{
    // The temporary file's name is short, whatever the target's name.
    TempFolder folder;
    const auto target = folder / (juce::String::repeatedString ("n", 251) + ".xml");
    ASSERT_EQ (target.getFileName().getNumBytesAsUTF8(), 255u);

    ASSERT_TRUE (writeFileSafely (target, "text"));
    EXPECT_EQ (target.loadFileAsString(), "text");
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

TEST (SafeFileWrite, AFailedWriteKeepsThePreviousFile)
{
    TempFolder folder;
    const auto target = folder / "memory.xml";
    ASSERT_TRUE (writeFileSafely (target, "the previous content"));

    // A disk that fills up part way: a text the size of a session (which the
    // stream buffers whole, and whose short write it does not report), and a
    // larger one.
    for (int tens : { 1000, 10000 })
    {
        SCOPED_TRACE ("the write is cut short");
        const auto text = juce::String::repeatedString ("0123456789", tens);
        bool written = true;
        {
            FileSizeLimit limit (4096);
            written = writeFileSafely (target, text);
        }
        EXPECT_FALSE (written) << tens * 10 << " bytes";
        EXPECT_EQ (target.loadFileAsString(), "the previous content");
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
    }
    {
        SCOPED_TRACE ("the folder is gone");
        EXPECT_FALSE (writeFileSafely (folder / "gone/memory.xml", "text"));
        EXPECT_FALSE (writeFileSafely (juce::File(), "text"));
    }
    {
        SCOPED_TRACE ("a folder stands where the file should be");
        const auto blocked = folder / "blocked";
        blocked.getChildFile ("inside").create();
        EXPECT_FALSE (writeFileSafely (blocked, "text"));
        EXPECT_TRUE (blocked.getChildFile ("inside").existsAsFile());
    }
}

TEST (SafeFileWrite, ASaverKilledAtAnyPointLosesNoFile)
{
    // Killed after every number of saves up to many, so at many points of
    // the next one: the file is always one of the texts, whole.
    TempFolder folder;
    const auto target = folder / "talk.vl";
    const std::vector<juce::String> texts { juce::String::repeatedString ("first ", 2000),
                                            juce::String::repeatedString ("second, longer ", 3000) };
    ASSERT_TRUE (writeFileSafely (target, texts[0]));

    constexpr int kills = 40;
    for (int saves = 0; saves < kills; ++saves)
    {
        ASSERT_TRUE (vellora::test::saveUntilKilled (target, texts, saves));
        const auto now = target.loadFileAsString();
        ASSERT_TRUE (now == texts[0] || now == texts[1]) << "killed after " << saves << " saves: " << now.length() << " characters";
    }
}
