#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

//==============================================================================
/** The rows of a panel's column, cut from its top (or its bottom): each row
    (or gap) takes at most the height asked for, less when less is left, so a
    short panel gives its last rows no height and no size is ever negative.
*/
struct PanelRows
{
    int x, width, top, bottom;

    /** The next row of up to `height` pixels; its space is used up. */
    juce::Rectangle<int> take (int height)
    {
        const auto h = std::min (height, std::max (0, bottom - top));
        const juce::Rectangle<int> row (x, top, width, h);
        top += h;
        return row;
    }

    /** The lowest row left, of up to `height` pixels; its space is used up. */
    juce::Rectangle<int> takeFromBottom (int height)
    {
        const auto h = std::min (height, std::max (0, bottom - top));
        bottom -= h;
        return { x, bottom, width, h };
    }
};
