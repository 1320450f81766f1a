/*
 * Advances the shown position at real time between readings, and eases it towards each transport
 * reading that lies close to where it should be.
 */
#include "render/MeterPlayhead.h"

#include <cmath>

double MeterPlayhead::follow (double measuredSeconds, double nowMs, bool playing) noexcept
{
    auto result = measuredSeconds;
    if (playing && lastSeconds >= 0.0)
    {
        const auto predicted = lastSeconds + (nowMs - lastMs) * 0.001;
        // Example: last 1.0 s, 100 ms later it predicts 1.1; a reading of 1.2 gives 1.125, while a
        // reading of 1.5 is taken as it is.
        if (std::abs (measuredSeconds - predicted) <= pullRange)
            result = predicted + pullShare * (measuredSeconds - predicted);
    }
    lastSeconds = result;
    lastMs = nowMs;
    return result;
}
