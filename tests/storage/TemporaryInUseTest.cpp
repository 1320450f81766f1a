#include "storage/TemporaryInUse.h"

#include "storage/SafeFileWrite.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <memory>
#include <tuple>
#include <utility>

using vellora::test::TempFolder;

TEST (TemporaryInUse, AFileIsKnownWhateverPathLeadsToItAndNoOtherFileIs)
{
    TempFolder folder;
    const auto real = folder / "real";
    const auto linked = folder / "linked";
    ASSERT_TRUE (real.createDirectory().wasOk());
    ASSERT_TRUE (real.createSymbolicLink (linked, true));
    const auto temp = real.getChildFile (".vellora-save-0a1b2c3d.tmp");
    const auto other = real.getChildFile (".vellora-save-4e5f6a7b.tmp");
    ASSERT_TRUE (temp.replaceWithText ("being written"));
    ASSERT_TRUE (other.replaceWithText ("someone else's"));
    ASSERT_EQ (::link (temp.getFullPathName().toRawUTF8(), (folder / "hard.tmp").getFullPathName().toRawUTF8()), 0);

    const TemporaryInUse entry (temp);
    ASSERT_TRUE (entry.isListed());

    struct Case
    {
        juce::File file;
        bool known;
    };
    const Case cases[] = {
        { temp, true },
        { linked.getChildFile (temp.getFileName()), true },                                   // the folder by another path
        { juce::File (real.getFullPathName() + "/../linked/" + temp.getFileName()), true },  // spelled another way
        { folder / "hard.tmp", true },                                                        // another name of the same file
        { other, false },
        { linked.getChildFile (other.getFileName()), false },
        { real.getChildFile ("missing.tmp"), false },
        { linked, false },                                                                    // a link is not followed
        { juce::File(), false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (entry.isOn (c.file), c.known) << c.file.getFullPathName();
        EXPECT_EQ (isTemporaryInUse (c.file), c.known) << c.file.getFullPathName();
    }

    // Moved away, the file is known at its new name; what is put under its
    // old name is another file.
    const auto moved = folder / "moved.tmp";
    ASSERT_TRUE (temp.moveFileTo (moved));
    ASSERT_TRUE (temp.replaceWithText ("put in its place"));
    EXPECT_TRUE (entry.isOn (moved));
    EXPECT_FALSE (entry.isOn (temp));
    EXPECT_FALSE (isTemporaryInUse (temp));

    // Nothing at the path, nothing listed.
    const TemporaryInUse none (real.getChildFile ("missing.tmp"));
    EXPECT_FALSE (none.isListed());
    EXPECT_FALSE (none.isOn (real.getChildFile ("missing.tmp")));
}

TEST (TemporaryInUse, TheEntryMovesWithItsObjectAndGoesWithIt)
{
    TempFolder folder;
    const auto a = folder / ".vellora-export-0000000a.tmp";
    const auto b = folder / ".vellora-export-0000000b.tmp";
    ASSERT_TRUE (a.replaceWithText ("a"));
    ASSERT_TRUE (b.replaceWithText ("b"));

    TemporaryInUse kept;
    EXPECT_FALSE (kept.isListed());
    {
        TemporaryInUse made (a);
        kept = std::move (made);
        EXPECT_FALSE (made.isListed()) << "moved from";
        EXPECT_FALSE (made.isOn (a));
    }
    EXPECT_TRUE (isTemporaryInUse (a)) << "the entry lives on in the object it was moved to";
    EXPECT_TRUE (kept.isOn (a));

    TemporaryInUse constructed (std::move (kept));
    EXPECT_TRUE (constructed.isOn (a));
    EXPECT_FALSE (kept.isListed());

    // Given another file, an entry leaves the one it listed.
    constructed = TemporaryInUse (b);
    EXPECT_FALSE (isTemporaryInUse (a));
    EXPECT_TRUE (isTemporaryInUse (b));

    constructed.leave();
    EXPECT_FALSE (constructed.isListed());
    EXPECT_FALSE (isTemporaryInUse (b));

    // Two entries for one file: it stays known until both are gone.
    {
        const TemporaryInUse first (a);
        {
            const TemporaryInUse second (a);
        }
        EXPECT_TRUE (isTemporaryInUse (a));
    }
    EXPECT_FALSE (isTemporaryInUse (a));
}

TEST (TemporaryInUse, OnlyAFileNobodyHereWritesIsRemoved)
{
    TempFolder folder;
    const auto listed = folder / ".vellora-save-0a1b2c3d.tmp";
    const auto left = folder / ".vellora-save-4e5f6a7b.tmp";
    ASSERT_TRUE (listed.replaceWithText ("being written"));
    ASSERT_TRUE (left.replaceWithText ("left behind"));
    ASSERT_TRUE (folder.get().createSymbolicLink (folder / "linked", true));

    auto entry = std::make_unique<TemporaryInUse> (listed);

    EXPECT_FALSE (removeUnlessTemporaryInUse (listed));
    EXPECT_FALSE (removeUnlessTemporaryInUse ((folder / "linked").getChildFile (listed.getFileName())));
    EXPECT_TRUE (listed.existsAsFile());

    EXPECT_TRUE (removeUnlessTemporaryInUse (left));
    EXPECT_FALSE (left.exists());
    EXPECT_FALSE (removeUnlessTemporaryInUse (left)) << "nothing left to remove";

    entry.reset();
    EXPECT_TRUE (removeUnlessTemporaryInUse (listed)) << "once its writer is done";
    EXPECT_FALSE (listed.exists());
}

TEST (TemporaryInUse, ARemovalThatStallsHoldsUpNoSaveAndNoWriterTakesItsFile)
{
    // A clean-up removing a file on a share that stalls: until it returns,
    // a save into another folder, and every look at the list, goes on; a
    // writer that has just created a file under the name being removed is
    // given no entry for it, and draws another name.
    TempFolder share, local;
    const auto stale = share / ".vellora-save-0a1b2c3d.tmp";
    ASSERT_TRUE (stale.replaceWithText ("left behind"));
    ASSERT_TRUE ((share / "talk.vl").replaceWithText ("another file of the share"));

    std::promise<void> removing, goOn;
    auto stalled = goOn.get_future().share();
    auto removal = std::async (std::launch::async, [&]
    {
        return removeUnlessTemporaryInUse (stale, [&] (const juce::File& f)
        {
            removing.set_value();
            stalled.wait();
            return f.deleteFile();
        });
    });
    removing.get_future().wait();

    // Waited for without a time limit: were the list held through the
    // removal, this would never end.
    auto save = std::async (std::launch::async, [&]
    {
        const TemporaryInUse other (share / "talk.vl");
        const TemporaryInUse beingRemoved (stale);
        return std::make_tuple (writeFileSafely (local / "settings.xml", "written"), isTemporaryInUse (stale),
                                beingRemoved.isListed(), other.isListed());
    });
    const auto [written, staleInUse, staleListed, otherListed] = save.get();
    EXPECT_TRUE (written);
    EXPECT_EQ ((local / "settings.xml").loadFileAsString(), "written");
    EXPECT_FALSE (staleInUse);
    EXPECT_FALSE (staleListed) << "no entry for a file being removed";
    EXPECT_TRUE (stale.existsAsFile()) << "the removal is still stalled";

    goOn.set_value();
    EXPECT_TRUE (removal.get());
    EXPECT_FALSE (stale.exists());

    ASSERT_TRUE (stale.replaceWithText ("a new file under the name"));
    EXPECT_TRUE (TemporaryInUse (stale).isListed()) << "listed once the removal is over";
}
