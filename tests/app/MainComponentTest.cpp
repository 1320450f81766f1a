// The main component in process, under the display: opening real recordings,
// the first analysis, bad files, the project and memory of the open work, and closing
// while an analysis runs.

#include "app/MainComponent.h"
#include "model/RecordingMemory.h"
#include "model/SessionXml.h"
#include "MainComponentTestSupport.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

namespace
{
using namespace vellora::test;

// The speech test file is 743261 frames at 48 kHz, about 15.48 s, which the details line shows
// rounded as 0:15.5; the cut checks below compare frame positions against this exact length.
constexpr double speechRate = 48000.0;
constexpr std::int64_t speechLength = 743261;

/** Talk-like bursts: 0.8 s of a 300 Hz tone, then 0.7 s of near silence. */
float bursts (double rate, std::int64_t frame)
{
    const auto t = (double) frame / rate;
    const auto inBurst = std::fmod (t, 1.5) < 0.8;
    return (float) ((inBurst ? 0.3 : 0.0005) * std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * t));
}

//==============================================================================
struct MainComponentTest : ::testing::Test
{
    // Settings and recording memories go to this folder (the first test expects Vellora.settings
    // inside it), so tests never touch the user's own files.
    ScopedDataFolder data;
    vellora::test::TempFolder files;
    std::unique_ptr<MainComponent> main;

    MainComponentTest()
    {
        main = std::make_unique<MainComponent>();
    }

    // The component is destroyed before the alerts are dismissed, so an alert left open by a test,
    // or raised while the component shuts down, does not carry over to the next test.
    ~MainComponentTest() override
    {
        main.reset();
        dismissAlerts();
    }

    juce::File speech() const { return vellora::test::dataFile ("speech-48k-mono.wav"); }

    /** A recording of `seconds` of bursts, long enough to be still analysed when the test acts. */
    juce::File longRecording (double seconds) const
    {
        // Every call writes the same file name, so a second call in one test overwrites the first.
        // At 600 s the file is 28.8 million 16-bit frames, about 57.6 MB.
        const auto file = files / "long interview.wav";
        writeWav (file, speechRate, 1, 16, (std::int64_t) (seconds * speechRate),
                  [] (int, std::int64_t i) { return bursts (speechRate, i); });
        return file;
    }

    void openAndWait (const juce::File& file)
    {
        main->openRecording (file);
        // Waiting for the file as well as the analysed flag ties the wait to this open, not to a
        // recording that was analysed before it.
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getRecordingFile() == file; }, analysisTimeoutMs))
            << file.getFullPathName();
    }
};
} // namespace

//==============================================================================
TEST_F (MainComponentTest, StartsWithoutARecordingAndWritesItsSettingsIntoTheDataFolder)
{
    EXPECT_EQ (main->getWidth(), 1280);
    EXPECT_EQ (main->getHeight(), 780);
    EXPECT_EQ (main->getRecordingFile(), juce::File());
    EXPECT_FALSE (main->isAnalysed());
    EXPECT_EQ (main->getSettingsFile().getFile(), data / "Vellora.settings");

    // A value is set first because the settings file is written at shut-down only when something
    // in it changed.
    main->getSettingsFile().setValue ("probe", 1);
    main.reset();
    EXPECT_TRUE ((data / "Vellora.settings").existsAsFile()) << "a changed settings file is written at shut-down";
}

TEST_F (MainComponentTest, TheFirstAnalysisFindsTheSpeechRecordingsPauses)
{
    main->openRecording (speech());
    // Opening returns before the analysis ends. The file details are read at once, while the
    // waveform still shows the analysing status.
    EXPECT_FALSE (main->isAnalysed());
    EXPECT_EQ (main->getWaveformView().getStatusText(), juce::String ("Analysing..."));
    EXPECT_EQ (main->getRecordingDetails(), juce::String ("0:15.5 | 48 kHz | 24-bit | mono"));
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));

    // After the wait the progress is exactly 1 and the status text is cleared.
    EXPECT_EQ (main->getAnalysisProgress(), 1.0f);
    EXPECT_TRUE (main->getWaveformView().getStatusText().isEmpty());
    EXPECT_EQ (main->getLevelAnalysis().levels.size(), 1549u);

    // The threshold is the automatic pick, between the room tone and the words.
    const auto& edit = main->getEdit();
    const auto threshold = edit.getPauseParams().threshold;
    EXPECT_GT (threshold, -58.0f);
    EXPECT_LT (threshold, -30.0f);

    // Cut with the default settings: the silence at both ends, and one cut in
    // each inserted pause that stays longer than 0.5 s with the words' quiet
    // tails (0.30, 1.00, 0.45, 1.60 and 0.90 s; the 0.20 s pause and the
    // pauses inside the phrases stay). A cut pause keeps 350 ms of itself.
    const auto& cuts = edit.getDetection().cuts;
    // Seven cuts are the leading silence, the trailing silence and one for each of the five long
    // inserted pauses, so cuts[i + 1] belongs to insertedPauses[i].
    ASSERT_EQ (cuts.size(), 7u);
    EXPECT_EQ (cuts.front().start, 0);
    EXPECT_NEAR ((double) cuts.front().end / speechRate, 0.4, 0.1) << "0.5 s of room tone less the padding";
    EXPECT_EQ (cuts.back().end, speechLength);
    EXPECT_NEAR ((double) (speechLength - cuts.back().start) / speechRate, 0.4, 0.1);

    const double insertedPauses[] = { 0.30, 1.00, 0.45, 1.60, 0.90 };
    constexpr double keptOfEachPause = 0.35, longestWordTail = 0.35;
    for (size_t i = 0; i < std::size (insertedPauses); ++i)
    {
        const auto& cut = cuts[i + 1];
        // For the 1.00 s pause the cut must last between 0.65 s (the pause less the 350 ms kept)
        // and 1.00 s (that plus a word tail of up to 0.35 s).
        const auto seconds = (double) (cut.end - cut.start) / speechRate;
        EXPECT_GE (seconds, insertedPauses[i] - keptOfEachPause) << "pause " << i;
        EXPECT_LE (seconds, insertedPauses[i] - keptOfEachPause + longestWordTail) << "pause " << i;
    }

    // No cut reaches into a word: every block wholly inside a cut is below the threshold.
    const auto& levels = main->getLevelAnalysis().levels;
    const auto block = main->getLevelAnalysis().blockSize;
    // b starts at the first block that begins at or after cut.start, rounding up, and stops before
    // the first block that would end past cut.end. With a block of 480 and a cut of 1000..3000,
    // blocks 3 to 5 (1440..2880) are checked, and the partly covered edge blocks are not.
    for (const auto& cut : cuts)
        for (auto b = (cut.start + block - 1) / block; (b + 1) * block <= cut.end; ++b)
            EXPECT_LT (levels[(size_t) b], threshold) << "block " << b;

    // The edit reaches the waveform and starts the history.
    const auto& waveform = main->getWaveformView().getData();
    // Pointer equality: the waveform views the analysis's own level vector.
    EXPECT_EQ (waveform.levels, &levels);
    ASSERT_NE (waveform.editLists, nullptr);
    EXPECT_EQ (waveform.editLists->cuts.size(), cuts.size());
    EXPECT_EQ (waveform.threshold, threshold);
    // The first analysis leaves exactly one history entry, and its description rounds the
    // automatic threshold to one decimal.
    ASSERT_EQ (main->getHistory().getEntries().size(), 1u);
    EXPECT_EQ (main->getHistory().getEntries()[0].description,
               "Opened speech-48k-mono.wav (auto threshold " + juce::String (threshold, 1) + " dB)");

    // The recent list holds it; a fresh open writes no recording memory.
    EXPECT_TRUE (main->getSettingsFile().getValue ("recentFiles").contains (speech().getFullPathName()));
    EXPECT_EQ (main->getSettingsFile().getValue ("lastFolder"), speech().getParentDirectory().getFullPathName());
    // The memory check comes after reset, so it also covers what shut-down writes: an unchanged
    // fresh open leaves no memory file.
    main.reset();
    EXPECT_FALSE (RecordingMemory::fileFor (speech(), data.get()).existsAsFile());
}

TEST_F (MainComponentTest, ClosingWhileTheFirstAnalysisRunsStopsItPromptly)
{
    const auto recording = longRecording (600.0);
    main->openRecording (recording);
    // The 600 s recording guarantees the analysis is still running here.
    ASSERT_TRUE (main->isAnalysing());
    // The timer shows the progress at its next tick; ten minutes take far longer to analyse.
    pumpUntil ([&] { return main->getWaveformView().getStatusText().endsWithChar ('%') || ! main->isAnalysing(); });
    ASSERT_TRUE (main->isAnalysing()) << "ten minutes take longer than this to analyse";
    EXPECT_LT (main->getAnalysisProgress(), 1.0f);
    EXPECT_TRUE (main->getWaveformView().getStatusText().startsWith ("Analysing... ")) << "the timer shows the progress";
    EXPECT_TRUE (main->getWaveformView().getStatusText().endsWithChar ('%'));

    const auto before = juce::Time::getMillisecondCounter();
    main.reset();
    // The 3 s limit checks that destruction does not wait for the whole ten-minute analysis.
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 3000u);

    EXPECT_TRUE (deliverPostedMessages()) << "anything it posted finds no window and is dropped";
}

TEST_F (MainComponentTest, OpeningAnotherRecordingDropsTheFirstOnesAnalysis)
{
    main->openRecording (longRecording (600.0));
    ASSERT_TRUE (main->isAnalysing());

    openAndWait (speech());
    // The extra pump gives any late result of the dropped long analysis time to arrive. The counts
    // below show it replaced nothing: 1549 levels and one "Opened" entry for the speech file.
    pump (200);
    EXPECT_EQ (main->getLevelAnalysis().levels.size(), 1549u);
    ASSERT_EQ (main->getHistory().getEntries().size(), 1u);
    EXPECT_TRUE (main->getHistory().getEntries()[0].description.startsWith ("Opened speech-48k-mono.wav "));
}

TEST_F (MainComponentTest, UnusualAndBrokenFilesNeverCrashAndUnreadableOnesChangeNothing)
{
    openAndWait (speech());
    const auto historyBefore = main->getHistory().getDescriptions();
    const auto speechFile = speech();

    const auto wav = [this] (const char* name, double rate, int channels, int bits,
                             std::function<float (int, std::int64_t)> sample, double seconds = 3.0)
    {
        const auto file = files / name;
        writeWav (file, rate, channels, bits, (std::int64_t) (seconds * rate), sample);
        return file;
    };
    const auto cutBytes = [] (const juce::File& file, std::uintmax_t keep)
    {
        // The file is cut in place on disk. The same juce::File is returned so it can sit inside
        // the case list.
        std::filesystem::resize_file (file.getFullPathName().toStdString(), keep);
        return file;
    };
    const auto talk = [] (double rate) { return [rate] (int, std::int64_t i) { return bursts (rate, i); }; };

    struct Case
    {
        const char* what;
        juce::File file;
        // A non-empty detailsPart means the file must open, and the text must appear in the
        // recording details line.
        const char* detailsPart; // empty: the file can't be opened
    };
    // At 48 kHz stereo 16-bit, 3 s of samples is 576000 bytes, so halving the file keeps the
    // header and about half the samples. That is why this case still opens as stereo.
    const auto full = wav ("truncated.wav", 48000.0, 2, 16, talk (48000.0));
    // This file is cut to 20 bytes, which lands inside the WAV header, so it must be refused.
    const auto headerOnly = wav ("header only.wav", 48000.0, 1, 16, talk (48000.0));
    const Case cases[] = {
        { "an empty file", [&] { auto f = files / "empty.wav"; f.create(); return f; }(), "" },
        { "a WAV without samples", wav ("no samples.wav", 48000.0, 1, 16, talk (48000.0), 0.0), "" },
        { "a WAV cut inside its header", cutBytes (headerOnly, 20), "" },
        { "a text file", [&] { auto f = files / "notes.wav"; f.replaceWithText ("not audio"); return f; }(), "" },
        { "a WAV cut inside its samples", cutBytes (full, (std::uintmax_t) full.getSize() / 2), "stereo" },
        { "six channels", wav ("six.wav", 48000.0, 6, 16, talk (48000.0)), "6 channels" },
        { "8 kHz", wav ("eight.wav", 8000.0, 1, 16, talk (8000.0)), "8 kHz" },
        { "192 kHz", wav ("one nine two.wav", 192000.0, 2, 24, talk (192000.0)), "192 kHz" },
        { "float samples with NaN and infinity",
          wav ("nan.wav", 48000.0, 1, 32,
               [] (int, std::int64_t i)
               {
                   // A NaN lands about every 0.1 s and an infinity about every 0.2 s, so many
                   // level blocks contain a bad sample. The isfinite check below needs every level
                   // to stay finite all the same.
                   if (i % 4801 == 7)
                       return std::numeric_limits<float>::quiet_NaN();
                   if (i % 9601 == 11)
                       return std::numeric_limits<float>::infinity();
                   return bursts (48000.0, i);
               }),
          "32-bit float" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main->openRecording (c.file);

        // Cases that cannot be opened must raise the "Can't open file" alert and leave the speech
        // recording, its analysis and its history exactly as they were.
        if (juce::String (c.detailsPart).isEmpty())
        {
            auto* alert = currentAlert();
            ASSERT_NE (alert, nullptr) << "the user is told";
            EXPECT_EQ (alert->getName(), juce::String ("Can't open file"));
            EXPECT_TRUE (alert->getDescription().contains (c.file.getFileName() + " isn't an audio file this app can read."));
            dismissAlerts();

            EXPECT_EQ (main->getRecordingFile(), speechFile) << "the open recording stays";
            EXPECT_TRUE (main->isAnalysed());
            EXPECT_EQ (main->getHistory().getDescriptions(), historyBefore);
            EXPECT_EQ (main->getLevelAnalysis().levels.size(), 1549u);
            continue;
        }

        EXPECT_EQ (currentAlert(), nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
        EXPECT_EQ (main->getRecordingFile(), c.file);
        EXPECT_TRUE (main->getRecordingDetails().contains (c.detailsPart)) << main->getRecordingDetails();
        for (const auto level : main->getLevelAnalysis().levels)
            ASSERT_TRUE (std::isfinite (level));

        // Each case starts from the speech recording, so the unreadable cases always have the same
        // open work to compare against.
        openAndWait (speechFile); // back to the known recording for the next case
    }
}

TEST_F (MainComponentTest, AProjectIsWrittenOnlyWhenTheUserSavesItAndTheMemoryKeepsTheLastChange)
{
    // Projects written by hand: only the recording and one removed stretch;
    // the second was saved when the recording had another size.
    const auto recording = speech();
    const auto projectText = [&] (juce::int64 size)
    {
        // The single RemoveRange, 96000 to 144000, is seconds 2 to 3 at 48 kHz. The size attribute
        // lets the project be checked against the recording; with size + 1 it no longer matches.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelloraSession path=\"" + recording.getFullPathName()
               + "\" size=\"" + juce::String (size) + "\" project=\"1\"><RemoveRange start=\"96000\" end=\"144000\"/></VelloraSession>\n";
    };
    const auto projectFile = files / "show.vl", changedFile = files / "before the edit.vl";
    ASSERT_TRUE (projectFile.replaceWithText (projectText (recording.getSize())));
    ASSERT_TRUE (changedFile.replaceWithText (projectText (recording.getSize() + 1)));
    const auto asWritten = projectFile.loadFileAsString(), changedAsWritten = changedFile.loadFileAsString();

    const auto moveThreshold = [&] (double db)
    {
        dynamic_cast<juce::Slider*> (findById (*main, "threshold"))->setValue (db, juce::sendNotificationSync);
    };
    const auto remembered = [&]
    {
        return RecordingMemory::load (recording, std::numeric_limits<std::int64_t>::max(), SessionSettings(), data.get());
    };
    const auto openProjectAndWait = [&] (const juce::File& project)
    {
        main->openProject (project);
        // The project file must be reported as well as the analysis ending. The short pump after
        // it lets the messages posted once the project opens settle.
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getProjectFile() == project; }, analysisTimeoutMs));
        pump (50);
    };

    // A project whose recording changed opens fresh: opening something else,
    // or closing, leaves its stored edits alone.
    openProjectAndWait (changedFile);
    // The mismatched project's removed stretch was not applied. Afterwards, neither opening
    // another file nor closing may rewrite that project.
    EXPECT_EQ (main->getEdit().getHandEdits().removeRanges.size(), 0u) << "it opened fresh";
    dismissAlerts();
    const auto other = files / "other.wav";
    writeWav (other, speechRate, 1, 16, (std::int64_t) (5 * speechRate), [] (int, std::int64_t i) { return bursts (speechRate, i); });
    openAndWait (other);
    EXPECT_EQ (changedFile.loadFileAsString(), changedAsWritten);
    openProjectAndWait (changedFile);
    dismissAlerts();
    main.reset();
    EXPECT_EQ (changedFile.loadFileAsString(), changedAsWritten);

    // A project that opened with its edits: a slider moved just before
    // another file opens is in the recording's memory, not in the project.
    main = std::make_unique<MainComponent>();
    openProjectAndWait (projectFile);
    EXPECT_EQ (main->getEdit().getHandEdits().removeRanges.size(), 1u) << "the project's edits are in force";
    // The move goes through the slider with a synchronous notification, as a user's drag would, so
    // it becomes the latest change of the open work.
    moveThreshold (-33.0);

    const auto notAudio = files / "notes.wav";
    notAudio.replaceWithText ("not audio");
    main->openRecording (notAudio);
    dismissAlerts();
    // The failed open raises an alert and must leave the project in force, so the memory written
    // later still belongs to it.
    EXPECT_EQ (main->getProjectFile(), projectFile) << "a failed open leaves the open work as it was";

    openAndWait (other);
    // The project on disk stays byte for byte as written. The recording's memory instead holds the
    // moved threshold together with the project's one removed range.
    EXPECT_EQ (projectFile.loadFileAsString(), asWritten);
    ASSERT_TRUE (remembered().has_value());
    EXPECT_EQ (remembered()->settings.threshold, -33.0f);
    EXPECT_EQ (remembered()->settings.removeRanges.size(), 1u);

    // The same at shut-down.
    openProjectAndWait (projectFile);
    moveThreshold (-29.0);
    // Shutting down saves the memory the same way opening another file does, again without
    // touching the project.
    main.reset();
    EXPECT_EQ (projectFile.loadFileAsString(), asWritten);
    ASSERT_TRUE (remembered().has_value());
    EXPECT_EQ (remembered()->settings.threshold, -29.0f);
}

TEST_F (MainComponentTest, FindsTheOtherSpeakersTrackBesideTheRecording)
{
    const auto touch = [this] (const char* name)
    {
        const auto file = files / name;
        file.create();
        return file;
    };
    // These are the candidate partners. Some of them let the cases below check near misses:
    // speaker21 must not pair with speaker12, and the upper-case name must pair across a differing
    // extension case.
    touch ("Speaker 2 intro.wav");
    touch ("interview_speaker-1.wav");
    touch ("speaker_x_speaker2.wav");
    touch ("speaker21.wav");
    touch ("SPEAKER 2 intro.wav");

    struct Case
    {
        const char* recording;
        const char* partner; // empty: none
    };
    const Case cases[] = {
        { "Speaker 1 intro.wav", "Speaker 2 intro.wav" },
        { "speaker12.wav", "" },
        { "interview_speaker-2.flac", "interview_speaker-1.wav" },
        { "speaker_x_speaker1.wav", "speaker_x_speaker2.wav" },
        { "SPEAKER 1 intro.WAV", "SPEAKER 2 intro.wav" },
        { "speaker 3.wav", "" },
    };
    for (const auto& c : cases)
    {
        const auto found = MainComponent::findPartnerTrack (files / c.recording);
        // An empty partner means no file is expected. The comparison uses file names so both a hit
        // and a miss compare cleanly.
        const auto expected = juce::String (c.partner).isEmpty() ? juce::File() : files / c.partner;
        EXPECT_EQ (found.getFileName(), expected.getFileName()) << c.recording;
        // Any file that is found must exist, since only existing files in the folder can be
        // partners.
        if (found != juce::File())
        {
            EXPECT_TRUE (found.existsAsFile()) << c.recording;
        }
    }

    // Preferred: the recording's own extension.
    touch ("interview_speaker-1.flac");
    EXPECT_EQ (MainComponent::findPartnerTrack (files / "interview_speaker-2.flac").getFileName(),
               juce::String ("interview_speaker-1.flac"));
}

TEST_F (MainComponentTest, CleanToolKeysStartWithTheToolsStem)
{
    // Indexes 0 and 10 give "cleanclicks" and "cleanconsonants", so each key is "clean" followed
    // by the tool's stem.
    EXPECT_EQ (MainComponent::cleanToolAttributeName (0), juce::String ("cleanclicks"));
    EXPECT_EQ (MainComponent::cleanToolAttributeName (10), juce::String ("cleanconsonants"));
}
