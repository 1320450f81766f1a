/*
 * Tests CompressorStage over audio held in memory: generated stepped tones and seeded bursty noise
 * feed a StageRun, which pulls the stage block by block into per-channel buffers. The tests check
 * the step sizes and spans the stage derives from its parameters, pass-through when off, and the
 * settled gain and its attack and release slopes against worked answers. They also cover
 * expansion, limiting, make-up and dry/wet, the listen outputs as exact differences, output
 * unchanged by block size or jumps, and what the stage writes into a CompressorMeter.
 */
#include "RenderTestSupport.h"

#include "render/CompressorStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vellora::test;

namespace
{
// Every helper that turns samples into milliseconds, and the tone generator, assume this rate, so
// audio for other rates must not be timed with them.
constexpr double rate = 48000.0;
constexpr double pi = 3.141592653589793;

/** A 1 kHz tone at 48 kHz whose peak level steps between two levels (dBFS). */
std::shared_ptr<const Channels> steppedTone (int channels, std::int64_t length,
                                             std::vector<std::pair<std::int64_t, float>> levelsFrom)
{
    auto audio = std::make_shared<Channels> ((size_t) channels, std::vector<float> ((size_t) length));
    for (std::int64_t i = 0; i < length; ++i)
    {
        // Entries must be sorted by start sample: the last entry whose start is at or before i
        // wins, and the first entry's level also covers samples before its start.
        float db = levelsFrom.front().second;
        for (const auto& [from, level] : levelsFrom)
            if (i >= from)
                db = level;
        // Peak level in dBFS becomes linear amplitude; the sine is computed from the absolute
        // sample index, so the phase runs on unbroken across level changes.
        const auto x = (float) (std::pow (10.0, db / 20.0) * std::sin (2.0 * pi * 1000.0 * (double) i / rate));
        // Every channel gets the same sample, so the channels are identical.
        for (auto& channel : *audio)
            channel[(size_t) i] = x;
    }
    return audio;
}

/** Noise whose level jumps every 50 to 400 ms between -60 and -6 dBFS, with silences: speech-like dynamics. */
std::shared_ptr<const Channels> burstyNoise (int channels, std::int64_t length, unsigned seed = 3)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f), level (-60.0f, -6.0f);
    // Span bounds in samples: 2400 and 19200 are 50 ms and 400 ms at 48 kHz.
    std::uniform_int_distribution<int> span (2400, 19200);
    auto audio = std::make_shared<Channels> ((size_t) channels, std::vector<float> ((size_t) length));
    for (std::int64_t i = 0; i < length;)
    {
        // The last burst is cut to what is left of the length, so the buffer is filled exactly.
        const auto n = std::min<std::int64_t> (span (random), length - i);
        const float db = level (random);
        // Drawn levels below -55 dBFS become silence, which gives the silent stretches.
        const float gain = db < -55.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
        for (std::int64_t j = i; j < i + n; ++j)
            for (auto& channel : *audio)
                channel[(size_t) j] = gain * sample (random);
        i += n;
    }
    return audio;
}

// An enabled compressor with the given threshold, ratio and knee; every other field keeps the
// CompressorParams defaults.
CompressorParams compressor (float threshold, float ratio, float knee = 0.0f)
{
    CompressorParams p;
    p.on = true;
    p.thresholdDb = threshold;
    p.ratio = ratio;
    p.kneeDb = knee;
    return p;
}

// A fixed, enabled tone-shaping setting, shared by the tests that need the tone part active.
ToneParams toneOn()
{
    ToneParams t;
    t.on = true;
    t.drive = 3.0f;
    t.startsAt = 0.1f;
    t.mix = 0.6f;
    t.warmth = 0.4f;
    return t;
}

/** A stage over audio in memory. */
struct StageRun
{
    // The channel count and the length are taken from the audio, so it must have at least one
    // channel; source is declared before stage, so it is built first and is ready when stage is
    // constructed from it.
    StageRun (std::shared_ptr<const Channels> audio, CompressorParams c, ToneParams t = {}, bool listenCompressor = false,
         bool listenTone = false, double sampleRate = rate)
        : source { audio },
          stage (source, sampleRate, (std::int32_t) audio->size(), (std::int64_t) audio->front().size(), std::move (c), t,
                 listenCompressor, listenTone)
    {
    }

    // Reads count samples from start in blocks of blockSize; the last block is shorter when count
    // is not a multiple, and each block's pointers are offset by the samples already written.
    Channels pull (std::int64_t start, std::int64_t count, int blockSize)
    {
        Channels out (source.audio->size(), std::vector<float> ((size_t) count));
        for (std::int64_t done = 0; done < count; done += blockSize)
        {
            const auto n = (std::int32_t) std::min<std::int64_t> (blockSize, count - done);
            std::vector<float*> pointers;
            for (auto& channel : out)
                pointers.push_back (channel.data() + done);
            stage.process (start + done, n, pointers.data(), (std::int32_t) out.size());
        }
        return out;
    }

    MemorySource source;
    CompressorStage stage;
};

/** The gain applied at each sample, dB, where the input is large enough to tell; NaN elsewhere. */
std::vector<double> appliedGainDb (const Channels& in, const Channels& out, float smallest)
{
    // Samples whose input magnitude is at or below smallest stay NaN, since near a zero crossing
    // the ratio of output to input says nothing about the gain.
    std::vector<double> gains (out[0].size(), std::nan (""));
    for (size_t i = 0; i < gains.size(); ++i)
        if (std::abs (in[0][i]) > smallest)
            gains[i] = 20.0 * std::log10 (std::abs ((double) out[0][i] / in[0][i]));
    return gains;
}

/** The first sample at or after `from` whose gain has passed `db` (downwards when falling). */
double crossingMs (const std::vector<double>& gains, size_t from, double db, bool falling)
{
    // Returns the time in ms from the start of the recording, or -1 when the gain never reaches
    // db, which would make any difference taken from it meaningless.
    for (size_t i = from; i < gains.size(); ++i)
        if (! std::isnan (gains[i]) && (falling ? gains[i] <= db : gains[i] >= db))
            return (double) i * 1000.0 / rate;
    // No crossing found.
    return -1.0;
}
} // namespace

TEST (CompressorStage, StepsAndSpans)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float attackMs, releaseMs, lookAheadMs;
        bool rms, logEnvelope;
        int step, lookAhead, rmsSteps;
        float attackStepDb, releaseStepDb;
        int attackSpan, releaseSpan;
    };

    // Worked example: at 48 kHz a step is 48 samples, which is 1 ms, so a 5 ms attack at 10 dB per
    // attack time is 2 dB per step and a 150 ms release is 10/150 dB per step. At 44.1 kHz a step
    // of 44 samples lasts 44/44.1 ms, which gives the scaled expected values.
    const std::vector<Case> cases {
        { "defaults at 48 kHz", 48000.0, 5.0f, 150.0f, 1.0f, true, false, 48, 1, 10, 2.0f, 10.0f / 150.0f, 16, 451 },
        { "log envelope", 48000.0, 5.0f, 150.0f, 1.0f, true, true, 48, 1, 10, 2.0f, 10.0f / 150.0f, 61, 1801 },
        { "attack 0 ms", 48000.0, 0.0f, 150.0f, 1.0f, true, false, 48, 1, 10, 1e9f, 10.0f / 150.0f, 0, 451 },
        { "release 5 ms", 48000.0, 5.0f, 5.0f, 1.0f, true, false, 48, 1, 10, 2.0f, 2.0f, 16, 16 },
        { "release 2000 ms, log", 48000.0, 5.0f, 2000.0f, 10.0f, false, true, 48, 10, 1, 2.0f, 0.005f, 61, 24001 },
        { "44.1 kHz", 44100.0, 5.0f, 150.0f, 1.0f, true, false, 44, 1, 10, 10.0f * (44.0f / 44.1f) / 5.0f,
          10.0f * (44.0f / 44.1f) / 150.0f, 17, 453 },
        { "8 kHz", 8000.0, 5.0f, 150.0f, 1.0f, true, false, 8, 1, 10, 2.0f, 10.0f / 150.0f, 16, 451 },
        { "4 kHz still steps by 8", 4000.0, 5.0f, 150.0f, 1.0f, true, false, 8, 1, 5, 4.0f, 20.0f / 150.0f, 9, 226 },
        { "96 kHz", 96000.0, 5.0f, 150.0f, 1.0f, true, false, 96, 1, 10, 2.0f, 10.0f / 150.0f, 16, 451 },
    };

    // The audio is only needed to build the stage; these checks read its derived values and
    // process nothing.
    const auto audio = std::make_shared<const Channels> (1, std::vector<float> (100));
    for (const auto& c : cases)
    {
        auto p = compressor (-20.0f, 2.0f);
        p.attackMs = c.attackMs;
        p.releaseMs = c.releaseMs;
        p.lookAheadMs = c.lookAheadMs;
        p.rms = c.rms;
        p.logEnvelope = c.logEnvelope;
        StageRun run (audio, p, {}, false, false, c.sampleRate);
        const auto& s = run.stage;
        EXPECT_EQ (s.getStepSamples(), c.step) << c.name;
        EXPECT_EQ (s.getLookAheadSteps(), c.lookAhead) << c.name;
        EXPECT_EQ (s.getRmsSteps(), c.rmsSteps) << c.name;
        // The tolerance is relative because an attack of 0 ms expects a step so large that only a
        // relative bound fits it.
        EXPECT_NEAR (s.getAttackStepDb(), c.attackStepDb, 1e-4f * c.attackStepDb) << c.name;
        EXPECT_NEAR (s.getReleaseStepDb(), c.releaseStepDb, 1e-5f) << c.name;
        EXPECT_EQ (s.getAttackSpanSteps(), c.attackSpan) << c.name;
        EXPECT_EQ (s.getReleaseSpanSteps(), c.releaseSpan) << c.name;
    }
}

TEST (CompressorStage, OffPassesTheInputAndListeningToNothingIsSilence)
{
    const auto audio = randomAudio (2, 20000);
    // Default CompressorParams with each listen choice: both off must pass the input through, and
    // either listen alone must give silence.
    for (const auto& [listenCompressor, listenTone] : std::vector<std::pair<bool, bool>> { { false, false }, { true, false }, { false, true } })
    {
        StageRun run (audio, {}, {}, listenCompressor, listenTone);
        // Reading from 100 samples before the recording, in blocks of 999 that line up with no
        // step, checks that samples outside the recording come out as zero.
        const auto out = run.pull (-100, 20200, 999);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < out[c].size(); ++i)
            {
                const auto p = (std::int64_t) i - 100;
                const float expected = listenCompressor || listenTone || p < 0 || p >= 20000 ? 0.0f : (*audio)[c][(size_t) p];
                ASSERT_EQ (out[c][i], expected) << listenCompressor << listenTone << " at " << p;
            }
    }

    // The tone's listen with the tone off and the compressor on: nothing changes there.
    StageRun tone (audio, compressor (-30.0f, 4.0f), {}, false, true);
    for (const auto& channel : tone.pull (0, 20000, 4096))
        for (const auto v : channel)
            ASSERT_EQ (v, 0.0f);
}

// A 1 kHz tone stepping from -40 to -10 dBFS and back against a threshold of
// -30 dB, ratio 4, no knee, RMS detector: at -10 dBFS the detector reads
// -13.01 dB, 16.99 dB over, so the gain settles at -16.99 x 3/4 = -12.74 dB.
// It falls at 10 dB per attack time and comes back at 10 dB per release time.
TEST (CompressorStage, KnownAnswersOfTheGain)
{
    // Three seconds and a half: quiet until 1 s, loud until 2 s, then quiet again, so both the
    // fall and the recovery can be timed.
    constexpr std::int64_t length = 3 * 48000 + 24000;
    const auto audio = steppedTone (1, length, { { 0, -40.0f }, { 48000, -10.0f }, { 96000, -40.0f } });

    for (const auto& [attackMs, releaseMs] : std::vector<std::pair<float, float>> { { 20.0f, 200.0f }, { 40.0f, 400.0f } })
    {
        auto p = compressor (-30.0f, 4.0f);
        p.attackMs = attackMs;
        p.releaseMs = releaseMs;
        StageRun run (audio, p);
        const auto out = run.pull (0, length, 2048);
        // 0.002 is below the -40 dBFS tone's peak of 0.01, so the quiet part still yields gains
        // away from its zero crossings.
        const auto gains = appliedGainDb (*audio, out, 0.002f);

        // Quiet before the step: untouched.
        for (size_t i = 24000; i < 47000; ++i)
        {
            if (std::isnan (gains[i]))
                continue;
            ASSERT_NEAR (gains[i], 0.0, 1e-4) << i;
        }

        // Settled (until the detector's look-ahead meets the step down).
        for (size_t i = 48000 + 48 * (size_t) (attackMs * 3); i < 96000 - 240; ++i)
        {
            if (std::isnan (gains[i]))
                continue;
            ASSERT_NEAR (gains[i], -12.74, 0.05) << i;
        }

        // Down at 10 dB per attack time, back at 10 dB per release time.
        const auto down = crossingMs (gains, 48000, -9.0, true) - crossingMs (gains, 48000, -3.0, true);
        EXPECT_NEAR (6.0 / down, 10.0 / attackMs, 0.03 * 10.0 / attackMs);
        const auto up = crossingMs (gains, 96000, -3.0, false) - crossingMs (gains, 96000, -9.0, false);
        EXPECT_NEAR (6.0 / up, 10.0 / releaseMs, 0.03 * 10.0 / releaseMs);
    }
}

TEST (CompressorStage, ExpandLimitAndMakeUp)
{
    constexpr std::int64_t length = 2 * 48000;
    const auto audio = steppedTone (1, length, { { 0, -40.0f }, { 48000, -10.0f } });

    struct Case
    {
        const char* name;
        CompressorParams params;
        double quietGainDb, loudGainDb;
    };

    // The -40 dBFS tone reads -43.01 dB and the -10 dBFS tone -13.01 dB, so this threshold puts
    // the loud part 10 dB over it and the quiet part under it; at ratio 2 the expander then adds
    // 10 dB.
    auto expand = compressor (-23.0103f, 2.0f);
    expand.expand = true;
    // At ratio 100 the loud part, about 57 dB over, would come down by about 56 dB by the ratio
    // alone; the expected value is -30 dB.
    auto limiter = compressor (-70.0f, 100.0f);
    auto makeup = compressor (-30.0f, 4.0f);
    makeup.makeupDb = 6.0f;
    auto parallel = compressor (-30.0f, 4.0f);
    // Half wet mixes the input and the compressed signal equally in linear terms: 0.5 + 0.5 ×
    // 10^(-12.74/20) as an amplitude ratio.
    parallel.dryWet = 0.5f;

    const std::vector<Case> cases {
        { "expand 10 dB over with ratio 2", expand, 0.0, 10.0 },
        { "limiter: at most 30 dB down", limiter, 0.0, -30.0 },
        { "make-up everywhere", makeup, 6.0, -12.74 + 6.0 },
        { "half wet", parallel, 0.0, 20.0 * std::log10 (0.5 + 0.5 * std::pow (10.0, -12.74 / 20.0)) },
    };

    for (const auto& c : cases)
    {
        StageRun run (audio, c.params);
        const auto gains = appliedGainDb (*audio, run.pull (0, length, 4096), 0.002f);
        // The limiter's quiet part lies 30 dB over its threshold as well.
        for (size_t i = 0; i < 47000 && c.params.thresholdDb > -45.0f; ++i)
        {
            if (std::isnan (gains[i]))
                continue;
            ASSERT_NEAR (gains[i], c.quietGainDb, 0.01) << c.name << " at " << i;
        }
        // The loud check starts 250 ms after the step, once the gain has settled, and stops 5 ms
        // before the end.
        for (size_t i = 60000; i < (size_t) length - 240; ++i)
        {
            if (std::isnan (gains[i]))
                continue;
            ASSERT_NEAR (gains[i], c.loudGainDb, 0.05) << c.name << " at " << i;
        }
    }
}

// What the compressor changes, and what the tone shaping changes, exactly.
TEST (CompressorStage, ListenOutputs)
{
    const auto audio = burstyNoise (2, 96000);
    // A 6 dB knee, here and with the tone on, checks that the differences hold exactly away from
    // the hard-knee case too.
    const auto p = compressor (-30.0f, 4.0f, 6.0f);

    StageRun plain (audio, p);
    StageRun shaped (audio, p, toneOn());
    StageRun compressorListened (audio, p, toneOn(), true, false);
    StageRun toneListened (audio, p, toneOn(), false, true);

    const auto y = plain.pull (0, 96000, 2048);
    const auto z = shaped.pull (0, 96000, 2048);
    const auto changed = compressorListened.pull (0, 96000, 2048);
    const auto coloured = toneListened.pull (0, 96000, 2048);
    double toneEnergy = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 96000; ++i)
        {
            // Exact equality: the compressor listen must equal the compressed output minus the
            // input, and the tone listen the shaped output minus the unshaped one, with no
            // separate rounding.
            ASSERT_EQ (changed[c][i], y[c][i] - (*audio)[c][i]) << i;
            ASSERT_EQ (coloured[c][i], z[c][i] - y[c][i]) << i;
            toneEnergy += (double) coloured[c][i] * coloured[c][i];
        }
    // Requires the tone listen to carry real energy, so the equalities above cannot pass with both
    // sides zero.
    EXPECT_GT (toneEnergy, 1.0);
}

// The gain depends on the sound alone: any block size, a jump back and reads
// before the recording give the same samples as one read of everything.
TEST (CompressorStage, BlockSizesAndJumpsGiveTheSameOutput)
{
    constexpr std::int64_t length = 10 * 48000;
    const auto audio = burstyNoise (2, length);

    auto longLog = compressor (-35.0f, 6.0f, 6.0f);
    longLog.releaseMs = 2000.0f;
    longLog.logEnvelope = true;
    longLog.lookAheadMs = 3.0f;
    longLog.makeupDb = 4.0f;
    auto peak = compressor (-20.0f, 3.0f);
    peak.rms = false;
    peak.attackMs = 0.0f;
    auto expand = compressor (-40.0f, 1.5f, 10.0f);
    expand.expand = true;

    for (const auto& [name, params, tone] : std::vector<std::tuple<const char*, CompressorParams, ToneParams>> {
             { "2000 ms log release", longLog, toneOn() }, { "peak, attack 0", peak, {} }, { "expand", expand, {} } })
    {
        StageRun whole (audio, params, tone);
        // The reference is one single block from 2000 samples before the recording to 2000 after
        // it; at maps a recording position to its index in it.
        const auto reference = whole.pull (-2000, length + 4000, (int) length + 4000);
        const auto at = [&] (size_t c, std::int64_t p) { return reference[c][(size_t) (p + 2000)]; };

        // 65536 is larger than many of the detector's windows, and 512 is smaller than its
        // 2048-sample blocks, so both ends of block size are covered.
        for (const int block : { 512, 2048, 65536 })
        {
            StageRun run (audio, params, tone);
            const auto out = run.pull (-2000, length + 4000, block);
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < out[c].size(); ++i)
                    ASSERT_EQ (out[c][i], reference[c][i]) << name << ", blocks of " << block << " at " << (std::int64_t) i - 2000;
        }

        // One sample at a time over a stretch, then a jump back.
        StageRun run (audio, params, tone);
        // One-sample blocks six seconds in, then a jump back to an offset that lies on no step
        // boundary, then a read across the start: each must match the reference.
        const auto ones = run.pull (6 * 48000, 4800, 1);
        const auto back = run.pull (2 * 48000 + 17, 30000, 4096);
        const auto before = run.pull (-700, 1400, 333);
        for (size_t c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < ones[c].size(); ++i)
                ASSERT_EQ (ones[c][i], at (c, 6 * 48000 + (std::int64_t) i)) << name << ", one by one at " << i;
            for (size_t i = 0; i < back[c].size(); ++i)
                ASSERT_EQ (back[c][i], at (c, 2 * 48000 + 17 + (std::int64_t) i)) << name << ", after the jump at " << i;
            for (size_t i = 0; i < before[c].size(); ++i)
                ASSERT_EQ (before[c][i], at (c, -700 + (std::int64_t) i)) << name << ", around the start at " << i;
        }
    }
}

// Slot k mod 16384 holds step k's detector level and smoothed gain (without
// the make-up); the steps before the recording read -120 dB.
TEST (CompressorStage, FillsTheMeter)
{
    constexpr std::int64_t length = 2 * 48000;
    const auto audio = steppedTone (1, length, { { 0, -40.0f }, { 48000, -10.0f } });
    auto p = compressor (-30.0f, 4.0f);
    p.makeupDb = 3.0f;
    p.meter = std::make_shared<vellora::CompressorMeter>();
    p.meter->setSamplesPerEntry (1);

    StageRun run (audio, p);
    // The stage sets the meter's samples per entry to its own step of 48 samples, replacing the 1
    // set above.
    EXPECT_EQ (p.meter->getSamplesPerEntry(), 48);
    // Reading from 960 samples, or 20 steps, before the recording fills slots for negative steps
    // too.
    run.pull (-960, length + 960, 1024);

    // Step -10 lies before the recording; step 500 is sample 24000 in the quiet part; steps 1500
    // and 1900 are samples 72000 and 91200 in the settled loud part, whose gain of -12.74 dB
    // excludes the 3 dB make-up.
    for (const auto& [step, level, gain] : std::vector<std::tuple<std::int64_t, float, float>> {
             { -10, -120.0f, 0.0f }, { 500, -43.0103f, 0.0f }, { 1500, -13.0103f, -12.7423f }, { 1900, -13.0103f, -12.7423f } })
    {
        const auto& slot = p.meter->slots[(size_t) vellora::CompressorMeter::slotOf (step)];
        EXPECT_EQ (slot.slotPosition.load(), step);
        EXPECT_NEAR (slot.slotLevelDb.load(), level, 0.01f) << step;
        EXPECT_NEAR (slot.slotGainDb.load(), gain, 0.01f) << step;
    }

    // A stage with both parts off writes nothing.
    auto meter = std::make_shared<vellora::CompressorMeter>();
    CompressorParams off;
    off.meter = meter;
    StageRun idle (audio, off);
    idle.pull (0, length, 4096);
    for (const auto& slot : meter->slots)
        ASSERT_EQ (slot.slotPosition.load(), -1);
}
