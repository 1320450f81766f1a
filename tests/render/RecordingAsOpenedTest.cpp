// An export is made of the recording as it was opened, read whole, or it
// fails before it replaces anything; its check says what it couldn't read.
// The recordings are changed after they were opened as recorders, sync
// tools and failing drives change them: written over or cut short in place,
// grown, a new file moved to the name, a stretch of a card that answers EIO
// (the test share, tests/support/share-fs, plays it).

#include "render/EditedWavWriter.h"
#include "render/ExportRenderer.h"
#include "render/ReadBackCheck.h"
#include "render/RecordingAsOpened.h"
#include "render/RecordingReader.h"
#include "storage/OpenedFile.h"

#include "RenderTestSupport.h"
#include "support/ShareMount.h"
#include "support/SpeechExport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <memory>
#include <regex>

using namespace vellora::test;

namespace
{
const ExportOptions twentyFourBits { 0.0, 24, 0, 0.0f }; // no dither: an export of it may go in parts
const juce::String previousExport ("the previous export");
constexpr auto onwards = std::numeric_limits<juce::int64>::max();

/** The recordings: the speech WAV (24-bit mono, 48 kHz) and a speech MP3. */
struct Fixture
{
    const char* data;
    const char* name; // the name it is opened under
};
const Fixture wav { "speech-48k-mono.wav", "take.wav" };
const Fixture mp3 { "speech-48k-mono-vbr.mp3", "take.mp3" };

/** The whole recording with a cut of a sixth of it, 10 ms fades. */
EditPlan cutPlanOf (const juce::File& recording)
{
    const auto reader = openRecordingFile (testFormats(), recording);
    const auto length = reader != nullptr ? (std::int64_t) reader->lengthInSamples : 0;
    return buildEditMap ({ { 0, length / 3 }, { length / 2, length } }, length, 480, cutLayout);
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Writes bytes at a place of a file, in place (the same file, no truncation). */
void writeInPlace (const juce::File& file, std::int64_t at, const void* bytes, size_t count)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (::pwrite (fd, bytes, count, (off_t) at), (ssize_t) count);
    ::close (fd);
}

//==============================================================================
/** What happens to the recording after it was opened. */
using Change = std::function<void (const juce::File& recording)>;

/** Other sound over this one's bytes from its first kilobytes on, as a
    recorder writes a new take under the same name: the same size. */
void writtenOver (const juce::File& recording)
{
    const auto size = recording.getSize();
    auto bytes = bytesOf (recording);
    auto* data = static_cast<char*> (bytes.getData());
    for (auto i = (size_t) 4096; i < bytes.getSize(); ++i)
        data[i] = (char) (data[i] ^ 0x5a);
    writeInPlace (recording, 4096, data + 4096, bytes.getSize() - 4096);
    EXPECT_EQ (recording.getSize(), size);
}

void cutShort (const juce::File& recording)
{
    ASSERT_EQ (::truncate (recording.getFullPathName().toRawUTF8(), (off_t) (recording.getSize() * 2 / 3)), 0);
}

void grown (const juce::File& recording)
{
    const std::vector<char> more (4096, 0x11);
    writeInPlace (recording, recording.getSize(), more.data(), more.size());
}

/** Another file moved to the recording's name, as recorders and sync tools save. */
void replacedAtItsName (const juce::File& recording)
{
    const auto fresh = recording.getSiblingFile ("fresh");
    ASSERT_TRUE (dataFile ("speech-events-48k-mono.wav").copyFileTo (fresh));
    ASSERT_EQ (::rename (fresh.getFullPathName().toRawUTF8(), recording.getFullPathName().toRawUTF8()), 0);
}

/** Read, and its mode changed: only the times of the last read and change of status move. */
void readAndMadePrivate (const juce::File& recording)
{
    ASSERT_TRUE (recording.loadFileAsString().isNotEmpty());
    ASSERT_EQ (::chmod (recording.getFullPathName().toRawUTF8(), 0600), 0);
}

/** Where reads of a file of `size` bytes begin to fail, and how many bytes fail. */
struct BadBytes
{
    std::int64_t (*from) (std::int64_t size);
    juce::int64 count;

    /** Makes the share fail reads of these bytes of a file of it; returns where they begin. */
    std::int64_t failOn (ShareMount& share, const juce::File& file) const
    {
        const auto start = from (file.getSize());
        share.failReads (file.getFileName(), start, count == onwards ? onwards : start + count);
        return start;
    }
};
const BadBytes badStretch { [] (std::int64_t size) { return size / 2; }, 200000 }; // a bad stretch of a card
const BadBytes drivePulled { [] (std::int64_t) -> std::int64_t { return 4096; }, onwards }; // nothing reads any more

/** A fresh copy of a recording, opened, in the folder of a test's row. */
struct OpenedCopy
{
    const Fixture& fixture;
    juce::File folder, recording;
    EditPlan plan;
    std::shared_ptr<const OpenedFile> opened;
};

/** Runs `test` for each recording, exported in one run and in parts, on a
    fresh copy opened in a folder of its own, or on the test share where
    reads are to fail there; whatever the test leaves in the share's folder
    goes afterwards. */
void forEachOpenedCopy (const char* what, ShareMount& share, bool onShare,
                        const std::function<void (const OpenedCopy&, int parts)>& test)
{
    for (const auto* fixture : { &wav, &mp3 })
    {
        for (const int parts : { 1, 4 })
        {
            SCOPED_TRACE (juce::String (what) + ", " + fixture->name + (parts == 1 ? ", in one run" : ", in parts"));
            TempFolder local;
            const auto folder = onShare ? share.folder() : local.get();
            const auto recording = folder.getChildFile (fixture->name);
            ASSERT_TRUE (dataFile (fixture->data).copyFileTo (recording));
            const OpenedCopy copy { *fixture, folder, recording, cutPlanOf (recording), OpenedFile::open (recording) };
            ASSERT_GT (copy.plan.outputLength, 0);
            ASSERT_NE (copy.opened, nullptr);
            test (copy, parts);
            share.readsWork();
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
                f.deleteFile();
        }
    }
}

juce::String changedText (const char* name)
{
    return juce::String (name) + " changed on disk after it was opened. Open it again to export it; nothing was saved.";
}

/** The seconds of "near m:ss.s in the recording", or -1 when the text has none. */
double nearTime (const juce::String& text)
{
    std::smatch m;
    const auto s = text.toStdString();
    if (! std::regex_search (s, m, std::regex ("near (\\d+):(\\d\\d\\.\\d) in the recording")))
        return -1.0;
    return std::stod (m[1].str()) * 60.0 + std::stod (m[2].str());
}

/** The time of a byte of the WAV fixture's samples (a 44-byte header, 3 bytes a frame). */
double wavTimeOfByte (std::int64_t byte)
{
    return (double) ((byte - 44) / 3) / 48000.0;
}
} // namespace

//==============================================================================
TEST (RecordingAsOpened, AnExportIsMadeOfTheRecordingAsOpenedOrFailsBeforeItReplacesAnything)
{
    enum class Outcome
    {
        sameAsBefore, /**< The export of the file as opened, byte for byte, and it passes its check. */
        changed,      /**< "... changed on disk after it was opened ..." */
        unreadable,   /**< "Part of ... couldn't be read (Input/output error) ..." */
    };
    const struct
    {
        const char* what;
        Change change;           // on a local folder
        const BadBytes* badReads; // else on the test share, whose reads of these bytes fail
        Outcome outcome;
    } cases[] = {
        { "written over in place", writtenOver, nullptr, Outcome::changed },
        { "cut short in place", cutShort, nullptr, Outcome::changed },
        { "grown while open", grown, nullptr, Outcome::changed },
        { "another file moved to its name", replacedAtItsName, nullptr, Outcome::sameAsBefore },
        { "read and its mode changed", readAndMadePrivate, nullptr, Outcome::sameAsBefore },
        { "a stretch that can't be read", {}, &badStretch, Outcome::unreadable },
        { "its drive pulled", {}, &drivePulled, Outcome::unreadable },
    };

    ShareMount share (ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());

    for (const auto& c : cases)
    {
        forEachOpenedCopy (c.what, share, c.badReads != nullptr, [&] (const OpenedCopy& copy, int parts)
        {
            const auto& recording = copy.recording;
            const auto* name = copy.fixture.name;
            const auto before = copy.folder.getChildFile ("before.wav"), target = copy.folder.getChildFile ("take_vl.wav");
            {
                RecordingAsOpened asOpened (testFormats(), recording, copy.opened);
                ASSERT_EQ (writeEditedWav (asOpened, before, copy.plan, {}, {}, twentyFourBits, parts), juce::String());
            }
            ASSERT_TRUE (target.replaceWithText (previousExport));

            const auto badFrom = c.badReads != nullptr ? c.badReads->failOn (share, recording) : 0;
            if (c.badReads == nullptr)
                c.change (recording);
            RecordingAsOpened asOpened (testFormats(), recording, copy.opened);
            const auto result = writeEditedWav (asOpened, target, copy.plan, {}, {}, twentyFourBits, parts);
            share.readsWork();

            if (c.outcome == Outcome::sameAsBefore)
            {
                EXPECT_EQ (result, juce::String());
                EXPECT_TRUE (bytesOf (target) == bytesOf (before)) << "the export of the file that was opened";
                RecordingAsOpened checked (testFormats(), recording, copy.opened);
                const auto check = checkSavedFile (checked, target, copy.plan, {}, twentyFourBits, {}, parts);
                EXPECT_TRUE (check.passed) << check.report;
            }
            else
            {
                if (c.outcome == Outcome::changed)
                {
                    EXPECT_EQ (result, changedText (name));
                }
                else
                {
                    EXPECT_TRUE (result.startsWith ("Part of " + juce::String (name) + " couldn't be read (Input/output error)")) << result;
                    EXPECT_TRUE (result.endsWith ("; nothing was saved.")) << result;
                    // Where the WAV file's samples were read, the time of the
                    // block that met the bad bytes (an MP3's are all read as
                    // it opens).
                    if (&copy.fixture == &wav && c.badReads == &badStretch)
                    {
                        const auto bad = wavTimeOfByte (badFrom);
                        const auto shown = nearTime (result);
                        EXPECT_LE (shown, bad + 0.05) << result;
                        EXPECT_GE (shown, bad - (double) ExportRenderer::blockFrames / 48000.0 - 0.05) << result;
                    }
                }
                EXPECT_EQ (target.loadFileAsString(), previousExport) << "the earlier export stays as it was";
            }
            const auto names = copy.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
            EXPECT_EQ (names.size(), 3) << "no temporary file is left";
        });
    }
}

TEST (RecordingAsOpened, TheCheckSaysWhatItCouldntReadAndCountsNoneOfItAsDiffering)
{
    const auto savedUnreadable = [] (const char*) { return juce::String ("Check failed: couldn't read the saved file back."); };
    const auto recordingUnreadable = [] (const char* name) { return "Check failed: part of " + juce::String (name) + " couldn't be read (Input/output error)"; };
    const auto recordingChanged = [] (const char* name) { return "Check failed: " + juce::String (name) + " changed on disk after it was opened."; };
    const struct
    {
        const char* what;
        bool savedFile;            // the saved file's reads fail; else the recording's
        const BadBytes* badReads;  // the bytes that fail, on the test share; none: the recording is written over in place
        std::function<juce::String (const char*)> report; // how the report starts
    } cases[] = {
        { "a stretch of the saved file", true, &badStretch, savedUnreadable },
        { "the saved file's drive pulled", true, &drivePulled, savedUnreadable },
        { "a stretch of the recording", false, &badStretch, recordingUnreadable },
        { "the recording's drive pulled", false, &drivePulled, recordingUnreadable },
        { "the recording written over", false, nullptr, recordingChanged },
    };

    ShareMount share (ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());

    for (const auto& c : cases)
    {
        forEachOpenedCopy (c.what, share, c.badReads != nullptr, [&] (const OpenedCopy& copy, int parts)
        {
            const auto target = copy.folder.getChildFile ("take_vl.wav");
            {
                RecordingAsOpened asOpened (testFormats(), copy.recording, copy.opened);
                ASSERT_EQ (writeEditedWav (asOpened, target, copy.plan, {}, {}, twentyFourBits, parts), juce::String());
            }
            const auto saved = bytesOf (target);

            const auto& failing = c.savedFile ? target : copy.recording;
            if (c.badReads != nullptr)
                c.badReads->failOn (share, failing);
            else
                writtenOver (copy.recording);

            RecordingAsOpened asOpened (testFormats(), copy.recording, copy.opened);
            const auto r = checkSavedFile (asOpened, target, copy.plan, {}, twentyFourBits, {}, parts);
            share.readsWork();

            EXPECT_FALSE (r.passed);
            EXPECT_TRUE (r.report.startsWith (c.report (copy.fixture.name))) << r.report;
            EXPECT_FALSE (r.report.contains ("differ")) << r.report;
            EXPECT_EQ (r.renderMismatches + r.keptMismatches + r.pauseNonSilent, 0);
            EXPECT_TRUE (bytesOf (target) == saved) << "the check never changes the file";
        });
    }
}
