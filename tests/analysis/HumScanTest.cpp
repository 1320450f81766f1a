/*
 * Tests how buildHumScan picks analysis frames and excerpts from a recording and its pauses, how
 * the FFT size follows the sample rate, and how collectHumPauses turns block levels into pauses.
 * positionReader makes every sample equal to its position times 1e-6, so a frame's first window
 * sample or an excerpt's last sample shows exactly where it was read. Frames are windows at
 * half-window steps inside pauses, or 60 windows spread over the whole recording when the pauses
 * hold too few. Excerpts come from the two minutes with most long pause, or fall back to the first
 * minute.
 */
#include "analysis/HumScan.h"
#include "analysis/HumSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>

using vellora::HumScan;

namespace
{
/** A recording whose sample at position p reads p / 1e6 (zeros past the end),
    so that every frame and excerpt shows where it was read from. */
vellora::MonoReader positionReader (std::int64_t length)
{
    // Captures the length by value, so the returned reader stays usable after this call; positions
    // at or past the length read as zero.
    return [length] (std::int64_t start, std::int32_t count, float* out)
    {
        for (std::int32_t j = 0; j < count; ++j)
            out[j] = start + j < length ? (float) ((double) (start + j) * 1e-6) : 0.0f;
    };
}

/** The window starts of a scan's frames. */
std::vector<std::int64_t> windowStarts (const HumScan& scan)
{
    std::vector<std::int64_t> starts;
    for (const auto& frame : scan.frames)
        starts.push_back (frame.windowStart());
    return starts;
}

/** Excerpts as [start, start + samples) ranges. */
std::vector<Interval> excerptRanges (const HumScan& scan)
{
    std::vector<Interval> ranges;
    for (const auto& e : scan.excerpts)
        ranges.push_back ({ e.start, e.start + (std::int64_t) e.samples.size() });
    return ranges;
}

const vellora::StopQuery never = [] { return false; };
} // namespace

//==============================================================================
TEST (HumScan, WindowLengthFollowsTheSampleRate)
{
    struct Case { double rate; std::int32_t n; };
    // The size halves with the rate but never drops below 1024: 32768 at 44.1 and 48 kHz, 16384 at
    // 16 and 22.05 kHz, 8192 at 8 kHz, and 1024 at both 1 kHz and 100 Hz.
    for (const auto c : { Case { 48000.0, 32768 }, Case { 44100.0, 32768 }, Case { 22050.0, 16384 },
                          Case { 16000.0, 16384 }, Case { 8000.0, 8192 }, Case { 1000.0, 1024 }, Case { 100.0, 1024 } })
        EXPECT_EQ (vellora::humScanFftSize (c.rate), c.n) << c.rate;

    // Even an empty recording gets a bin width: 48000 / 32768 = 1.46484375 Hz.
    const auto scan = vellora::buildHumScan (positionReader (0), 0, 48000.0, {}, never);
    EXPECT_EQ (scan.binHz, 1.46484375);
}

TEST (HumScan, FramesLieInThePausesOrSpreadOverTheWholeRecording)
{
    // At 1 kHz the window is 1024 samples (N), half a window 512.
    constexpr std::int64_t n = 1024, half = 512, length = 200000;
    struct Case
    {
        const char* what;
        std::vector<Interval> pauses;
        std::vector<std::int64_t> starts;
        bool inPauses;
    };
    std::vector<std::int64_t> spread;
    for (std::int64_t i = 0; i < 60; ++i)
        spread.push_back (i * (length - n) / 59);

    // First case: the N + N/2 pause fits windows at 1000 and 1512, one sample less fits only 5000,
    // exactly N fits 9000 and N - 1 fits none, four windows in all, which counts as enough. The
    // second case's two windows do not, so the spread is used.
    const std::vector<Case> cases {
        { "N + N/2 gives two windows, N + N/2 - 1 one, N one, shorter none",
          { { 1000, 1000 + n + half }, { 5000, 5000 + n + half - 1 }, { 9000, 9000 + n }, { 12000, 12000 + n - 1 } },
          { 1000, 1000 + half, 5000, 9000 }, true },
        { "two windows in the pauses are too few: the whole recording",
          { { 1000, 1000 + n + half } }, spread, false },
        { "no pauses", {}, spread, false },
    };
    for (const auto& c : cases)
    {
        const auto scan = vellora::buildHumScan (positionReader (length), length, 1000.0, c.pauses, never);
        EXPECT_EQ (windowStarts (scan), c.starts) << c.what;
        for (const auto& frame : scan.frames)
        {
            // A frame holds its lead-in of windowOffset samples followed by exactly one window of
            // N.
            ASSERT_EQ ((std::int64_t) frame.samples.size(), frame.windowOffset + n) << c.what;
            // The sample at windowOffset reads the window's own start position, so the lead-in and
            // the window are not shifted against each other.
            EXPECT_FLOAT_EQ (frame.samples[(std::size_t) frame.windowOffset], (float) ((double) frame.windowStart() * 1e-6));
        }
        // The frames' inPauses is judged with too few long pauses for the excerpts.
        if (! c.inPauses)
        {
            EXPECT_FALSE (scan.inPauses) << c.what;
        }
    }

    // A recording shorter than one window has no frames; exactly one window, the one at 0.
    EXPECT_TRUE (vellora::buildHumScan (positionReader (n - 1), n - 1, 1000.0, {}, never).frames.empty());
    // Exactly N samples is the smallest recording that yields a window.
    EXPECT_EQ (windowStarts (vellora::buildHumScan (positionReader (n), n, 1000.0, {}, never)),
               std::vector<std::int64_t> { 0 });
}

TEST (HumScan, AHundredWindowsAreThinnedToSixty)
{
    constexpr std::int64_t n = 1024, half = 512;
    // One pause that holds exactly 100 half-overlapping windows.
    const std::vector<Interval> pauses { { 0, 99 * half + n } };
    const auto scan = vellora::buildHumScan (positionReader (200000), 200000, 1000.0, pauses, never);
    ASSERT_EQ (scan.frames.size(), 60u);
    for (std::int64_t i = 0; i < 60; ++i)
        EXPECT_EQ (scan.frames[(std::size_t) i].windowStart(), (100 * i / 60) * half) << i;
    EXPECT_EQ (scan.frames[2].windowStart(), 3 * half);   // numbers 0, 1, 3, 5, 6, 8, ...
    EXPECT_EQ (scan.frames[4].windowStart(), 6 * half);
}

TEST (HumScan, EachFrameCarriesUpToASecondBeforeItsWindow)
{
    constexpr std::int64_t n = 32768, length = 48000 * 20;
    // Windows at 0.4 s, 5 s and 10 s (the three single-window pauses).
    const std::vector<Interval> pauses { { 19200, 19200 + n }, { 240000, 240000 + n }, { 480000, 480000 + n } };
    const auto scan = vellora::buildHumScan (positionReader (length), length, 48000.0, pauses, never);
    ASSERT_EQ (scan.frames.size(), 3u);
    struct Case { std::int32_t offset; std::int64_t readStart; };
    // The lead-in is up to 48000 samples (one second at 48 kHz) but stops at the recording's
    // start: the window at 19200 can only have 19200 before it and is read from 0, while the one
    // at 240000 is read from 192000.
    const Case expected[] = { { 19200, 0 }, { 48000, 192000 }, { 48000, 432000 } };
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (scan.frames[i].windowOffset, expected[i].offset) << i;
        EXPECT_EQ (scan.frames[i].readStart, expected[i].readStart) << i;
        // The frame's first sample is the one at readStart.
        EXPECT_FLOAT_EQ (scan.frames[i].samples.front(), (float) ((double) expected[i].readStart * 1e-6));
    }
}

TEST (HumScan, ExcerptsComeFromTheBusiestTwoMinutesOfLongPauses)
{
    constexpr double rate = 1000.0;
    constexpr std::int64_t length = 1000 * 1000; // 1000 s
    struct Case
    {
        const char* what;
        std::vector<Interval> pauses;
        std::vector<Interval> excerpts;
        bool inPauses;
    };

    // Ten-second pauses every minute over ten minutes, and a denser cluster at
    // 700-814 s: five 14-second pauses, 70 s within two minutes.
    std::vector<Interval> spreadOut;
    for (std::int64_t m = 0; m < 10; ++m)
        spreadOut.push_back ({ m * 60000, m * 60000 + 10000 });
    for (std::int64_t k = 0; k < 5; ++k)
        spreadOut.push_back ({ 700000 + k * 25000, 700000 + k * 25000 + 14000 });

    // Frames from pauses (three windows of 1024) but every pause under 0.2 s.
    std::vector<Interval> short19;
    // Each pause is 190 samples, 0.19 s at 1 kHz, just under the 0.2 s that a long pause needs
    // here.
    for (std::int64_t k = 0; k < 40; ++k)
        short19.push_back ({ 10000 + k * 1000, 10000 + k * 1000 + 190 });

    // In the second case the pauses hold 1.536 + 1.024 = 2.56 s, too little; in the last, three
    // pauses of 1.024 s give 3.072 s, enough. In the third, the cluster's 70 s is cut to 60 s: the
    // first four pauses whole (56 s) and 4 s of the fifth, 800000 to 804000.
    const std::vector<Case> cases {
        { "pauses of 0.19 s only: the first minute", short19, { { 0, 60000 } }, false },
        { "frames in the pauses but only 2.56 s of long pauses: the first minute",
          { { 1000, 2536 }, { 5000, 6024 } }, { { 0, 60000 } }, false },
        { "the two minutes with most pause, cut to exactly 60 s",
          spreadOut, { { 700000, 714000 }, { 725000, 739000 }, { 750000, 764000 }, { 775000, 789000 }, { 800000, 804000 } },
          true },
        { "just over 3 s of long pauses is enough", { { 1000, 2024 }, { 3000, 4024 }, { 5000, 6024 } },
          { { 1000, 2024 }, { 3000, 4024 }, { 5000, 6024 } }, true },
    };
    for (const auto& c : cases)
    {
        const auto scan = vellora::buildHumScan (positionReader (length), length, rate, c.pauses, never);
        const auto ranges = excerptRanges (scan);
        ASSERT_EQ (ranges.size(), c.excerpts.size()) << c.what;
        for (std::size_t i = 0; i < ranges.size(); ++i)
        {
            EXPECT_EQ (ranges[i], c.excerpts[i]) << c.what << " excerpt " << i;
            // Each excerpt's last sample reads position end - 1, so its range matches what it
            // holds.
            EXPECT_FLOAT_EQ (scan.excerpts[i].samples.back(), (float) ((double) (ranges[i].end - 1) * 1e-6)) << c.what;
        }
        EXPECT_EQ (scan.inPauses, c.inPauses) << c.what;
    }

    // The frames may come from pauses while the excerpts fall back.
    const auto mixed = vellora::buildHumScan (positionReader (length), length, rate, cases[1].pauses, never);
    // The 1536-sample pause gives windows at 1000 and 1512 and the 1024-sample one a window at
    // 5000: three frames from pauses, though the excerpts use the first minute.
    EXPECT_EQ (windowStarts (mixed), (std::vector<std::int64_t> { 1000, 1512, 5000 }));

    // A recording shorter than the first minute gives all of itself.
    const auto shortScan = vellora::buildHumScan (positionReader (5000), 5000, rate, {}, never);
    ASSERT_EQ (excerptRanges (shortScan), (std::vector<Interval> { { 0, 5000 } }));
}

TEST (HumScan, AStopKeepsWhatWasReadAndAnEmptyRecordingHasNothing)
{
    constexpr std::int64_t n = 1024, length = 300000;
    std::vector<Interval> pauses;
    for (std::int64_t k = 0; k < 10; ++k)
        pauses.push_back ({ k * 20000, k * 20000 + 10000 });

    int asked = 0;
    // afterTwo turns true on its third call; the scan keeps the two frames read before it and
    // reads no excerpt.
    const vellora::StopQuery afterTwo = [&] { return ++asked > 2; };
    const auto stopped = vellora::buildHumScan (positionReader (length), length, 1000.0, pauses, afterTwo);
    EXPECT_EQ (stopped.frames.size(), 2u);
    EXPECT_TRUE (stopped.excerpts.empty());
    // A stopped scan still has a spectrum of the full bin count.
    EXPECT_EQ (stopped.spectrum.size(), (std::size_t) vellora::humSpectrumBins (stopped));
    EXPECT_GT (stopped.spectrum[10], -200.0f); // measured over the two frames read

    const auto empty = vellora::buildHumScan (positionReader (0), 0, 48000.0, {}, never);
    EXPECT_TRUE (empty.frames.empty());
    EXPECT_TRUE (empty.excerpts.empty());
    EXPECT_FALSE (empty.inPauses);
    // With no frames, all 889 bins at 48 kHz sit at the -200 dB floor.
    ASSERT_EQ (empty.spectrum.size(), 889u);
    for (const auto v : empty.spectrum)
        ASSERT_EQ (v, -200.0f);
    (void) n;
}

//==============================================================================
TEST (HumPauses, QuietRunsLongEnoughAfterTheirMarginsBecomePauses)
{
    // 48 kHz, 480-sample blocks: the margin is 1440 samples, 0.2 s is 9600.
    constexpr float loud = -20.0f, quiet = -70.0f;
    // Builds a block-level list from (count, level) runs in order.
    const auto levelsOf = [] (std::initializer_list<std::pair<int, float>> runs)
    {
        std::vector<float> levels;
        for (const auto& [count, level] : runs)
            levels.insert (levels.end(), (std::size_t) count, level);
        return levels;
    };
    struct Case
    {
        const char* what;
        std::vector<float> levels;
        std::int64_t length;
        std::vector<Interval> pauses;
    };
    const auto nan = std::nanf ("");
    // 26 quiet blocks span 4800 to 17280; after the 1440-sample margin at each end, 6240 to 15840
    // is 9600 samples, the 0.2 s needed, while 24 blocks leave only 8640. At the end, the run is
    // cut to length 18800, leaving 6240 to 17360 (11120); with length 16800 only 9120 remains.
    // Quiet means strictly below the threshold, and a NaN level counts as loud.
    const std::vector<Case> cases {
        { "24 quiet blocks are too short", levelsOf ({ { 10, loud }, { 24, quiet }, { 10, loud } }), 44 * 480, {} },
        { "26 quiet blocks give a pause", levelsOf ({ { 10, loud }, { 26, quiet }, { 10, loud } }), 46 * 480,
          { { 4800 + 1440, 36 * 480 - 1440 } } },
        { "at the end the run is cut at the length first",
          levelsOf ({ { 10, loud }, { 40, quiet } }), 4800 + 14000, { { 4800 + 1440, 4800 + 14000 - 1440 } } },
        { "cut at the length, too little remains", levelsOf ({ { 10, loud }, { 40, quiet } }), 4800 + 12000, {} },
        { "a NaN level is loud and splits a run",
          levelsOf ({ { 30, quiet }, { 1, nan }, { 30, quiet } }), 61 * 480,
          { { 1440, 30 * 480 - 1440 }, { 31 * 480 + 1440, 61 * 480 - 1440 } } },
        { "a level at the threshold is loud", levelsOf ({ { 30, -50.0f } }), 30 * 480, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vellora::collectHumPauses (c.levels, 480, -50.0f, c.length, 48000.0), c.pauses) << c.what;

    // 0.2 s exactly after the margins is kept; one sample less is not.
    const auto exact = levelsOf ({ { 26, quiet } });
    // 26 blocks make 12480 samples; length 12480 = 9600 + 2880 keeps the pause, and one sample
    // less drops it.
    EXPECT_EQ (vellora::collectHumPauses (exact, 480, -50.0f, 9600 + 2880, 48000.0).size(), 1u);
    EXPECT_TRUE (vellora::collectHumPauses (exact, 480, -50.0f, 9600 + 2879, 48000.0).empty());
}
