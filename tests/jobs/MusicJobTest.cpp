/*
 * Tests musicLabels, which overlays given sample stretches onto per-block labels as value 2, and
 * checks that music detection returns no map for a file that can't be opened.
 */
#include "jobs/MusicJob.h"
#include "render/RecordingFormats.h"

#include <gtest/gtest.h>

TEST (MusicJob, StretchesAreMarkedAsNeitherPauseNorSpeech)
{
    // Eight blocks; with a block size of 10 they cover samples 0 to 79.
    const std::vector<std::uint8_t> labels { 0, 0, 1, 1, 0, 0, 0, 0 };
    struct Case
    {
        std::vector<Interval> stretches;
        std::vector<std::uint8_t> expected;
    };
    // Blocks of 10 samples: from the block of the start to the last block that begins before the end.
    for (const auto& c : std::vector<Case> {
             { {}, { 0, 0, 1, 1, 0, 0, 0, 0 } },
             { { { 0, 10 } }, { 2, 0, 1, 1, 0, 0, 0, 0 } },
             { { { 15, 41 } }, { 0, 2, 2, 2, 2, 0, 0, 0 } },
             { { { 55, 56 }, { 70, 1000 } }, { 0, 0, 1, 1, 0, 2, 0, 2 } },
             { { { 30, 30 }, { -20, 5 }, { 500, 600 } }, { 2, 0, 1, 1, 0, 0, 0, 0 } },
         })
        EXPECT_EQ (musicLabels (labels, c.stretches, 10), c.expected);

    // {3,4} lies in block 3 once the size of 0 is taken as 1.
    EXPECT_EQ (musicLabels (labels, { { 3, 4 } }, 0), (std::vector<std::uint8_t> { 0, 0, 1, 2, 0, 0, 0, 0 }))
        << "a block of 0 samples counts as 1";
}

TEST (MusicJob, AFileThatCannotBeReadGivesNoMap)
{
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no such recording.wav");
    RecordingAsOpened recording (formats, missing);
    // A missing file with null labels and a null further argument still yields null, not a map.
    EXPECT_EQ (runMusicDetection (recording, 48000, 48000.0, 480, nullptr, nullptr, [] { return false; }), nullptr);
}
