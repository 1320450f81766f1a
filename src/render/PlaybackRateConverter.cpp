/*
 * Makes output frames one at a time. push stores each input frame in a doubled history ring, and
 * next blends two neighbouring filter rows by the fractional position, weights the newest taps
 * frames with the result, then advances the position by the filter's ratio. Without a filter, push
 * keeps the frame and next copies it out. Callers check needsInput before each next.
 */
#include "render/PlaybackRateConverter.h"

#include <algorithm>
#include <cmath>

void PlaybackRateConverter::setFilter (const PlaybackRateFilter* filterToUse) noexcept
{
    filter = filterToUse;
    reset();
}

void PlaybackRateConverter::reset() noexcept
{
    position = 0;
    fraction = 0.0;
    pushed = 0;
    write = 0;
    for (auto& channel : history)
        channel.fill (0.0f);
    lastFrame.fill (0.0f);
}

void PlaybackRateConverter::push (const float* frame) noexcept
{
    ++pushed;
    if (filter == nullptr)
    {
        for (int c = 0; c < numChannels; ++c)
            lastFrame[(std::size_t) c] = frame[c];
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& h = history[(std::size_t) c];
        // Writing each frame at write and write + taps keeps the newest taps frames contiguous
        // from write on, so next reads them without wrapping.
        h[(std::size_t) write] = h[(std::size_t) (write + taps)] = frame[c];
    }
    write = (write + 1) % taps;
}

void PlaybackRateConverter::next (float* frame) noexcept
{
    if (filter == nullptr)
    {
        for (int c = 0; c < numChannels; ++c)
            frame[c] = lastFrame[(std::size_t) c];
        ++position;
        return;
    }

    const auto scaled = fraction * phases;
    // Example: fraction 0.5 gives scaled 128, row 128, blend 0; row + 1 stays within the table's
    // phases + 1 rows.
    const auto row = std::min ((int) scaled, phases - 1);
    const auto blend = (float) (scaled - row);
    const auto& lower = filter->getRow (row);
    const auto& upper = filter->getRow (row + 1);

    std::array<float, taps> coefficients;
    for (int m = 0; m < taps; ++m)
        coefficients[(std::size_t) m] = lower[(std::size_t) m] + blend * (upper[(std::size_t) m] - lower[(std::size_t) m]);

    // The last `taps` frames pushed lie in a row from `write` on, oldest first.
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* x = history[(std::size_t) c].data() + write;
        float sum = 0.0f;
        for (int m = 0; m < taps; ++m)
            sum += x[m] * coefficients[(std::size_t) m];
        frame[c] = sum;
    }

    // Example: ratio 1.5 from fraction 0.75 gives 2.25, so position gains 2 and fraction becomes
    // 0.25.
    fraction += filter->getRatio();
    const auto whole = std::floor (fraction);
    position += (std::int64_t) whole;
    fraction -= whole;
}
