/*
 * Tests the short temporary names made beside a target file and the sweep that removes abandoned
 * ones. shortTemporaryFileBeside builds a name from a prefix in the target's folder.
 * isShortTemporaryName tells which prefix a name was made with. removeStaleTemporaries deletes,
 * for one prefix, only plain files whose names have that exact form and that are older than the
 * age it is given.
 */
#include "model/ShortTemporaryFile.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

using vellora::test::TempFolder;

TEST (ShortTemporaryFile, NamesAreShortFreshAndOurOwn)
{
    TempFolder folder;
    // A 255-character target name shows that the temporary's length does not grow with the
    // target's name.
    const auto target = folder / (juce::String::repeatedString ("t", 251) + ".wav");

    const auto temp = shortTemporaryFileBeside (target, exportTemporaryPrefix);
    EXPECT_EQ (temp.getParentDirectory(), folder.get());
    // 28 characters are the 16 of ".vellora-export-", eight hex digits and ".tmp".
    EXPECT_EQ (temp.getFileName().length(), 28);
    EXPECT_TRUE (temp.getFileName().startsWith (".vellora-export-"));
    EXPECT_TRUE (isShortTemporaryName (temp.getFileName(), exportTemporaryPrefix));
    EXPECT_FALSE (isShortTemporaryName (temp.getFileName(), saveTemporaryPrefix));
    EXPECT_FALSE (temp.exists());

    temp.create();
    // Once a file holds the first name, a second call must choose another.
    EXPECT_NE (shortTemporaryFileBeside (target, exportTemporaryPrefix), temp) << "never the name of an existing file";
}

TEST (ShortTemporaryFile, OnlyOurOwnAbandonedTemporariesAreRemoved)
{
    TempFolder folder;
    const auto now = juce::Time::getCurrentTime();
    // Ten minutes old against the one-minute age passed below, so by time only the old entries
    // qualify.
    const auto old = now - juce::RelativeTime::minutes (10);

    struct Case
    {
        const char* name;
        juce::Time modified;
        bool folder;
        bool removed;
    };

    // Only the first entry matches in every way: the export prefix, eight lowercase hex digits,
    // ".tmp", a plain file and old enough. Each other entry misses exactly one of these.
    const Case cases[] = {
        { ".vellora-export-0123abcd.tmp", old, false, true },
        { ".vellora-export-0123abce.tmp", now, false, false },   // still being written
        { ".vellora-export-0123ABCD.tmp", old, false, false },   // not a name we make
        { ".vellora-export-0123abc.tmp", old, false, false },
        { ".vellora-export-0123abcde.tmp", old, false, false },
        { "vellora-export-0123abcd.tmp", old, false, false },
        { ".vellora-save-0123abcd.tmp", old, false, false },     // another kind of ours
        { ".vellora-export-99990000.tmp", old, true, false },    // a folder
        { "take 3.wav", old, false, false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder / c.name;
        // The one folder entry is made as a directory, so its matching name alone must not get it
        // removed.
        ASSERT_TRUE (c.folder ? file.createDirectory().wasOk() : file.replaceWithText ("x"));
        file.setLastModificationTime (c.modified);
    }

    removeStaleTemporaries (folder.get(), exportTemporaryPrefix, juce::RelativeTime::minutes (1));

    for (const auto& c : cases)
        EXPECT_EQ ((folder / c.name).exists(), ! c.removed) << c.name;
}
