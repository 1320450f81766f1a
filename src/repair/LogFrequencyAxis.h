#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

//==============================================================================
/**
    The frequency axis of the EQ views: 20 Hz at the left of a plot to 20 kHz
    at its right, in equal steps per octave, and a gain axis of +-range dB
    about the plot's middle.
*/
struct LogFrequencyAxis
{
    static constexpr double lowHz = 20.0, highHz = 20000.0;

    juce::Rectangle<float> plot; /**< The plot the axes span. */
    float rangeDb = 12.0f;       /**< The gain at the plot's top (and minus it at the bottom), dB. */

    /** The x of a frequency in Hz. */
    float xOf (double hz) const
    {
        return plot.getX() + plot.getWidth() * (float) (std::log (hz / lowHz) / std::log (highHz / lowHz));
    }

    /** The frequency in Hz at an x. */
    double hzAt (float x) const
    {
        return lowHz * std::pow (highHz / lowHz, (double) ((x - plot.getX()) / std::max (1.0f, plot.getWidth())));
    }

    /** The y of a gain in dB, held to the range. */
    float yOf (double db) const
    {
        return plot.getCentreY()
               - (float) std::clamp (db, (double) -rangeDb, (double) rangeDb) / rangeDb * plot.getHeight() / 2.0f;
    }

    /** The gain in dB at a y, not held to the range. */
    float gainAt (float y) const
    {
        return (plot.getCentreY() - y) / std::max (1.0f, plot.getHeight() / 2.0f) * rangeDb;
    }
};
