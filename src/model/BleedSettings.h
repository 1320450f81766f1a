#pragma once

//==============================================================================
/** The bleed mute's settings, as the bleed panel hands them out. The bleed map
    reads the sensitivity only.
*/
struct BleedSettings
{
    bool on = false;            /**< Bleed muting is on. */
    float sensitivity = 50.0f;  /**< Marking sensitivity, percent. */
};
