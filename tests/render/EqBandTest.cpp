/*
 * Checks EqBand::gainAt, the dB response of one EQ band at a given frequency, against a reference
 * table and a set of hand-picked edge cases. It also checks cutSlopeDb's mapping from band kind to
 * slope. The table rows give kind, corner frequency, Q, gain, test frequency and expected dB.
 */
#include "render/EqBand.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

// Every cut and shelf and bell against its analogue prototype's response as
// scipy.signal.freqs gives it (tests/data/eq-band-responses.py made the table).
TEST (EqBand, FollowsTheAnaloguePrototypes)
{
    const auto table = vellora::test::dataFile ("eq-band-responses.txt").loadFileAsString();
    std::istringstream lines (table.toStdString());
    std::string line;
    int rows = 0;
    while (std::getline (lines, line))
    {
        // Blank lines and lines starting with '#' are skipped and not counted as rows.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        int kind = 0;
        float f0 = 0, q = 0, gain = 0;
        double hz = 0, expected = 0;
        fields >> kind >> f0 >> q >> gain >> hz >> expected;
        // Fields are given as frequency, Q, gain and kind, the order used by every band in these
        // tests.
        const EqBand band { f0, q, gain, kind };
        EXPECT_NEAR (band.gainAt (hz), expected, 1e-5) << line;
        ++rows;
    }
    // The count must come out at exactly 475, so a truncated or misparsed table fails even when
    // every row it did read passes.
    EXPECT_EQ (rows, 19 * 25);
}

TEST (EqBand, EdgeCasesOfTheResponse)
{
    struct Case
    {
        const char* name;
        EqBand band;
        double hz, expected, tolerance;
    };

    const EqBand lowCut { 100.0f, 0.7071f, 0.0f, EqBand::lowCut12 };
    // About 1.389 octaves. The cases half a width either side of the centre expect -3 dB from a -6
    // dB bump, so the width is measured at half the bump's dB.
    const double bumpWidth = (2.0 / std::log (2.0)) * std::asinh (0.5); // octaves at Q 1

    // A tolerance of 0 demands an exact value. Low cuts at or below 0 Hz floor at -200 dB. Gains
    // under 0.05 dB, a 0 Hz corner and the unknown kinds 12 and -1 all give exactly 0 dB.
    const std::vector<Case> cases {
        { "bell at its centre", { 120.0f, 3.0f, -15.0f, EqBand::bell }, 120.0, -15.0, 1e-9 },
        { "bell an octave up", { 120.0f, 3.0f, -15.0f, EqBand::bell }, 240.0, -1.03, 0.01 },
        { "bell under 0.05 dB is absent", { 120.0f, 3.0f, 0.04f, EqBand::bell }, 120.0, 0.0, 0.0 },
        { "shelf under 0.05 dB is absent", { 120.0f, 3.0f, -0.049f, EqBand::lowShelf }, 10.0, 0.0, 0.0 },
        { "low cut at 0 Hz", lowCut, 0.0, -200.0, 0.0 },
        { "low cut below 0 Hz", lowCut, -5.0, -200.0, 0.0 },
        { "high cut at 0 Hz", { 100.0f, 0.7071f, 0.0f, EqBand::highCut12 }, 0.0, 0.0, 0.0 },
        { "low cut at its corner is 20 log10 Q", lowCut, 100.0, 20.0 * std::log10 (0.7071), 1e-4 },
        { "low cut Q 2 at its corner", { 100.0f, 2.0f, 0.0f, EqBand::lowCut12 }, 100.0, 20.0 * std::log10 (2.0), 1e-6 },
        { "low cut far above", lowCut, 10000.0, 0.0, 1e-6 },
        { "low shelf far below gives its gain", { 100.0f, 0.707f, -6.0f, EqBand::lowShelf }, 0.1, -6.0, 1e-3 },
        { "high shelf far above gives its gain", { 100.0f, 0.707f, 5.0f, EqBand::highShelf }, 1e6, 5.0, 1e-3 },
        { "corner of 0 Hz passes", { 0.0f, 1.0f, 6.0f, EqBand::bell }, 100.0, 0.0, 0.0 },
        { "bump at its centre", { 500.0f, 1.0f, -6.0f, EqBand::gaussian }, 500.0, -6.0, 1e-9 },
        { "bump half a width up", { 500.0f, 1.0f, -6.0f, EqBand::gaussian }, 500.0 * std::pow (2.0, bumpWidth / 2.0), -3.0, 1e-9 },
        { "bump half a width down", { 500.0f, 1.0f, -6.0f, EqBand::gaussian }, 500.0 / std::pow (2.0, bumpWidth / 2.0), -3.0, 1e-9 },
        { "kind 12 passes", { 500.0f, 1.0f, 5.0f, 12 }, 500.0, 0.0, 0.0 },
        { "negative kind passes", { 500.0f, 1.0f, 5.0f, -1 }, 500.0, 0.0, 0.0 },
        { "48 dB cut deep below is floored", { 1000.0f, 0.7071f, 0.0f, EqBand::lowCut48 }, 1.0, -200.0, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.band.gainAt (c.hz), c.expected, c.tolerance) << c.name;

    // Four sections give four times the one section's dB at every frequency.
    const EqBand eighth { 100.0f, 0.7071f, 0.0f, EqBand::lowCut48 };
    // A 48 dB cut must read as four stacked 12 dB sections at every test frequency.
    for (const double hz : { 20.0, 50.0, 100.0, 150.0, 400.0 })
        EXPECT_NEAR (eighth.gainAt (hz), 4.0 * lowCut.gainAt (hz), 1e-9) << hz;

    // Kinds 6 and 9 give 6 dB, 7 and 10 give 24 dB, 8 and 11 give 48 dB; the other kinds listed,
    // including the unknown 12, give 12 dB.
    for (const auto& [kind, slope] : std::vector<std::pair<int, int>> {
             { 0, 12 }, { 1, 12 }, { 4, 12 }, { 5, 12 }, { 6, 6 }, { 9, 6 }, { 7, 24 }, { 10, 24 }, { 8, 48 }, { 11, 48 }, { 12, 12 } })
        EXPECT_EQ (cutSlopeDb (kind), slope) << kind;
}
