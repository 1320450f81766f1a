#include "SyntheticVoice.h"
#include "analysis/Fft.h"
#include "analysis/HannWindow.h"
#include "analysis/RoomEcho.h"
#include "support/CleanupDriver.h"

#include <gtest/gtest.h>

#include <cmath>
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
    const auto n = static_cast<std::size_t> (seconds * sampleRate);
    auto out = whiteNoise (n, 0.5f, seed);
    for (std::size_t i = 0; i < n; ++i)
        if (std::fmod (static_cast<double> (i) / sampleRate, 2.0) >= 0.25)
            out[i] = 0.0f;

    if (tailSeconds > 0.0)
    {
        const auto delay = static_cast<std::size_t> (0.01 * sampleRate);
        const auto feedback = static_cast<float> (std::exp (-0.01 / tailSeconds));
        for (std::size_t i = delay; i < n; ++i)
            out[i] += feedback * out[i - delay];
    }
    const auto room = whiteNoise (n, 0.0005f, seed + 2);
    for (std::size_t i = 0; i < n; ++i)
        out[i] += room[i];
    return out;
}

/** Mean |X|^2 and mean |X - prediction|^2 of channel 0 over the frames the model
    learned from, summed over the bins. */
std::pair<double, double> predictionPower (const MemoryRecording& recording, const CleanupFeatures& record)
{
    const int size = record.fftSize, hop = size / 4, bins = size / 2 + 1;
    const auto window = makeHannWindow (size, true);
    const auto fps = static_cast<std::int64_t> (std::llround (record.sampleRate / record.hop));
    double plain = 0.0, residual = 0.0;
    for (const auto j : chooseRoomEchoSeconds (record))
    {
        const std::int64_t s0 = record.hop * fps * j;
        const auto first = s0 / hop - 12, last = (s0 + record.hop * fps) / hop - 1;
        std::vector<std::vector<std::complex<float>>> frames;
        for (auto t = first; t <= last; ++t)
        {
            std::vector<std::complex<float>> buffer (static_cast<std::size_t> (size));
            for (int i = 0; i < size; ++i)
            {
                const auto at = t * hop + i;
                const auto& x = recording.channels[0];
                buffer[static_cast<std::size_t> (i)] = (at >= 0 && at < recording.length() ? x[static_cast<std::size_t> (at)] : 0.0f) * window[static_cast<std::size_t> (i)];
            }
            fft (buffer);
            frames.push_back (buffer);
        }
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
    const Case cases[] = { { 0.6, 3.0, 100.0 }, { 0.0, -100.0, 0.5 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "tail " << c.tailSeconds << " s");
        MemoryRecording recording { { bursts (48000.0, 12, c.tailSeconds, 11) } };
        const auto driven = driveCleanupModules (recording.reader(), 1, recording.length(), 48000.0, 480, { true, {} });
        ASSERT_NE (driven.record, nullptr);
        const auto& model = driven.record->roomEcho;
        ASSERT_EQ (model.size(), 1u);
        ASSERT_EQ (model[0].size(), 1025u * 10u);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ (model[0][static_cast<std::size_t> (k)], std::complex<float>()) << "bin 0 stays zero";

        const auto [plain, residual] = predictionPower (recording, *driven.record);
        const double gainDb = 10.0 * std::log10 (plain / residual);
        EXPECT_GE (gainDb, c.leastGainDb);
        EXPECT_LT (gainDb, c.mostGainDb);
    }
}

