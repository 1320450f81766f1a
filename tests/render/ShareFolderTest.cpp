// Saves, exports, the settings and the clean-up of leftovers in a folder of a
// file system that carries out locks and moves as Linux's network clients
// do (tests/support/share-fs): on an SMB share a lock is its open file's and
// no other open file may read or write a byte it covers; on an NFS share an
// exclusive lock needs a descriptor open for writing; and some shares refuse
// to move a file over another.

#include "storage/AdvisoryFileLock.h"
#include "storage/SafeFileWrite.h"
#include "storage/SettingsFile.h"
#include "storage/ShortTemporaryFile.h"
#include "render/EditedWavWriter.h"
#include "render/ReadBackCheck.h"

#include "RenderTestSupport.h"
#include "support/DatedLeftovers.h"
#include "support/FolderEvents.h"
#include "support/KilledSaver.h"
#include "support/OtherProcessLock.h"
#include "support/ShareMount.h"
#include "support/SpeechExport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

using namespace vellora::test;

namespace
{
juce::File speech() { return dataFile ("speech-48k-mono.wav"); }

const ExportOptions sixteenBits { 0.0, 16, 0, 0.0f };

EditPlan cutPlan()
{
    return buildEditMap ({ { 0, 200000 }, { 260000, speechLength } }, speechLength, 480, cutLayout);
}

/** An export with its read-back check, as the export command runs them: the
    writer's message, or the check's report when it didn't pass. */
juce::String exportAndCheck (const juce::File& target)
{
    const auto plan = cutPlan();
    const auto written = writeEditedWav (testFormats(), speech(), target, plan, {}, {}, sixteenBits);
    if (written.isNotEmpty())
        return written;
    const auto check = checkSavedFile (testFormats(), speech(), target, plan, {}, sixteenBits, {});
    return check.passed ? juce::String() : "check: " + check.report;
}

mode_t permissionsOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : (mode_t) -1;
}

void dateBack (const juce::File& file, juce::RelativeTime by)
{
    file.setLastModificationTime (juce::Time::getCurrentTime() - by);
}
} // namespace

TEST (ShareFolder, SavesExportsTheSettingsAndTheCleanUpWorkAsOnALocalDisk)
{
    const vellora::test::DatedLeftovers datedLeftovers;
    for (const auto rules : { ShareMount::Rules::smb, ShareMount::Rules::nfs })
    {
        SCOPED_TRACE (rules == ShareMount::Rules::smb ? "smb" : "nfs");
        ShareMount mount (rules);
        const auto folder = mount.folder();
        ASSERT_TRUE (mount.isMounted());

        // Leftovers, all dated two hours back: one a killed save left, one a
        // save of this program still writes (lock and entry held), one a save
        // of another program still writes.
        const auto abandoned = folder.getChildFile (".vellora-save-0a1b2c3d.tmp");
        const auto abandonedExport = folder.getChildFile (".vellora-export-0a1b2c3d.tmp");
        ASSERT_TRUE (abandoned.replaceWithText ("part of a save"));
        ASSERT_TRUE (abandonedExport.replaceWithText ("part of an export"));
        auto ours = createShortTemporaryFileBeside (folder.getChildFile ("talk.vl"), saveTemporaryPrefix);
        ASSERT_TRUE (ours.lock.isHeld()) << "the writer's lock is taken on the share";
        ASSERT_TRUE (ours.file.appendText ("being written"));
        const auto theirs = folder.getChildFile (".vellora-save-4e5f6a7b.tmp");
        ASSERT_TRUE (theirs.replaceWithText ("being written elsewhere"));
        auto theirLock = std::make_unique<OtherProcessLock> (theirs);
        ASSERT_TRUE (theirLock->isHolding());
        for (const auto& f : { abandoned, abandonedExport, ours.file, theirs })
            dateBack (f, juce::RelativeTime::hours (2));

        // A project (or a recording's memory) saved twice, the second time
        // over a file the user made private.
        const auto project = folder.getChildFile ("talk.vl");
        juce::String whyNot;
        EXPECT_TRUE (writeFileSafely (project, "<VelloraSession first=\"1\"/>", &whyNot)) << whyNot;
        EXPECT_FALSE (abandoned.exists()) << "an abandoned temporary goes at the next save";
        EXPECT_TRUE (ours.file.existsAsFile()) << "one this program writes stays";
        EXPECT_TRUE (theirs.existsAsFile()) << "one another program writes stays";
        ASSERT_EQ (::chmod (project.getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_TRUE (writeFileSafely (project, "<VelloraSession second=\"2\" longer=\"yes\"/>", &whyNot)) << whyNot;
        EXPECT_EQ (project.loadFileAsString(), "<VelloraSession second=\"2\" longer=\"yes\"/>");
        EXPECT_EQ (permissionsOf (project), (mode_t) 0600);

        // The settings, written as the program writes them.
        {
            SettingsFile settings (folder.getChildFile ("Vellora.settings"));
            settings.setValue ("lastFolder", folder.getFullPathName());
            EXPECT_TRUE (settings.save());
        }
        EXPECT_TRUE ((folder.getChildFile ("Vellora.settings")).loadFileAsString().contains ("lastFolder"));

        // An export and its read-back check, twice: the second over the first.
        EXPECT_EQ (exportAndCheck (folder.getChildFile ("talk.wav")), juce::String());
        EXPECT_FALSE (abandonedExport.exists()) << "an abandoned export temporary goes at the next export";
        EXPECT_EQ (exportAndCheck (folder.getChildFile ("talk.wav")), juce::String());
        EXPECT_TRUE (ours.file.existsAsFile());
        EXPECT_TRUE (theirs.existsAsFile());

        // Once their writers are done, the next save clears what they left.
        ours = {};
        theirLock.reset();
        EXPECT_TRUE (writeFileSafely (project, "<VelloraSession third=\"3\"/>", &whyNot)) << whyNot;
        EXPECT_FALSE (theirs.exists());
        EXPECT_EQ (mount.backing().getNumberOfChildFiles (juce::File::findFiles), 3)
            << "the project, the settings and the export, nothing else";
    }
}

TEST (ShareFolder, WhereAFileCantBeReplacedInOneStepASaveFailsWithAReasonAndLosesNothing)
{
    ShareMount mount (ShareMount::Rules::noReplace);
    const auto folder = mount.folder();
    ASSERT_TRUE (mount.isMounted());
    const auto project = folder.getChildFile ("talk.vl");
    const auto seen = mount.backing().getChildFile (project.getFileName());

    // A new file needs no replacing.
    juce::String whyNot;
    ASSERT_TRUE (writeFileSafely (project, "the old project", &whyNot)) << whyNot;

    {
        SCOPED_TRACE ("a save over it");
        FolderEvents events (mount.backing());
        ASSERT_TRUE (events.isWatching());
        EXPECT_FALSE (writeFileSafely (project, "the new project", &whyNot));
        EXPECT_TRUE (whyNot.contains ("can't replace a file in one step")) << whyNot;
        EXPECT_EQ (events.takenAway (seen.getFileName()), 0) << "the old file was never removed";
        EXPECT_EQ (seen.loadFileAsString(), "the old project");
        EXPECT_EQ (mount.backing().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
    }
    {
        SCOPED_TRACE ("an export over an earlier one");
        const auto exported = folder.getChildFile ("talk.wav");
        ASSERT_TRUE (exported.replaceWithText ("the previous export"));
        FolderEvents events (mount.backing());
        EXPECT_TRUE (exportAndCheck (exported).contains ("can't replace a file in one step"));
        EXPECT_EQ (events.takenAway (exported.getFileName()), 0);
        EXPECT_EQ (exported.loadFileAsString(), "the previous export");
        EXPECT_EQ (mount.backing().getNumberOfChildFiles (juce::File::findFiles), 2);
    }
    {
        SCOPED_TRACE ("a saver killed at any point");
        const std::vector<juce::String> texts { juce::String::repeatedString ("first ", 2000),
                                                juce::String::repeatedString ("second, longer ", 3000) };
        const auto fresh = folder.getChildFile ("fresh.vl");
        constexpr int kills = 20;
        for (int saves = 0; saves < kills; ++saves)
        {
            fresh.deleteFile();
            ASSERT_TRUE (saveUntilKilled (fresh, texts, saves));
            // Killed before its first save was done, it may have made nothing;
            // any file under the name is one of the texts, whole.
            const auto there = mount.backing().getChildFile ("fresh.vl");
            const auto now = there.loadFileAsString();
            ASSERT_TRUE (there.existsAsFile() ? (now == texts[0] || now == texts[1]) : saves == 0)
                << "killed after " << saves << " saves: " << now.length() << " characters";
            EXPECT_EQ (project.loadFileAsString(), "the old project");
        }
    }
}

TEST (ShareFolder, WhereNamesCanOnlyBeExchangedASaveStillReplacesTheFileWhole)
{
    // A share that won't move a file over another but exchanges two names
    // in one step: the new file takes the name in that step, and the old
    // content goes from under the temporary name.
    ShareMount mount (ShareMount::Rules::exchange);
    ASSERT_TRUE (mount.isMounted());
    const auto folder = mount.folder();
    const auto project = folder.getChildFile ("talk.vl");

    juce::String whyNot;
    ASSERT_TRUE (writeFileSafely (project, "the old project", &whyNot)) << whyNot;
    ASSERT_EQ (::chmod (project.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (writeFileSafely (project, "the new project, longer", &whyNot)) << whyNot;
    EXPECT_EQ (project.loadFileAsString(), "the new project, longer");
    EXPECT_EQ (permissionsOf (project), (mode_t) 0600);
    EXPECT_EQ (mount.backing().getNumberOfChildFiles (juce::File::findFiles), 1) << "the old content is gone";

    const auto exported = folder.getChildFile ("talk.wav");
    ASSERT_TRUE (exported.replaceWithText ("the previous export"));
    EXPECT_EQ (exportAndCheck (exported), juce::String());
    EXPECT_EQ (mount.backing().getNumberOfChildFiles (juce::File::findFiles), 2);

    const std::vector<juce::String> texts { juce::String::repeatedString ("first ", 2000),
                                            juce::String::repeatedString ("second, longer ", 3000) };
    ASSERT_TRUE (writeFileSafely (project, texts[0]));
    constexpr int kills = 20;
    for (int saves = 0; saves < kills; ++saves)
    {
        ASSERT_TRUE (saveUntilKilled (project, texts, saves));
        const auto now = mount.backing().getChildFile (project.getFileName()).loadFileAsString();
        ASSERT_TRUE (now == texts[0] || now == texts[1]) << "killed after " << saves << " saves: " << now.length() << " characters";
    }
}
