#include "analysis/Log10Block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using vellora::log10Block;

TEST (Log10Block, AgreesWithTheLibraryOverTheWholeRange)
{
    std::mt19937 random (4);
    std::uniform_real_distribution<double> exponent (-307.0, 307.0);
    std::vector<double> values { 1.0, 10.0, 1e-20, 0.5, 2.0, 1.4142135623730951, 1.4142135623730954, 3.0 };
    for (int i = 0; i < 20000; ++i)
        values.push_back (std::pow (10.0, exponent (random)));

    // Odd counts leave values for the one-at-a-time path after the vector loop.
    for (const std::size_t n : { values.size(), values.size() - 3 })
    {
        std::vector<double> logs (n);
        log10Block (values.data(), logs.data(), static_cast<int> (n));
        for (std::size_t i = 0; i < n; ++i)
        {
            const double expected = std::log10 (values[i]);
            ASSERT_NEAR (logs[i], expected, 1e-15 * std::max (1.0, std::abs (expected))) << values[i];
        }
        // Each value's logarithm does not depend on where it sits in the block.
        for (std::size_t i = 0; i < n; ++i)
        {
            double one;
            log10Block (values.data() + i, &one, 1);
            ASSERT_EQ (one, logs[i]) << values[i];
        }
    }
}
