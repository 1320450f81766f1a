/*
 * Checks the room echo model learned from a recording: for each channel, 10 complex taps per FFT
 * bin that predict a frame from the frames 3 to 12 before it. Synthetic noise bursts, with and
 * without a decaying echo tail, show that the taps cut prediction error only when a tail is
 * present. Hand-made level records pin down which whole seconds chooseRoomEchoSeconds picks and in
 * what order. Wrapped readers then check that learnRoomEcho reads only inside the recording,
 * returns an empty model when its stop callback says so, and keeps sample positions exact beyond
 * the 32-bit range.
 */
#include "SyntheticVoice.h"
#include "analysis/Fft.h"
#include "analysis/HannWindow.h"
#include "analysis/RoomEcho.h"
#include "support/MemoryRecording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace vellora;
using namespace vellora::test;

namespace
{
/** Noise bursts of 0.25 s every two seconds over a faint room noise; with a
    tail, each followed by echoes every 10 ms that die away by 1/e every
    `tailSeconds`. (A tail of independent random reflections would not do: no
    10 taps three frames back predict it, least squares finds 1 dB at best.) */
std::vector<float> bursts (double sampleRate, int seconds, double tailSeconds, unsigned seed)
{
    // n is whole seconds times the rate, so 12 s at 48 kHz gives 576,000 samples. Noise survives
    // only in the first 0.25 s of every 2 s period.
    const auto n = static_cast<std::size_t> (seconds * sampleRate);
    auto out = whiteNoise (n, 0.5f, seed);
    for (std::size_t i = 0; i < n; ++i)
        if (std::fmod (static_cast<double> (i) / sampleRate, 2.0) >= 0.25)
            out[i] = 0.0f;

    if (tailSeconds > 0.0)
    {
        // The delay is 480 samples at 48 kHz. The feedback is e^(-0.01/0.6), about 0.9835 per
        // echo, so 60 echoes (0.6 s) leave 1/e of the amplitude. The loop reads its own output, so
        // each echo feeds the next.
        const auto delay = static_cast<std::size_t> (0.01 * sampleRate);
        const auto feedback = static_cast<float> (std::exp (-0.01 / tailSeconds));
        for (std::size_t i = delay; i < n; ++i)
            out[i] += feedback * out[i - delay];
    }
    // Room noise is added after the echo loop, so it carries no echoes. seed + 2 keeps it apart
    // from the bursts' noise.
    const auto room = whiteNoise (n, 0.0005f, seed + 2);
    for (std::size_t i = 0; i < n; ++i)
        out[i] += room[i];
    return out;
}

/** Mean |X|^2 and mean |X - prediction|^2 of channel 0 over the frames the model
    learned from, summed over the bins. */
std::pair<double, double> predictionPower (const MemoryRecording& recording, const CleanupFeatures& record)
{
    // These FFT frames hop by a quarter of fftSize, independent of the feature hop. For the 1025
    // bins the test expects, size is 2048 and hop 512.
    const int size = record.fftSize, hop = size / 4, bins = size / 2 + 1;
    const auto window = makeHannWindow (size, true);
    // Feature frames per second: 48000 / 480 = 100 for a 10 ms hop. Second j therefore starts at
    // sample record.hop × fps × j.
    const auto fps = static_cast<std::int64_t> (std::llround (record.sampleRate / record.hop));
    double plain = 0.0, residual = 0.0;
    for (const auto j : chooseRoomEchoSeconds (record))
    {
        const std::int64_t s0 = record.hop * fps * j;
        // first lies 12 frames before the frame holding the second's first sample, so every scored
        // frame has its history. last is the frame before the one holding the next second's first
        // sample. For j = 1 at 48 kHz: s0 = 48000, first = 93 − 12 = 81, last = 96000 / 512 − 1 =
        // 186.
        const auto first = s0 / hop - 12, last = (s0 + record.hop * fps) / hop - 1;
        std::vector<std::vector<std::complex<float>>> frames;
        for (auto t = first; t <= last; ++t)
        {
            std::vector<std::complex<float>> buffer (static_cast<std::size_t> (size));
            for (int i = 0; i < size; ++i)
            {
                const auto at = t * hop + i;
                const auto& x = recording.channels[0];
                // Samples before 0 or past the end read as zero, so the history frames of second 0
                // are partly empty.
                buffer[static_cast<std::size_t> (i)] = (at >= 0 && at < recording.length() ? x[static_cast<std::size_t> (at)] : 0.0f) * window[static_cast<std::size_t> (i)];
            }
            fft (buffer);
            frames.push_back (buffer);
        }
        // Scoring starts at frame 12, the first with all 12 history frames, and skips bin 0. Each
        // prediction sums conj(tap k) times the frame 3 + k back, with the tap stored at bin ×
        // roomEchoTaps + k.
        for (std::size_t t = 12; t < frames.size(); ++t)
            for (int b = 1; b < bins; ++b)
            {
                std::complex<double> prediction;
                for (int k = 0; k < roomEchoTaps; ++k)
                    prediction += std::conj (std::complex<double> (record.roomEcho[0][static_cast<std::size_t> (b * roomEchoTaps + k)]))
                                  * std::complex<double> (frames[t - 3 - static_cast<std::size_t> (k)][static_cast<std::size_t> (b)]);
                const std::complex<double> x (frames[t][static_cast<std::size_t> (b)]);
                plain += std::norm (x);
                residual += std::norm (x - prediction);
            }
    }
    return { plain, residual };
}
} // namespace

TEST (RoomEcho, TapsPredictAReverberantTailButNotDryBursts)
{
    struct Case
    {
        double tailSeconds;
        double leastGainDb, mostGainDb;
    };
    // A 0.6 s tail must let the taps cut the residual at least 3 dB below the frames' own power.
    // Dry bursts must gain less than 0.5 dB.
    const Case cases[] = { { 0.6, 3.0, 100.0 }, { 0.0, -100.0, 0.5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "tail " << c.tailSeconds << " s");
        MemoryRecording recording { { bursts (48000.0, 12, c.tailSeconds, 11) } };
        const auto features = cleanupFeaturesOf (recording, 48000.0);
        ASSERT_NE (features, nullptr);
        const auto& model = features->roomEcho;
        ASSERT_EQ (model.size(), 1u);
        // One channel with 1025 bins of 10 taps each. The first 10 entries belong to bin 0.
        ASSERT_EQ (model[0].size(), 1025u * 10u);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ (model[0][static_cast<std::size_t> (k)], std::complex<float>()) << "bin 0 stays zero";

        const auto [plain, residual] = predictionPower (recording, *features);
        const double gainDb = 10.0 * std::log10 (plain / residual);
        EXPECT_GE (gainDb, c.leastGainDb);
        EXPECT_LT (gainDb, c.mostGainDb);
    }
}


namespace
{
/** A record of `seconds` whole seconds at 48 kHz with a 10 ms hop, whose second j
    has busyFrames[j] frames at -10 dB and the rest at -60 dB. */
CleanupFeatures recordWithBusySeconds (const std::vector<int>& busyFrames)
{
    // Each second is 100 frames of 480 samples. Only levelDb, the quiet and loud levels and the
    // length are set.
    CleanupFeatures record;
    for (const int busy : busyFrames)
        for (int k = 0; k < 100; ++k)
            record.levelDb.push_back (k < busy ? -10.0f : -60.0f);
    record.quietLevelDb = -60.0f;
    record.loudLevelDb = -10.0f;
    record.length = static_cast<std::int64_t> (record.levelDb.size()) * 480;
    return record;
}

std::vector<std::int64_t> range (std::int64_t from, std::int64_t to)
{
    std::vector<std::int64_t> out;
    for (auto j = from; j < to; ++j)
        out.push_back (j);
    return out;
}
} // namespace

TEST (RoomEcho, ChoosesTheBusiestSecondsInTimeOrder)
{
    struct Case
    {
        const char* what;
        std::vector<int> busyFrames;
        std::vector<std::int64_t> expected;
    };
    // Fifty seconds each. tenThenForty has 20 busy frames in seconds 0 to 9 and 30 elsewhere.
    // allEqual has 25 everywhere. fewBusy has 19 everywhere except second 7, which has 20.
    std::vector<int> tenThenForty (50, 30), allEqual (50, 25), fewBusy (50, 19);
    std::fill_n (tenThenForty.begin(), 10, 20);
    fewBusy[7] = 20;
    auto twoBusy = fewBusy;
    // Second 3 is far busier than second 7, yet it comes first in the result, which follows time
    // order, not rank.
    twoBusy[3] = 90;
    // At most 40 seconds are kept, so tenThenForty loses its ten quieter seconds and allEqual
    // keeps seconds 0 to 39. With 19 of 100 frames busy falling short, fewBusy has a single
    // qualifying second and gets nothing.
    const Case cases[] = {
        { "the 40 with the most busy frames", tenThenForty, range (10, 50) },
        { "earlier seconds win ties", allEqual, range (0, 40) },
        { "a fifth of the frames is needed, and two seconds", fewBusy, {} },
        { "two seconds are enough", twoBusy, { 3, 7 } },
        { "shorter than two seconds", { 100 }, {} },
        { "nothing", {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseRoomEchoSeconds (recordWithBusySeconds (c.busyFrames)), c.expected) << c.what;

    // A second and a half has one whole second only.
    auto record = recordWithBusySeconds ({ 100, 100 });
    // 150 frames hold one whole second and half of another. The half is not counted, so fewer than
    // two seconds remain.
    record.levelDb.resize (150);
    EXPECT_TRUE (chooseRoomEchoSeconds (record).empty());
}

TEST (RoomEcho, ReadsOnlyInsideTheRecordingAndLeavesSilenceAtZero)
{
    // Stereo with a silent right channel; the first second is among those read,
    // so its history frames lie before the recording's start.
    MemoryRecording recording { { bursts (48000.0, 6, 0.6, 3), std::vector<float> (6 * 48000, 0.0f) } };
    const auto features = cleanupFeaturesOf (recording, 48000.0);
    ASSERT_NE (features, nullptr);
    ASSERT_EQ (chooseRoomEchoSeconds (*features).front(), 0);

    // Both bounds start at 0, so any read before the start pulls lowest negative and any read past
    // the end pushes highest above length.
    std::int64_t lowest = 0, highest = 0;
    const auto inner = recording.reader();
    const RecordingReader watched = [&] (std::int64_t start, std::int32_t count, float* const* out, std::int32_t channels)
    {
        lowest = std::min (lowest, start);
        highest = std::max (highest, start + count);
        inner (start, count, out, channels);
    };
    // Two channels, with {} as the stop argument; the model of size 2 shows the run went to the
    // end.
    const auto model = learnRoomEcho (watched, 2, recording.length(), *features, {});
    ASSERT_EQ (model.size(), 2u);
    EXPECT_GE (lowest, 0);
    EXPECT_LE (highest, recording.length());
    EXPECT_TRUE (std::any_of (model[0].begin(), model[0].end(), [] (auto v) { return v != std::complex<float>(); }));
    // The silent right channel keeps every tap at zero, while the channel with bursts gets taps
    // that are not all zero.
    EXPECT_TRUE (std::all_of (model[1].begin(), model[1].end(), [] (auto v) { return v == std::complex<float>(); }));
}

TEST (RoomEcho, AStopGivesTheEmptyModel)
{
    MemoryRecording recording { { bursts (48000.0, 6, 0.6, 3) } };
    const auto features = cleanupFeaturesOf (recording, 48000.0);
    ASSERT_NE (features, nullptr);
    const auto seconds = static_cast<int> (chooseRoomEchoSeconds (*features).size());
    ASSERT_GE (seconds, 2);

    // Asked after every second read, then before every 64th bin (16 times for 1025 bins).
    int asked = 0;
    // Never stopping gives a full model and fixes the number of questions that the stops below
    // count against.
    const auto model = learnRoomEcho (recording.reader(), 1, recording.length(), *features, [&] { ++asked; return false; });
    EXPECT_FALSE (model.empty());
    EXPECT_EQ (asked, seconds + 16);

    // The stop comes at the first question, at the last second read, at the first bin check and at
    // the last bin check. Each must yield an empty model, and calls equal to stopAt shows that no
    // further question is asked after the stop.
    for (const int stopAt : { 1, seconds, seconds + 1, seconds + 16 })
    {
        int calls = 0;
        const auto stopped = learnRoomEcho (recording.reader(), 1, recording.length(), *features,
                                            [&] { return ++calls == stopAt; });
        EXPECT_TRUE (stopped.empty()) << "stopped at question " << stopAt;
        EXPECT_EQ (calls, stopAt);
    }
}

TEST (RoomEcho, PositionsPastTwelveHoursStayExact)
{
    // Thirteen hours at 48 kHz, busy only in two seconds 12.5 hours in: their first
    // sample lies past what a 32-bit position can hold.
    const std::int64_t first = 45000;
    // 13 × 3600 = 46,800 seconds, all quiet except seconds 45,000 and 45,001, which are fully
    // busy.
    std::vector<int> busy (13 * 3600, 0);
    busy[static_cast<std::size_t> (first)] = busy[static_cast<std::size_t> (first + 1)] = 100;
    const auto record = recordWithBusySeconds (busy);
    ASSERT_EQ (chooseRoomEchoSeconds (record), (std::vector<std::int64_t> { first, first + 1 }));

    std::vector<std::int64_t> starts;
    // The record carries no audio, so this reader supplies it and logs each start. One read per
    // chosen second is expected.
    const RecordingReader reader = [&] (std::int64_t start, std::int32_t count, float* const* out, std::int32_t channels)
    {
        starts.push_back (start);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
            {
                // Noise from the position itself.
                auto h = static_cast<std::uint64_t> (start + i) * 0x9E3779B97F4A7C15ull;
                // Each value depends only on its absolute position and lands in [-0.5, 0.5]
                // through h % 20001, so reads of the same span always agree.
                h ^= h >> 29;
                out[c][i] = static_cast<float> (static_cast<double> (h % 20001) / 20000.0 - 0.5);
            }
    };
    const auto model = learnRoomEcho (reader, 1, record.length, record, {});
    ASSERT_EQ (model.size(), 1u);
    ASSERT_EQ (starts.size(), 2u);
    // Each second starts 12 frames of 512 samples before the frame holding its first sample.
    EXPECT_EQ (starts[0], (48000 * first / 512 - 12) * 512);
    // 48000 × 45000 = 2,160,000,000 = 512 × 4,218,750, so the first read starts at (4,218,750 −
    // 12) × 512 = 2,159,993,856. That is past the int32 maximum of 2,147,483,647. first is 64-bit,
    // so the expected values themselves do not overflow.
    EXPECT_EQ (starts[1], (48000 * (first + 1) / 512 - 12) * 512);
    EXPECT_GT (starts[0], std::int64_t (std::numeric_limits<std::int32_t>::max()));
    // With positions this large, every tap's real and imaginary parts must stay finite.
    EXPECT_TRUE (std::all_of (model[0].begin(), model[0].end(), [] (auto v) { return std::isfinite (v.real()) && std::isfinite (v.imag()); }));
}
