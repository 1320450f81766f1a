// The EQ-fixes bands as slots of working parameters: which fix a band
// belongs to, how slots read, and where new bands start.

#include "repair/EqBandSlots.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace eqslots;

// Each row gives a band's kind code, frequency, Q and gain, and the fix fixOfBand must report; -1
// means the band belongs to no fix. The rows sit on both sides of each boundary: 4999 and 5000 Hz
// for a high shelf, 199, 200, 399 and 400 Hz for a low shelf, and Q 1.29 against 1.3 for a bell at
// 500 Hz.
TEST (EqBandSlots, FixOfBandFollowsKindFrequencyQAndGain)
{
    const struct
    {
        const char* name;
        int code;
        float hz, q, gain;
        int fix;
    } cases[] = {
        { "every low cut is rumble", 4, 80, 0.7f, 0, 0 },
        { "low cut 6", 6, 300, 0.7f, 0, 0 },
        { "low cut 48", 8, 40, 0.7f, 0, 0 },
        { "no kind", 0, 1000, 1, -3, -1 },
        { "high cut 12", 5, 12000, 0.7f, 0, -1 },
        { "high cut 48", 11, 8000, 0.7f, 0, -1 },
        { "high shelf at 5 kHz is air", 3, 5000, 1, 2, 6 },
        { "high shelf below 5 kHz is nothing", 3, 4999, 1, 2, -1 },
        { "low shelf below 200 Hz is plosives", 2, 199, 1, -3, 9 },
        { "low shelf at 200 Hz is mud", 2, 200, 1, -3, 1 },
        { "low shelf at 399 Hz is mud", 2, 399, 1, -3, 1 },
        { "low shelf from 400 Hz is nothing", 2, 400, 1, -3, -1 },
        { "narrow cut at 3 kHz is harsh", 1, 3000, 2.5f, -3, 10 },
        { "wider cut at 3 kHz is consonants", 1, 3000, 2.0f, -3, 8 },
        { "narrow cut at 2 kHz is harsh", 1, 2000, 3.0f, -3, 10 },
        { "narrow cut at 4.5 kHz is consonants", 1, 4500, 3.0f, -3, 8 },
        { "cut at 5 kHz is sibilance", 1, 5000, 1.0f, -3, 7 },
        { "cut at 10999 Hz is sibilance", 1, 10999, 1.0f, -3, 7 },
        { "cut at 11 kHz is air", 1, 11000, 1.0f, -3, 6 },
        { "boost at 3 kHz is presence", 1, 3000, 2.5f, 3, 4 },
        { "bell under 160 Hz is nothing", 1, 159, 1, -3, -1 },
        { "bell at 160 Hz is mud", 1, 160, 1, -3, 1 },
        { "wide bell at 500 Hz is mud", 1, 500, 1.29f, -3, 1 },
        { "narrow bell at 500 Hz is boxiness", 1, 500, 1.3f, -3, 2 },
        { "bell at 650 Hz is nasal", 1, 650, 1, -3, 3 },
        { "bell at 1700 Hz is presence", 1, 1700, 1, -3, 4 },
        { "boost at 5 kHz is crisp", 1, 5000, 1, 2, 5 },
        { "boost at 8.5 kHz is air", 1, 8500, 1, 2, 6 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fixOfBand (c.code, c.hz, c.q, c.gain), c.fix) << c.name;
}

// A slot is four consecutive floats at index 4 * slot: kind code, frequency in Hz, Q and gain in
// dB.
TEST (EqBandSlots, SlotsReadClampedAndSigned)
{
    Parameters p {};
    const auto setSlot = [&p] (int slot, float code, float hz, float q, float gain)
    {
        p[(std::size_t) (4 * slot)] = code;
        p[(std::size_t) (4 * slot + 1)] = hz;
        p[(std::size_t) (4 * slot + 2)] = q;
        p[(std::size_t) (4 * slot + 3)] = gain;
    };
    // The reads below show the ranges readBand clamps to: frequency 20 to 20000 Hz and Q 0.1 to
    // 30.
    setSlot (0, 1.0f, 5.0f, 50.0f, -6.0f);    // bell, frequency and Q out of range
    // A negative code marks a band that is switched off: it reads as kind 4, counts as in use, and
    // isOn is false.
    setSlot (1, -4.0f, 80.0f, 0.707f, 9.0f);  // low cut switched off, with a stray gain
    // An unknown code leaves the slot free, and readBand gives kind 0 with frequency 1000, Q 1 and
    // gain 0, dropping the stored values.
    setSlot (2, 12.0f, 1000.0f, 1.0f, 3.0f);  // not a kind
    setSlot (3, 0.6f, 30000.0f, 0.01f, 1.0f); // rounds to a bell
    // A NaN code also leaves the slot free.
    setSlot (4, std::nanf (""), 100.0f, 1.0f, 1.0f);

    const auto b0 = readBand (p, 0);
    EXPECT_EQ (b0.kind, 1);
    EXPECT_EQ (b0.frequencyHz, 20.0f);
    EXPECT_EQ (b0.q, 30.0f);
    EXPECT_EQ (b0.gainDb, -6.0f);
    EXPECT_TRUE (inUse (p, 0));
    EXPECT_TRUE (isOn (p, 0));

    const auto b1 = readBand (p, 1);
    EXPECT_EQ (b1.kind, 4);
    EXPECT_EQ (b1.gainDb, 0.0f) << "cuts have no gain";
    EXPECT_TRUE (inUse (p, 1));
    EXPECT_FALSE (isOn (p, 1));

    EXPECT_FALSE (inUse (p, 2));
    EXPECT_EQ (readBand (p, 2), (EqBand { 1000.0f, 1.0f, 0.0f, 0 }));

    const auto b3 = readBand (p, 3);
    EXPECT_EQ (b3.kind, 1);
    EXPECT_EQ (b3.frequencyHz, 20000.0f);
    EXPECT_EQ (b3.q, 0.1f);

    EXPECT_FALSE (inUse (p, 4));
    // Slot 2, with its unknown code, is the lowest free slot; slots 0 and 1 are taken.
    EXPECT_EQ (firstFreeSlot (p), 2);
    EXPECT_EQ (firstUsedSlot (p), 0);

    // With no slot in use firstUsedSlot gives -1, and with every slot holding a bell firstFreeSlot
    // gives -1.
    Parameters empty {};
    EXPECT_EQ (firstUsedSlot (empty), -1);
    for (int i = 0; i < numSlots; ++i)
        empty[(std::size_t) (4 * i)] = 1.0f;
    EXPECT_EQ (firstFreeSlot (empty), -1);
}

// Shelves and cuts start at one frequency whatever the slot: low shelf 150 Hz, high shelf 8 kHz,
// codes 4, 6, 7 and 8 at 80 Hz, codes 5, 9, 10 and 11 at 12 kHz.
TEST (EqBandSlots, NewBandsStartWhereTheirKindBelongs)
{
    const struct
    {
        int code, slot;
        float hz;
    } cases[] = {
        { 2, 0, 150.0f }, { 3, 5, 8000.0f }, { 4, 1, 80.0f }, { 6, 1, 80.0f }, { 7, 1, 80.0f }, { 8, 1, 80.0f },
        { 5, 2, 12000.0f }, { 9, 2, 12000.0f }, { 10, 2, 12000.0f }, { 11, 2, 12000.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (defaultFrequency (c.code, c.slot), c.hz) << c.code;

    // Bells spread over the slots from about 52 Hz to 12.3 kHz, 40 x 400^((slot + 0.5) / 11).
    EXPECT_NEAR (defaultFrequency (1, 0), 52.52, 0.01);
    // Slot 5 is the middle of the spread: 40 x 400^(5.5 / 11) = 40 x 20 = 800 Hz.
    EXPECT_NEAR (defaultFrequency (1, 5), 800.0, 0.01);
    EXPECT_NEAR (defaultFrequency (1, 10), 12185.53, 0.02);
}

// The menu groups its codes, with a separator after index 3 (High shelf) and after index 7 (code
// 8). This puts the low-cut codes 6, 4, 7 and 8 in the middle group and codes 9, 5, 10 and 11
// after it.
TEST (EqBandSlots, KindMenuAndFixTables)
{
    std::vector<int> codes;
    for (const auto& entry : kindMenu)
        codes.push_back (entry.code);
    EXPECT_EQ (codes, (std::vector<int> { 0, 1, 2, 3, 6, 4, 7, 8, 9, 5, 10, 11 }));
    EXPECT_STREQ (kindMenu[3].text, "High shelf");
    EXPECT_TRUE (kindMenu[3].separatorAfter);
    EXPECT_TRUE (kindMenu[7].separatorAfter);

    EXPECT_EQ (fixColour (0).getARGB(), 0xffe0505au);
    EXPECT_EQ (fixColour (10).getARGB(), 0xffff5533u);
    // Fix 11 and fix -1 both fall back to the same grey, and fix 11 has an empty tick text.
    EXPECT_EQ (fixColour (11).getARGB(), 0xff808080u);
    EXPECT_EQ (fixColour (-1).getARGB(), 0xff808080u);
    EXPECT_STREQ (fixTickText (2), "Boxiness");
    EXPECT_STREQ (fixTickText (11), "");
    EXPECT_TRUE (juce::String (fixDescription (7)).contains ("The Sibilance tool does it only on each"));
}
