// Hostile and odd files through the main component's opening code, each
// refused with the alert for an unreadable file or opened as what it really
// holds, never hanging or crashing the window; and settings files that would
// hold up or crash the start. How long each takes is measured in the
// benchmark (bench/HostileFilesBench.cpp).

#include "app/MainComponent.h"
#include "storage/AdvisoryFileLock.h"
#include "model/DataFolder.h"
#include "model/SessionXml.h"
#include "storage/PathValue.h"
#include "storage/SettingsFile.h"
#include "storage/ShortTemporaryFile.h"
#include "MainComponentTestSupport.h"
#include "support/DatedLeftovers.h"
#include "support/HostileFiles.h"
#include "support/NamesOfOtherBytes.h"
#include "support/OtherProcessLock.h"
#include "support/OtherUser.h"
#include "support/ShareMount.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

struct MainComponentHostileFilesProbe
{
    static void saveProject (MainComponent& m, const juce::File& f) { m.project.saveAsChosen (f, m.currentFile.getFullPathName()); }
    static void exportTo (MainComponent& m, const juce::File& f) { m.exportCommand.exportTo (f); }
    static void saveOpenProject (MainComponent& m) { m.project.save(); }
    static juce::File proposedExport (MainComponent& m) { return m.exportCommand.proposedFile(); }
    static juce::String nameShown (MainComponent& m) { return m.nameLabel.getText(); }
    static std::string otherTrackBytes (MainComponent& m) { return m.otherTrack.getFullPathName().toRawUTF8(); }
    /** The measurements an export waits for ("One moment") are under way. */
    static bool measuring (MainComponent& m)
    {
        return m.humScanJob.isRunning() || m.humTonesJob.isRunning() || m.loudnessMeasurementJob.isRunning()
            || m.loudnessRenderJob.isRunning() || m.isProcessedMeasurementPending() || m.isCleanupAnalysisRunning();
    }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentHostileFilesProbe;

constexpr int toneFrames = 48000; // one second of the lying files' tone

/** A project naming a recording, with `keptPoints` kept points spread over
    its first samples and one removed range over the whole 64-bit line.
*/
juce::File projectWithHandEdits (const juce::File& project, const juce::File& recording, int keptPoints)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelloraSession path=\"" << recording.getFullPathName()
         << "\" size=\"" << recording.getSize() << "\" project=\"1\">\n";

    for (int i = 0; i < keptPoints; ++i)
        text << "<Keep at=\"" << (i * 7) << "\"/>\n";

    text << "<Keep at=\"-5\"/><Keep at=\"" << std::numeric_limits<juce::int64>::max() << "\"/>\n"
         << "<RemoveRange start=\"" << std::numeric_limits<juce::int64>::min() << "\" end=\""
         << std::numeric_limits<juce::int64>::max() << "\"/>\n</VelloraSession>\n";

    project.replaceWithText (text.toString());
    return project;
}

struct HostileFilesTest : ::testing::Test
{
    ScopedDataFolder data;
    TempFolder files;
    std::unique_ptr<MainComponent> main;

    ~HostileFilesTest() override
    {
        main.reset();
        dismissAlerts();
    }

    void openAndWait (const juce::File& file)
    {
        main->openFile (file);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getRecordingFile() == file; }, analysisTimeoutMs))
            << file.getFullPathName();
    }

    /** Exports through the export command and waits for its report; while
        the window says it is busy ("One moment": a measurement the export
        needs is still running, or has just been started by the export),
        waits for that work to end and asks again. */
    void exportAndWaitForItsReport (const juce::File& target)
    {
        const auto reportTitle = [] { return currentAlert() != nullptr ? currentAlert()->getName() : juce::String(); };
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            ASSERT_TRUE (pumpUntil ([&] { return ! Probe::measuring (*main); }, analysisTimeoutMs));
            Probe::exportTo (*main, target);
            ASSERT_TRUE (pumpUntil ([&] { return reportTitle().isNotEmpty() && ! reportTitle().startsWith ("Exporting"); },
                                    analysisTimeoutMs));
            if (reportTitle() != "One moment")
                return;
            dismissAlerts();
        }
    }

    /** Starts the window again, as the program's next start does, and
        expects its recent list to hold these paths, newest first, byte for
        byte. */
    void expectRecentListAtNextStart (const juce::StringArray& newestFirst)
    {
        main.reset();
        main = std::make_unique<MainComponent>();
        const auto& recent = main->getRecentFiles();
        ASSERT_EQ (recent.getNumFiles(), newestFirst.size());
        for (int i = 0; i < recent.getNumFiles(); ++i)
            EXPECT_EQ (pathBytesOf (recent.getFile (i)), newestFirst[i].toStdString()) << i;
    }

    void openProjectAndWait (const juce::File& project, const juce::File& recording)
    {
        main->openFile (project);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getRecordingFile() == recording
                                             && main->getProjectFile() == project; },
                                analysisTimeoutMs))
            << project.getFullPathName();
    }
};
} // namespace

//==============================================================================
TEST_F (HostileFilesTest, EachIsRefusedWithItsAlertOrOpenedAsWhatItHolds)
{
    main = std::make_unique<MainComponent>();
    const auto speech = dataFile ("speech-48k-mono.wav");
    openAndWait (speech);

    const auto pipe = makeFifo (files / "pipe.wav");
    const auto project = [this] (const char* name, const juce::String& text)
    {
        const auto file = files / name;
        file.replaceWithText (text);
        return file;
    };
    const auto longName = [] (int bytes) { return juce::String::repeatedString ("n", bytes - 4) + ".wav"; };
    const auto projectOfBytes = [this] (const char* name, const std::string& bytes)
    {
        const auto file = files / name;
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    };

    struct Case
    {
        const char* what;
        juce::File file;
        const char* alert;          // the title of the alert, or null: the file opens
        std::int64_t length = 0;    // when it opens: its length in samples
    };

    const Case cases[] = {
        { "a named pipe as a recording", pipe, "Can't open file" },
        { "a named pipe as a project", makeFifo (files / "pipe.vl"), "Can't open project" },
        { "a link to an endless device as a recording", linkToEndlessDevice (files / "zero.wav"), "Can't open file" },
        { "a link to an endless device as a project", linkToEndlessDevice (files / "zero.vl"), "Can't open project" },
        { "a project larger than any real one", sparseFile (files / "huge.vl", 40 * 1024 * 1024, "<VelloraSession>"),
          "Can't open project" },
        { "a project nested without end", project ("deep.vl", deeplyNested ("VelloraSession", 300000)), "Can't open project" },
        { "a project whose entities stand for gigabytes", project ("bomb.vl", entityBomb ("VelloraSession")),
          "Can't open project" },
        // 142 bytes: lead bytes inside attribute values, and one as the last byte.
        { "a project with bytes that are not UTF-8",
          projectOfBytes ("latin.vl", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelloraSession version=\"1\" "
                                      "path=\"/media/interviews/caf\xe9 \xe2 the longer take.wav\" size=\"\xe2\x82\" project=\"1\">\xe2"),
          "Can't open project" },
        // 103 bytes of UTF-8 that the framework's parser goes round in for ever.
        { "a project with a processing instruction inside an element",
          project ("instruction.vl", "<VelloraSession version=\"1\" path=\"/media/talk-one1.wav\" size=\"1234\" project=\"1\">"
                                     "<?x?>a</VelloraSession>"),
          "Can't open project" },
        { "a project whose character number is cut short by its end",
          project ("cut.vl", "<VelloraSession version=\"1\" path=\"/media/talk&#x1F3"), "Can't open project" },
        { "a project of more different names than a session ever has",
          project ("names.vl", [] {
              juce::String t ("<VelloraSession");
              for (int i = 0; i < 100000; ++i)
                  t << " n" << (1000000 - i) << "=\"\"";
              return t + "/>";
          }()),
          "Can't open project" },
        // The framework's parser took 4.6 s over it, copying the path built
        // so far at each reference.
        { "a project of 32 MB whose path holds 1,024 references spread through it",
          project ("spread.vl", [] {
              juce::MemoryOutputStream text;
              text << "<VelloraSession version=\"1\" path=\"/";
              for (int i = 0; i < 1024; ++i)
                  text << juce::String::repeatedString ("a", 32 * 1024 - 64) << "&amp;";
              text << ".wav\" size=\"1000\" project=\"1\"/>";
              return text.toString();
          }()),
          "Recording not found" },
        // With the standard library's hash of names, 40 s with the window frozen.
        { "a project of 32 MB whose 4,092 element names share one bucket of a hash table",
          project ("colliding.vl", projectOfManyNames (true)), "Recording not found" },
        // 6 s when each attribute name was compared letter by letter with those before it.
        { "a project of 32 MB of 4,000 attribute names of 8,000 letters that differ only at their ends",
          project ("long names.vl", projectOfLongAttributeNames (true)), "Recording not found" },
        // Up to 48 s when the table of names hashed a long name again for each short one looked up beside it.
        { "a project of 32 MB of 50 attribute names of 335 KB, then elements of 50 two-letter names",
          project ("long and short.vl", projectOfLongNamesThenShortOnes (true)), "Recording not found" },
        { "a project whose recording is a named pipe",
          project ("piped.vl", "<VelloraSession path=\"" + pipe.getFullPathName() + "\"/>"), "Recording not found" },
        { "frames wider than the reader takes", wavOfFrameWidth (files / "wide.wav", 1921, 24, 10), "Can't open file" },
        { "a data chunk declaring 4 GB", wavDeclaringLength (files / "four gb.wav", toneFrames, 0xffffffffu), nullptr,
          toneFrames },
        { "a 64-bit data size of 2^62 bytes", wavDeclaringLength (files / "huge rf64.wav", toneFrames, 1ull << 62, true),
          nullptr, toneFrames },
        { "a 64-bit data size of 2^63 - 2 bytes", wavDeclaringLength (files / "max rf64.wav", toneFrames, (1ull << 63) - 2, true),
          "Can't open file" },
        { "a recording of 2,880 channels", wavOfFrameWidth (files / "many channels.wav", 2880, 16, 960), nullptr, 960 },
        { "noise named as an MP3", noiseFile (files / "noise.mp3", 65536, 46), "Can't open file" },
        { "an empty MP3", [&] { auto f = files / "empty.mp3"; f.create(); return f; }(), "Can't open file" },
        // Its near-silence holds bytes that look like MP3 frame headers: it
        // opens as the WAV it is, whatever its name.
        { "a WAV named as an MP3", [&] { auto f = files / "speech.mp3"; speech.copyFileTo (f); return f; }(), nullptr, 743261 },
        // The encoder's info frame and 21 of the 43 frames of sound (288 bytes
        // and 1152 samples each): every whole frame is read, less the
        // encoder's delay (576 samples, and the decoder's 529) as a player
        // cuts it.
        { "an MP3 cut short", cutShort (dataFile ("sine-1k-48k-mono.mp3"), files / "cut.mp3", 22 * 288), nullptr, 21 * 1152 - 1105 },
        { "a 568-byte RF64 whose samples end next to the largest position",
          rf64EndingNextToTheLargestPosition (files / "endless.wav"), "Can't open file" },
        { "8 MB of empty chunks after the samples", wavFollowedByEmptyChunks (files / "empty chunks.wav", toneFrames, 8u << 20),
          nullptr, toneFrames },
        { "8 MB of empty comment chunks before the samples",
          aiffAfterEmptyChunks (files / "empty comments.aiff", "COMT", 8u << 20, toneFrames), "Can't open file" },
        { "a 4-bit AIFF-C", aiffcOfSampleWidth (files / "4 bit.aifc", 1, 4, 800), "Can't open file" },
        { "an 866-byte AIFF whose comment chunk claims 65,535 notes",
          aiffClaimingEntries (files / "notes.aiff", "COMT", 65535, 404, 200), nullptr, 200 },
        { "a recording whose name takes 250 bytes", [&] { auto f = files / longName (250); speech.copyFileTo (f); return f; }(),
          nullptr, 743261 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main->openFile (c.file);

        if (c.alert != nullptr)
        {
            auto* alert = currentAlert();
            ASSERT_NE (alert, nullptr) << "the user is told";
            EXPECT_EQ (alert->getName(), juce::String (c.alert));
            dismissAlerts();
            EXPECT_EQ (main->getRecordingFile(), speech) << "the open recording stays";
            EXPECT_TRUE (main->isAnalysed());
            continue;
        }

        EXPECT_EQ (currentAlert(), nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getRecordingFile() == c.file; }, analysisTimeoutMs));
        EXPECT_EQ (main->getEdit().getLength(), c.length) << "read as what the file holds";
        EXPECT_EQ (main->getLevelAnalysis().levels.size(), (size_t) ((c.length + 479) / 480));

        openAndWait (speech);
    }

    // A project of tens of thousands of hand edits, some outside the recording
    // and a removed range over the whole 64-bit line: what lies on the
    // recording comes back, the rest goes.
    constexpr int keptPoints = 60000;
    openProjectAndWait (projectWithHandEdits (files / "busy.vl", speech, keptPoints), speech);
    ASSERT_TRUE (pumpUntil ([&] { return main->getEdit().getHandEdits().keptPoints.size() == (size_t) keptPoints; }, 10000));
    const auto& removed = main->getEdit().getHandEdits().removeRanges.intervals();
    ASSERT_EQ (removed.size(), 1u);
    EXPECT_EQ (removed[0], (Interval { 0, main->getEdit().getLength() }));
}

TEST_F (HostileFilesTest, ASettingsFileThatCantBeReadIsSetAsideAndTheProgramStartsWithDefaults)
{
    const auto settings = data / settingsFileName;
    const auto setAside = data / (juce::String (settingsFileName) + unreadableSuffix);

    struct Case
    {
        const char* what;
        std::function<void()> make;
    };

    const Case cases[] = {
        { "a named pipe", [&] { makeFifo (settings); } },
        { "a link to an endless device", [&] { linkToEndlessDevice (settings); } },
        { "larger than any real one", [&] { sparseFile (settings, 81 * 1024 * 1024, "<?xml version=\"1.0\"?><PROPERTIES>"); } },
        { "nested without end", [&] { settings.replaceWithText (deeplyNested ("PROPERTIES", 300000)); } },
        { "entities that stand for gigabytes", [&] { settings.replaceWithText (entityBomb ("PROPERTIES")); } },
        { "compressed, unpacking to who knows what", [&] { settings.replaceWithText ("CPRP\x1f\x8b"); } },
        { "plain XML of another kind", [&] { settings.replaceWithText ("<Settings><VALUE name=\"volumeDb\" val=\"-6\"/></Settings>"); } },
        { "cut short", [&] { settings.replaceWithText ("<PROPERTIES><VALUE name=\"volumeDb\" val=\"-6\"/><VALUE name=\"la"); } },
        { "a processing instruction inside an element",
          [&] { settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><?x?>a</PROPERTIES>"); } },
        { "a character number cut short by its end",
          [&] { settings.replaceWithText ("<PROPERTIES><VALUE name=\"volumeDb\" val=\"&#x2D"); } },
        // XML values the framework's own settings file turned back into text,
        // crashing every start.
        { "an element nested in one after text, in a value",
          [&] { settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                          "  <VALUE name=\"a\"><x>t<y><z/></y></x></VALUE>\n</PROPERTIES>\n"); } },
        { "an element after text with attributes past the wrap length, in a value",
          [&] { settings.replaceWithText ("<PROPERTIES><VALUE name=\"audioDevice\"><DEVICESETUP>t<x a=\""
                                          + juce::String::repeatedString ("a", 61) + "\" b=\"1\"/></DEVICESETUP></VALUE></PROPERTIES>"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setAside.deleteFile();
        c.make();

        main = std::make_unique<MainComponent>();
        EXPECT_TRUE (main->getSettingsFile().getAllProperties().getAllKeys().isEmpty()) << "every setting at its default";
        EXPECT_FALSE (settings.exists()) << "the file was set aside";
        EXPECT_TRUE (setAside.exists() || setAside.isSymbolicLink());

        main->getSettingsFile().setValue ("probe", 1);
        main.reset();
        EXPECT_TRUE (settings.existsAsFile()) << "written anew at the first change";
        settings.deleteFile();
    }

    // Unreadable files set aside in turn: each copy is kept as it was, the
    // first under the name it always had, the later ones numbered.
    const auto bytesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock block;
        return f.loadFileAsData (block) ? block.toString().toStdString() : std::string ("(none)");
    };
    const std::pair<std::string, const char*> inTurn[] = {
        { "<PROPERTIES><?x?>first</PROPERTIES>", "Vellora.settings.unreadable" },
        { "<Settings><VALUE name=\"volumeDb\" val=\"-9\"/></Settings>", "Vellora.settings.unreadable.2" },
        { "not XML at all, caf\xe9", "Vellora.settings.unreadable.3" },
    };
    setAside.deleteFile();

    for (const auto& [bytes, name] : inTurn)
    {
        ASSERT_TRUE (settings.replaceWithData (bytes.data(), bytes.size()));
        main = std::make_unique<MainComponent>();
        EXPECT_TRUE (main->getSettingsFile().getAllProperties().getAllKeys().isEmpty()) << name;
        main->getSettingsFile().setValue ("probe", 1);
        main.reset();
    }

    for (const auto& [bytes, name] : inTurn)
    {
        EXPECT_EQ (bytesOf (data / name), bytes) << name;
        (data / name).deleteFile();
    }

    settings.deleteFile();

    // A byte that is not UTF-8 (a Latin-1 editor's "é") costs no setting:
    // it is read as U+FFFD, and the file as it was is kept beside.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                               "  <VALUE name=\"volumeDb\" val=\"-6\"/>\n  <VALUE name=\"lastFolder\" val=\"/home/ana/Caf\xe9\"/>\n"
                               "</PROPERTIES>\n";
    setAside.deleteFile();
    ASSERT_TRUE (settings.replaceWithData (latin1.data(), latin1.size()));
    main = std::make_unique<MainComponent>();
    EXPECT_EQ (main->getSettingsFile().getValue ("volumeDb"), "-6");
    EXPECT_EQ (main->getSettingsFile().getValue ("lastFolder"), juce::String::fromUTF8 ("/home/ana/Caf\xef\xbf\xbd"));
    main->getSettingsFile().setValue ("probe", 1);
    main.reset();
    juce::MemoryBlock original;
    ASSERT_TRUE (setAside.loadFileAsData (original));
    EXPECT_EQ (std::string (static_cast<const char*> (original.getData()), original.getSize()), latin1);
    EXPECT_TRUE (settings.loadFileAsString().contains ("volumeDb")) << "the settings written back with the change";
    settings.deleteFile();

    // XML kept inside a value (the audio device's state) that nests without
    // end, or isn't plain XML, is never taken for XML: each value stays the
    // text it is, and the window falls back to its defaults.
    juce::XmlElement properties ("PROPERTIES");
    const auto addValue = [&] (const char* name, const juce::String& value)
    {
        auto* v = properties.createNewChildElement ("VALUE");
        v->setAttribute ("name", name);
        v->setAttribute ("val", value);
    };
    addValue ("audioDevice", deeplyNested ("DEVICESETUP", 100));
    addValue ("loudnessTargets", entityBomb ("LoudnessTargets"));
    addValue ("lastFolder", files.get().getFullPathName());
    addValue ("devicePanel", "<DEVICESETUP><?x?>a</DEVICESETUP>");
    addValue ("lastFile", "/home/ana/Tom & Jerry <3> &#x.wav"); // never parsed as XML
    ASSERT_TRUE (properties.writeTo (settings));

    main = std::make_unique<MainComponent>();
    const auto& values = main->getSettingsFile().getAllProperties();
    for (const auto* key : { "audioDevice", "loudnessTargets", "devicePanel" })
        EXPECT_EQ (readXmlValue (main->getSettingsFile(), key), nullptr) << key;
    EXPECT_EQ (values["devicePanel"], "<DEVICESETUP><?x?>a</DEVICESETUP>");
    EXPECT_EQ (values["lastFolder"], files.get().getFullPathName());
    EXPECT_EQ (values["lastFile"], "/home/ana/Tom & Jerry <3> &#x.wav");
    main.reset();
    EXPECT_FALSE (settings.loadFileAsString().contains ("<DEVICESETUP")) << "written back as text, never as XML";
}

TEST_F (HostileFilesTest, SettingsFilesOfNamesMadeToSlowTheTableOfNamesReadAsAnyOther)
{
    // 7 s at the start with the standard library's hash of names; up to
    // 1.35 s when the table hashed a long name again for each short one.
    const auto settings = data / settingsFileName;

    for (const auto& text : { settingsOfManyNames (true), settingsOfLongNamesThenShortOnes (true) })
    {
        ASSERT_TRUE (settings.replaceWithText (text));

        main = std::make_unique<MainComponent>();
        EXPECT_EQ (main->getSettingsFile().getValue ("volumeDb"), "-6");
        EXPECT_FALSE ((data / (juce::String (settingsFileName) + unreadableSuffix)).exists()) << "read, not set aside";
        main.reset();
    }
}

TEST_F (HostileFilesTest, TwelveRecordingsAtTheLongestPathsOutsideAsciiAreAllRememberedAtTheNextStart)
{
    // The settings keep the recent files as one value, and every letter
    // outside ASCII in it as a character number: twelve paths of about
    // 4,000 bytes in Cyrillic, CJK and four-byte letters make a value of
    // some 25,000 of them.
    const juce::String letters[] = { juce::String::fromUTF8 ("\xd0\x9f"), juce::String::fromUTF8 ("\xe4\xb8\xad"),
                                     juce::String::fromUTF8 ("\xf0\x9f\x98\x80") };
    constexpr int pathBytes = 4000, mostNameBytes = 255;
    const auto setAside = data / (juce::String (settingsFileName) + unreadableSuffix);

    main = std::make_unique<MainComponent>();
    main->getSettingsFile().setValue ("volumeDb", -7.5);
    juce::StringArray newestFirst;

    for (int i = 0; i < MainComponent::maxRecentFiles; ++i)
    {
        const auto& letter = letters[i % 3];
        const auto letterBytes = (int) letter.getNumBytesAsUTF8();
        auto place = files.get().getChildFile (juce::String (i));
        while ((int) place.getFullPathName().getNumBytesAsUTF8() + 2 * mostNameBytes < pathBytes)
            place = place.getChildFile (juce::String::repeatedString (letter, mostNameBytes / letterBytes));
        const auto nameLetters = (pathBytes - (int) place.getFullPathName().getNumBytesAsUTF8() - 5) / letterBytes;
        const auto recording = place.getChildFile (juce::String::repeatedString (letter, std::min (nameLetters, (mostNameBytes - 4) / letterBytes)) + ".wav");
        ASSERT_TRUE (place.createDirectory());
        ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (recording)) << recording.getFullPathName();
        ASSERT_GT (recording.getFullPathName().getNumBytesAsUTF8(), (size_t) pathBytes - 2 * mostNameBytes);

        openAndWait (recording);
        newestFirst.insert (0, recording.getFullPathName());
    }

    main.reset();
    main = std::make_unique<MainComponent>();
    EXPECT_FALSE (setAside.exists()) << "the settings were read, not set aside";
    EXPECT_EQ (main->getSettingsFile().getValue ("volumeDb"), "-7.5");
    ASSERT_EQ (main->getRecentFiles().getNumFiles(), MainComponent::maxRecentFiles);
    for (int i = 0; i < MainComponent::maxRecentFiles; ++i)
        EXPECT_EQ (main->getRecentFiles().getFile (i).getFullPathName(), newestFirst[i]) << i;
}

TEST_F (HostileFilesTest, RecordingsOfAnyBytesInTheirNamesAreAllInTheRecentListAndTheLastFolderAtTheNextStart)
{
    // One such name once cut the whole recent list, stored as one value, at
    // its odd byte, and the last folder with it. Each recording lies in a
    // folder of the same bytes, so that the last folder holds them too.
    FilesOfOtherBytes made;
    juce::StringArray newestFirst;

    for (const auto& row : namesOfOtherBytes)
    {
        SCOPED_TRACE (row.what);
        const auto folder = fileOfBytes (files.get(), std::string ("in ") + row.bytes);
        const auto recording = fileOfBytes (folder, row.bytes);
        ASSERT_TRUE (made.folder (folder));
        ASSERT_TRUE (made.copy (dataFile ("speech-48k-mono.wav"), recording));

        main = std::make_unique<MainComponent>();
        openAndWait (recording);
        newestFirst.insert (0, recording.getFullPathName());
        ASSERT_NO_FATAL_FAILURE (expectRecentListAtNextStart (newestFirst));

        const auto lastFolder = readPathValue (main->getSettingsFile(), settingsKeys::lastFolder, settingsKeys::lastFolderBytes);
        EXPECT_EQ (lastFolder.toStdString(), pathBytesOf (folder));
        main.reset();
    }
}

TEST_F (HostileFilesTest, RecordingsWithLineBreaksInTheirNamesAreEachOneEntryOfTheRecentListAtTheNextStart)
{
    // The list was once joined into one text and split again at its line
    // ends, which made two entries of each such name.
    const juce::File recordings[] = { files.get().getChildFile ("line\nbreak.wav"),
                                      files.get().getChildFile ("carriage\r\nreturn.wav") };
    juce::StringArray newestFirst;

    main = std::make_unique<MainComponent>();
    for (const auto& recording : recordings)
    {
        ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (recording));
        openAndWait (recording);
        newestFirst.insert (0, recording.getFullPathName());
    }

    expectRecentListAtNextStart (newestFirst);
}

TEST_F (HostileFilesTest, RecordingsOfAnyBytesInTheirNamesShowTheirNamesFindTheirPartnersExportAndOpenFromProjectsOfSuchNames)
{
    // The framework's name functions read such a name as other characters,
    // and wrote past the room they made for it: the window takes the name
    // among its bytes, and shows or proposes its readable stand-in.
    FilesOfOtherBytes made;
    const auto speech = dataFile ("speech-48k-mono.wav");
    const auto reportTitle = [] { return currentAlert() != nullptr ? currentAlert()->getName() : juce::String(); };
    // Each path added as it is: the list's constructors take their texts as
    // references, which read such bytes as characters.
    const auto pathsOf = [] (std::initializer_list<juce::File> dropped)
    {
        juce::StringArray paths;
        for (const auto& file : dropped)
            paths.add (file.getFullPathName());
        return paths;
    };
    int pair = 0;

    for (const auto& row : namesOfOtherBytes)
    {
        SCOPED_TRACE (row.what);
        // The name's own bytes first ("caf\xe9 Speaker 1.wav"), so that the
        // speaker's number lies after them, and last.
        const auto withoutWav = [] (const std::string& name) { return name.substr (0, name.size() - std::string (".wav").size()); };
        const auto stem = withoutWav (row.bytes), readableStem = withoutWav (row.readable);
        const auto folder = files.get().getChildFile ("pair " + juce::String (++pair));
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto first = fileOfBytes (folder, stem + " Speaker 1.wav");
        const auto second = fileOfBytes (folder, stem + " Speaker 2.wav");
        const auto firstAfter = fileOfBytes (folder, std::string ("Speaker 1 ") + row.bytes);
        const auto secondAfter = fileOfBytes (folder, std::string ("Speaker 2 ") + row.bytes);
        for (const auto& file : { first, second, firstAfter, secondAfter })
            ASSERT_TRUE (made.copy (speech, file));

        main = std::make_unique<MainComponent>();
        openAndWait (first);
        EXPECT_EQ (std::string (Probe::nameShown (*main).toRawUTF8()), readableStem + " Speaker 1.wav");
        ASSERT_FALSE (main->getHistory().getEntries().empty());
        EXPECT_TRUE (std::string (main->getHistory().getEntries().front().description.toRawUTF8())
                         .starts_with ("Opened " + readableStem + " Speaker 1.wav ("));
        EXPECT_EQ (Probe::otherTrackBytes (*main), pathBytesOf (second)) << "the partner track, of the same bytes";
        EXPECT_EQ (pathBytesOf (MainComponent::findPartnerTrack (firstAfter)), pathBytesOf (secondAfter));
        EXPECT_TRUE (main->isInterestedInFileDrag (pathsOf ({ first, second })));

        // Proposed under the stand-in, beside the recording, and saved so.
        const auto proposed = Probe::proposedExport (*main);
        EXPECT_EQ (pathBytesOf (proposed), pathBytesOf (folder) + "/" + readableStem + " Speaker 1_vl.wav");
        exportAndWaitForItsReport (proposed);
        made.madeElsewhere (proposed);
        EXPECT_EQ (reportTitle(), "Saved and checked");
        dismissAlerts();

        // A project of the same bytes, in a folder of them, dropped on the
        // window, opens its recording; its own name can't be saved under,
        // and the save says so.
        const auto saved = folder.getChildFile ("saved.vl");
        Probe::saveProject (*main, saved);
        ASSERT_EQ (currentAlert(), nullptr);
        const auto projectFolder = fileOfBytes (folder, std::string ("in ") + row.bytes);
        ASSERT_TRUE (made.folder (projectFolder));
        const auto project = fileOfBytes (projectFolder, std::string (row.bytes) + ".vl");
        ASSERT_EQ (std::rename (pathBytesOf (saved).c_str(), pathBytesOf (project).c_str()), 0);
        made.madeElsewhere (project);

        main = std::make_unique<MainComponent>();
        main->filesDropped (pathsOf ({ project }), 0, 0);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && pathBytesOf (main->getProjectFile()) == pathBytesOf (project); },
                                analysisTimeoutMs));
        EXPECT_EQ (pathBytesOf (main->getRecordingFile()), pathBytesOf (first));
        EXPECT_EQ (currentAlert(), nullptr);

        Probe::saveOpenProject (*main);
        EXPECT_EQ (reportTitle(), isUtf8Row (row) ? juce::String() : juce::String ("Couldn't save the project"));
        dismissAlerts();
        main.reset();
    }
}

TEST_F (HostileFilesTest, ASaveOrExportClearsWhatAKilledSaveLeftAndWritesBesideARecordingOfAnotherCase)
{
    const vellora::test::DatedLeftovers datedLeftovers;
    main = std::make_unique<MainComponent>();
    const auto speech = files / "speech.wav";
    ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (speech));
    openAndWait (speech);

    // Left in the folder: by a save killed part way, by a save still running,
    // by saves whose writes stalled for an hour (or whose disk's clock runs
    // behind) in this program and in another, by one of this program on a
    // network share (where the system grants its lock to this program's
    // clean-up too, as if it weren't held), and files that only look like ours.
    // A writer stalled for less than an hour (a share, a laptop asleep) keeps
    // its file even where nothing holds it.
    const auto now = juce::Time::getCurrentTime();
    const auto old = now - juce::RelativeTime::hours (2);
    const auto hourAgo = now - juce::RelativeTime::minutes (65);
    const auto stalled = now - juce::RelativeTime::minutes (50);
    enum Holder
    {
        nobody,
        thisProgram,
        thisProgramOnAShare,
        otherProgram
    };
    struct Leftover
    {
        const char* name;
        juce::Time modified;
        Holder holder;
        bool removed;  // by the clean-up while its holder writes it
    };
    const Leftover leftovers[] = {
        { ".vellora-save-0a1b2c3d.tmp", old, nobody, true },
        { ".vellora-save-4e5f6a7b.tmp", now, nobody, false },
        { ".vellora-save-1e2f3a4b.tmp", stalled, nobody, false },
        { ".vellora-save-5c6d7e8f.tmp", hourAgo, thisProgram, false },
        { ".vellora-save-9a8b7c6d.tmp", hourAgo, otherProgram, false },
        { ".vellora-save-6d7e8f90.tmp", hourAgo, thisProgramOnAShare, false },
        { ".vellora-save-0A1B2C3D.tmp", old, nobody, false },
        { "vellora-save-0a1b2c3d.tmp", old, nobody, false },
    };
    std::vector<std::unique_ptr<AdvisoryFileLock>> ours;
    std::vector<ShortTemporaryFile> shared;
    std::vector<std::unique_ptr<OtherProcessLock>> theirs;
    const auto leaveAll = [&]
    {
        for (const auto& l : leftovers)
        {
            const auto text = juce::String::repeatedString ("<Keep at=\"1\"/>", 1000);
            if (l.holder == thisProgramOnAShare)
            {
                // Created as a save creates it, and written as it writes (the
                // same file throughout, never replaced).
                const auto number = (juce::uint32) juce::String (l.name).fromLastOccurrenceOf ("-", false, false)
                                                      .upToFirstOccurrenceOf (".", false, false).getHexValue32();
                auto& held = shared.emplace_back (createShortTemporaryFileBeside (files / "speech.vl", saveTemporaryPrefix,
                                                                                  [number] { return number; }));
                ASSERT_EQ (held.file, files / l.name);
                held.lock.release();
                ASSERT_TRUE (held.file.appendText (text));
            }
            else
            {
                ASSERT_TRUE ((files / l.name).replaceWithText (text));
            }
            (files / l.name).setLastModificationTime (l.modified);
            if (l.holder == thisProgram)
                ASSERT_TRUE (ours.emplace_back (std::make_unique<AdvisoryFileLock> (files / l.name))->isHeld());
            if (l.holder == otherProgram)
                ASSERT_TRUE (theirs.emplace_back (std::make_unique<OtherProcessLock> (files / l.name))->isHolding());
        }
    };
    const auto expectCleared = [&]
    {
        for (const auto& l : leftovers)
            EXPECT_EQ ((files / l.name).exists(), ! l.removed) << l.name;
    };
    // Their writers finish: the next save clears what they left.
    const auto letGoAndSave = [&]
    {
        ours.clear();
        shared.clear(); // done, and the file left behind
        theirs.clear();
        Probe::saveProject (*main, files / "speech.vl");
        for (const auto& l : leftovers)
            if (l.holder != nobody)
                EXPECT_FALSE ((files / l.name).exists()) << l.name << ", let go";
    };

    leaveAll();
    Probe::saveProject (*main, files / "speech.vl");
    ASSERT_TRUE ((files / "speech.vl").existsAsFile());
    expectCleared();
    letGoAndSave();

    // An export beside the recording, named as it is but for letter case: on
    // a system whose file names tell case apart, that is another file.
    leaveAll();
    const auto twin = files / "Speech.WAV";
    const auto reportTitle = [] { return currentAlert() != nullptr ? currentAlert()->getName() : juce::String(); };
    exportAndWaitForItsReport (twin);
    EXPECT_EQ (reportTitle(), "Saved and checked");
    dismissAlerts();
    EXPECT_TRUE (twin.existsAsFile());
    EXPECT_EQ (speech.getSize(), dataFile ("speech-48k-mono.wav").getSize()) << "the recording is untouched";
    expectCleared();
    letGoAndSave();

    // The recording itself, or a link to it, is still refused.
    ASSERT_TRUE (speech.createSymbolicLink (files / "link.wav", true));
    for (const auto& target : { speech, files / "link.wav" })
    {
        Probe::exportTo (*main, target);
        EXPECT_EQ (reportTitle(), "Pick another name") << target.getFullPathName();
        dismissAlerts();
    }
}

TEST_F (HostileFilesTest, OnSmbAndNfsSharesTheWindowSavesExportsAndWritesItsSettingsAsOnALocalDisk)
{
    // The recording, its project, its export and the data folder all in one
    // folder of a network share, as a new user might keep them; also on
    // shares whose lock manager refuses every lock.
    const vellora::test::DatedLeftovers datedLeftovers;
    const struct
    {
        ShareMount::Rules rules;
        int lockError;
    } shares[] = {
        { ShareMount::Rules::smb, 0 },
        { ShareMount::Rules::nfs, 0 },
        { ShareMount::Rules::smb, EACCES },
        { ShareMount::Rules::nfs, ENOLCK },
    };
    for (const auto& kind : shares)
    {
        SCOPED_TRACE (juce::String (kind.rules == ShareMount::Rules::smb ? "smb" : "nfs") + ", locks refused with "
                      + juce::String (kind.lockError));
        ShareMount mount (kind.rules, kind.lockError);
        ASSERT_TRUE (mount.isMounted());
        const auto share = mount.folder();
        const auto dataFolder = share.getChildFile ("Vellora data");
        ASSERT_TRUE (dataFolder.createDirectory().wasOk());
        ::setenv ("VELLORA_DATA_DIR", dataFolder.getFullPathName().toRawUTF8(), 1);

        const auto speech = share.getChildFile ("speech.wav");
        ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (speech));

        // Left by a save killed two days ago, and, where locks work, by a
        // save of another program still writing.
        const auto abandoned = share.getChildFile (".vellora-save-0a1b2c3d.tmp");
        const auto theirs = share.getChildFile (".vellora-export-4e5f6a7b.tmp");
        ASSERT_TRUE (abandoned.replaceWithText ("part of a save"));
        abandoned.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (2));
        std::unique_ptr<OtherProcessLock> theirLock;
        if (kind.lockError == 0)
        {
            ASSERT_TRUE (theirs.replaceWithText ("part of an export"));
            theirLock = std::make_unique<OtherProcessLock> (theirs);
            ASSERT_TRUE (theirLock->isHolding());
            theirs.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2));
        }

        main = std::make_unique<MainComponent>();
        openAndWait (speech);

        const auto project = share.getChildFile ("speech.vl");
        for (int save = 0; save < 2; ++save)
        {
            Probe::saveProject (*main, project);
            EXPECT_EQ (currentAlert(), nullptr) << "no warning at save " << save;
            dismissAlerts();
        }
        EXPECT_NE (SessionXml::loadFile (project), nullptr) << "the project reads back";
        EXPECT_FALSE (abandoned.exists()) << "a leftover two days old goes, whether or not the share has locks";

        const auto reportTitle = [] { return currentAlert() != nullptr ? currentAlert()->getName() : juce::String(); };
        exportAndWaitForItsReport (share.getChildFile ("edited.wav"));
        EXPECT_EQ (reportTitle(), "Saved and checked");
        dismissAlerts();
        if (kind.lockError == 0)
        {
            EXPECT_TRUE (theirs.existsAsFile()) << "another program's export is left alone";
        }

        // The settings are written there too (the recording's memory goes
        // the same way once a setting is changed).
        main.reset();
        EXPECT_TRUE (dataFolder.getChildFile (settingsFileName).existsAsFile());
        EXPECT_EQ (mount.backing().getNumberOfChildFiles (juce::File::findFiles, ".vellora-*"), kind.lockError == 0 ? 1 : 0)
            << "only the other program's temporary is left";
        EXPECT_EQ (dataFolder.getNumberOfChildFiles (juce::File::findFiles, ".vellora-*"), 0);
        ::setenv ("VELLORA_DATA_DIR", data.get().getFullPathName().toRawUTF8(), 1);
    }
}

TEST_F (HostileFilesTest, ADataFolderOnlyAnotherUsersLinkLeadsToIsMadeNowhereAndTheWindowSaysSo)
{
    if (! vellora::test::canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to play another user who plants a link";

    // The data folder named below a folder everyone shares (as /tmp), where
    // another user has put a link to this user's private folder: no folder
    // is made there, the settings are kept nowhere, and the window says why.
    const auto shared = files / "shared", mine = files / "private";
    ASSERT_TRUE (shared.createDirectory().wasOk() && mine.createDirectory().wasOk());
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    ASSERT_EQ (::chmod (mine.getFullPathName().toRawUTF8(), 0700), 0);
    const auto link = shared.getChildFile ("theirs").getFullPathName();
    ASSERT_EQ (::symlink (mine.getFullPathName().toRawUTF8(), link.toRawUTF8()), 0);
    ASSERT_EQ (::lchown (link.toRawUTF8(), vellora::test::otherSpareUser, vellora::test::spareGroup), 0);
    ::setenv ("VELLORA_DATA_DIR", (link + "/data").toRawUTF8(), 1);

    main = std::make_unique<MainComponent>();
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, analysisTimeoutMs));
    EXPECT_EQ (currentAlert()->getName(), "Settings can't be kept");
    dismissAlerts();
    main->getSettingsFile().setValue ("lastFolder", files.get().getFullPathName());
    main.reset();

    EXPECT_EQ (mine.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing made in the private folder";
    ::setenv ("VELLORA_DATA_DIR", data.get().getFullPathName().toRawUTF8(), 1);
}
