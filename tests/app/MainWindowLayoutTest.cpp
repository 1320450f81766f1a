// The main window's geometry and the Pauses section's, as functions of the
// window's size and the measured texts: tables of sizes and the bounds they give.

#include "app/MainWindowLayout.h"
#include "app/PauseSectionLayout.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

constexpr int menuBar = 32;

/** The tab widths of the thirteen tools of the list, as the program's font makes them. */
MainWindowLayoutInput windowOf (int width, int height)
{
    MainWindowLayoutInput in;
    in.width = width;
    in.height = height;
    in.menuBarHeight = menuBar;
    in.nameTextWidth = 160;
    in.detailsTextWidth = 220;
    in.detailsHasText = true;
    in.toolsTabWidth = 68;
    in.toolListTabWidths = { 102, 92, 118, 97, 82, 94, 98, 115, 111, 130, 107, 80, 131 };
    in.toolRowCount = 13;
    return in;
}
} // namespace

TEST (MainWindowLayout, BarsWaveformAndInfoLineFollowTheHeight)
{
    struct Case
    {
        int width, height, menu;
        bool hideInfo;
        R waveform, infoButton, infoText;
    };
    const Case cases[] = {
        { 1280, 780, 32, false, { 10, 76, 1260, 648 }, { 11, 737, 26, 26 }, { 46, 728, 1224, 44 } },
        { 1180, 620, 32, false, { 10, 76, 1160, 488 }, { 11, 577, 26, 26 }, { 46, 568, 1124, 44 } },
        { 1180, 620, 0, false, { 10, 44, 1160, 520 }, { 11, 577, 26, 26 }, { 46, 568, 1124, 44 } },
        { 1180, 620, 32, true, { 10, 76, 1160, 536 }, {}, {} },
        // Too short for everything: the info line and the waveform shrink to nothing, never below.
        { 400, 60, 32, false, { 10, 52, 380, 0 }, { 11, 39, 26, 26 }, { 46, 52, 344, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (c.hideInfo ? " hidden info" : ""));
        auto in = windowOf (c.width, c.height);
        in.menuBarHeight = c.menu;
        in.hideInfo = c.hideInfo;
        const auto layout = layoutMainWindow (in);

        EXPECT_EQ (layout.menuBar, R (0, 0, c.width, std::min (c.menu, c.height)));
        EXPECT_EQ (layout.waveform, c.waveform);
        EXPECT_EQ (layout.infoButton, c.infoButton);
        EXPECT_EQ (layout.infoText, c.infoText);
        EXPECT_EQ (layout.clock.getHeight(), 32);
    }

    // Below a menu bar of height h: the top bar at h + 8, the waveform at h + 44,
    // the info line 44 high with 8 pixels below it.
    const auto layout = layoutMainWindow (windowOf (1280, 780));
    EXPECT_EQ (layout.clock.getY(), menuBar + 8 + (34 - 32) / 2);
    EXPECT_EQ (layout.play, R (layout.play.getX(), menuBar + 8 + 3, 28, 28));
    EXPECT_EQ (layout.waveform.getY(), menuBar + 44);
    EXPECT_EQ (layout.infoText.getBottom(), 780 - 8);
}

TEST (MainWindowLayout, TopBarGroupKeepsClearOfTheTabs)
{
    struct Case
    {
        int width;
        bool dockOpen;
        int openTabs;
        int clockX;
        R name;
        bool detailsShown;
    };
    const Case cases[] = {
        // A wide window centres the group, with the name and its details whole.
        { 1920, false, 0, 808, { 10, 40, 192, 34 }, true },
        // Narrower: the group stays left and the name keeps its 80 pixels.
        { 1280, false, 0, 338, { 10, 40, 80, 34 }, false },
        { 1280, true, 3, 338, { 10, 40, 80, 34 }, false },
        { 1180, true, 1, 338, { 10, 40, 80, 34 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + (c.dockOpen ? " dock open" : ""));
        auto in = windowOf (c.width, 780);
        in.dockOpen = c.dockOpen;
        in.openTabWidths.assign ((size_t) c.openTabs, 100);
        const auto layout = layoutMainWindow (in);

        EXPECT_EQ (layout.clock.getX(), c.clockX);
        EXPECT_EQ (layout.name, c.name);
        EXPECT_EQ (layout.detailsVisible, c.detailsShown);

        // Left to right without overlap: modes, clock, transport, knobs, then the tabs.
        const R order[] = { layout.name, layout.original, layout.edited, layout.cuts, layout.clock, layout.backToStart,
                            layout.previous, layout.play, layout.stop, layout.next, layout.loop, layout.panLabel,
                            layout.panKnob, layout.volumeLabel, layout.volumeKnob, layout.tabs.back() };
        for (size_t i = 1; i < std::size (order); ++i)
            EXPECT_LE (order[i - 1].getRight(), order[i].getX()) << "item " << i;

        EXPECT_EQ (layout.loop.getRight() - layout.backToStart.getX(), 178) << "the transport fills 178 pixels";
        EXPECT_EQ (layout.tabs.front().getRight(), c.width - 10) << "the Tools tab ends at the right margin";
    }
}

TEST (MainWindowLayout, DockTabsAndFrontPanel)
{
    auto in = windowOf (1280, 780);
    in.dockOpen = true;
    in.openTabWidths = { 100, 90, 110 };
    in.frontTab = 2;
    const auto layout = layoutMainWindow (in);

    // The dock: the Tools tab and the three widest tabs, 2 pixels each.
    EXPECT_EQ (layout.dockWidth, 68 + 131 + 130 + 118 + 6);

    // With three tool tabs open, the four tabs fill the dock less their three gaps.
    ASSERT_EQ (layout.tabs.size(), 4u);
    int sum = 0;
    for (const auto& tab : layout.tabs)
        sum += tab.getWidth();
    EXPECT_EQ (sum, layout.dockWidth - 6);
    EXPECT_EQ (layout.tabs.back().getX(), 1270 - layout.dockWidth);
    for (size_t i = 1; i < layout.tabs.size(); ++i)
        EXPECT_EQ (layout.tabs[i].getRight() + 2, layout.tabs[i - 1].getX());

    // Each tab reaches one pixel into the panel, which floats from 10 pixels
    // below the waveform's top down to the overview strip's bottom.
    const auto view = layout.waveform;
    EXPECT_EQ (layout.dockPanel, R (1270 - layout.dockWidth, view.getY() + 10, layout.dockWidth, view.getHeight() - 24 - 10));
    for (const auto& tab : layout.tabs)
        EXPECT_EQ (tab.getBottom(), view.getY() + 11);

    // The wide panels, and what is left of them in a narrow window.
    struct Case
    {
        int width;
        ToolTabId front;
        int panelWidth;
    };
    const Case cases[] = {
        { 1280, 13, 900 }, { 1280, 17, 900 }, { 1280, 11, 700 }, { 1280, 18, layout.dockWidth },
        { 900, 17, 800 }, { 700, 11, 600 }, { 60, 11, 0 },
    };
    for (const auto& c : cases)
    {
        auto narrow = windowOf (c.width, 780);
        narrow.dockOpen = true;
        narrow.openTabWidths = { 100 };
        narrow.frontTab = c.front;
        EXPECT_EQ (layoutMainWindow (narrow).dockPanel.getWidth(), c.panelWidth) << c.width << " tab " << c.front;
    }

    // A closed dock shows only the Tools tab, at its own height, and no panel.
    in.dockOpen = false;
    const auto closed = layoutMainWindow (in);
    ASSERT_EQ (closed.tabs.size(), 1u);
    EXPECT_EQ (closed.tabs[0], R (1270 - 68, menuBar + 8 + 17 - 14, 68, 28));
    EXPECT_TRUE (closed.dockPanel.isEmpty());
}

TEST (MainWindowLayout, ToolsListRows)
{
    struct Case
    {
        int height, rows;
        int rowHeight, contentWidth;
    };
    const Case cases[] = {
        { 400, 13, 32, 398 - 8 }, // 384 / 13 < 32: the list scrolls
        { 800, 13, 48, 398 },     // roomy: the rows stop at 48
        { 600, 13, 44, 398 },
        { 16, 13, 32, 398 - 8 },
        { 400, 0, 32, 398 },
    };
    for (const auto& c : cases)
    {
        const auto list = layoutToolsList ({ 0, 0, 400, c.height }, c.rows, 8);
        EXPECT_EQ (list.rowHeight, c.rowHeight) << c.height;
        EXPECT_EQ (list.contentWidth, c.contentWidth) << c.height;
        EXPECT_EQ (list.contentHeight, c.rows * c.rowHeight) << c.height;
        EXPECT_EQ (list.viewport, R (1, 8, 398, std::max (c.height - 16, 0))) << c.height;
    }
}

TEST (MainWindowLayout, ColourKeyAndReadout)
{
    const R view { 10, 76, 1260, 648 };

    // Bottom right of the wave area (62 pixels of scale at the right).
    const auto free = placeColourKey (view, 44, {}, 600);
    EXPECT_EQ (free.bounds, R (10 + 1198 - 600 - 6, 76 + 648 - 44 - 24 - 10 - 26, 600, 30));
    EXPECT_TRUE (free.fits);

    // Left of a panel reaching into the wave area; gone below 65 % of its width.
    const auto squeezed = placeColourKey (view, 44, { 700 }, 600);
    EXPECT_EQ (squeezed.bounds.getRight(), 698 - 6);
    EXPECT_EQ (squeezed.bounds.getWidth(), 600);
    const auto tooSmall = placeColourKey (view, 44, { 400 }, 600);
    EXPECT_EQ (tooSmall.bounds.getWidth(), 400 - 2 - 10 - 16);
    EXPECT_FALSE (tooSmall.fits);
    EXPECT_TRUE (placeColourKey (view, 44, { 10 + 16 + 390 + 2 }, 600).fits) << "exactly 65 %";
    EXPECT_FALSE (placeColourKey (view, 44, { 10 + 16 + 389 + 2 }, 600).fits);

    // The readout: beside the knob, inside the window.
    EXPECT_EQ (placeReadout ({ 600, 40, 32, 32 }, 50, 1280, 780), R (638, 43, 68, 26));
    EXPECT_EQ (placeReadout ({ 1250, 0, 32, 32 }, 50, 1280, 780), R (1212, 3, 68, 26));
    EXPECT_EQ (placeReadout ({ 0, 0, 32, 32 }, 500, 300, 20), R (0, 0, 300, 20));
}

TEST (PauseSectionLayout, RowsLabelsAndControls)
{
    PauseSectionLabels labels;
    labels.thresholdText = 80;
    labels.longPauses = 100;
    labels.minGap = 190;
    labels.minSpeech = 150;
    labels.pad = 120;
    labels.fade = 60;

    struct Case
    {
        const char* what;
        R bounds;
        int labelColumn, controlWidth, controlX;
    };
    const Case cases[] = {
        // Wide: the control column stops at 260 and the labels take at least 200 pixels.
        { "wide", { 0, 0, 800, 500 }, 200, 260, 12 + 200 + 10 },
        { "fitting", { 0, 0, 440, 500 }, 200, 206, 12 + 200 + 10 },
        // Narrow: controls keep 130 pixels, centred on the space left and overhanging it.
        { "narrow", { 0, 0, 300, 500 }, 200, 130, 12 + 200 + 10 + (66 - 130) / 2 },
        { "no room at all", { 0, 0, 20, 500 }, 200, 130, 12 + 0 + 0 + (0 - 130) / 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto layout = layoutPauseSection (c.bounds, labels);
        EXPECT_EQ (layout.labelColumn, c.labelColumn);
        EXPECT_EQ (layout.controlWidth, c.controlWidth);
        EXPECT_EQ (layout.titleRow, R (12, 10, std::max (0, c.bounds.getWidth() - 24), 30));

        for (int i = 0; i < PauseSectionLayout::numRows; ++i)
        {
            const auto& row = layout.rows[(size_t) i];
            const int top = 10 + 30 + 14 + 34 * i;
            const int height = i == PauseSectionLayout::pauseMode ? 28 : 26;
            EXPECT_EQ (row.control, R (c.controlX, top + (34 - height) / 2, c.controlWidth, height)) << "row " << i;
            EXPECT_EQ (row.label.getY(), top + 3) << "row " << i;
            EXPECT_EQ (row.label.getHeight(), 28) << "row " << i;
        }

        // The threshold label is as wide as its text, the eye right after it.
        EXPECT_EQ (layout.rows[0].label.getWidth(), std::min (81, std::min (200, std::max (0, c.bounds.getWidth() - 24))));
        EXPECT_EQ (layout.thresholdLineButton, R (12 + 81, 10 + 44 + 3 + 14 - 13, 26, 26));
        EXPECT_EQ (layout.trim, R (12, 10 + 44 + 7 * 34 + 4 + 2, std::min (180, std::max (0, c.bounds.getWidth() - 24)), 30));
    }

    // The widest label sets the column.
    labels.minGap = 260;
    EXPECT_EQ (layoutPauseSection ({ 0, 0, 800, 500 }, labels).labelColumn, 260);
    labels.minGap = 190;
    labels.thresholdText = 190;
    EXPECT_EQ (layoutPauseSection ({ 0, 0, 800, 500 }, labels).labelColumn, 190 + 1 + 28);

    // Short: the rows take what is left in turn; no size is ever negative.
    const auto shortLayout = layoutPauseSection ({ 0, 0, 400, 150 }, labels);
    EXPECT_EQ (shortLayout.rows[1].label.getHeight(), 28);
    EXPECT_EQ (shortLayout.rows[2].label.getHeight(), 130 - 44 - 2 * 34 - 6) << "what was left";
    EXPECT_EQ (shortLayout.rows[3].label.getHeight(), 0);
    for (const auto& row : shortLayout.rows)
    {
        EXPECT_GE (row.label.getHeight(), 0);
        EXPECT_GE (row.label.getWidth(), 0);
    }
    EXPECT_EQ (shortLayout.trim.getHeight(), 0);
}
