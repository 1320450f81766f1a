/*
 * Checks that both move functions in `ways` never replace anything already at the new name, and
 * that each moves a file or a link itself when the name is free. Every case makes a fresh
 * TempFolder, builds the source and possibly an occupant of the target, calls the move, then
 * checks the MoveOutcome and what is left at each name. Failures on a missing source, a missing
 * parent folder and an empty File are checked too, and so is a folder as the source, which only
 * the one-step move accepts.
 */
#include "storage/MoveWithoutReplacing.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using vellora::test::TempFolder;

namespace
{
using Move = MoveOutcome (*) (const juce::File&, const juce::File&);

/** Both ways of moving: in one step, and the way taken where a file system refuses that. */
const std::pair<const char*, Move> ways[] = {
    { "in one step", moveWithoutReplacing },
    { "by linking", moveByLinking },
};

/** Bytes no text reading would keep as they are. */
const std::string bytes ("settings\0\xff\xfe of someone's", 23);

// A file that cannot be loaded reads as "(none)", which never equals `bytes`, so a missing file
// fails the byte comparison instead of passing quietly.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    return file.loadFileAsData (block) ? std::string (static_cast<const char*> (block.getData()), block.getSize())
                                       : std::string ("(none)");
}

bool isThere (const juce::File& file)
{
    // exists() follows links and is false for a link leading nowhere; adding isSymbolicLink()
    // counts such a link as present, so one left behind at the source is caught.
    return file.exists() || file.isSymbolicLink();
}
} // namespace

TEST (MoveWithoutReplacing, NothingAtTheNewNameIsEverReplaced)
{
    struct Taken
    {
        const char* what;
        std::function<bool (const juce::File& at)> make;
        // For links this compares the link's stored target path, so a move that wrote through the
        // link or replaced it with a copy both count as a change.
        std::function<bool (const juce::File& at)> isUnchanged;
    };
    // The dangling link also checks `! exists()`, which fails if the move created a file at
    // "nowhere" by writing through the link.
    const Taken takenBy[] = {
        { "a file", [] (const juce::File& at) { return at.replaceWithText ("earlier copy"); },
          [] (const juce::File& at) { return at.isSymbolicLink() == false && at.loadFileAsString() == "earlier copy"; } },
        { "a link leading nowhere",
          [] (const juce::File& at) { return at.getSiblingFile ("nowhere").createSymbolicLink (at, false); },
          [] (const juce::File& at) { return at.isSymbolicLink() && ! at.exists()
                                          && at.getNativeLinkedTarget() == at.getSiblingFile ("nowhere").getFullPathName(); } },
        { "a link to a file",
          [] (const juce::File& at) { return at.getSiblingFile ("linked").replaceWithText ("linked")
                                          && at.getSiblingFile ("linked").createSymbolicLink (at, false); },
          [] (const juce::File& at) { return at.isSymbolicLink() && at.loadFileAsString() == "linked"; } },
        { "an empty folder", [] (const juce::File& at) { return at.createDirectory().wasOk(); },
          [] (const juce::File& at) { return at.isDirectory() && at.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0; } },
    };

    for (const auto& [way, move] : ways)
        for (const auto& t : takenBy)
        {
            SCOPED_TRACE (juce::String (way) + ", taken by " + t.what);
            TempFolder folder;
            const auto source = folder / "Vellora.settings";
            const auto target = folder / "Vellora.settings.unreadable";
            ASSERT_TRUE (source.replaceWithData (bytes.data(), bytes.size()));
            // Must succeed, or the case would test a free name instead of a taken one.
            ASSERT_TRUE (t.make (target));

            EXPECT_EQ (move (source, target), MoveOutcome::nameTaken);
            EXPECT_TRUE (t.isUnchanged (target));
            // `bytes` was built with an explicit length of 23, so it keeps its NUL and the
            // 0xff/0xfe bytes, and any rewrite through text would show here.
            EXPECT_EQ (bytesOf (source), bytes) << "left where it was";
        }
}

TEST (MoveWithoutReplacing, ToAFreeNameTheFileOrLinkItselfMoves)
{
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& at)> make;
        // For the link cases it is the link that must arrive, not its target: "linked" stays where
        // it was, still holding its text.
        std::function<bool (const juce::File& at)> isMoved;
    };
    const Case cases[] = {
        { "a file", [] (const juce::File& at) { return at.replaceWithData (bytes.data(), bytes.size()); },
          [] (const juce::File& at) { return ! at.isSymbolicLink() && bytesOf (at) == bytes; } },
        { "a link leading nowhere",
          [] (const juce::File& at) { return at.getSiblingFile ("nowhere").createSymbolicLink (at, false); },
          [] (const juce::File& at) { return at.isSymbolicLink()
                                          && at.getNativeLinkedTarget() == at.getSiblingFile ("nowhere").getFullPathName(); } },
        { "a link to a file",
          [] (const juce::File& at) { return at.getSiblingFile ("linked").replaceWithText ("linked")
                                          && at.getSiblingFile ("linked").createSymbolicLink (at, false); },
          [] (const juce::File& at) { return at.isSymbolicLink() && at.getSiblingFile ("linked").loadFileAsString() == "linked"; } },
    };

    for (const auto& [way, move] : ways)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (way) + ", " + c.what);
            TempFolder folder;
            const auto source = folder / "Vellora.settings";
            const auto target = folder / "Vellora.settings.unreadable";
            // For the link cases `make` creates the sibling beside `source`, and it shares the
            // folder with `target`, so the link still resolves after the move.
            ASSERT_TRUE (c.make (source));

            EXPECT_EQ (move (source, target), MoveOutcome::moved);
            EXPECT_FALSE (isThere (source));
            EXPECT_TRUE (c.isMoved (target));
        }

        // This trace covers only the failure checks below, which have no case name of their own.
        SCOPED_TRACE (way);
        TempFolder folder;
        // A source that does not exist must fail without creating anything at the new name.
        EXPECT_EQ (move (folder / "missing", folder / "copy"), MoveOutcome::failed);
        EXPECT_FALSE (isThere (folder / "copy"));
        ASSERT_TRUE ((folder / "file").replaceWithText ("x"));
        // The folder "gone" does not exist, so the move fails; the checks after it show the source
        // file stays.
        EXPECT_EQ (move (folder / "file", folder / "gone/copy"), MoveOutcome::failed);
        EXPECT_EQ (move (folder / "file", juce::File()), MoveOutcome::failed);
        EXPECT_TRUE ((folder / "file").existsAsFile());
    }

    // A folder moves in one step; the second name a link gives is for files only.
    TempFolder folder;
    // create() also makes the folder "Vellora.settings", so the source is a folder that is not
    // empty.
    ASSERT_TRUE ((folder / "Vellora.settings/inside").create().wasOk());
    EXPECT_EQ (moveByLinking (folder / "Vellora.settings", folder / "copy"), MoveOutcome::failed);
    EXPECT_TRUE ((folder / "Vellora.settings/inside").existsAsFile());
    EXPECT_EQ (moveWithoutReplacing (folder / "Vellora.settings", folder / "copy"), MoveOutcome::moved);
    EXPECT_TRUE ((folder / "copy/inside").existsAsFile());
}
