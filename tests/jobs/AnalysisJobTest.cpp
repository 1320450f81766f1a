/*
 * Tests the analysis job and its reading function, readIntoAnalyser, against a speech fixture, a
 * slow format that reads as an hour of silence, a text file no reader takes, and a share whose
 * reads fail over a byte range. The fixture holds a message loop, a temporary folder and a format
 * manager with the program's formats. The job's two completions store into result or trouble. A
 * test starts the job with startThread, then pumps the loop or delivers posted messages before it
 * looks at either one, because the job reports through the loop.
 */
#include "MessageLoop.h"

#include "jobs/AnalysisJob.h"
#include "render/RecordingFormats.h"
#include "support/HostileFiles.h"
#include "support/ShareMount.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace
{
// Milliseconds allowed for each wait on the job or on the loop.
constexpr int waitMs = 20000;
// Used to turn a block's start into the progress fraction the test expects.
constexpr juce::int64 speechLength = 743261; // samples of speech-48k-mono.wav

/** A format whose files read as an hour of silence, slowly: every block
    takes a few milliseconds, so a test can stop a job while it reads.
*/
class SlowSilenceFormat final : public juce::AudioFormat
{
public:
    // The .slow extension is what makes the format manager pick this reader for long.slow.
    SlowSilenceFormat() : juce::AudioFormat ("Slow silence", ".slow") {}

    juce::Array<int> getPossibleSampleRates() override { return { 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return false; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool) override { return new Reader (stream); }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

private:
    struct Reader final : juce::AudioFormatReader
    {
        explicit Reader (juce::InputStream* stream) : juce::AudioFormatReader (stream, "Slow silence")
        {
            sampleRate = 48000.0;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            numChannels = 1;
            // An hour at 48 kHz is 172,800,000 samples, far more than a test ever waits to read.
            lengthInSamples = 3600 * 48000LL;
        }

        // The 3 ms sleep on each call keeps reading slow enough for a stop to land in the middle
        // of the file; each non-null channel is zero-filled from offset onward.
        bool readSamples (int* const* dest, int numDest, int offset, juce::int64, int numSamples) override
        {
            juce::Thread::sleep (3);
            for (int c = 0; c < numDest; ++c)
                if (dest[c] != nullptr)
                    juce::zeromem (dest[c] + offset, sizeof (int) * (size_t) numSamples);
            return true;
        }
    };
};

struct AnalysisJobTest : ::testing::Test
{
    // Gives the manager the formats the program registers, so the tests read files the way the
    // program does.
    AnalysisJobTest() { registerRecordingFormats (formats); }

    vellora::test::MessageLoop loop;
    vellora::test::TempFolder folder;
    juce::AudioFormatManager formats;
    // Both stay empty until the loop delivers the job's completion, so has_value tells whether the
    // job posted.
    std::optional<vellora::LevelAnalyzer> result;
    std::optional<RecordingTrouble> trouble;

    AnalysisJob::Completion takeResult()
    {
        return [this] (vellora::LevelAnalyzer a) { result = std::move (a); };
    }

    AnalysisJob::TroubleCompletion takeTrouble()
    {
        return [this] (RecordingTrouble t) { trouble = std::move (t); };
    }
};
} // namespace

TEST_F (AnalysisJobTest, AnalysesARecordingAndPostsTheFinishedAnalyser)
{
    // The job gets a file that is already open, not a path.
    AnalysisJob job (formats, OpenedFile::open (vellora::test::dataFile ("speech-48k-mono.wav")), takeResult(), takeTrouble());
    EXPECT_EQ (job.getThreadName(), juce::String ("Vellora analysis"));
    EXPECT_EQ (job.getProgress(), 0.0f);

    job.startThread();
    ASSERT_TRUE (loop.pumpUntil ([&] { return result.has_value(); }, waitMs));
    EXPECT_EQ (job.getProgress(), 1.0f);
    // Blocks of 480 samples are 10 ms at 48 kHz, and 743,261 samples make 1,549 of them, the last
    // one partial.
    EXPECT_EQ (result->blockSize, 480);
    EXPECT_EQ (result->levels.size(), 1549u);
    EXPECT_EQ (result->truePeaks.size(), 1549u) << "the analyser arrives finished";
}

TEST_F (AnalysisJobTest, StoppedWhileReadingItPostsNothing)
{
    // Added after the program's formats; false keeps it from becoming the default format.
    formats.registerFormat (new SlowSilenceFormat(), false);
    const auto file = folder / "long.slow";
    // An empty file is enough, because the slow reader never looks at its bytes.
    ASSERT_TRUE (file.create().wasOk());

    AnalysisJob job (formats, OpenedFile::open (file), takeResult(), takeTrouble());
    job.startThread();
    // Waiting for progress to rise makes the stop arrive while the job is reading, not before it
    // has started.
    ASSERT_TRUE (loop.pumpUntil ([&] { return job.getProgress() > 0.0f; }, waitMs)) << "it reads block by block";

    job.signalThreadShouldExit();
    EXPECT_TRUE (job.waitForThreadToExit (1000)) << "it gives up before its next block";
    // Delivers anything already posted, so a late result would show up in the check that follows.
    ASSERT_TRUE (loop.deliverPosted());
    EXPECT_FALSE (result.has_value());
    EXPECT_LT (job.getProgress(), 0.1f);
}

TEST_F (AnalysisJobTest, AFileNoReaderTakesPostsNothing)
{
    const auto file = folder / "notes.wav";
    ASSERT_TRUE (file.replaceWithText ("not audio"));

    vellora::LevelAnalyzer analyser;
    // The function reports the failure as text; the job given the same file posts no analyser.
    EXPECT_EQ (readIntoAnalyser (formats, file, 80.0f, analyser, {}), "Couldn't read " + file.getFullPathName());

    AnalysisJob job (formats, OpenedFile::open (file), takeResult(), takeTrouble());
    job.startThread();
    ASSERT_TRUE (job.waitForThreadToExit (waitMs));
    ASSERT_TRUE (loop.deliverPosted());
    EXPECT_FALSE (result.has_value());
}

TEST_F (AnalysisJobTest, AReadingThatWasntWholePostsWhatItMetAndNoAnalyser)
{
    // A stretch of a card that fails to read would read as silence: pauses
    // where the speech was. The job tells what it met instead, once done.
    vellora::test::ShareMount share (vellora::test::ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());
    const auto recording = share.folder().getChildFile ("take.wav");
    ASSERT_TRUE (vellora::test::dataFile ("speech-48k-mono.wav").copyFileTo (recording));
    auto opened = OpenedFile::open (recording);
    ASSERT_NE (opened, nullptr);
    // Byte 600,000, after the 44-byte header and 3-byte frames, is frame 199,985, about 4.17 s
    // into the speech.
    share.failReads ("take.wav", 600000, 700000); // about 4.2 to 4.9 s into the 24-bit mono speech

    AnalysisJob job (formats, std::move (opened), takeResult(), takeTrouble());
    job.startThread();
    // Waits for the trouble first, then for the thread to end, then delivers what is still queued,
    // so an analyser posted after the trouble would be caught.
    ASSERT_TRUE (loop.pumpUntil ([&] { return trouble.has_value(); }, waitMs));
    ASSERT_TRUE (job.waitForThreadToExit (waitMs));
    ASSERT_TRUE (loop.deliverPosted());
    share.readsWork();

    EXPECT_FALSE (result.has_value()) << "no analyser is posted";
    EXPECT_EQ (trouble->kind, RecordingTrouble::Kind::unreadable);
    EXPECT_TRUE (trouble->forWindow (recording).startsWith ("Part of take.wav couldn't be read (Input/output error) near 0:0"));
    EXPECT_TRUE (trouble->forWindow (recording).endsWith (" in the recording. Open it again to go on working on it: "
                                                           "until then it can't be exported."));
    // The time of the block that met the bad bytes, at most a block before them.
    const auto badSeconds = (double) ((600000 - 44) / 3) / 48000.0;
    // The trouble's time lies from one block's length before the bad bytes up to the bad bytes
    // themselves.
    EXPECT_LE (trouble->seconds, badSeconds);
    EXPECT_GE (trouble->seconds, badSeconds - (double) AnalysisJob::blockFrames / 48000.0);
}

TEST_F (AnalysisJobTest, ProgressIsAskedBeforeEveryBlockAndCanStopTheReading)
{
    const auto speech = vellora::test::dataFile ("speech-48k-mono.wav");
    std::vector<float> asked;

    vellora::LevelAnalyzer analyser;
    EXPECT_EQ (readIntoAnalyser (formats, speech, 80.0f, analyser, [&] (float f) { asked.push_back (f); return true; }), "");
    // 743,261 / 65,536 is about 11.3, so there are 12 blocks, and progress is asked once before
    // each one.
    ASSERT_EQ (asked.size(), 12u); // 743,261 samples in blocks of 65,536
    for (size_t i = 0; i < asked.size(); ++i)
        EXPECT_FLOAT_EQ (asked[i], (float) (65536.0 * (double) i / (double) speechLength)) << i;
    EXPECT_EQ (analyser.levels.size(), 1549u);

    asked.clear();
    vellora::LevelAnalyzer stopped;
    // The callback returns true twice and false on its third call, so the read gives "cancelled"
    // after exactly three asks.
    EXPECT_EQ (readIntoAnalyser (formats, speech, 80.0f, stopped, [&] (float f) { asked.push_back (f); return asked.size() < 3; }),
               "cancelled");
    EXPECT_EQ (asked.size(), 3u);

    // A recording of 2,880 channels is read 182 frames at a time (524,288
    // samples a block, at most), so a stop is heard after as little work.
    const auto wide = vellora::test::wavOfFrameWidth (folder / "wide.wav", 2880, 16, 960);
    asked.clear();
    vellora::LevelAnalyzer wideAnalyser;
    EXPECT_EQ (readIntoAnalyser (formats, wide, 80.0f, wideAnalyser, [&] (float f) { asked.push_back (f); return true; }), "");
    ASSERT_EQ (asked.size(), 6u); // 960 frames in blocks of 182
    // The second ask comes after one block of 182 frames out of 960.
    EXPECT_FLOAT_EQ (asked[1], 182.0f / 960.0f);
    EXPECT_EQ (wideAnalyser.levels.size(), 2u);
}

TEST_F (AnalysisJobTest, ReadingAheadOnThreadsGivesTheNumbersOfOneThread)
{
    // Six channels of 32-bit float with an odd length (neither a whole number
    // of level blocks nor of reading blocks), and a click, a NaN and an
    // infinity in them; and both speech fixtures.
    const auto sixChannels = folder / "six.wav";
    {
        // 3 × 65,536 + 4,321 = 200,929 frames: not a multiple of the 65,536-sample reading block,
        // and being odd, not a multiple of the 480-sample level block.
        constexpr int frames = 3 * 65536 + 4321;
        juce::AudioBuffer<float> six (6, frames);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 6; ++c)
                six.setSample (c, i, (float) (0.3 * std::sin (0.001 * (c + 1) * i) * std::sin (0.05 * i + c)));
        six.setSample (1, 70001, 1.0f);
        six.setSample (2, 1000, std::nanf (""));
        six.setSample (4, 150000, INFINITY);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (sixChannels.createOutputStream().release(), 48000.0, 6, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (six, 0, frames));
    }

    for (const auto& file : { sixChannels, vellora::test::dataFile ("speech-48k-mono.wav"),
                              vellora::test::dataFile ("speech-44k1-stereo-16bit.wav") })
    {
        SCOPED_TRACE (file.getFileName());
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        const int channels = (int) reader->numChannels;
        juce::AudioBuffer<float> all (channels, (int) reader->lengthInSamples);
        // The whole file is read into one buffer in a single pass to serve as the single-thread
        // reference.
        reader->read (&all, 0, all.getNumSamples(), 0, true, true);

        // What one thread makes of the same samples.
        vellora::LevelAnalyzer alone;
        // Prepared with the same cutoff that readIntoAnalyser is given below, so both analysers
        // run the same filter.
        alone.prepare (reader->sampleRate, channels, AnalysisJob::highPassCutoffHz);
        alone.process (all.getArrayOfReadPointers(), channels, all.getNumSamples());
        alone.finish();

        vellora::LevelAnalyzer read;
        ASSERT_EQ (readIntoAnalyser (formats, file, AnalysisJob::highPassCutoffHz, read, {}), "");
        // Compared exactly, not within a tolerance: reading ahead on threads must give the same
        // numbers as one thread.
        EXPECT_EQ (read.levels, alone.levels);
        EXPECT_EQ (read.samplePeaks, alone.samplePeaks);
        EXPECT_EQ (read.truePeaks, alone.truePeaks);
        EXPECT_EQ (read.rms, alone.rms);
        EXPECT_EQ (read.highRms, alone.highRms);
        EXPECT_EQ (read.blockLoudness, alone.blockLoudness);
    }
}
