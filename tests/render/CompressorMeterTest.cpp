/*
 * These tests check CompressorMeter, a ring of 16,384 per-block entries, each covering a set
 * number of samples (48 by default). read reports an entry as found only when its slot still holds
 * that very block. readInterval maps a sample range onto blocks and keeps the loudest level and
 * the gain with the largest magnitude. compressorBlockLength turns a sample rate into a block
 * length.
 */
#include "render/CompressorMeter.h"

#include <gtest/gtest.h>

#include <memory>

using vellora::CompressorMeter;

TEST (CompressorMeter, FreshMeterHoldsNothing)
{
    const auto meter = std::make_unique<CompressorMeter>();
    // 48 samples is one millisecond at 48 kHz.
    EXPECT_EQ (meter->getSamplesPerEntry(), 48);
    for (std::int64_t block : { 0LL, 1LL, 16383LL, 16384LL, 1000000LL })
        EXPECT_FALSE (meter->read (block).found) << block;

    // 0..1680 spans 35 entries; with nothing written, the reading falls back to a level of -120 dB
    // and a gain of 0.
    const auto reading = meter->readInterval (0, 1680);
    EXPECT_FALSE (reading.found);
    EXPECT_EQ (reading.levelDb, -120.0f);
    EXPECT_EQ (reading.gainDb, 0.0f);
}

TEST (CompressorMeter, BlocksShareASlotSixteenSecondsApart)
{
    struct Case
    {
        std::int64_t block;
        int slot;
    };
    // Slots wrap modulo 16,384 into 0..16383, negatives included: 20000 → 3616, -1 → 16383, -16385
    // → 16383.
    const Case cases[] = { { 0, 0 }, { 16383, 16383 }, { 16384, 0 }, { 20000, 3616 }, { -1, 16383 }, { -16384, 0 }, { -16385, 16383 } };
    for (const auto& c : cases)
        EXPECT_EQ (CompressorMeter::slotOf (c.block), c.slot) << c.block;

    // Twenty seconds of 1 ms blocks: only the last 16,384 are still held.
    auto meter = std::make_unique<CompressorMeter>();
    constexpr std::int64_t blocks = 20000;
    // write takes a block index, a level in dB and a gain in dB.
    for (std::int64_t k = 0; k < blocks; ++k)
        meter->write (k, -30.0f + (float) (k % 10), -(float) (k % 7));

    // Block 3615 shares its slot with block 19999, written later, so it is no longer found.
    EXPECT_FALSE (meter->read (blocks - 16385).found) << "overwritten by a later block";
    const auto oldestKept = meter->read (blocks - 16384);
    ASSERT_TRUE (oldestKept.found);
    EXPECT_EQ (oldestKept.levelDb, -30.0f + (float) ((blocks - 16384) % 10));
    const auto newest = meter->read (blocks - 1);
    ASSERT_TRUE (newest.found);
    EXPECT_EQ (newest.gainDb, -(float) ((blocks - 1) % 7));
    EXPECT_FALSE (meter->read (blocks).found) << "not written yet";
    // Slot 16383 holds block 16383, yet asking for block -1 still reports nothing found.
    EXPECT_FALSE (meter->read (-1).found) << "negative blocks are never read";
}

TEST (CompressorMeter, AnIntervalTakesTheLoudestLevelAndTheLargestGainChange)
{
    auto meter = std::make_unique<CompressorMeter>();
    // At 44 samples per entry, block k covers samples 44k to 44k + 43, so 440..660 is blocks 10 to
    // 14.
    meter->setSamplesPerEntry (44);
    // Blocks 10 to 14 (samples 440 to 659); block 12 is missing.
    meter->write (10, -40.0f, -3.0f);
    meter->write (11, -20.0f, 3.0f);   // same magnitude as the first: the first stays
    meter->write (13, -25.0f, -5.0f);  // strictly larger: it wins
    meter->write (14, -90.0f, 0.0f);

    // The level -20 comes from block 11 as the loudest. The gain -5 comes from block 13, since 5
    // is larger than 3. The missing block 12 is simply skipped.
    const auto r = meter->readInterval (440, 660);
    ASSERT_TRUE (r.found);
    EXPECT_EQ (r.levelDb, -20.0f);
    EXPECT_EQ (r.gainDb, -5.0f);

    // 440..528 covers blocks 10 and 11 only, whose gains are -3 and +3.
    const auto firstTwo = meter->readInterval (440, 528);
    EXPECT_EQ (firstTwo.gainDb, -3.0f) << "equal magnitudes keep the first one found";

    // A start before 0 only reads from 0 on.
    meter->write (0, -10.0f, -1.0f);
    // The start is clamped to 0, so only block 0 (samples 0..43) is read.
    EXPECT_EQ (meter->readInterval (-1000, 44).levelDb, -10.0f);

    meter->setSamplesPerEntry (0);
    EXPECT_EQ (meter->getSamplesPerEntry(), 1) << "a hop below one sample reads as one";
}

TEST (CompressorMeter, BlockLengthIsAMillisecondAndAtLeastEightSamples)
{
    struct Case
    {
        double rate;
        std::int32_t samples;
    };
    // The rate divided by 1000 and truncated (44100 → 44), with a floor of 8 for rates of 8 kHz
    // and below, 0 included.
    const Case cases[] = { { 48000.0, 48 }, { 44100.0, 44 }, { 96000.0, 96 }, { 8000.0, 8 }, { 4000.0, 8 }, { 0.0, 8 } };
    for (const auto& c : cases)
        EXPECT_EQ (vellora::compressorBlockLength (c.rate), c.samples) << c.rate;
}
