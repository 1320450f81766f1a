#include "storage/SaveTarget.h"

#include "storage/SafeFileWrite.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using vellora::test::TempFolder;

namespace
{
bool isLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

juce::String linkText (const juce::File& link)
{
    char text[PATH_MAX];
    const auto length = ::readlink (link.getFullPathName().toRawUTF8(), text, sizeof (text));
    return length > 0 ? juce::String::fromUTF8 (text, (int) length) : juce::String();
}

/** The system's own answer: where the path leads once every link is followed. */
juce::File resolvedBySystem (const juce::File& file)
{
    char resolved[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::File (resolved) : juce::File();
}

void link (const juce::File& at, const juce::String& text)
{
    ASSERT_EQ (::symlink (text.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}
} // namespace

TEST (SaveTarget, ALinkLeadsToTheFileTheSystemFindsThroughIt)
{
    // A project folder with the real files in "store/deep", reached from the
    // user's folder through a link to a folder; a relative link's ".." steps
    // out of the real folder, as the system reads it.
    TempFolder folder;
    const auto store = folder / "store";
    ASSERT_TRUE (store.getChildFile ("deep").createDirectory().wasOk());
    ASSERT_TRUE (store.getChildFile ("talk.vl").replaceWithText ("real"));
    ASSERT_TRUE (store.getChildFile ("settings.real").replaceWithText ("real"));
    ASSERT_TRUE ((folder / "user").createDirectory().wasOk());
    link (folder / "user/dots", "../store/deep");
    link (store.getChildFile ("deep/settings"), "../settings.real");
    link (folder / "user/talk.vl", "../store/talk.vl");
    link (folder / "user/absolute.vl", store.getChildFile ("talk.vl").getFullPathName());
    link (folder / "user/chain.vl", "talk.vl");
    link (folder / "user/up", "dots/../settings.real");

    for (const auto& name : { "user/talk.vl", "user/absolute.vl", "user/chain.vl", "user/dots/settings", "user/up" })
    {
        const auto found = findSaveTarget (folder / name);
        EXPECT_EQ (found.whyNot, juce::String()) << name;
        EXPECT_EQ (found.file, resolvedBySystem (folder / name)) << name;
        EXPECT_TRUE (found.file.existsAsFile()) << name;
    }

    // No link: the path itself, whatever is there or isn't.
    for (const auto& name : { "store/talk.vl", "store/new.vl", "nowhere/new.vl" })
        EXPECT_EQ (findSaveTarget (folder / name).file, folder / name) << name;

    // Leading nowhere yet: the file the link names where its folder is;
    // a folder that isn't there, or a loop, gives no file and a reason.
    link (folder / "user/new.vl", "../store/deep/new.vl");
    link (folder / "user/lost.vl", "../gone/new.vl");
    link (folder / "user/loop-a", "loop-b");
    link (folder / "user/loop-b", "loop-a");
    EXPECT_EQ (findSaveTarget (folder / "user/new.vl").file, resolvedBySystem (store.getChildFile ("deep")).getChildFile ("new.vl"));
    for (const auto& name : { "user/lost.vl", "user/loop-a" })
    {
        const auto found = findSaveTarget (folder / name);
        EXPECT_EQ (found.file, juce::File()) << name;
        EXPECT_TRUE (found.whyNot.contains ("nothing was saved")) << name << ": " << found.whyNot;
    }
}

TEST (SaveTarget, ASaveThroughALinkWritesTheFileItLeadsToAndTheLinkStays)
{
    // In one folder, across folders, and leading nowhere yet.
    TempFolder folder;
    const auto real = folder / "real";
    ASSERT_TRUE (real.createDirectory().wasOk());

    struct Case
    {
        const char* link;
        const char* text;      // of the link
        const char* leadsTo;   // below the test's folder
        bool existsBefore;
    };
    const Case cases[] = {
        { "talk.vl", "talk-real.vl", "talk-real.vl", true },
        { "across.vl", "real/across.vl", "real/across.vl", true },
        { "dangling.vl", "real/dangling.vl", "real/dangling.vl", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        const auto file = folder / c.leadsTo;
        if (c.existsBefore)
        {
            ASSERT_TRUE (file.replaceWithText ("the old project"));
        }
        link (folder / c.link, c.text);

        for (const auto* text : { "the new project", "saved again, longer" })
        {
            juce::String whyNot = "unset";
            EXPECT_TRUE (writeFileSafely (folder / c.link, text, &whyNot));
            EXPECT_EQ (whyNot, juce::String());
            EXPECT_TRUE (isLink (folder / c.link)) << "the link stays a link";
            EXPECT_EQ (linkText (folder / c.link), c.text);
            EXPECT_EQ (file.loadFileAsString(), text);
        }
    }

    // Nothing but the links and the files they lead to: no temporary file
    // left in either folder.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 4);
    EXPECT_EQ (real.getNumberOfChildFiles (juce::File::findFiles), 2);

    // A link whose file's folder is missing: nothing is written, the link stays.
    link (folder / "lost.vl", "gone/lost.vl");
    juce::String whyNot;
    EXPECT_FALSE (writeFileSafely (folder / "lost.vl", "text", &whyNot));
    EXPECT_TRUE (whyNot.contains ("lost.vl is a link to")) << whyNot;
    EXPECT_TRUE (isLink (folder / "lost.vl"));
    EXPECT_FALSE ((folder / "gone").exists());
}
