// The bodies of the analysis jobs read the recording that was opened, held
// open since, whatever lies at its name now; and a reading that wasn't whole
// (a stretch a card can't read, the file written over in place) gives no
// result, but says why: silence where a read failed would pass for pauses,
// new bytes read in the old format for noise.

#include "jobs/AnalysisJob.h"
#include "jobs/CleanupJob.h"
#include "jobs/MusicJob.h"
#include "render/RecordingFormats.h"
#include "support/MusicBed.h"
#include "support/ShareMount.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <functional>
#include <memory>
#include <vector>

using namespace vellora::test;

namespace
{
constexpr std::int64_t speechLength = 743261; // samples of speech-48k-mono.wav
constexpr double speechRate = 48000.0;
constexpr std::int32_t levelBlock = 480;

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        registerRecordingFormats (manager);
    return manager;
}

/** A voice over a music bed, as long as the speech, with its labels. */
const MusicUnderSpeech& musicBed()
{
    static const auto music = musicUnderSpeech ((double) speechLength / speechRate, -24.0);
    return music;
}

/** What one job body made of a recording: numbers to compare, or none. */
struct Outcome
{
    bool made = false;           // a result came out
    std::vector<float> numbers;  // what it found, to tell one file's result from another's
};

/** The job bodies, each run over the recording as the window runs it. */
const struct Body
{
    const char* name;
    std::function<Outcome (RecordingAsOpened&)> run;
} bodies[] = {
    { "the first analysis", [] (RecordingAsOpened& recording) {
          vellora::LevelAnalyzer analyser;
          const auto text = readIntoAnalyser (recording, AnalysisJob::highPassCutoffHz, analyser, {});
          return text.isEmpty() ? Outcome { true, analyser.levels } : Outcome {}; } },
    { "the clean-up analysis", [] (RecordingAsOpened& recording) {
          const auto features = runCleanupAnalysis (recording, speechLength, speechRate, levelBlock, [] { return false; });
          return features != nullptr ? Outcome { true, features->levelDb } : Outcome {}; } },
    { "the music detection", [] (RecordingAsOpened& recording) {
          const auto labels = std::make_shared<const std::vector<std::uint8_t>> (musicBed().labels);
          const auto map = runMusicDetection (recording, speechLength, speechRate, levelBlock, labels, nullptr, [] { return false; });
          Outcome outcome { map != nullptr, {} };
          if (map != nullptr)
              for (const auto v : map->values)
                  outcome.numbers.push_back ((float) v);
          return outcome; } },
};

/** Other sound written over the samples in place, as a recorder writes a
    new take under the same name: the same file and size, the same header. */
void writtenOverInPlace (const juce::File& recording)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (recording.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    for (auto i = (size_t) 4096; i < bytes.getSize(); ++i)
        data[i] = (char) (data[i] ^ 0x5a);
    const auto fd = ::open (recording.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (::pwrite (fd, data + 4096, bytes.getSize() - 4096, 4096), (ssize_t) (bytes.getSize() - 4096));
    ::close (fd);
}
} // namespace

TEST (JobsReadTheFileOpened, WhateverLiesAtItsNameNowAndNothingOfAReadingThatWasntWhole)
{
    ShareMount share (ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());
    const auto speech = dataFile ("speech-48k-mono.wav");

    // Another recording of the same format and length: a voice over a music bed.
    TempFolder made;
    const auto other = made / "music under speech.wav";
    {
        const auto& music = musicBed();
        juce::AudioBuffer<float> samples (1, (int) speechLength);
        samples.clear();
        samples.copyFrom (0, 0, music.mixed.data(), (int) std::min<std::int64_t> (speechLength, (std::int64_t) music.mixed.size()));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (other.createOutputStream().release(), speechRate, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
    }

    enum class Expected
    {
        asOpened,   // the result of the file opened, not of the one at its name
        unreadable, // no result: part of it couldn't be read
        changed     // no result: it changed on disk after it was opened
    };
    const struct
    {
        const char* what;
        bool onShare;
        std::function<void (const juce::File& recording)> afterOpening;
        Expected expected;
    } cases[] = {
        { "another file moved to its name", false, [&] (const juce::File& recording) {
              const auto fresh = recording.getSiblingFile ("fresh.wav");
              ASSERT_TRUE (other.copyFileTo (fresh));
              ASSERT_EQ (::rename (fresh.getFullPathName().toRawUTF8(), recording.getFullPathName().toRawUTF8()), 0); },
          Expected::asOpened },
        { "a stretch of a card that can't be read", true, [&] (const juce::File& recording) {
              share.failReads (recording.getFileName(), recording.getSize() / 2, recording.getSize() / 2 + 100000); },
          Expected::unreadable },
        { "written over in place", false, writtenOverInPlace,
          Expected::changed },
    };

    for (const auto& body : bodies)
    {
        // What the body makes of the speech, read whole, and of the other file.
        TempFolder plain;
        const auto untouched = plain / "untouched.wav";
        ASSERT_TRUE (speech.copyFileTo (untouched));
        RecordingAsOpened speechAsIs (formats(), untouched), otherAsIs (formats(), other);
        const auto ofSpeech = body.run (speechAsIs), ofOther = body.run (otherAsIs);
        ASSERT_TRUE (ofSpeech.made) << body.name;
        ASSERT_NE (ofSpeech.numbers, ofOther.numbers) << body.name << ": the two files must be told apart";

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (body.name) + ", " + c.what);
            TempFolder local;
            const auto recording = (c.onShare ? share.folder() : local.get()).getChildFile ("take.wav");
            ASSERT_TRUE (speech.copyFileTo (recording));
            // Written an hour ago: a write now is seen, however coarse the clock of the file system.
            ASSERT_TRUE (recording.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
            RecordingAsOpened opened (formats(), recording);

            c.afterOpening (recording);
            const auto outcome = body.run (opened);
            const auto trouble = opened.trouble();
            share.readsWork();
            recording.deleteFile();

            switch (c.expected)
            {
                case Expected::asOpened:
                    EXPECT_TRUE (outcome.made);
                    EXPECT_EQ (outcome.numbers, ofSpeech.numbers) << "the file opened was read";
                    EXPECT_FALSE (trouble.found());
                    break;
                case Expected::unreadable:
                    EXPECT_FALSE (outcome.made) << "nothing is made of silence where a read failed";
                    EXPECT_EQ (trouble.kind, RecordingTrouble::Kind::unreadable);
                    EXPECT_EQ (trouble.reason, "Input/output error");
                    EXPECT_TRUE (trouble.forWindow (recording).startsWith ("Part of take.wav couldn't be read (Input/output error) near "))
                        << trouble.forWindow (recording);
                    break;
                case Expected::changed:
                    EXPECT_FALSE (outcome.made) << "nothing is made of a file that changed while it was read";
                    EXPECT_EQ (trouble.kind, RecordingTrouble::Kind::changed);
                    EXPECT_EQ (trouble.forWindow (recording),
                               "take.wav changed on disk after it was opened. Open it again to go on working on it: "
                               "until then it can't be exported.");
                    break;
            }
        }
    }
}
