#include "model/RecordingMemory.h"

#include "model/DataFolder.h"
#include "model/SessionXml.h"

#include "FakeSessionHost.h"
#include "storage/StoredPath.h"
#include "support/NamesOfOtherBytes.h"
#include "support/ReferenceTools.h"
#include "support/DriveImage.h"
#include "support/ShareMount.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <optional>
#include <vector>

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

/** A folder on a disk of a given kind, for one test: an ordinary folder,
    one of the test share whose names stop at 143 bytes (as in an encrypted
    home folder), or a FAT drive through its driver in user space.
*/
class DiskFolder
{
public:
    enum class Kind
    {
        ordinary,
        shortNames,
        fat,
    };

    explicit DiskFolder (Kind kind)
    {
        if (kind == Kind::shortNames)
            share = std::make_unique<vellora::test::ShareMount> (vellora::test::ShareMount::Rules::shortNames);
        else if (kind == Kind::fat)
            drive = std::make_unique<vellora::test::DriveImage> (vellora::test::DriveImage::Kind::fat, ::getuid());
    }

    /** Why the folder can't be had on this machine; empty when it is there. */
    juce::String whyNot() const
    {
        if (drive != nullptr && ! drive->isMounted())
            return drive->whyNot();
        if (share != nullptr && ! share->isMounted())
            return "the test share didn't mount";
        return {};
    }

    juce::File folder() const
    {
        return share != nullptr ? share->folder() : drive != nullptr ? drive->folder() : ordinary.get();
    }

private:
    vellora::test::TempFolder ordinary;
    std::unique_ptr<vellora::test::ShareMount> share;
    std::unique_ptr<vellora::test::DriveImage> drive;
};

/** A recording's key as Python reckons it: the code points of its path
    (each byte that isn't UTF-8 as U+DC00 + the byte), lower-cased first
    for the key earlier versions gave every path, hashed as h = h x 101 +
    code point in 64 bits, in hexadecimal.
*/
juce::String keyOf (const juce::File& recording, bool lowerCased)
{
    const auto bytes = vellora::test::pathBytesOf (recording);
    return vellora::test::runPython ("import sys\n"
                                     "path = bytes.fromhex(sys.argv[1]).decode('utf-8', 'surrogateescape')\n"
                                     "if sys.argv[2] == 'lower': path = path.lower()\n"
                                     "h = 0\n"
                                     "for c in path: h = (h * 101 + ord(c)) % (1 << 64)\n"
                                     "print(format(h, 'x'))\n",
                                     { juce::String::toHexString (bytes.data(), (int) bytes.size(), 0), lowerCased ? "lower" : "as is" });
}

/** Opens a recording with fresh settings: the threshold of the edits its
    memory offers, if it offers any. */
std::optional<float> thresholdOffered (SessionFixture& f, const juce::File& recording)
{
    f.host.controls = freshSettings();
    f.host.openRecording (recording);
    const auto& remembered = f.memory.getRemembered();
    return remembered.has_value() ? std::optional<float> (remembered->threshold) : std::nullopt;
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
    // 97 x 101^2 + 98 x 101 + 99 = 0xf4046; 65 x 101^2 + 66 x 101 + 67 = 0xa3866.
    EXPECT_EQ (RecordingMemory::pathKey ("abc"), "f4046");
    EXPECT_EQ (RecordingMemory::pathKey ("ABC"), "a3866") << "letter case counts where names tell it apart";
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
        EXPECT_EQ (RecordingMemory::keyOnlyFileFor (recording, data), juce::File ("/data/Sessions/" + key + ".xml"));
    }

    EXPECT_NE (RecordingMemory::currentFileFor (juce::File ("/a/talk.wav"), data),
               RecordingMemory::currentFileFor (juce::File ("/b/talk.wav"), data))
        << "the same name in two folders";
}

TEST (RecordingMemory, FindsItsMemoryAmongTheNamesOfItsKey)
{
    // A memory is looked up by the recording's key among the Sessions
    // folder's names, so that one written under a name cut for another file
    // system, under the key alone, or by an earlier version under the key
    // of the lower-cased path is found. Of several, the first that names the
    // recording as it is now (its very path and its size): the current name
    // first, then the one written last.
    enum class Name { current, keyAlone, cutShorter, earlierKey, earlierKeyAlone, longerKey, goingOnAfterXml };
    enum class Names { recording, otherCase, otherSize };
    struct Memory
    {
        Name name;
        Names names; // what its stored path and size name
        float threshold;
        int ageSeconds = 0;
    };
    const struct
    {
        const char* what;
        std::vector<Memory> memories;
        std::optional<float> found; // the threshold of the memory found
    } rows[] = {
        { "none", {}, std::nullopt },
        { "the current name", { { Name::current, Names::recording, -31.0f } }, -31.0f },
        { "the key alone", { { Name::keyAlone, Names::recording, -32.0f } }, -32.0f },
        { "a name cut shorter, for another file system", { { Name::cutShorter, Names::recording, -33.0f } }, -33.0f },
        { "an earlier version's, under the lower-case key", { { Name::earlierKey, Names::recording, -34.0f } }, -34.0f },
        { "an earlier version's, under the lower-case key alone", { { Name::earlierKeyAlone, Names::recording, -35.0f } }, -35.0f },
        { "an earlier version's of the path in other letter case, under the same key",
          { { Name::earlierKey, Names::otherCase, -34.0f }, { Name::earlierKeyAlone, Names::otherCase, -35.0f } }, std::nullopt },
        { "the current name before a newer one", { { Name::current, Names::recording, -31.0f, 60 }, { Name::keyAlone, Names::recording, -32.0f } }, -31.0f },
        { "of two other names, the newer", { { Name::cutShorter, Names::recording, -33.0f }, { Name::keyAlone, Names::recording, -32.0f, 60 } }, -33.0f },
        { "of two other names, the newer, listed either way", { { Name::cutShorter, Names::recording, -33.0f, 60 }, { Name::keyAlone, Names::recording, -32.0f } }, -32.0f },
        { "the current name of another size, then another name",
          { { Name::current, Names::otherSize, -31.0f }, { Name::cutShorter, Names::recording, -33.0f, 60 } }, -33.0f },
        { "the current name of the path in other letter case, then the key alone",
          { { Name::current, Names::otherCase, -31.0f }, { Name::keyAlone, Names::recording, -32.0f, 60 } }, -32.0f },
        { "names that only look alike", { { Name::longerKey, Names::recording, -36.0f }, { Name::goingOnAfterXml, Names::recording, -37.0f } }, std::nullopt },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        SessionFixture f;
        const auto recording = f.makeRecording ("Talk.wav", 1000);
        const auto key = keyOf (recording, false), earlierKey = keyOf (recording, true);
        ASSERT_NE (key, earlierKey);
        const auto sessions = f.data / "Sessions";
        const auto fileOf = [&] (Name name)
        {
            switch (name)
            {
                case Name::current:         return sessions.getChildFile ("Talk - " + key + ".xml");
                case Name::keyAlone:        return sessions.getChildFile (key + ".xml");
                case Name::cutShorter:      return sessions.getChildFile ("Ta - " + key + ".xml");
                case Name::earlierKey:      return sessions.getChildFile ("Talk - " + earlierKey + ".xml");
                case Name::earlierKeyAlone: return sessions.getChildFile (earlierKey + ".xml");
                case Name::longerKey:       return sessions.getChildFile ("Talk - 1" + key + ".xml");
                case Name::goingOnAfterXml: return sessions.getChildFile ("Talk - " + key + ".xml.bak");
            }
            return juce::File();
        };

        juce::File expectedFile = RecordingMemory::currentFileFor (recording, f.data.get());
        for (const auto& memory : row.memories)
        {
            auto settings = editedSettings();
            settings.threshold = memory.threshold;
            const auto path = memory.names == Names::otherCase ? recording.getSiblingFile ("talk.wav").getFullPathName()
                                                               : recording.getFullPathName();
            const auto file = fileOf (memory.name);
            ASSERT_TRUE (vellora::test::writeSession (file, path, memory.names == Names::otherSize ? 1001 : 1000, settings));
            ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (memory.ageSeconds)));
            if (row.found == memory.threshold)
                expectedFile = file;
        }

        const auto stored = RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get());
        ASSERT_EQ (stored.has_value(), row.found.has_value());
        if (stored)
        {
            EXPECT_EQ (stored->settings.threshold, *row.found);
        }
        EXPECT_EQ (RecordingMemory::fileFor (recording, f.data.get()), expectedFile);
    }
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

    // A memory that names the recording in other letter case names another
    // recording, where names tell case apart.
    ASSERT_TRUE (vellora::test::writeSession (RecordingMemory::currentFileFor (recording, f.data.get()),
                                              recording.getFullPathName().toUpperCase(), recording.getSize(),
                                              editedSettings()));
    EXPECT_FALSE (RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), f.data.get()).has_value());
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

TEST (RecordingMemory, IsFoundWhereverItsDataFolderWent)
{
    // A recording with a long name (200 bytes, an accent among them) is
    // edited while the data folder lies on one file system, and the folder
    // then goes to another: copied as it is, or by the program's own first
    // copy into a "Data" folder beside it. Its memory arrives under a name
    // that fits there (cut to 143 bytes, or its key alone where the drive
    // takes only ASCII names), its edits are offered, and the next change
    // is kept there too.
    using Disk = DiskFolder::Kind;
    const struct
    {
        const char* what;
        Disk from, to;
        bool programsCopy;
    } rows[] = {
        { "written under 143 bytes, the folder copied to an ordinary disk", Disk::shortNames, Disk::ordinary, false },
        { "written under 143 bytes, the program's copy onto an ordinary disk", Disk::shortNames, Disk::ordinary, true },
        { "written on an ordinary disk, the program's copy under 143 bytes", Disk::ordinary, Disk::shortNames, true },
        { "written on an ordinary disk, the program's copy onto FAT", Disk::ordinary, Disk::fat, true },
    };

    juce::StringArray notTried;
    int tried = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const DiskFolder from (row.from), to (row.to);
        if (const auto why = from.whyNot() + to.whyNot(); why.isNotEmpty())
        {
            notTried.addIfNotAlreadyThere (why);
            continue;
        }
        ++tried;

        SessionFixture f;
        const auto recording = f.makeRecording (juce::String::fromUTF8 ("caf\xc3\xa9 ") + juce::String::repeatedString ("r", 190) + ".wav");
        ASSERT_EQ (recording.getFileName().getNumBytesAsUTF8(), 200);
        const auto written = from.folder().getChildFile ("appdata/Vellora");
        ::setenv ("VELLORA_DATA_DIR", written.getFullPathName().toRawUTF8(), 1);
        f.openAndAnalyse (recording);
        f.host.controls = editedSettings();
        f.saveNow();
        ASSERT_TRUE (f.memory.isSaved());

        juce::File moved;
        if (row.programsCopy)
        {
            DataFolderPlaces places;
            places.programFolder = to.folder().getChildFile ("program");
            places.userAppData = from.folder().getChildFile ("appdata");
            moved = places.programFolder.getChildFile ("Data");
            ASSERT_TRUE (moved.createDirectory().wasOk());
            EXPECT_EQ (migrateDataFolder (places), "") << "nothing was left behind";
        }
        else
        {
            moved = to.folder().getChildFile ("copied");
            vellora::test::runProgram ({ "cp", "-R", written.getFullPathName(), moved.getFullPathName() });
        }
        ASSERT_EQ (moved.getChildFile ("Sessions").getNumberOfChildFiles (juce::File::findFiles), 1) << "the memory arrived";

        ::setenv ("VELLORA_DATA_DIR", moved.getFullPathName().toRawUTF8(), 1);
        f.host.controls = freshSettings();
        f.openAndAnalyse (recording);
        ASSERT_TRUE (f.memory.getRemembered().has_value()) << "its edits are offered";
        EXPECT_TRUE (*f.memory.getRemembered() == editedSettings());
        ASSERT_EQ (f.host.questions.size(), 1u);
        f.host.questions[0].onAnswer (RecordingMemory::continueEdits);

        f.host.controls.fade = 25.0f;
        f.saveNow();
        EXPECT_TRUE (f.memory.isSaved()) << "written, not failed";
        const auto stored = RecordingMemory::load (recording, vellora::test::anyRecordingLength, freshSettings(), moved);
        ASSERT_TRUE (stored.has_value());
        EXPECT_EQ (stored->settings.fade, 25.0f);
    }
    if (tried == 0)
        GTEST_SKIP() << notTried.joinIntoString ("; ").toStdString();
    for (const auto& reason : notTried)
        std::printf ("Not tried: %s\n", reason.toRawUTF8());
}

TEST (RecordingMemory, OnAUsbStickEachRecordingKeepsAMemoryOfItsOwn)
{
    // A data folder on a FAT or exFAT drive (a "Data" folder beside the
    // program on a USB stick) ignores letter case in names, and FAT's
    // driver takes only ASCII names. "Take.wav" and "take.wav" beside each
    // other are two recordings: neither is offered the other's edits, and
    // each keeps its memory when the other is edited. A recording with an
    // accent in its name is remembered, under its key alone where the drive
    // refuses its name.
    using vellora::test::DriveImage;
    const struct
    {
        const char* what;
        DriveImage::Kind kind;
        bool takesAccents;
    } drives[] = {
        { "FAT", DriveImage::Kind::fat, false },
        { "exFAT", DriveImage::Kind::exfat, true },
    };

    juce::StringArray notTried;
    int tried = 0;
    for (const auto& drive : drives)
    {
        SCOPED_TRACE (drive.what);
        const DriveImage stick (drive.kind, ::getuid());
        if (! stick.isMounted())
        {
            notTried.addIfNotAlreadyThere (stick.whyNot());
            continue;
        }
        ++tried;

        SessionFixture f;
        const auto dataFolder = stick.folder().getChildFile ("Data");
        ::setenv ("VELLORA_DATA_DIR", dataFolder.getFullPathName().toRawUTF8(), 1);
        const auto capital = f.makeRecording ("Take.wav"), small = f.makeRecording ("take.wav");
        const auto accented = f.makeRecording (juce::String::fromUTF8 ("caf\xc3\xa9.wav"));

        const auto edit = [&] (const juce::File& recording, float threshold)
        {
            f.host.controls = freshSettings();
            f.openAndAnalyse (recording);
            f.host.controls.threshold = threshold;
            f.saveNow();
            EXPECT_TRUE (f.memory.isSaved()) << "written, not failed";
        };
        const auto offered = [&] (const juce::File& recording) { return thresholdOffered (f, recording); };

        edit (capital, -31.0f);
        EXPECT_EQ (offered (small), std::nullopt) << "take.wav isn't offered Take.wav's edits";
        edit (small, -32.0f);
        EXPECT_EQ (offered (capital), -31.0f) << "Take.wav's memory still stands";
        EXPECT_EQ (offered (small), -32.0f);

        edit (accented, -33.0f);
        EXPECT_EQ (offered (accented), -33.0f);
        EXPECT_EQ (RecordingMemory::currentFileFor (accented, dataFolder).existsAsFile(), drive.takesAccents);
        EXPECT_EQ (RecordingMemory::keyOnlyFileFor (accented, dataFolder).existsAsFile(), ! drive.takesAccents);
        EXPECT_EQ (dataFolder.getChildFile ("Sessions").getNumberOfChildFiles (juce::File::findFiles), 3) << "no temporary file is left";
    }
    if (tried == 0)
        GTEST_SKIP() << notTried.joinIntoString ("; ").toStdString();
    for (const auto& reason : notTried)
        std::printf ("Not tried: %s\n", reason.toRawUTF8());
}

TEST (RecordingMemory, OnAUsbStickAnEarlierVersionsMemoryStandsWhenARecordingOfOtherCaseIsEdited)
{
    // An earlier version named Take.wav's memory after its path lower-cased:
    // the very key take.wav has now. On a drive that ignores letter case,
    // take.wav's memory would take that name over; it takes one with a
    // number instead, and both are offered to their own recordings.
    using vellora::test::DriveImage;
    const DriveImage stick (DriveImage::Kind::fat, ::getuid());
    if (! stick.isMounted())
        GTEST_SKIP() << stick.whyNot().toStdString();

    SessionFixture f;
    const auto dataFolder = stick.folder().getChildFile ("Data");
    ::setenv ("VELLORA_DATA_DIR", dataFolder.getFullPathName().toRawUTF8(), 1);
    const auto capital = f.makeRecording ("Take.wav"), small = f.makeRecording ("take.wav");
    const auto earlierKey = keyOf (capital, true);
    ASSERT_EQ (keyOf (small, false), earlierKey) << "the scene needs a path in lower case for take.wav";

    const auto sessions = dataFolder.getChildFile ("Sessions");
    ASSERT_TRUE (sessions.createDirectory().wasOk());
    const auto root = SessionXml::create (editedSettings(), { capital.getFullPathName(), capital.getSize(), {} });
    ASSERT_TRUE (SessionXml::writeFile (*root, sessions.getChildFile ("Take - " + earlierKey + ".xml")));

    const auto offered = [&] (const juce::File& recording) { return thresholdOffered (f, recording); };

    EXPECT_EQ (offered (small), std::nullopt);
    f.host.controls = freshSettings();
    f.openAndAnalyse (small);
    f.host.controls.threshold = -32.0f;
    f.saveNow();
    EXPECT_TRUE (f.memory.isSaved());

    EXPECT_EQ (offered (capital), editedSettings().threshold) << "Take.wav's memory still stands";
    EXPECT_EQ (offered (small), -32.0f);
    EXPECT_EQ (sessions.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (RecordingMemory, FindsAMemoryUnderTheNameAnEarlierVersionGaveIt)
{
    // Earlier versions named a memory after the recording's whole name
    // without its extension (a name's first '.' never began one), only the
    // bytes that aren't UTF-8 shown as U+FFFD: control characters and the
    // characters other systems refuse were kept. The path in the memory
    // was that same stand-in, beside the bytes, and the key was that of the
    // path lower-cased. Such a memory is read, and the next save writes the
    // current name beside it.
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
        { "capitals", "Take One.WAV", "Take One", "Take One.WAV", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        SessionFixture f;
        FilesOfOtherBytes made;
        const auto recording = fileOfBytes (f.files.get(), row.name);
        ASSERT_TRUE (made.zeros (recording, 1000));
        const auto key = keyOf (recording, true);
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
    const auto older = RecordingMemory::keyOnlyFileFor (recording, f.data.get());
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
