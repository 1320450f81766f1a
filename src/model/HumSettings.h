#pragma once

#include <cstdint>
#include <vector>

//==============================================================================
/**
    The hum removal's processing settings, as the hum panel hands them out;
    copied by value into the render settings and the hum jobs.
*/
struct HumSettings
{
    bool on = false;                  /**< Hum removal is on. */
    double mainsHz = 60.0;            /**< The mains frequency to remove, Hz. */
    std::int32_t harmonics = 4;       /**< How many harmonics (1x, 2x, ...) to remove. */
    std::vector<double> otherToneHz;  /**< Other steady tones to notch, Hz; empty unless asked for. */

    /** All four fields exactly equal, the tone lists element by element. */
    bool operator== (const HumSettings& other) const noexcept
    {
        return on == other.on && mainsHz == other.mainsHz && harmonics == other.harmonics
            && otherToneHz == other.otherToneHz;
    }
    bool operator!= (const HumSettings& other) const noexcept { return ! operator== (other); }
};

//==============================================================================
/** The hum panel's control state, kept with each recording's edit. */
struct HumPanelState
{
    bool on = false;                /**< "Remove hum" is on. */
    std::int32_t frequencyId = 3;   /**< 1 the detected frequency, 2 50 Hz, 3 60 Hz. */
    std::int32_t harmonics = 4;     /**< Number of harmonics removed. */
    bool otherTones = false;        /**< "Other tones too" is ticked. */
};
