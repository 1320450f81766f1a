#include "model/RecordingMemory.h"

#include "model/SessionXml.h"

#include "FakeSessionHost.h"
#include "storage/StoredPath.h"
#include "support/NamesOfOtherBytes.h"
#include "support/ShareMount.h"

#include <cstdlib>
#include <dirent.h>
#include <memory>

#include <gtest/gtest.h>

using vellora::test::freshSettings;
using vellora::test::SessionFixture;
using vellora::test::TempFolder;

namespace
{
/** Settings that differ from a fresh recording's in a way worth remembering. */
SessionSettings editedSettings()
{
    auto s = freshSettings();
    s.threshold = -38.5f;
    s.keptPauses = { 48000, 5000000000LL };
    s.removeRanges.add ({ 1000, 2000 });
    s.clean[cleanNoise].On = true;
    return s;
}

/** Writes a memory for a recording as an earlier run of the program would have. */
void writeMemory (const juce::File& memoryFile, const juce::File& recording, const SessionSettings& s,
                  const juce::String& otherTrack = {})
{
    ASSERT_TRUE (vellora::test::writeSession (memoryFile, recording.getFullPathName(), recording.getSize(), s,
                                              otherTrack));
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** Opens a recording whose memory an earlier version wrote (editedSettings()
    under an earlier name): the edits come back, and the next change is
    written under the current name, which is the one read from then on.
*/
void expectEditsBackAndTheNextChangeUnderTheCurrentName (SessionFixture& f, const juce::File& recording)
{
    using vellora::test::pathBytesOf;

    f.memory.restoreNextWithoutAsking();
    f.openAndAnalyse (recording);
    EXPECT_TRUE (f.host.controls == editedSettings());

    f.host.controls.fade = 25.0f;
    f.tick (5000);

    const auto current = RecordingMemory::currentFileFor (recording, f.data.get());
    ASSERT_TRUE (current.existsAsFile());
    EXPECT_EQ (pathBytesOf (RecordingMemory::fileFor (recording, f.data.get())), pathBytesOf (current));
    const auto stored = RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get());
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->settings.fade, 25.0f);
}
} // namespace

//==============================================================================
TEST (RecordingMemory, NamesOneFilePerRecording)
{
    EXPECT_EQ (RecordingMemory::pathKey ("abc"), "f4046");
    EXPECT_EQ (RecordingMemory::pathKey ("ABC"), "f4046") << "letter case does not count";
    EXPECT_EQ (RecordingMemory::pathKey (""), "0");

    const auto longKey = RecordingMemory::pathKey ("/home/someone/Recordings/2024/an interview with a guest.wav");
    EXPECT_TRUE (longKey.containsOnly ("0123456789abcdef")) << longKey;
    EXPECT_LE (longKey.length(), 16);
    EXPECT_FALSE (longKey.startsWithChar ('0'));

    const juce::File data ("/data");
    const std::pair<const char*, const char*> names[] = {
        { "/media/talk.wav", "talk" },
        { "/media/no extension", "no extension" },
        { "/media/a.b.c.flac", "a.b.c" },
        { "/media/back\\slash.wav", "back_slash" }, // a backslash is part of a Linux file name, not of every system's
        { "/media/~draft.wav", "~draft" },            // a name, never a home folder
        { "/media/what? a:b*c|d<e>f\"g.wav", "what_ a_b_c_d_e_f_g" },
    };

    for (const auto& [path, base] : names)
    {
        const juce::File recording (path);
        const auto key = RecordingMemory::pathKey (path);
        EXPECT_EQ (RecordingMemory::currentFileFor (recording, data).getFullPathName(),
                   "/data/Sessions/" + juce::String (base) + " - " + key + ".xml")
            << path;
        EXPECT_EQ (RecordingMemory::olderFileFor (recording, data), juce::File ("/data/Sessions/" + key + ".xml"));
    }

    EXPECT_NE (RecordingMemory::currentFileFor (juce::File ("/a/talk.wav"), data),
               RecordingMemory::currentFileFor (juce::File ("/b/talk.wav"), data))
        << "the same name in two folders";
}

TEST (RecordingMemory, ReadsTheOlderNameOnlyWhenTheCurrentOneIsMissing)
{
    TempFolder data;
    const juce::File recording ("/media/talk.wav");
    const auto current = RecordingMemory::currentFileFor (recording, data.get());
    const auto older = RecordingMemory::olderFileFor (recording, data.get());

    EXPECT_EQ (RecordingMemory::fileFor (recording, data.get()), current) << "neither exists";

    older.create();
    EXPECT_EQ (RecordingMemory::fileFor (recording, data.get()), older) << "only the older one exists";

    current.create();
    EXPECT_EQ (RecordingMemory::fileFor (recording, data.get()), current) << "both exist";
}

//==============================================================================
TEST (RecordingMemory, LoadsAMemoryThatBelongsToTheRecording)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    const auto guest = f.makeRecording ("guest.wav");
    auto edited = editedSettings();
    edited.autoThreshold = true;
    writeMemory (RecordingMemory::currentFileFor (recording, f.data.get()), recording, edited, guest.getFullPathName());

    const auto stored = RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get());
    ASSERT_TRUE (stored.has_value());
    EXPECT_TRUE (stored->settings == edited);
    EXPECT_EQ (stored->otherTrackPath, guest.getFullPathName());

    // A memory that names the recording in other letter case is its memory.
    ASSERT_TRUE (vellora::test::writeSession (RecordingMemory::currentFileFor (recording, f.data.get()),
                                              recording.getFullPathName().toUpperCase(), recording.getSize(),
                                              editedSettings()));
    EXPECT_TRUE (RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get()).has_value());
}

TEST (RecordingMemory, RefusesForeignAndDamagedFilesWithoutTouchingThem)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav", 1000);
    const auto memoryFile = RecordingMemory::currentFileFor (recording, f.data.get());
    const auto path = recording.getFullPathName();

    const auto valid = SessionXml::create (editedSettings(), { path, 1000, {} })->toString();

    auto withAttribute = [&] (const char* name, const juce::String& value)
    {
        auto root = SessionXml::create (editedSettings(), { path, 1000, {} });
        root->setAttribute (name, value);
        return root->toString();
    };

    // Markup the framework's parser never finishes, or reads past the end on.
    auto withInside = [&] (const juce::String& markup)
    {
        auto root = SessionXml::create (editedSettings(), { path, 1000, {} });
        root->createNewChildElement ("Keep")->setAttribute ("at", 5);
        return root->toString().replace ("</VelloraSession>", markup + "</VelloraSession>");
    };

    const std::pair<const char*, juce::String> refused[] = {
        { "empty", "" },
        { "a processing instruction inside an element, then text", withInside ("<?x?>a") },
        { "a character number cut short by the end", withInside ("&#x1F3").upToLastOccurrenceOf ("&#x1F3", true, false) },
        { "not XML", "just some text" },
        { "binary", juce::String::fromUTF8 ("\x7f" "ELF\x02\x01", 6) },
        { "truncated", valid.substring (0, valid.length() - 40) },
        { "another root", valid.replace ("VelloraSession", "Preferences") },
        { "another size", withAttribute ("size", "1001") },
        { "size with a leading zero", withAttribute ("size", "01000") },
        { "size with a plus sign", withAttribute ("size", "+1000") },
        { "no size", valid.replace ("size=", "sighs=") },
        { "another recording", withAttribute ("path", f.files.get().getChildFile ("other.wav").getFullPathName()) },
        { "a relative path", withAttribute ("path", "talk.wav") },
        { "no path", valid.replace ("path=", "pith=") },
    };

    for (const auto& [name, text] : refused)
    {
        memoryFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (memoryFile.replaceWithText (text)) << name;
        const auto before = bytesOf (memoryFile);

        EXPECT_FALSE (RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get()).has_value()) << name;

        // Opened fresh: nothing remembered, no question, and the file stays as
        // it is until the user changes something.
        f.host.questions.clear();
        f.openAndAnalyse (recording);
        EXPECT_FALSE (f.memory.getRemembered().has_value()) << name;
        EXPECT_TRUE (f.host.questions.empty()) << name;
        f.tick (5000);
        f.saveNow();
        EXPECT_EQ (bytesOf (memoryFile), before) << name;
    }
}

//==============================================================================
TEST (RecordingMemory, WritesOnlyAfterTheFirstAnalysisAndOnlyWhenSomethingChanged)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");

    f.host.openRecording (recording);
    f.host.controls = editedSettings();
    f.tick (5000);
    EXPECT_FALSE (f.memoryFile().exists()) << "nothing is written before the first analysis";

    f.host.controls = freshSettings();
    f.finishAnalysis();
    f.tick (10000);
    EXPECT_FALSE (f.memoryFile().exists()) << "a recording opened fresh writes nothing until a change";

    f.host.controls = editedSettings();
    f.host.controls.autoThreshold = true;
    f.tick (10500);
    EXPECT_FALSE (f.memoryFile().exists()) << "at most once a second";

    f.tick (11001);
    ASSERT_TRUE (f.memoryFile().existsAsFile());
    EXPECT_TRUE (f.memory.isSaved());

    const auto stored = RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get());
    ASSERT_TRUE (stored.has_value());
    EXPECT_TRUE (stored->settings == f.host.controls);
    EXPECT_TRUE (stored->settings.autoThreshold);

    // Unchanged settings are not written again.
    f.memoryFile().deleteFile();
    f.tick (20000);
    EXPECT_FALSE (f.memoryFile().exists());

    // The millisecond counter may wrap around.
    f.host.controls.threshold = -30.0f;
    f.tick (200);
    EXPECT_TRUE (f.memoryFile().existsAsFile());

    // Auto switched off, and nothing else, is a change like any other.
    f.host.controls.autoThreshold = false;
    f.tick (1201);
    const auto autoOff = RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get());
    ASSERT_TRUE (autoOff.has_value());
    EXPECT_FALSE (autoOff->settings.autoThreshold);
    EXPECT_EQ (autoOff->settings.threshold, -30.0f);
}

TEST (RecordingMemory, AnotherTrackChosenAfterOpeningIsWrittenLikeASetting)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    const auto guest = f.makeRecording ("guest.wav"), other = f.makeRecording ("other.wav");
    const auto storedTrack = [&]
    {
        const auto stored = RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get());
        return stored.has_value() ? stored->otherTrackPath : juce::String ("no memory");
    };

    // Chosen before the first analysis has finished (as a drop of both tracks does), with no setting changed.
    f.host.openRecording (recording);
    f.host.otherTrack = guest.getFullPathName();
    f.finishAnalysis();
    f.tick (5000);
    EXPECT_EQ (storedTrack(), guest.getFullPathName());

    // Opened again, it comes back and is not written again; another one, or none, is.
    f.openAndAnalyse (recording);
    EXPECT_EQ (f.host.otherTrack, guest.getFullPathName());
    f.memoryFile().deleteFile();
    f.tick (10000);
    EXPECT_FALSE (f.memoryFile().exists());

    f.host.otherTrack = other.getFullPathName();
    f.tick (20000);
    EXPECT_EQ (storedTrack(), other.getFullPathName());
    f.host.otherTrack = {};
    f.tick (30000);
    EXPECT_EQ (storedTrack(), "");

    // A track found beside a recording as it opens is no change: nothing is written.
    const auto alone = f.makeRecording ("alone.wav");
    f.host.onRecordingOpened = [&]
    {
        f.host.otherTrack = guest.getFullPathName();
        f.memory.recordingOpened();
    };
    f.openAndAnalyse (alone);
    f.tick (40000);
    EXPECT_FALSE (f.memoryFile().exists());
}

TEST (RecordingMemory, AFailedWriteIsRetried)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    f.openAndAnalyse (recording);

    // "Sessions" cannot be made while a file has its name.
    const auto sessions = f.data / "Sessions";
    sessions.replaceWithText ("in the way");

    f.host.controls = editedSettings();
    f.tick (2000);
    EXPECT_TRUE (f.memory.getLastSaved() == freshSettings()) << "a failed write changes nothing";

    sessions.deleteFile();
    f.tick (3500);
    EXPECT_TRUE (f.memory.getLastSaved() == editedSettings());
    EXPECT_TRUE (f.memoryFile().existsAsFile());
}

TEST (RecordingMemory, ALongNameGetsAMemoryOfAShortenedName)
{
    // Base names whose memory under the whole name would take about 252, 255
    // and 274 bytes, the last one (a recording's name of 255 bytes) longer
    // than any file system's names; and 80 Japanese characters (240 bytes, a
    // podcast episode's title). Each is remembered, under a name that fits
    // the data folder's file system, at most 255 bytes, 143 in an encrypted
    // home folder, and that starts with as much of the recording's as fits.
    const juce::String japanese = juce::String::fromUTF8 ("\xe7\xac\xac"); // "第", three bytes
    const struct
    {
        juce::String base;
        size_t mostNameBytes; // of the data folder's file system
    } rows[] = {
        { juce::String::repeatedString ("r", 229), 255 },  { juce::String::repeatedString ("r", 232), 255 },
        { juce::String::repeatedString ("r", 251), 255 },  { juce::String::repeatedString (japanese, 80), 255 },
        { juce::String::repeatedString ("r", 100), 143 },  { juce::String::repeatedString ("r", 251), 143 },
        { juce::String::repeatedString (japanese, 80), 143 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.base.getNumBytesAsUTF8()) + " bytes, names of at most " + juce::String ((int) row.mostNameBytes));
        SessionFixture f;
        std::unique_ptr<vellora::test::ShareMount> encryptedHome;
        auto dataFolder = f.data.get();
        if (row.mostNameBytes < 255)
        {
            encryptedHome = std::make_unique<vellora::test::ShareMount> (vellora::test::ShareMount::Rules::shortNames);
            ASSERT_TRUE (encryptedHome->isMounted());
            dataFolder = encryptedHome->folder().getChildFile ("Vellora");
            ::setenv ("VELLORA_DATA_DIR", dataFolder.getFullPathName().toRawUTF8(), 1);
        }

        const auto recording = f.files / (row.base + ".wav");
        ASSERT_TRUE (juce::FileOutputStream (recording).writeRepeatedByte (0, 1000));
        f.openAndAnalyse (recording);

        f.host.controls = editedSettings();
        f.tick (2000);

        const auto memoryFile = RecordingMemory::currentFileFor (recording, dataFolder);
        const auto name = memoryFile.getFileName();
        const auto key = RecordingMemory::pathKey (recording.getFullPathName());
        EXPECT_LE (name.getNumBytesAsUTF8(), row.mostNameBytes);
        EXPECT_TRUE (name.endsWith (" - " + key + ".xml")) << name;
        const auto shown = name.upToLastOccurrenceOf (" - ", false, false);
        EXPECT_TRUE (row.base.startsWith (shown)) << name;
        EXPECT_TRUE (shown == row.base || name.getNumBytesAsUTF8() + japanese.getNumBytesAsUTF8() > row.mostNameBytes)
            << "as much of the name as fits: " << name;
        EXPECT_TRUE (memoryFile.existsAsFile());
        EXPECT_TRUE (f.memory.isSaved()) << "written, not failed";
        EXPECT_TRUE (f.memory.getLastSaved() == editedSettings());
        EXPECT_TRUE (RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), dataFolder).has_value());
        EXPECT_EQ (dataFolder.getChildFile ("Sessions").getNumberOfChildFiles (juce::File::findFiles), 1)
            << "no temporary file is left";
    }
}

TEST (RecordingMemory, FindsAMemoryUnderTheNameAnEarlierVersionGaveIt)
{
    // Earlier versions named a memory after the recording's whole name
    // without its extension (a name's first '.' never began one), only the
    // bytes that aren't UTF-8 shown as U+FFFD: control characters and the
    // characters other systems refuse were kept. The path in the memory
    // was that same stand-in, beside the bytes. Such a memory is read, and
    // the next save writes the current name beside it.
    using namespace vellora::test;
    const struct
    {
        const char* what;
        std::string name;        // the recording's
        std::string earlierBase; // the earlier memory's name before " - " and the key
        std::string earlierText; // the recording's name in the memory's path
        bool withBytes;          // the path's bytes kept beside it
    } rows[] = {
        { "a control character and characters other systems refuse", "take: one\x01.wav", "take: one\x01", "take: one\x01.wav", false },
        { "a '.' first and no other", ".wav", ".wav", ".wav", false },
        { "a Latin-1 byte and a control character", "caf\xe9\x01.wav", "caf\xef\xbf\xbd\x01", "caf\xef\xbf\xbd\x01.wav", true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        SessionFixture f;
        FilesOfOtherBytes made;
        const auto recording = fileOfBytes (f.files.get(), row.name);
        ASSERT_TRUE (made.zeros (recording, 1000));
        const auto key = RecordingMemory::pathKey (recording.getFullPathName());
        const auto earlier = fileOfBytes (f.data / "Sessions", row.earlierBase + " - " + key.toStdString() + ".xml");
        ASSERT_NE (pathBytesOf (earlier), pathBytesOf (RecordingMemory::currentFileFor (recording, f.data.get())));

        auto root = SessionXml::create (editedSettings(), { recording.getFullPathName(), recording.getSize(), {} });
        const auto earlierPath = pathBytesOf (f.files.get()) + "/" + row.earlierText;
        root->setAttribute ("path", juce::String::fromUTF8 (earlierPath.data(), (int) earlierPath.size()));
        root->removeAttribute ("pathBytes");
        if (row.withBytes)
            root->setAttribute ("pathBytes", escapePathBytes (recording.getFullPathName()));
        ASSERT_TRUE ((f.data / "Sessions").createDirectory().wasOk());
        ASSERT_TRUE (SessionXml::writeFile (*root, earlier));

        EXPECT_EQ (pathBytesOf (RecordingMemory::fileFor (recording, f.data.get())), pathBytesOf (earlier));
        expectEditsBackAndTheNextChangeUnderTheCurrentName (f, recording);
    }
}

TEST (RecordingMemory, OffersRememberedEditsAndRestoresThemOnContinue)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    const auto guest = f.makeRecording ("guest.wav");

    auto remembered = editedSettings();
    remembered.loudness.on = true;
    remembered.loudness.integrated = -16.0f;
    remembered.autoThreshold = true;
    const auto memoryFile = RecordingMemory::currentFileFor (recording, f.data.get());
    writeMemory (memoryFile, recording, remembered, guest.getFullPathName());
    const auto before = bytesOf (memoryFile);

    f.host.openRecording (recording);
    ASSERT_TRUE (f.memory.getRemembered().has_value());
    EXPECT_FALSE (f.memory.getRemembered()->loudness.on) << "loudness control always starts off";
    EXPECT_EQ (f.memory.getRemembered()->loudness.integrated, -16.0f) << "its targets come back";
    EXPECT_TRUE (f.memory.getRemembered()->autoThreshold);
    EXPECT_EQ (f.host.otherTrack, guest.getFullPathName());
    EXPECT_EQ (f.host.applyCount, 0) << "nothing is applied before the first analysis";

    f.finishAnalysis();
    ASSERT_EQ (f.host.questions.size(), 1u);
    const auto& q = f.host.questions[0];
    EXPECT_EQ (q.title, "Continue where you left off?");
    EXPECT_EQ (q.message, "You worked on talk.wav before. Its edits were kept: the threshold and settings, the pauses "
                          "you kept or cut by hand, and the tools you turned on.\n\nContinue with them, or start fresh?");
    EXPECT_EQ (q.firstButton, "Start Fresh");
    EXPECT_EQ (q.secondButton, "Continue");
    EXPECT_TRUE (f.memory.isPromptOpen());

    // While the question is open nothing is written, whatever changes.
    f.host.controls.threshold = -20.0f;
    f.tick (5000);
    f.saveNow();
    EXPECT_EQ (bytesOf (memoryFile), before);

    q.onAnswer (RecordingMemory::continueEdits);
    EXPECT_FALSE (f.memory.isPromptOpen());
    EXPECT_TRUE (f.host.controls == *f.memory.getRemembered());
    EXPECT_TRUE (f.host.controls.autoThreshold);
    ASSERT_EQ (f.host.histories.size(), 1u);
    EXPECT_EQ (f.host.histories[0], "Opened talk.wav (your edits from last time)");
    EXPECT_TRUE (f.memory.isSaved());
    EXPECT_TRUE (f.memory.getLastSaved() == f.host.controls);
}

TEST (RecordingMemory, StartFreshKeepsTheOldMemoryUntilTheFirstChange)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    writeMemory (RecordingMemory::currentFileFor (recording, f.data.get()), recording, editedSettings());
    const auto before = bytesOf (RecordingMemory::currentFileFor (recording, f.data.get()));

    f.openAndAnalyse (recording);
    ASSERT_EQ (f.host.questions.size(), 1u);
    f.host.questions[0].onAnswer (RecordingMemory::startFresh);

    EXPECT_FALSE (f.memory.isPromptOpen());
    EXPECT_EQ (f.host.applyCount, 0);
    EXPECT_TRUE (f.host.controls == freshSettings());

    f.tick (5000);
    EXPECT_EQ (bytesOf (f.memoryFile()), before);

    f.host.controls.pad = 60.0f;
    f.tick (10000);
    const auto stored = RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get());
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->settings.pad, 60.0f);
    EXPECT_TRUE (stored->settings.keptPauses.empty());
}

TEST (RecordingMemory, AskingIsSkippedWhenItNeedNotOrMustNotAsk)
{
    {
        SCOPED_TRACE ("remembered edits equal to the fresh settings");
        SessionFixture f;
        const auto recording = f.makeRecording ("talk.wav");
        writeMemory (RecordingMemory::currentFileFor (recording, f.data.get()), recording, freshSettings());
        f.openAndAnalyse (recording);
        EXPECT_TRUE (f.host.questions.empty());
        EXPECT_FALSE (f.memory.isPromptOpen());
    }
    {
        SCOPED_TRACE ("picked from the recent list: continues without asking");
        SessionFixture f;
        const auto recording = f.makeRecording ("talk.wav");
        writeMemory (RecordingMemory::currentFileFor (recording, f.data.get()), recording, editedSettings());
        f.memory.restoreNextWithoutAsking();
        f.openAndAnalyse (recording);
        EXPECT_TRUE (f.host.questions.empty());
        EXPECT_TRUE (f.host.controls == editedSettings());
        EXPECT_EQ (f.host.histories.back(), "Opened talk.wav (your edits from last time)");

        // Only that one restore: the next open asks again.
        f.host.controls = freshSettings();
        f.openAndAnalyse (recording);
        EXPECT_EQ (f.host.questions.size(), 1u);
    }
    {
        SCOPED_TRACE ("an answer after another recording was opened is ignored");
        SessionFixture f;
        const auto first = f.makeRecording ("first.wav");
        const auto second = f.makeRecording ("second.wav");
        writeMemory (RecordingMemory::currentFileFor (first, f.data.get()), first, editedSettings());
        f.openAndAnalyse (first);
        ASSERT_EQ (f.host.questions.size(), 1u);

        f.openAndAnalyse (second);
        f.host.questions[0].onAnswer (RecordingMemory::continueEdits);
        EXPECT_EQ (f.host.applyCount, 0);
        EXPECT_TRUE (f.host.controls == freshSettings());
    }
    {
        SCOPED_TRACE ("an answer that comes after the memory is gone");
        std::function<void (int)> lateAnswer;
        {
            SessionFixture f;
            const auto recording = f.makeRecording ("talk.wav");
            writeMemory (RecordingMemory::currentFileFor (recording, f.data.get()), recording, editedSettings());
            f.openAndAnalyse (recording);
            ASSERT_EQ (f.host.questions.size(), 1u);
            lateAnswer = f.host.questions[0].onAnswer;
        }
        lateAnswer (RecordingMemory::continueEdits); // must not touch the deleted objects
    }
}

TEST (RecordingMemory, ARecordingOfAnotherSizeOpensFresh)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav", 1000);
    const auto memoryFile = RecordingMemory::currentFileFor (recording, f.data.get());
    writeMemory (memoryFile, recording, editedSettings());
    const auto before = bytesOf (memoryFile);

    f.makeRecording ("talk.wav", 1001);
    f.openAndAnalyse (recording);
    EXPECT_FALSE (f.memory.getRemembered().has_value());
    EXPECT_TRUE (f.host.questions.empty());

    f.tick (5000);
    EXPECT_EQ (bytesOf (memoryFile), before);

    f.host.controls.pad = 70.0f;
    f.tick (10000);
    EXPECT_TRUE (RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get()).has_value())
        << "replaced at the first save after a change";
}

TEST (RecordingMemory, UsesAnOlderKeyOnlyMemoryAndLeavesIt)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    const auto older = RecordingMemory::olderFileFor (recording, f.data.get());
    writeMemory (older, recording, editedSettings());
    const auto before = bytesOf (older);

    expectEditsBackAndTheNextChangeUnderTheCurrentName (f, recording);
    EXPECT_EQ (bytesOf (older), before) << "the older file is left alone";
}

TEST (RecordingMemory, TakesTheOtherTrackOnlyWhenItIsAnotherExistingFile)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    const auto guest = f.makeRecording ("guest.wav");
    const auto otherCase = f.makeRecording ("Talk.WAV"); // another file where names tell case apart
    ASSERT_TRUE (recording.createSymbolicLink (f.files / "link.wav", true));

    const std::pair<juce::String, juce::String> cases[] = {
        { guest.getFullPathName(), guest.getFullPathName() },
        { otherCase.getFullPathName(), otherCase.getFullPathName() },
        { recording.getFullPathName().toUpperCase(), {} },
        { (f.files / "link.wav").getFullPathName(), {} },
        { f.files.get().getChildFile ("gone.wav").getFullPathName(), {} },
        { "guest.wav", {} },
        { f.files.get().getFullPathName(), {} },
    };

    for (const auto& [stored, expected] : cases)
        EXPECT_EQ (RecordingMemory::otherTrackToUse (stored, recording).getFullPathName(), expected) << stored;
}

TEST (RecordingMemory, RecordingsOfAnyBytesInTheirNamesAreEachRememberedInAMemoryOfItsOwn)
{
    using namespace vellora::test;
    SessionFixture f;
    FilesOfOtherBytes made;
    std::vector<juce::File> recordings;

    const auto thresholdOf = [] (size_t i) { return -30.0f - (float) i; };

    for (const auto& row : namesOfOtherBytes)
    {
        SCOPED_TRACE (row.what);
        recordings.push_back (fileOfBytes (f.files.get(), row.bytes));
        ASSERT_TRUE (made.zeros (recordings.back(), 1000));

        f.openAndAnalyse (recordings.back());
        f.host.controls = editedSettings();
        f.host.controls.threshold = thresholdOf (recordings.size() - 1);
        f.saveNow();
    }

    // One memory each, every one's name UTF-8, as the system lists them.
    std::vector<std::string> names;
    if (auto* folder = ::opendir (pathBytesOf (f.data.get().getChildFile ("Sessions")).c_str()))
    {
        while (const auto* entry = ::readdir (folder))
            if (entry->d_name[0] != '.')
                names.emplace_back (entry->d_name);
        ::closedir (folder);
    }

    EXPECT_EQ (names.size(), std::size (namesOfOtherBytes));
    for (const auto& name : names)
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (name.data(), (int) name.size())) << name;

    // Each comes back at its next open.
    for (size_t i = 0; i < recordings.size(); ++i)
    {
        SCOPED_TRACE (namesOfOtherBytes[i].what);
        f.host.recording = juce::File();
        f.host.openRecording (recordings[i]);
        ASSERT_TRUE (f.memory.getRemembered().has_value());
        EXPECT_EQ (f.memory.getRemembered()->threshold, thresholdOf (i));
    }
}

TEST (RecordingMemory, AnOtherTrackOfAnyBytesInItsNameComesBackWithTheRecording)
{
    using namespace vellora::test;

    for (const auto& row : namesOfOtherBytes)
    {
        SCOPED_TRACE (row.what);
        SessionFixture f;
        FilesOfOtherBytes made;
        const auto recording = f.makeRecording ("talk.wav");
        const auto other = fileOfBytes (f.files.get(), row.bytes);
        ASSERT_TRUE (made.zeros (other, 500));

        f.openAndAnalyse (recording);
        f.host.setOtherTrack (other);
        f.saveNow();

        f.host.recording = juce::File();
        f.host.openRecording (recording);
        EXPECT_EQ (f.host.otherTrack.toStdString(), pathBytesOf (other));
    }
}

TEST (RecordingMemory, APresetTheProgramMadeWritesNoMemory)
{
    SessionFixture f;
    const auto recording = f.makeRecording ("talk.wav");
    f.openAndAnalyse (recording);

    // An analysis presets the hum choice of the untouched recording.
    const auto preset = [] (SessionSettings& s)
    {
        s.humFrequency = 1;
        s.humHarmonics = 3;
    };
    preset (f.host.controls);
    f.memory.amendLastSaved (preset);
    f.tick (5000);
    EXPECT_FALSE (f.memoryFile().exists()) << "the preset alone is not an edit";
    EXPECT_TRUE (f.memory.isSaved());

    // Opened again (fresh controls): nothing is remembered, so nothing is offered.
    f.host.controls = freshSettings();
    f.openAndAnalyse (recording);
    EXPECT_FALSE (f.memory.getRemembered().has_value());
    EXPECT_FALSE (f.memory.isPromptOpen());

    // A real change afterwards is written with the preset in it.
    preset (f.host.controls);
    f.memory.amendLastSaved (preset);
    f.host.controls.threshold = -30.0f;
    f.tick (10000);
    ASSERT_TRUE (f.memoryFile().existsAsFile());
    const auto stored = RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get());
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->settings.humFrequency, 1);
    EXPECT_EQ (stored->settings.humHarmonics, 3);
    EXPECT_EQ (stored->settings.threshold, -30.0f);
}
