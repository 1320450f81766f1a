#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

//==============================================================================
/** The eleven clean tools, by id. The ids index every per-tool array. */
enum CleanToolId : std::int32_t
{
    cleanClicks = 0,
    cleanPlosives = 1,
    cleanNoise = 2,
    cleanReverb = 3,
    cleanBreaths = 4,
    cleanEq = 5,
    cleanCompressor = 6,
    cleanTone = 7,
    cleanMush = 8,
    cleanBoxiness = 9,
    cleanConsonants = 10,
};

/** Number of clean tools. */
inline constexpr int numCleanTools = 11;

/** The word of each clean tool used to build its attribute and key names, by id. */
inline constexpr std::array<const char*, numCleanTools> cleanToolStems {
    "clicks", "plosives", "noise", "reverb", "breaths", "eq",
    "compressor", "tone", "mush", "boxiness", "consonants"
};

//==============================================================================
/**
    One clean tool's block of settings: its switch, three sliders, an option,
    and the hand-set parameters that count only while Manual is set.
*/
struct CleanToolSettings
{
    /** Number of hand-set parameters. */
    static constexpr int numValues = 44;

    bool On = false;      /**< The tool is switched on. */
    float A = 50.0f;      /**< First slider. */
    float B = 0.0f;       /**< Second slider. */
    float C = 0.0f;       /**< Third slider. */
    bool Option = false;  /**< The tool's option switch. */
    bool Manual = false;  /**< The hand-set Values are in force ("Set by hand"). */
    std::array<float, numValues> Values {}; /**< Hand-set parameters; count only while Manual. */
};

/** The default block of a clean tool id; any other id gives the generic block. */
CleanToolSettings defaultCleanToolSettings (std::int32_t id);

/** Block equality: On, A, B, C, Option, Manual, and the Values only when Manual
    is set in both. Floats compare by value, so a NaN is never equal.
*/
bool cleanToolSettingsEqual (const CleanToolSettings& a, const CleanToolSettings& b) noexcept;
