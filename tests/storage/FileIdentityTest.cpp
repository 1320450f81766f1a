#include "storage/FileIdentity.h"

#include "support/NamesOfOtherBytes.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <unistd.h>

using vellora::test::TempFolder;

TEST (FileIdentity, SameFileByPathOrByIdentity)
{
    TempFolder folder;
    const auto a = folder / "Take 3.wav";
    const auto b = folder / "other.wav";
    ASSERT_TRUE (a.replaceWithText ("a"));
    ASSERT_TRUE (b.replaceWithText ("a"));
    ASSERT_TRUE (a.createSymbolicLink (folder / "link.wav", true));
    ASSERT_EQ (::link (a.getFullPathName().toRawUTF8(), (folder / "hard.wav").getFullPathName().toRawUTF8()), 0);
    (folder / "sub").createDirectory();
    const bool caseTold = juce::File::areFileNamesCaseSensitive();
    if (caseTold)
        ASSERT_TRUE ((folder / "take 3.wav").replaceWithText ("a"));

    struct Case
    {
        juce::File other;
        bool same;
    };
    const Case cases[] = {
        { a, true },
        // Another letter case: another file, whether it exists or not,
        // where file names tell case apart.
        { folder / "TAKE 3.WAV", ! caseTold },
        { folder / "take 3.wav", ! caseTold },
        { folder / "link.wav", true },             // a link to it
        { folder / "hard.wav", true },             // another name of the same file
        { juce::File (folder.get().getFullPathName() + "/sub/../Take 3.wav"), true },
        { b, false },                              // same content, another file
        { folder / "missing.wav", false },
        { juce::File(), false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (refersToSameFile (a, c.other), c.same) << c.other.getFullPathName();
        EXPECT_EQ (refersToSameFile (c.other, a), c.same) << c.other.getFullPathName();
    }

    // Names that aren't UTF-8 are told apart by their bytes, even before they
    // exist: the framework's comparison ended at the 0xE0 of both.
    const auto second = vellora::test::fileOfBytes (folder.get(), "voil\xe0 2.wav");
    EXPECT_TRUE (refersToSameFile (second, vellora::test::fileOfBytes (folder.get(), "voil\xe0 2.wav")));
    EXPECT_FALSE (refersToSameFile (second, vellora::test::fileOfBytes (folder.get(), "voil\xe0 3.wav")));
}
