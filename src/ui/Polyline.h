#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vellora::ui
{
//==============================================================================
/**
    A path built point by point: the first point starts it, every later one
    draws a line to it. (A juce::Path that holds only its start point still
    counts as empty, so testing isEmpty() would start it again at every point.)
*/
struct Polyline
{
    /** Adds the next point. */
    void add (juce::Point<float> point)
    {
        if (started)
            path.lineTo (point);
        else
            path.startNewSubPath (point);
        started = true;
    }

    juce::Path path;      /**< The lines so far. */
    bool started = false; /**< A point was added. */
};
} // namespace vellora::ui
