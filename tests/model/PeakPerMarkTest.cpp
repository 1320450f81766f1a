// The height of each mark's bar: the largest per-block value inside it.

#include "model/PeakPerMark.h"

#include <gtest/gtest.h>

TEST (PeakPerMark, LargestValueOfTheBlocksEachMarkTouches)
{
    // Blocks of 100 samples.
    const std::vector<float> values { 0.0f, 2.0f, 5.0f, 1.0f, 0.0f, -3.0f };
    const std::vector<std::pair<std::int64_t, std::int64_t>> marks {
        { 100, 300 },  // blocks 1 and 2
        { 250, 301 },  // 2 and 3: the end is exclusive, sample 300 lies in block 3
        { 399, 401 },  // 3 and 4
        { 500, 600 },  // only a negative value: 0
        { 550, 900 },  // runs past the values
        { 900, 1000 }, // wholly past them
    };
    EXPECT_EQ (peakPerMark (marks, values, 100), (std::vector<float> { 5.0f, 5.0f, 1.0f, 0.0f, 0.0f, 0.0f }));

    // A hop below 1 counts as 1 sample per value.
    EXPECT_EQ (peakPerMark (std::vector<std::pair<std::int64_t, std::int64_t>> { { 1, 3 } }, values, 0),
               (std::vector<float> { 5.0f }));
    EXPECT_TRUE (peakPerMark ({}, values, 100).empty());
}
