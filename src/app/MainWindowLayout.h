#pragma once

#include "app/ToolTabId.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

//==============================================================================
/** What the main window's geometry depends on besides its size: the measured
    texts and the state of the dock and the info line. All in whole pixels.
*/
struct MainWindowLayoutInput
{
    int width = 0;                      /**< The window's content width. */
    int height = 0;                     /**< The window's content height. */
    int menuBarHeight = 0;              /**< The look's default menu-bar height + 4. */
    int nameTextWidth = 0;              /**< The recording name's text width in its font, rounded. */
    int detailsTextWidth = 0;           /**< The details label's text width in its font, rounded. */
    bool detailsHasText = false;        /**< The details label has something to show. */
    int toolsTabWidth = 0;              /**< The Tools tab's preferred width. */
    std::vector<int> toolListTabWidths; /**< Preferred tab widths of every tool of the tools list. */
    bool dockOpen = false;              /**< A tool panel (or the tools list) is shown. */
    std::vector<int> openTabWidths;     /**< Preferred widths of the open tool tabs, oldest first. */
    ToolTabId frontTab = toolTabs::toolsList; /**< The tab whose panel is shown. */
    bool hideInfo = false;              /**< View > Hide Info took the info line away. */
    int overviewHeight = 44;            /**< The waveform's overview strip height. */
    int toolRowCount = 0;               /**< Rows of the tools list. */
    int scrollBarThickness = 8;         /**< The tools list's scroll bar. */
};

/** Where the rows of the tools list go, inside the list panel. */
struct ToolsListLayout
{
    juce::Rectangle<int> viewport; /**< The viewport, in the list panel's coordinates. */
    int contentWidth = 0;          /**< Width of the viewport's content (less a scroll bar when it scrolls). */
    int contentHeight = 0;         /**< Rows x row height. */
    int rowHeight = 0;             /**< Height of each row; row i is at y = i x rowHeight. */
};

/** The bounds of every part of the main window, in its own coordinates. */
struct MainWindowLayout
{
    juce::Rectangle<int> menuBar;
    juce::Rectangle<int> name;
    juce::Rectangle<int> details;       /**< Empty when hidden. */
    bool detailsVisible = false;
    juce::Rectangle<int> clock;
    juce::Rectangle<int> backToStart, previous, play, stop, next, loop;
    juce::Rectangle<int> original, edited, cuts;
    juce::Rectangle<int> panLabel, panKnob, volumeLabel, volumeKnob;
    int dockWidth = 0;
    std::vector<juce::Rectangle<int>> tabs; /**< The Tools tab, then the open tabs while the dock is open. */
    juce::Rectangle<int> dockPanel;     /**< The front panel; empty while the dock is closed. */
    ToolsListLayout toolsList;          /**< The tools list inside dockPanel. */
    juce::Rectangle<int> infoButton;    /**< Empty while the info line is hidden. */
    juce::Rectangle<int> infoText;      /**< The status and hint labels; empty while hidden. */
    juce::Rectangle<int> waveform;
};

/** Pixels kept free around the window's content on the left and right. */
inline constexpr int windowMargin = 10;

/** Lays the main window out: the menu bar; the top bar with the recording's
    name and details, the mode buttons, the clock, the transport buttons and
    the pan and volume knobs, kept left of the dock's tabs; the waveform; the
    info line at the bottom; and, while the dock is open, the front panel
    floating over the right of the waveform down to the overview strip.
*/
MainWindowLayout layoutMainWindow (const MainWindowLayoutInput& input);

/** The tools list's rows in a list panel of a given size: rows between 32 and
    48 pixels high sharing the height less 16, with a scroll bar column only
    when they do not all fit.
*/
ToolsListLayout layoutToolsList (juce::Rectangle<int> listBounds, int rows, int scrollBarThickness);

/** Where the waveform's colour key goes, and whether it fits there. */
struct ColourKeyPlace
{
    juce::Rectangle<int> bounds; /**< Bottom right of the wave area, 30 pixels high. */
    bool fits = false;           /**< The room is at least 65 % of the key's ideal width. */
};

/** Places the waveform's colour key: bottom right of the wave area, left of
    every tool panel that reaches into it. A key whose room falls below 65 %
    of its ideal width does not fit (it disappears instead of shrinking further).

    @param view             the waveform view's bounds
    @param overviewHeight   the overview strip's height
    @param panelLefts       the left edges of the visible tool panels
    @param idealWidth       the key's width at full size
*/
ColourKeyPlace placeColourKey (juce::Rectangle<int> view, int overviewHeight,
                               const std::vector<int>& panelLefts, int idealWidth);

/** The knobs' shared readout beside a knob: text width + 18 by 26 (each at
    most the window's size), 6 pixels right of the knob, centred on it and
    kept inside the window.
*/
juce::Rectangle<int> placeReadout (juce::Rectangle<int> knob, int textWidth, int windowWidth, int windowHeight);
