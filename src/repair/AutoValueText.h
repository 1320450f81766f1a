#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The value text of a slider whose lowest value means "set automatically":
    at that value it shows a text of the owner's (the plosives' Below row
    shows "Auto" or "Auto 150 Hz"), any other value as a whole number and its
    unit.
*/
struct AutoValueText
{
    juce::String text;     /**< Shown at the lowest value. */
    double lowest = 0.0;   /**< The slider's lowest value. */
    juce::String suffix;   /**< The unit after other values, e.g. " Hz". */

    /** `text` when the value is not above lowest + 0.000001; otherwise the value
        rounded to a whole number followed by the suffix ("120 Hz").
    */
    juce::String operator() (double value) const;
};
