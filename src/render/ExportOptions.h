#pragma once

#include <cmath>
#include <cstdint>

//==============================================================================
/**
    What an export is to be: its sample rate, bit depth, channel layout and
    pan. A plain value, copied wherever it goes.
*/
struct ExportOptions
{
    double sampleRate = 0.0;  /**< Export rate in Hz; 0 or less = the recording's own rate. */
    std::int32_t bitDepth = 24; /**< 16 (integer, dithered), 24 (integer) or 32 (32-bit float); other values count as 24. */
    std::int32_t channels = 0;  /**< 1 = mono, 2 = stereo, any other value = as recorded. */
    float pan = 0.0f;           /**< -1 (left) to +1 (right), 0 = centre; only a stereo layout is panned. */

    /** Pans smaller than this (in either direction) leave both sides as they are. */
    static constexpr float panDeadZone = 0.0001f;

    bool operator== (const ExportOptions&) const = default;
};

/** The bit depth the export is written with: 16, 32 (float) or else 24. */
inline std::int32_t exportBitDepth (const ExportOptions& options) noexcept
{
    return options.bitDepth == 16 || options.bitDepth == 32 ? options.bitDepth : 24;
}

/** The export's channel count: 1 for mono, 2 for stereo, else the recording's.
    @param sourceChannels  the recording's channel count
*/
inline std::int32_t exportOutputChannels (const ExportOptions& options, std::int32_t sourceChannels) noexcept
{
    if (options.channels == 1 || options.channels == 2)
        return options.channels;
    return sourceChannels;
}

/** True when the export's two sides are weighted by its pan: the layout is
    stereo (chosen, or as recorded from a two-channel recording) and the pan is
    off centre by more than the dead zone.
    @param sourceChannels  the recording's channel count
*/
inline bool exportIsPanned (const ExportOptions& options, std::int32_t sourceChannels) noexcept
{
    return options.channels != 1
        && (options.channels == 2 || sourceChannels == 2)
        && std::abs (options.pan) > ExportOptions::panDeadZone;
}
