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
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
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

/** Another file of the same size and time of last write moved to the
    recording's name on the server of a share that serves files by name (as
    shares over SSH do), which numbers a file by its name: through the
    share nothing tells the two apart, and opening the name again opens the
    other file. */
void replacedOnTheServer (ShareMount& byName, const juce::File& recording)
{
    const auto atServer = byName.backing().getChildFile (recording.getFileName());
    const auto fresh = byName.backing().getChildFile ("fresh");
    auto bytes = bytesOf (atServer);
    auto* data = static_cast<char*> (bytes.getData());
    for (auto i = (size_t) 4096; i < bytes.getSize(); ++i)
        data[i] = (char) (data[i] ^ 0x5a);
    ASSERT_TRUE (fresh.replaceWithData (bytes.getData(), bytes.getSize()));

    struct stat was {};
    ASSERT_EQ (::stat (atServer.getFullPathName().toRawUTF8(), &was), 0);
    const timespec times[] = { was.st_atim, was.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, fresh.getFullPathName().toRawUTF8(), times, 0), 0);
    ASSERT_EQ (::rename (fresh.getFullPathName().toRawUTF8(), atServer.getFullPathName().toRawUTF8()), 0);

    struct stat seen {};
    ASSERT_EQ (::stat (recording.getFullPathName().toRawUTF8(), &seen), 0);
    EXPECT_EQ (seen.st_size, was.st_size);
    EXPECT_EQ (seen.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ (seen.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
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
    fresh copy opened in a folder of its own, or on a test share (null: a
    local folder); whatever the test leaves in the share's folder goes
    afterwards. */
void forEachOpenedCopy (const char* what, ShareMount* share, const std::function<void (const OpenedCopy&, int parts)>& test)
{
    for (const auto* fixture : { &wav, &mp3 })
    {
        for (const int parts : { 1, 4 })
        {
            SCOPED_TRACE (juce::String (what) + ", " + fixture->name + (parts == 1 ? ", in one run" : ", in parts"));
            TempFolder local;
            const auto folder = share != nullptr ? share->folder() : local.get();
            const auto recording = folder.getChildFile (fixture->name);
            ASSERT_TRUE (dataFile (fixture->data).copyFileTo (recording));
            const OpenedCopy copy { *fixture, folder, recording, cutPlanOf (recording), OpenedFile::open (recording) };
            ASSERT_GT (copy.plan.outputLength, 0);
            ASSERT_NE (copy.opened, nullptr);
            test (copy, parts);
            if (share != nullptr)
                share->readsWork();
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
    ShareMount share (ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());
    ShareMount byName (ShareMount::Rules::numbered);
    ASSERT_TRUE (byName.isMounted());

    const struct
    {
        const char* what;
        Change change;            // on a local folder, or on `where`
        const BadBytes* badReads; // else on the test share, whose reads of these bytes fail
        Outcome outcome;
        ShareMount* where = nullptr;
    } cases[] = {
        { "written over in place", writtenOver, nullptr, Outcome::changed },
        { "cut short in place", cutShort, nullptr, Outcome::changed },
        { "grown while open", grown, nullptr, Outcome::changed },
        { "another file moved to its name", replacedAtItsName, nullptr, Outcome::sameAsBefore },
        { "read and its mode changed", readAndMadePrivate, nullptr, Outcome::sameAsBefore },
        { "a stretch that can't be read", {}, &badStretch, Outcome::unreadable, &share },
        { "its drive pulled", {}, &drivePulled, Outcome::unreadable, &share },
        { "another file moved to its name on the server of a share that serves by name",
          [&byName] (const juce::File& recording) { replacedOnTheServer (byName, recording); }, nullptr,
          Outcome::sameAsBefore, &byName },
    };

    for (const auto& c : cases)
    {
        forEachOpenedCopy (c.what, c.where, [&] (const OpenedCopy& copy, int parts)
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
        forEachOpenedCopy (c.what, c.badReads != nullptr ? &share : nullptr, [&] (const OpenedCopy& copy, int parts)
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

//==============================================================================
namespace
{
/** The first six seconds of the speech WAV in another format the framework writes. */
juce::File speechAs (const juce::File& made, const char* extension, int quality)
{
    auto& formats = testFormats();
    const std::unique_ptr<juce::AudioFormatReader> in (formats.createReaderFor (dataFile ("speech-48k-mono.wav")));
    auto* format = formats.findFormatForFileExtension (extension);
    auto out = std::make_unique<juce::FileOutputStream> (made);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (out.get(), in->sampleRate, in->numChannels, 16, {}, quality));
    if (writer == nullptr)
        return {};
    out.release();
    writer->writeFromAudioReader (*in, 0, (juce::int64) (6 * in->sampleRate));
    return made;
}

/** The first `bytes` bytes of `source` as `file`: a copy cut short. */
juce::File firstBytes (const juce::File& source, const juce::File& file, size_t bytes)
{
    const auto data = bytesOf (source);
    file.replaceWithData (data.getData(), std::min (bytes, data.getSize()));
    return file;
}

/** A copy of the speech WAV whose data chunk (and RIFF size) claim `declared` bytes. */
juce::File speechDeclaring (const juce::File& file, std::uint32_t declared)
{
    auto data = bytesOf (dataFile ("speech-48k-mono.wav"));
    auto* bytes = static_cast<char*> (data.getData());
    for (size_t i = 12; i + 8 <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0)
        {
            const auto riff = (std::uint32_t) i + declared; // the bytes after the RIFF header's own 8
            for (int b = 0; b < 4; ++b)
            {
                bytes[i + 4 + (size_t) b] = (char) ((declared >> (8 * b)) & 0xff);
                bytes[4 + b] = (char) ((riff >> (8 * b)) & 0xff);
            }
            break;
        }
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

/** What the export renders of a recording opened by name in one run, as
    every export was made before it read the file it opened. */
std::vector<std::vector<float>> renderedByName (const juce::File& recording, const EditPlan& plan)
{
    const auto reader = openRecordingFile (testFormats(), recording);
    ExportRenderer renderer (*reader, plan, {}, twentyFourBits);
    std::vector<std::vector<float>> out ((size_t) renderer.outputChannels());
    for (auto n = renderer.renderNextBlock(); n > 0; n = renderer.renderNextBlock())
        for (size_t c = 0; c < out.size(); ++c)
            out[c].insert (out[c].end(), renderer.getOutput()[c], renderer.getOutput()[c] + n);
    return out;
}
} // namespace

TEST (RecordingAsOpened, ARecordingThatReadsWholeExportsAsBeforeWhateverItsHeaderClaimsPastItsEnd)
{
    // Readers read past what a file holds where its header claims more (the
    // length of a WAV file is cut to its samples, a FLAC, Ogg or MP3 file
    // cut short is read to its end): past the size it had, a read delivers
    // nothing and fails nothing.
    TempFolder folder;
    const struct
    {
        const char* what;
        juce::File file;
    } cases[] = {
        { "a data chunk declaring 4 GB", speechDeclaring (folder / "4gb.wav", 0xffffffffu) },
        { "a data chunk declaring an odd count past the end", speechDeclaring (folder / "odd.wav", 3000001) },
        { "a WAV cut in the middle of a frame", firstBytes (dataFile ("speech-48k-mono.wav"), folder / "cut.wav", 300001) },
        { "a FLAC file cut short", firstBytes (speechAs (folder / "whole.flac", ".flac", 5), folder / "cut.flac", 150001) },
        { "an Ogg Vorbis file cut short", firstBytes (speechAs (folder / "whole.ogg", ".ogg", 4), folder / "cut.ogg", 40001) },
        { "an MP3 file cut short", firstBytes (dataFile ("speech-48k-mono-vbr.mp3"), folder / "cut.mp3", 30001) },
        { "an MP3 file cut in a frame", dataFile ("speech-32k-mono-cut.mp3") },
        { "an MP3 file whose header counts too few frames", dataFile ("speech-32k-mono-undercount.mp3") },
        // Written by other programs, in mono and stereo.
        { "a stereo WAV", dataFile ("speech-44k1-stereo-16bit.wav") },
        { "a stereo MP3 of another encoder", dataFile ("speech-by-ffmpeg-lame-48k-stereo.mp3") },
        { "a mono MP3 of another encoder", dataFile ("speech-by-shine-48k-mono.mp3") },
        { "a stereo layer II file of another encoder", dataFile ("speech-by-ffmpeg-mp2-48k-stereo.mp3") },
    };

    for (const auto& c : cases)
    {
        for (const int parts : { 1, 4 })
        {
            SCOPED_TRACE (juce::String (c.what) + (parts == 1 ? ", in one run" : ", in parts"));
            const auto plan = cutPlanOf (c.file);
            ASSERT_GT (plan.outputLength, 0);
            const auto opened = OpenedFile::open (c.file);
            ASSERT_NE (opened, nullptr);
            const auto target = folder / "export.wav";

            RecordingAsOpened asOpened (testFormats(), c.file, opened);
            EXPECT_EQ (writeEditedWav (asOpened, target, plan, {}, {}, twentyFourBits, parts), juce::String());
            EXPECT_FALSE (asOpened.readFailed());

            RecordingAsOpened checked (testFormats(), c.file, opened);
            const auto check = checkSavedFile (checked, target, plan, {}, twentyFourBits, {}, parts);
            EXPECT_TRUE (check.passed) << check.report;

            // Sample for sample what an export of the file read by name was.
            const auto expected = renderedByName (c.file, plan);
            const auto saved = openRecordingFile (testFormats(), target);
            ASSERT_NE (saved, nullptr);
            ASSERT_EQ (saved->lengthInSamples, (juce::int64) expected[0].size());
            juce::AudioBuffer<float> got ((int) saved->numChannels, (int) saved->lengthInSamples);
            ASSERT_TRUE (saved->read (&got, 0, got.getNumSamples(), 0, true, true));
            std::int64_t differing = 0;
            for (int ch = 0; ch < got.getNumChannels(); ++ch)
                for (int i = 0; i < got.getNumSamples(); ++i)
                    differing += got.getSample (ch, i) != expected[(size_t) ch][(size_t) i];
            EXPECT_EQ (differing, 0);
            target.deleteFile();
        }
    }
}

TEST (RecordingAsOpened, SavingOverTheOpenedRecordingUnderAnotherNameIsRefused)
{
    // The recording exported is the file that was opened: once a new file
    // took its name and the opened one lives on under another, saving over
    // that other name would put the export in place of the very recording
    // it is made of.
    TempFolder folder;
    const auto recording = folder / "take.wav";
    ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (recording));
    const auto original = bytesOf (recording);
    const auto plan = cutPlanOf (recording);
    const auto opened = OpenedFile::open (recording);
    ASSERT_NE (opened, nullptr);

    // A recorder keeps the earlier take under another name and saves a new one under the name.
    const auto kept = folder / "take (1).wav";
    ASSERT_EQ (::rename (recording.getFullPathName().toRawUTF8(), kept.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (dataFile ("speech-events-48k-mono.wav").copyFileTo (recording));

    RecordingAsOpened asOpened (testFormats(), recording, opened);
    EXPECT_EQ (writeEditedWav (asOpened, kept, plan, {}, {}, twentyFourBits, 1),
               "Saving over the original recording isn't allowed.");
    EXPECT_TRUE (bytesOf (kept) == original) << "the recording opened is still on disk, byte for byte";
}

TEST (RecordingAsOpened, AFailedReadOfACompressedRecordingFailsTheExportInsteadOfHangingIt)
{
    // A decoder that asks for more bytes is told the file ended, not only
    // handed none: the framework's FLAC decoder otherwise asks again, and
    // again, for ever, and the export can't even be cancelled.
    ShareMount share (ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());
    TempFolder folder;
    const struct
    {
        const char* what;
        juce::File made;
    } cases[] = {
        { "FLAC", speechAs (folder / "take.flac", ".flac", 5) },
        { "Ogg Vorbis", speechAs (folder / "take.ogg", ".ogg", 4) },
    };
    for (const auto& c : cases)
    {
        for (const double at : { 0.3, 0.5, 0.8 })
        {
            SCOPED_TRACE (juce::String (c.what) + ", the bytes from " + juce::String (at) + " of the file on");
            const auto recording = share.folder().getChildFile (c.made.getFileName());
            ASSERT_TRUE (c.made.copyFileTo (recording));
            const auto plan = cutPlanOf (recording);
            const auto opened = OpenedFile::open (recording);
            ASSERT_NE (opened, nullptr);
            const auto target = share.folder().getChildFile ("take_vl.wav");
            ASSERT_TRUE (target.replaceWithText (previousExport));
            const auto from = (std::int64_t) ((double) recording.getSize() * at);
            share.failReads (recording.getFileName(), from, from + 2000);

            // In a process of its own, so that a hang ends as a failure.
            int out[2];
            ASSERT_EQ (::pipe (out), 0);
            const auto child = ::fork();
            ASSERT_GE (child, 0);
            if (child == 0)
            {
                RecordingAsOpened asOpened (testFormats(), recording, opened);
                const auto result = writeEditedWav (asOpened, target, plan, {}, {}, twentyFourBits, 1).toStdString();
                [[maybe_unused]] const auto written = ::write (out[1], result.data(), result.size());
                ::_exit (0);
            }
            ::close (out[1]);
            pollfd done { out[0], POLLIN, 0 };
            const bool finished = ::poll (&done, 1, 120000) > 0;
            std::string result (1024, '\0');
            result.resize ((size_t) std::max<ssize_t> (0, finished ? ::read (out[0], result.data(), result.size()) : 0));
            ::close (out[0]);
            if (! finished)
                ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
            share.readsWork();

            EXPECT_TRUE (finished) << "the export still runs after two minutes";
            if (finished)
            {
                EXPECT_TRUE (juce::String (result).startsWith ("Part of " + c.made.getFileName() + " couldn't be read (Input/output error)")) << result;
            }
            EXPECT_EQ (target.loadFileAsString(), previousExport);
            recording.deleteFile();
            target.deleteFile();
        }
    }
}

//==============================================================================
namespace
{
/** Writes over a file in place as `cat other > file` does: the same file, cut to nothing and written anew. */
void copiedOverInPlace (const juce::File& from, const juce::File& file)
{
    const auto bytes = bytesOf (from);
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (::write (fd, bytes.getData(), bytes.getSize()), (ssize_t) bytes.getSize());
    ::close (fd);
}
} // namespace

TEST (RecordingAsOpened, PlaybackPlaysTheFileOpenedAndNothingOnceItChangedOnDisk)
{
    // Playback reads as it plays, long after the recording was opened. Its
    // reader reads the file that was opened whatever lies at the name now,
    // and once it finds that file changed on disk (written over in place by
    // `cp` or `cat >`, as in another format: new bytes the old format would
    // play as noise) it plays nothing more of it, and says so once.
    TempFolder folder;
    auto& formats = testFormats();
    const auto source = dataFile ("speech-48k-mono.wav");
    const std::unique_ptr<juce::AudioFormatReader> speech (formats.createReaderFor (source));
    ASSERT_NE (speech, nullptr);
    const auto length = (int) speech->lengthInSamples;
    juce::AudioBuffer<float> samples (1, length);
    ASSERT_TRUE (speech->read (&samples, 0, length, 0, true, true));

    // The take: 16 bits, peaks at -9 dBFS; the same speech as 32-bit float
    // at full scale, and the speech played backwards, to write over it.
    const auto peak = samples.getMagnitude (0, length);
    Channels quieter (1, std::vector<float> ((size_t) length)), louder = quieter, backwards = quieter;
    for (int i = 0; i < length; ++i)
    {
        const auto s = samples.getSample (0, i) / peak;
        quieter[0][(size_t) i] = s * juce::Decibels::decibelsToGain (-9.0f);
        louder[0][(size_t) i] = s;
        backwards[0][(size_t) (length - 1 - i)] = quieter[0][(size_t) i];
    }
    const auto take16 = folder / "take16.wav", float32 = folder / "float32.wav", reversed = folder / "reversed.wav";
    writeWav (take16, quieter, 48000.0, 16);
    writeFloatWav (float32, louder, 48000.0);
    writeWav (reversed, backwards, 48000.0, 16);

    const struct
    {
        const char* what;
        std::function<void (const juce::File& recording)> change;
        bool goesSilent; // else it plays the recording as opened to its end
    } cases[] = {
        { "written over in place in another format", [&] (const juce::File& r) { copiedOverInPlace (float32, r); }, true },
        { "written over in place in its own format", [&] (const juce::File& r) { copiedOverInPlace (reversed, r); }, true },
        { "another file moved to its name", [&] (const juce::File& r) {
              const auto fresh = folder / "fresh.wav";
              ASSERT_TRUE (float32.copyFileTo (fresh));
              ASSERT_EQ (::rename (fresh.getFullPathName().toRawUTF8(), r.getFullPathName().toRawUTF8()), 0); }, false },
    };

    constexpr int block = 4800, changeAt = 48000; // 0.1 s blocks; the change after the first second
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto recording = folder / "take.wav";
        ASSERT_TRUE (take16.copyFileTo (recording));
        // Written an hour ago: a write now is seen, however coarse the clock of the file system.
        const timespec anHourAgo[] = { { ::time (nullptr) - 3600, 0 }, { ::time (nullptr) - 3600, 0 } };
        ASSERT_EQ (::utimensat (AT_FDCWD, recording.getFullPathName().toRawUTF8(), anHourAgo, 0), 0);
        const auto expected = [&]
        {
            const std::unique_ptr<juce::AudioFormatReader> asOpened (formats.createReaderFor (recording));
            juce::AudioBuffer<float> all (1, (int) asOpened->lengthInSamples);
            asOpened->read (&all, 0, all.getNumSamples(), 0, true, true);
            return std::vector<float> (all.getReadPointer (0), all.getReadPointer (0) + all.getNumSamples());
        }();
        const auto opened = OpenedFile::open (recording);
        ASSERT_NE (opened, nullptr);

        // The reader that plays, and one that reads on whatever it meets.
        const RecordingReader playback (RecordingAsOpened (formats, opened).openReader (RecordingAsOpened::OnChange::silence));
        const RecordingReader readsOn (RecordingAsOpened (formats, opened).openReader());
        ASSERT_TRUE (playback.isValid());

        std::vector<float> played, readOn;
        std::vector<float> piece (block);
        float* const channels[] = { piece.data() };
        for (int at = 0; at < (int) expected.size(); at += block)
        {
            if (at == changeAt)
                c.change (recording);
            playback (at, block, channels, 1);
            played.insert (played.end(), piece.begin(), piece.end());
            readsOn (at, block, channels, 1);
            readOn.insert (readOn.end(), piece.begin(), piece.end());
        }
        played.resize (expected.size());
        readOn.resize (expected.size());

        // Up to the change, the recording as opened, sample for sample.
        ASSERT_GT (expected.size(), (size_t) changeAt + 96000);
        EXPECT_TRUE (std::equal (expected.begin(), expected.begin() + changeAt, played.begin()));
        if (c.goesSilent)
        {
            // After it, what playback had read before it (the recording as
            // opened: no more than a second), then nothing to the end.
            const auto silentFrom = std::mismatch (played.begin() + changeAt, played.end(), expected.begin() + changeAt).first;
            EXPECT_LE (silentFrom - played.begin(), changeAt + 48000) << "silent within a second of the change";
            EXPECT_LT (silentFrom, played.end()) << "nothing is played once the file changed";
            EXPECT_TRUE (std::all_of (silentFrom, played.end(), [] (float s) { return s == 0.0f; }))
                << "nothing is played once the file changed";
            EXPECT_TRUE (opened->wasNotedChanged());
            // What a reader that reads on plays instead: the new bytes, over
            // the recording's own peak or not its samples at all.
            const std::vector<float> noise (readOn.begin() + changeAt, readOn.end());
            EXPECT_FALSE (std::equal (noise.begin(), noise.end(), expected.begin() + changeAt));
        }
        else
        {
            EXPECT_TRUE (std::equal (expected.begin(), expected.end(), played.begin())) << "the file opened, to its end";
            EXPECT_FALSE (opened->wasNotedChanged());
        }
        recording.deleteFile();
    }
}

TEST (RecordingAsOpened, PlaybackReadsTheSamplesEveryReaderReadsInFilesOtherProgramsWrote)
{
    // Playback reads ahead through a stream of its own and jumps back and
    // forth at every cut and every seek: whatever wrote the file, and in
    // whatever format, it must read the samples the format's reader reads
    // straight from the file.
    auto& formats = testFormats();
    const char* const files[] = {
        "speech-by-ffmpeg-lame-48k-stereo.mp3", "speech-by-ffmpeg-lame-44k1-mono-vbr.mp3",
        "speech-by-ffmpeg-mp2-48k-stereo.mp3",  "speech-by-shine-44k1-stereo.mp3",
        "speech-44k1-stereo-16bit.wav",         "speech-48k-mono.wav",
    };
    for (const auto* name : files)
    {
        SCOPED_TRACE (name);
        const auto file = dataFile (name);
        const std::unique_ptr<juce::AudioFormatReader> straight (formats.createReaderFor (file));
        ASSERT_NE (straight, nullptr);
        const auto length = (int) straight->lengthInSamples, channels = (int) straight->numChannels;
        juce::AudioBuffer<float> expected (channels, length);
        ASSERT_TRUE (straight->read (&expected, 0, length, 0, true, true));

        const auto opened = OpenedFile::open (file);
        ASSERT_NE (opened, nullptr);
        const RecordingReader playback (RecordingAsOpened (formats, opened).openReader (RecordingAsOpened::OnChange::silence));
        ASSERT_TRUE (playback.isValid());
        ASSERT_EQ (playback.getLength(), length);

        // Blocks from the start, then jumps: far ahead, back near the start,
        // into the middle, and over the end.
        constexpr int block = 2048;
        std::vector<int> starts;
        for (int at = 0; at < length / 3; at += block)
            starts.push_back (at);
        for (const auto at : { (2 * length) / 3, 100, length / 2, length / 2 - 7 * block, length - block / 2 })
            starts.push_back (at);

        juce::AudioBuffer<float> piece (channels, block);
        for (const auto at : starts)
        {
            playback (at, block, piece.getArrayOfWritePointers(), channels);
            const auto n = std::min (block, length - at);
            for (int c = 0; c < channels; ++c)
                ASSERT_TRUE (std::equal (piece.getReadPointer (c), piece.getReadPointer (c) + n, expected.getReadPointer (c, at)))
                    << "channel " << c << ", the block at " << at;
        }
        EXPECT_FALSE (opened->wasNotedChanged());
    }
}
