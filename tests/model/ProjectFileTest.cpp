/*
 * Tests ProjectFile's save and open paths through SessionFixture. Its fake host stores each file
 * chooser, question, warning, recent file and history entry instead of showing it, so a test
 * answers by calling the stored onChosen or onAnswer callback. The fixture also ticks the
 * recording memory and waits for its writes. Saving proposes a name beside the recording, forces
 * the .vl extension, asks before replacing, ignores answers given after the recording changed, and
 * reports failed writes. Opening restores settings without asking, looks for the recording beside
 * the project, handles file names that aren't UTF-8, and reports projects it can't use.
 */
#include "model/ProjectFile.h"

#include "model/SessionXml.h"

#include "FakeSessionHost.h"
#include "support/NamesOfOtherBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using vellora::test::freshSettings;
using vellora::test::SessionFixture;

namespace
{
// Differs from fresh settings in several fields, including a keep range past 2^31 samples. A save
// and load that dropped any of them would fail the equality checks.
SessionSettings projectSettings()
{
    auto s = freshSettings();
    s.threshold = -41.0f;
    s.keepRanges.add ({ 3000000000LL, 3000048000LL });
    s.loudness.on = true;
    s.loudness.truePeak = -1.0f;
    s.autoThreshold = true;
    return s;
}

void writeProject (const juce::File& project, const juce::String& recordingPath, juce::int64 size,
                   const SessionSettings& s = projectSettings(), const juce::String& otherTrack = {})
{
    // ASSERT_TRUE returns only from this helper, so a failed write is recorded without stopping
    // the calling test.
    ASSERT_TRUE (vellora::test::writeSession (project, recordingPath, size, s, otherTrack, true));
}

/** The session's settings the project file holds. */
SessionSettings readProject (const juce::File& project)
{
    const auto root = SessionXml::loadFile (project);
    EXPECT_NE (root, nullptr);
    // If the file doesn't parse, the EXPECT records the failure, and default settings are returned
    // so the caller's comparisons fail instead of dereferencing null.
    return root != nullptr ? SessionXml::read (*root, freshSettings(), vellora::test::anyRecordingLength).settings : SessionSettings();
}
} // namespace

//==============================================================================
TEST (ProjectFile, KnowsProjectsByTheirExtension)
{
    // Both the .vl and .vellora extensions mark a project. A name with no extension does not.
    EXPECT_TRUE (ProjectFile::isProjectFile (juce::File ("/p/show.vl")));
    EXPECT_TRUE (ProjectFile::isProjectFile (juce::File ("/p/show.vellora"))) << "the older extension";
    EXPECT_FALSE (ProjectFile::isProjectFile (juce::File ("/p/show.wav")));
    EXPECT_FALSE (ProjectFile::isProjectFile (juce::File ("/p/show")));
}

TEST (ProjectFile, SaveWithoutAProjectAsksForANameBesideTheRecording)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");

    // Before any analysis, neither call opens a chooser.
    f.project.save();
    f.project.saveAs();
    EXPECT_TRUE (f.host.choosers.empty()) << "nothing before the first analysis";

    f.openAndAnalyse (recording);
    f.project.save();
    ASSERT_EQ (f.host.choosers.size(), 1u);
    EXPECT_EQ (f.host.choosers[0].title, "Save the project");
    EXPECT_EQ (f.host.choosers[0].initialFile, f.files / "talk.vl");
    EXPECT_EQ (f.host.choosers[0].pattern, "*.vl");

    // A name with another extension is saved as .vl.
    f.host.controls = projectSettings();
    f.host.choosers[0].onChosen (f.files / "My show.xml");
    const auto saved = f.files / "My show.vl";
    EXPECT_EQ (f.project.getFile(), saved);
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE ((f.files / "My show.xml").exists());
    EXPECT_EQ (f.host.recentFiles.front(), saved);

    const auto root = SessionXml::loadFile (saved);
    ASSERT_NE (root, nullptr);
    // The project marker is written as the root's last attribute, with value "1".
    EXPECT_EQ (root->getAttributeName (root->getNumAttributes() - 1), "project");
    EXPECT_EQ (root->getStringAttribute ("project"), "1");
    EXPECT_EQ (root->getStringAttribute ("path"), recording.getFullPathName());
    EXPECT_TRUE (readProject (saved) == projectSettings());

    // Saving a project also writes the recording memory.
    f.memory.waitForWrites();
    EXPECT_TRUE (f.memoryFile().existsAsFile());

    // Save As now proposes the project itself.
    f.project.saveAs();
    EXPECT_EQ (f.host.choosers.back().initialFile, saved);

    // Save Project writes straight to it.
    f.host.controls.threshold = -50.0f;
    // Once the project has a file, Save opens no chooser; the chooser count stays the same.
    const auto choosers = f.host.choosers.size();
    f.project.save();
    EXPECT_EQ (f.host.choosers.size(), choosers);
    EXPECT_EQ (readProject (saved).threshold, -50.0f);
}

TEST (ProjectFile, NeverReplacesAFileTheUserDidNotConfirm)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    f.openAndAnalyse (recording);

    const auto existing = f.files / "show.vl";
    existing.replaceWithText ("someone's other project");

    f.project.saveAs();
    ASSERT_EQ (f.host.choosers.size(), 1u);

    // The user typed "show": the chooser had nothing to warn about, but show.vl exists.
    f.host.choosers[0].onChosen (f.files / "show");
    ASSERT_EQ (f.host.questions.size(), 1u);
    EXPECT_EQ (f.host.questions[0].firstButton, "Cancel");
    EXPECT_EQ (f.host.questions[0].secondButton, "Replace");
    EXPECT_TRUE (f.host.questions[0].message.contains ("show.vl"));
    EXPECT_EQ (existing.loadFileAsString(), "someone's other project");

    // onAnswer takes 1 for the first button (Cancel), 0 for a dismissed question and 2 for the
    // second (Replace). Only 2 writes the file.
    f.host.questions[0].onAnswer (1);
    EXPECT_EQ (existing.loadFileAsString(), "someone's other project");
    EXPECT_EQ (f.project.getFile(), juce::File());

    f.host.questions[0].onAnswer (0); // dismissed
    EXPECT_EQ (existing.loadFileAsString(), "someone's other project");

    f.host.questions[0].onAnswer (2);
    EXPECT_EQ (f.project.getFile(), existing);
    EXPECT_NE (SessionXml::loadFile (existing), nullptr);

    // A chosen name that already ends in .vl was confirmed in the chooser.
    f.host.questions.clear();
    // A name that already ends in .vl goes through with no question.
    f.host.choosers[0].onChosen (existing);
    EXPECT_TRUE (f.host.questions.empty());
}

TEST (ProjectFile, IgnoresAChoiceMadeForAnotherRecording)
{
    SessionFixture f;
    const auto first = f.makeRecording ("first.wav");
    const auto second = f.makeRecording ("second.wav");

    f.openAndAnalyse (first);
    f.project.saveAs();
    f.openAndAnalyse (second);
    // This chooser was opened for the first recording. Answering it after the second one opened
    // writes nothing and sets no project.
    f.host.choosers[0].onChosen (f.files / "first.vl");
    EXPECT_FALSE ((f.files / "first.vl").exists());
    EXPECT_EQ (f.project.getFile(), juce::File());

    // Also when the recording changes while the replace question is open.
    (f.files / "second.vl").replaceWithText ("keep me");
    f.project.saveAs();
    f.host.choosers.back().onChosen (f.files / "second.txt");
    ASSERT_EQ (f.host.questions.size(), 1u);
    f.openAndAnalyse (first);
    f.host.questions[0].onAnswer (2);
    EXPECT_EQ ((f.files / "second.vl").loadFileAsString(), "keep me");

    // An empty File is how the fake host reports a cancelled chooser.
    f.host.choosers.back().onChosen (juce::File());
    EXPECT_EQ (f.project.getFile(), juce::File()) << "cancelled";

    // Names that differ only in letter case are two recordings.
    const auto capital = f.makeRecording ("Take.wav"), small = f.makeRecording ("take.wav");
    f.openAndAnalyse (capital);
    f.project.saveAs();
    f.openAndAnalyse (small);
    f.host.choosers.back().onChosen (f.files / "Take.vl");
    EXPECT_FALSE ((f.files / "Take.vl").exists());
}

TEST (ProjectFile, AFailedSaveIsReportedAndChangesNeitherTheProjectNorTheRecentList)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    f.openAndAnalyse (recording);

    // Save As into a folder that has gone: the work has no project still.
    f.project.saveAs();
    // The gone folder doesn't exist, so writing into it fails.
    const auto gone = f.files / "gone/show.vl";
    f.host.controls.pad = 90.0f;
    f.host.choosers[0].onChosen (gone);

    ASSERT_EQ (f.host.warnings.size(), 1u);
    EXPECT_EQ (f.host.warnings[0].first, "Couldn't save the project");
    EXPECT_EQ (f.host.warnings[0].second, "Couldn't write " + gone.getFullPathName() + ". Its folder is missing or can't be written.");
    EXPECT_EQ (f.project.getFile(), juce::File());
    EXPECT_TRUE (f.host.recentFiles.empty());
    f.memory.waitForWrites();
    // The project write fails, but the recording memory is written anyway.
    EXPECT_TRUE (f.memoryFile().existsAsFile()) << "the recording memory is still written";

    // With a project: a failed Save As keeps it, and a later Save writes there.
    const auto project = f.files / "show.vl";
    f.project.saveAs();
    // Each saveAs adds a chooser, so the index counts the Save As calls made so far.
    f.host.choosers[1].onChosen (project);
    ASSERT_EQ (f.project.getFile(), project);
    ASSERT_EQ (f.host.recentFiles.size(), 1u);

    f.project.saveAs();
    f.host.choosers[2].onChosen (gone);
    EXPECT_EQ (f.host.warnings.size(), 2u);
    EXPECT_EQ (f.project.getFile(), project);
    EXPECT_EQ (f.host.recentFiles.size(), 1u);

    f.host.controls.pad = 120.0f;
    f.project.save();
    EXPECT_EQ (readProject (project).pad, 120.0f);

    // Save Project to a project whose folder has gone keeps it too.
    const auto moved = f.files / "moved";
    ASSERT_TRUE (moved.createDirectory());
    const auto inMoved = moved.getChildFile ("show.vl");
    f.project.saveAs();
    f.host.choosers[3].onChosen (inMoved);
    ASSERT_EQ (f.project.getFile(), inMoved);
    // The project's folder is deleted after the project is set, so the next Save fails there.
    ASSERT_TRUE (moved.deleteRecursively());
    f.project.save();
    EXPECT_EQ (f.host.warnings.back().second, "Couldn't write " + inMoved.getFullPathName() + ". Its folder is missing or can't be written.");
    EXPECT_EQ (f.project.getFile(), inMoved);
}

//==============================================================================
TEST (ProjectFile, OpensAProjectAndRestoresItWithoutAsking)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    const auto guest = f.makeRecording ("guest.wav");
    const auto project = f.files / "show.vellora";
    writeProject (project, recording.getFullPathName(), recording.getSize(), projectSettings(), guest.getFullPathName());

    f.project.open (project);
    EXPECT_TRUE (f.host.warnings.empty());
    EXPECT_EQ (f.host.recording, recording);
    EXPECT_EQ (f.project.getFile(), project);
    EXPECT_EQ (f.host.recentFiles.front(), project);
    EXPECT_EQ (f.host.otherTrack, guest.getFullPathName());

    // Set false before analysis finishes. The check below shows the project's true value is
    // applied when analysis ends, not when the project opens.
    f.host.controls.autoThreshold = false;
    f.finishAnalysis();
    EXPECT_TRUE (f.host.questions.empty());

    auto expected = projectSettings();
    expected.loudness.on = false;
    EXPECT_TRUE (f.host.controls == expected) << "the loudness switch is off after opening a project";
    EXPECT_TRUE (f.host.controls.autoThreshold);
    ASSERT_EQ (f.host.histories.size(), 1u);
    EXPECT_EQ (f.host.histories[0], "Opened project show.vellora");

    // The memory is rewritten with the project's settings at the next tick.
    EXPECT_FALSE (f.memory.isSaved());
    f.tick (5000);
    const auto remembered = RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get());
    ASSERT_TRUE (remembered.has_value());
    EXPECT_TRUE (remembered->settings == expected);
}

TEST (ProjectFile, FindsTheRecordingBesideTheProject)
{
    SessionFixture f;
    const auto moved = f.makeRecording ("moved/talk.wav");
    const auto project = f.files / "moved/show.vl";

    const juce::String storedPaths[] = {
        "/old/place/talk.wav", // moved together with the project
        "talk.wav",            // not absolute: only its name counts
    };

    // Each stored path names no file, so the recording is found by its file name in the project's
    // folder.
    for (const auto& stored : storedPaths)
    {
        f.host.recording = juce::File();
        writeProject (project, stored, moved.getSize());
        f.project.open (project);
        EXPECT_EQ (f.host.recording, moved) << stored;
        EXPECT_TRUE (f.host.warnings.empty()) << stored;
    }
}

TEST (ProjectFile, ARecordingOfAnyBytesInItsNameReopensFromItsProjectAndBesideIt)
{
    using namespace vellora::test;

    for (const auto& row : namesOfOtherBytes)
    {
        // Each row's name comes from its bytes, and some rows are not valid UTF-8. The trace
        // labels failures with the row.
        SCOPED_TRACE (row.what);
        SessionFixture f;
        FilesOfOtherBytes made;
        const auto recording = fileOfBytes (f.files.get(), row.bytes);
        ASSERT_TRUE (made.zeros (recording, 1000));

        f.openAndAnalyse (recording);
        ASSERT_EQ (pathBytesOf (f.host.recording), pathBytesOf (recording)) << "the file opens";
        f.host.controls = projectSettings();

        // Saved under the name proposed, which is always UTF-8 text.
        f.project.saveAs();
        const auto project = f.host.choosers.back().initialFile;
        const auto projectPath = pathBytesOf (project);
        // The proposed project name is checked as raw path bytes, which must be valid UTF-8.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (projectPath.data(), (int) projectPath.size())) << projectPath;
        f.host.choosers.back().onChosen (project);
        ASSERT_TRUE (f.host.warnings.empty()) << f.host.warnings[0].second;
        ASSERT_TRUE (project.existsAsFile());
        made.madeElsewhere (project);
        f.memory.waitForWrites();

        // Earlier versions read the plain path with the framework's parser:
        // a name of UTF-8 as it always was, any other as one naming no file.
        const auto asEarlierVersionsRead = juce::parseXML (project);
        ASSERT_NE (asEarlierVersionsRead, nullptr);
        const auto plainPath = asEarlierVersionsRead->getStringAttribute ("path");
        // For UTF-8 rows, the plain path attribute holds the recording's bytes and no pathBytes
        // attribute is written. For other rows, the plain path names no existing file.
        if (isUtf8Row (row))
        {
            EXPECT_EQ (plainPath.toStdString(), pathBytesOf (recording));
            EXPECT_FALSE (asEarlierVersionsRead->hasAttribute ("pathBytes"));
        }
        else
        {
            EXPECT_FALSE (juce::File (plainPath).exists()) << plainPath;
        }

        f.host.recording = juce::File();
        f.host.controls = freshSettings();
        f.project.open (project);
        EXPECT_TRUE (f.host.warnings.empty()) << (f.host.warnings.empty() ? juce::String() : f.host.warnings[0].second);
        EXPECT_EQ (pathBytesOf (f.host.recording), pathBytesOf (recording));
        f.finishAnalysis();
        EXPECT_EQ (f.host.controls.threshold, projectSettings().threshold) << "its settings come back";

        // Moved together with its project: the recording is found beside it by its name.
        const auto moved = f.files / "moved";
        ASSERT_TRUE (moved.createDirectory());
        const auto movedRecording = fileOfBytes (moved, row.bytes);
        // Renamed by raw bytes so that names that aren't UTF-8 move unchanged.
        ASSERT_EQ (std::rename (pathBytesOf (recording).c_str(), pathBytesOf (movedRecording).c_str()), 0);
        made.madeElsewhere (movedRecording);
        const auto movedProject = moved.getChildFile (project.getFileName());
        ASSERT_TRUE (project.moveFileTo (movedProject));

        f.host.recording = juce::File();
        f.project.open (movedProject);
        EXPECT_TRUE (f.host.warnings.empty());
        EXPECT_EQ (pathBytesOf (f.host.recording), pathBytesOf (movedRecording));
        f.finishAnalysis();

        // A project can't be saved into a folder of such a name: the user is told, nothing is written.
        const auto folder = fileOfBytes (f.files.get(), std::string ("in ") + row.bytes);
        ASSERT_TRUE (made.folder (folder));
        const auto inFolder = fileOfBytes (folder, "show.vl");
        f.project.saveAs();
        f.host.choosers.back().onChosen (inFolder);
        // Whether the project was written is checked on raw bytes with access. Only UTF-8 rows may
        // write, and only other rows get a warning.
        const bool written = ::access (pathBytesOf (inFolder).c_str(), F_OK) == 0;
        if (written)
            made.madeElsewhere (inFolder);
        EXPECT_EQ (written, isUtf8Row (row));
        EXPECT_EQ (f.host.warnings.size(), isUtf8Row (row) ? 0u : 1u);
        if (! isUtf8Row (row) && ! f.host.warnings.empty())
        {
            EXPECT_EQ (f.host.warnings[0].first, "Couldn't save the project");
            EXPECT_TRUE (f.host.warnings[0].second.contains ("bytes that aren't UTF-8 text")) << f.host.warnings[0].second;
        }
    }
}

TEST (ProjectFile, ReportsWhatKeepsAProjectFromOpening)
{
    SessionFixture f;
    const auto current = f.makeRecording ("current.wav");
    const auto recording = f.makeRecording ("talk.wav");

    const juce::String gonePath = "/nowhere/lost.wav";
    auto writeText = [&f] (const char* name, const juce::String& text)
    {
        auto file = f.files / name;
        file.replaceWithText (text);
        return file;
    };

    struct Case
    {
        juce::File project;
        juce::String title;
        juce::String message;
    };

    // Both projects store recording paths that name no file.
    writeProject (f.files / "lost.vl", gonePath, 1000);
    writeProject (f.files / "dots.vl", "/nowhere/..", 1000);

    // A project in x/<an overlong "..">/sub, beside which its recording
    // isn't either, and a file of its name in the folder the path
    // constructor reads that as (x/../sub): never opened in its place.
    using namespace vellora::test;
    FilesOfOtherBytes made;
    const auto overlong = fileOfBytes (f.files / "x", "\xc0\xae\xc0\xae");
    ASSERT_TRUE ((f.files / "x").createDirectory().wasOk());
    ASSERT_TRUE (made.folder (overlong));
    ASSERT_TRUE (made.folder (fileOfBytes (overlong, "sub")));
    const auto inOverlong = fileOfBytes (overlong, "sub/lost.vl");
    ASSERT_EQ (std::rename (pathBytesOf (f.files / "lost.vl").c_str(), pathBytesOf (inOverlong).c_str()), 0);
    made.madeElsewhere (inOverlong);
    // The rename above moved lost.vl away, so it is written again. The recording made in sub is
    // the file the nearby comment says must never be opened.
    writeProject (f.files / "lost.vl", gonePath, 1000);
    f.makeRecording ("sub/lost.wav");

    const Case cases[] = {
        { writeText ("empty.vl", ""), "Can't open project", "empty.vl isn't a Vellora project." },
        { writeText ("other.vl", "<Settings/>"), "Can't open project", "other.vl isn't a Vellora project." },
        { writeText ("cut.vl", "<VelloraSession path=\"x\"><Keep"), "Can't open project", "cut.vl isn't a Vellora project." },
        { f.files / "missing.vl", "Can't open project", "missing.vl isn't a Vellora project." },
        { f.files / "lost.vl", "Recording not found",
          "The project's recording, /nowhere/lost.wav, isn't there any more (nor beside the project). "
          "Put it back, or open the recording itself." },
        { f.files / "dots.vl", "Recording not found",
          "The project's recording, /nowhere/.., isn't there any more (nor beside the project). "
          "Put it back, or open the recording itself." },
        { inOverlong, "Recording not found",
          "The project's recording, /nowhere/lost.wav, isn't there any more (nor beside the project). "
          "Put it back, or open the recording itself." },
    };

    for (const auto& c : cases)
    {
        // Each case starts from an opened recording, so the check below can show that a failed
        // open leaves it in place.
        f.openAndAnalyse (current);
        f.host.warnings.clear();
        f.project.open (c.project);

        ASSERT_EQ (f.host.warnings.size(), 1u) << c.project.getFileName();
        EXPECT_EQ (f.host.warnings[0].first, c.title);
        EXPECT_EQ (f.host.warnings[0].second, c.message);
        EXPECT_EQ (f.host.recording, current) << "the open work is left as it was";
    }

    // A root name in other letter case still opens.
    auto root = SessionXml::create (projectSettings(), { recording.getFullPathName(), recording.getSize(), {} });
    root->setTagName ("velloraSESSION");
    ASSERT_TRUE (SessionXml::writeFile (*root, f.files / "case.vl"));
    f.host.warnings.clear();
    f.project.open (f.files / "case.vl");
    EXPECT_TRUE (f.host.warnings.empty());
    EXPECT_EQ (f.host.recording, recording);
}

TEST (ProjectFile, ARecordingThatChangedOpensFresh)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav", 1000);
    const auto project = f.files / "show.vl";
    // The stored size of 999 doesn't match the recording's 1000, which marks the recording as
    // changed.
    writeProject (project, recording.getFullPathName(), 999);

    f.project.open (project);
    EXPECT_EQ (f.host.recording, recording);
    EXPECT_EQ (f.project.getFile(), project) << "it stays the current project";
    ASSERT_EQ (f.host.warnings.size(), 1u);
    EXPECT_EQ (f.host.warnings[0].first, "The recording has changed");
    EXPECT_EQ (f.host.warnings[0].second, "talk.wav has changed since the project was saved, so its edits wouldn't "
                                          "line up. It opens fresh.");

    f.finishAnalysis();
    // After analysis no settings are applied, and the controls stay fresh, yet the project stays
    // current.
    EXPECT_EQ (f.host.applyCount, 0);
    EXPECT_TRUE (f.host.controls == freshSettings());
}

TEST (ProjectFile, AFailedOpenOfTheRecordingStopsTheProject)
{
    SessionFixture f;
    const auto current = f.makeRecording ("current.wav");
    const auto notAudio = f.makeRecording ("talk.txt");
    const auto project = f.files / "show.vl";
    // The project points at a file that isn't audio, so opening the recording fails.
    writeProject (project, notAudio.getFullPathName(), notAudio.getSize());

    f.openAndAnalyse (current);
    f.project.open (project);
    EXPECT_EQ (f.host.recording, current);
    EXPECT_EQ (f.project.getFile(), juce::File());
    EXPECT_TRUE (f.host.recentFiles.empty());
    // The failed open leaves no project, no recent entry and no remembered settings.
    EXPECT_FALSE (f.memory.getRemembered().has_value());
}

TEST (ProjectFile, SwitchingToARecentFileSavesTheMemoryAndNeverTheProject)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    const auto project = f.files / "show.vl";

    {
        SCOPED_TRACE ("without a project: the recording memory");
        f.openAndAnalyse (recording);
        f.host.controls = projectSettings();
        // With no project, the settings go only to the recording memory, and no project file is
        // created.
        f.project.saveBeforeSwitch();
        f.memory.waitForWrites();
        EXPECT_TRUE (f.memoryFile().existsAsFile());
        EXPECT_FALSE (project.exists());
    }
    {
        SCOPED_TRACE ("with a project: the memory only; the project is the user's to save");
        writeProject (project, recording.getFullPathName(), recording.getSize(), freshSettings());
        const auto asWritten = project.loadFileAsString();
        f.project.open (project);
        f.finishAnalysis();
        f.host.controls.threshold = -33.0f;
        f.project.saveBeforeSwitch();
        f.memory.waitForWrites();
        // The project's bytes are unchanged, while the memory holds the new threshold.
        EXPECT_EQ (project.loadFileAsString(), asWritten);
        EXPECT_EQ (RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get())->settings.threshold, -33.0f);
    }
    {
        SCOPED_TRACE ("the next restore continues without asking");
        f.host.controls = freshSettings();
        f.openAndAnalyse (recording);
        // The reopened recording restores -33 from the memory without asking.
        EXPECT_TRUE (f.host.questions.empty());
        EXPECT_EQ (f.host.controls.threshold, -33.0f);
    }
}
