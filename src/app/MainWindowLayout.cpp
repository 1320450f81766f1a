#include "app/MainWindowLayout.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace
{
// The top bar.
constexpr int barTopGap = 8;            // between the menu bar and the top bar
constexpr int bottomGap = 8;            // below the info line (or the waveform)
constexpr int maxBarHeight = 34;
constexpr int nameExtra = 32;           // the name label's border and chevron
constexpr int detailsExtra = 12;
constexpr int shortNameWidth = 80;      // the name squeezed as far as it goes

// The group of the mode buttons, clock, transport and knobs, relative to the
// clock's left edge A: it starts 220 pixels before A and ends 476 after it.
constexpr int groupBeforeClock = 220;
constexpr int groupAfterClock = 476;
constexpr int nameRoomBeforeClock = 258; // the name and details end 258 before A
constexpr int nameLeftBeforeClock = 248;
constexpr int groupWidthWithName = 724;  // shortest name + the group's 696 + gaps
constexpr int centredGroupOffset = 152;  // A at W / 2 - 152 centres the group
constexpr int narrowDockSlack = 30;      // a dock closer than this to the group makes the window narrow
constexpr int noTabRightEdge = 8;        // the right limit without tabs: W - 8

constexpr int clockWidth = 112, clockHeight = 32;
constexpr int transportOffset = 126, transportGap = 4;
constexpr int transportSize = 26, playSize = 28;
constexpr int modeHeight = 28;
constexpr int originalOffset = -220, originalWidth = 72;
constexpr int editedOffset = -148, editedWidth = 64;
constexpr int cutsOffset = -84, cutsWidth = 56;
constexpr int knobGroupOffset = 332;
constexpr int knobLabelWidth = 30, knobSize = 32;
constexpr int panKnobOffset = 34, volumeLabelOffset = 78, volumeKnobOffset = 112;

// The dock.
constexpr int widestTabsInDock = 3, tabGap = 2, tabHeight = 28, dockGap = 20;
constexpr int dockPanelInset = 10;       // the panel starts below the view's top
constexpr int tabOverlap = 11;           // tabs reach 1 pixel into the panel
constexpr int widePanelMin = 900, compressorPanelMin = 700, panelRoomLess = 80;
constexpr ToolTabId mushTab = 13, voiceTab = toolTabs::voice, compressorTab = 11;

// The waveform, the info line and the wave area inside the view.
constexpr int waveGap = 2;
constexpr int infoHeight = 44, infoButtonColumn = 28, infoButtonSize = 26, infoTextGap = 8, infoGap = 4;
constexpr int scaleWidth = 62, rulerHeight = 24, waveBottomInset = 10;

// The tools list.
constexpr int listTopInset = 8, listHeightLess = 16, minRowHeight = 32, maxRowHeight = 48;

// The colour key.
constexpr int keyMargin = 16, keyRightGap = 6, keyHeight = 30, keyAboveWaveBottom = 26;
constexpr int keyMinPercent = 65;

// The readout.
constexpr int readoutPadding = 18, readoutHeight = 26, readoutGap = 6;

int sumOf (const std::vector<int>& values)
{
    return std::accumulate (values.begin(), values.end(), 0);
}

int dockWidthFor (const MainWindowLayoutInput& in)
{
    auto widths = in.toolListTabWidths;
    std::sort (widths.begin(), widths.end(), std::greater<>());

    int widest = in.toolsTabWidth;
    for (size_t i = 0; i < widths.size() && i < (size_t) widestTabsInDock; ++i)
        widest += widths[i] + tabGap;

    return std::min ((2 * in.width) / 3, widest);
}

/** The Tools tab at the right, then the open tabs leftwards. */
std::vector<juce::Rectangle<int>> placeTabs (const MainWindowLayoutInput& in, int dockWidth, int top, int barHeight)
{
    std::vector<int> widths { in.toolsTabWidth };
    if (in.dockOpen)
        widths.insert (widths.end(), in.openTabWidths.begin(), in.openTabWidths.end());

    // With every tab open, the tabs together fill the dock's width.
    const int n = (int) widths.size();
    const int extra = n == toolTabs::maxOpenTabs + 1 ? std::max (dockWidth - sumOf (widths) - (n - 1) * tabGap, 0) : 0;

    std::vector<juce::Rectangle<int>> tabs;
    int x = in.width - windowMargin;
    for (int j = 0; j < n; ++j)
    {
        const int width = widths[(size_t) j] + extra * (j + 1) / n - extra * j / n;
        tabs.emplace_back (x - width, top + barHeight / 2 - tabHeight / 2, width, tabHeight);
        x = tabs.back().getX() - tabGap;
    }
    return tabs;
}

int frontPanelWidth (ToolTabId front, int dockWidth, int innerWidth)
{
    if (front == mushTab || front == voiceTab)
        return std::max (std::min (std::max (dockWidth, widePanelMin), innerWidth - panelRoomLess), 0);
    if (front == compressorTab)
        return std::max (std::min (std::max (dockWidth, compressorPanelMin), innerWidth - panelRoomLess), 0);
    return dockWidth;
}
} // namespace

//==============================================================================
MainWindowLayout layoutMainWindow (const MainWindowLayoutInput& in)
{
    MainWindowLayout out;
    const int W = in.width, H = in.height;

    const int menuHeight = std::min (H, in.menuBarHeight);
    out.menuBar = { 0, 0, W, menuHeight };

    const int innerWidth = std::max (W - 2 * windowMargin, 0);
    const int top = menuHeight + barTopGap;
    const int usable = std::max (H - menuHeight - barTopGap - bottomGap, 0);
    const int barHeight = std::min (usable, maxBarHeight);
    const int rest = usable - barHeight;

    const int nameWidth = in.nameTextWidth + nameExtra;
    int detailsWidth = in.detailsTextWidth + detailsExtra;

    // The dock's tabs at the right end of the top bar.
    out.dockWidth = dockWidthFor (in);
    out.tabs = placeTabs (in, out.dockWidth, top, barHeight);

    // The right limit of everything left of the tabs.
    const int shortName = std::min (nameWidth, shortNameWidth);
    const int dockLeft = (W - windowMargin) - out.dockWidth;
    int limit = dockLeft - dockGap;
    if (dockLeft - narrowDockSlack < shortName + groupWidthWithName)
    {
        // Narrow: the group packs against the shortest name, so it stays put
        // as tabs open and close, unless the tabs themselves come closer.
        const int leftmostTab = out.tabs.empty() ? W - noTabRightEdge : out.tabs.back().getX();
        limit = std::min (shortName + groupWidthWithName + narrowDockSlack, leftmostTab) - dockGap;
    }

    out.detailsVisible = in.detailsHasText && shortName + detailsWidth + groupWidthWithName <= limit - windowMargin;
    if (! out.detailsVisible)
        detailsWidth = 0;

    // The clock's left edge: after the name and details, centred when there is
    // room, pushed left (squeezing the name) when the tabs need the space.
    const int natural = detailsWidth + nameWidth + nameRoomBeforeClock;
    int A = natural;
    if (natural > limit - groupAfterClock)
        A = std::max (shortName + nameRoomBeforeClock, limit - groupAfterClock);
    else if (W / 2 - centredGroupOffset >= natural)
        A = std::min (W / 2 - centredGroupOffset, limit - groupAfterClock);

    const int x0 = std::min (A - nameLeftBeforeClock, windowMargin);
    const int room = std::max (A - nameRoomBeforeClock, 0);
    if (out.detailsVisible)
    {
        const int shownName = std::clamp (std::min (room - detailsWidth, nameWidth), 0, room);
        out.name = { x0, top, shownName, barHeight };
        out.details = { x0 + shownName, top, std::min (room - shownName, detailsWidth), barHeight };
    }
    else
    {
        out.name = { x0, top, std::max (std::min (room, nameWidth), 0), barHeight };
    }

    const int knobY = top + (barHeight - knobSize) / 2;
    out.clock = { A, top + (barHeight - clockHeight) / 2, clockWidth, clockHeight };

    int x = A + transportOffset;
    for (auto* button : { &out.backToStart, &out.previous, &out.play, &out.stop, &out.next, &out.loop })
    {
        const int size = button == &out.play ? playSize : transportSize;
        *button = { x, top + (barHeight - size) / 2, size, size };
        x += size + transportGap;
    }

    const int modeY = top + (barHeight - modeHeight) / 2;
    out.original = { A + originalOffset, modeY, originalWidth, modeHeight };
    out.edited = { A + editedOffset, modeY, editedWidth, modeHeight };
    out.cuts = { A + cutsOffset, modeY, cutsWidth, modeHeight };

    const int knobs = A + knobGroupOffset;
    out.panLabel = { knobs, modeY, knobLabelWidth, modeHeight };
    out.panKnob = { knobs + panKnobOffset, knobY, knobSize, knobSize };
    out.volumeLabel = { knobs + volumeLabelOffset, modeY, knobLabelWidth, modeHeight };
    out.volumeKnob = { knobs + volumeKnobOffset, knobY, knobSize, knobSize };

    // The waveform, with the info line below it.
    const int waveY = top + barHeight + std::min (rest, waveGap);
    int r = rest - std::min (rest, waveGap);
    if (! in.hideInfo)
    {
        const int lineHeight = std::min (r, infoHeight);
        r -= lineHeight;
        const int infoTop = waveY + r;
        const int column = std::min (innerWidth, infoButtonColumn);
        out.infoButton = { (column - infoButtonSize) / 2 + windowMargin, infoTop + (lineHeight - infoButtonSize) / 2,
                           infoButtonSize, infoButtonSize };
        const int gap = std::min (innerWidth - column, infoTextGap);
        out.infoText = { column + gap + windowMargin, infoTop, innerWidth - column - gap, lineHeight };
        r -= std::min (r, infoGap);
    }
    out.waveform = { windowMargin, waveY, innerWidth, r };

    if (in.dockOpen)
    {
        // The front panel floats over the right of the waveform, down to the
        // overview strip's bottom, so the time ruler under it stays free.
        const int width = frontPanelWidth (in.frontTab, out.dockWidth, innerWidth);
        const auto& view = out.waveform;
        const int panelTop = view.getY() + dockPanelInset;
        const int waveBottom = std::max (view.getY() + std::max (view.getHeight() - in.overviewHeight - rulerHeight, 0)
                                             - waveBottomInset,
                                         panelTop);
        const int stripBottom = view.getY() + std::max (view.getHeight() - rulerHeight, 0);
        out.dockPanel = { (W - windowMargin) - width, panelTop, width, std::max (waveBottom, stripBottom) - panelTop };

        if (in.frontTab == toolTabs::toolsList)
            out.toolsList = layoutToolsList (out.dockPanel.withZeroOrigin(), in.toolRowCount, in.scrollBarThickness);

        // Every tab reaches down into the panel's top edge.
        const int tabBottom = view.getY() + tabOverlap;
        for (auto& tab : out.tabs)
        {
            const int y = std::min (tabBottom, tab.getY());
            tab = { tab.getX(), y, tab.getWidth(), std::max (tabBottom - tab.getY(), 0) };
        }
    }

    return out;
}

ToolsListLayout layoutToolsList (juce::Rectangle<int> listBounds, int rows, int scrollBarThickness)
{
    ToolsListLayout out;
    const int usable = std::max (listBounds.getHeight() - listHeightLess, 0);
    out.rowHeight = rows > 0 ? std::clamp (usable / rows, minRowHeight, maxRowHeight) : minRowHeight;

    const int contentHeight = std::max (rows, 0) * out.rowHeight;
    const int scrollBar = contentHeight > usable ? scrollBarThickness : 0;

    out.viewport = { 1, listTopInset, std::max (listBounds.getWidth() - 2, 0), usable };
    out.contentWidth = std::max (out.viewport.getWidth() - scrollBar, 0);
    out.contentHeight = contentHeight;
    return out;
}

ColourKeyPlace placeColourKey (juce::Rectangle<int> view, int overviewHeight,
                               const std::vector<int>& panelLefts, int idealWidth)
{
    int right = view.getX() + std::max (view.getWidth() - scaleWidth, 0);
    for (const int left : panelLefts)
        if (left >= view.getX() && left < right)
            right = left - 2;

    const int width = std::min (right - view.getX() - keyMargin, idealWidth);
    const int waveBottom = std::max (std::max (view.getHeight() - overviewHeight - rulerHeight, 0) - waveBottomInset, 0);

    ColourKeyPlace place;
    place.bounds = { right - width - keyRightGap, view.getY() + waveBottom - keyAboveWaveBottom, std::max (width, 0), keyHeight };
    place.fits = width >= idealWidth * keyMinPercent / 100;
    return place;
}

juce::Rectangle<int> placeReadout (juce::Rectangle<int> knob, int textWidth, int windowWidth, int windowHeight)
{
    const int width = std::min (textWidth + readoutPadding, windowWidth);
    const int height = std::min (readoutHeight, windowHeight);
    const int x = std::clamp (knob.getRight() + readoutGap, 0, std::max (windowWidth - width, 0));
    const int y = std::clamp (knob.getCentreY() - readoutHeight / 2, 0, std::max (windowHeight - height, 0));
    return { x, y, width, height };
}
