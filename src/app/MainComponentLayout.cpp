// MainComponent: the window's layout. The geometry itself is worked out by
// layoutMainWindow from the window's size and the measured texts; this file
// hands it the measurements and puts every child where it says.

#include "app/MainComponent.h"

#include "ui/Palette.h"

namespace palette = vellora::ui::palette;

namespace
{
// Pixels added to the look-and-feel's default menu bar height.
constexpr int menuBarExtra = 4;

// The width of the label's current text in its own font, rounded to whole pixels.
int textWidth (const juce::Label& label)
{
    return juce::roundToInt (label.getFont().getStringWidthFloat (label.getText()));
}
} // namespace

//==============================================================================
MainWindowLayoutInput MainComponent::makeLayoutInput()
{
    // layoutMainWindow reads only this struct, so anything that should affect the layout has to be
    // measured here.
    MainWindowLayoutInput in;
    in.width = getWidth();
    in.height = getHeight();
    in.menuBarHeight = getLookAndFeel().getDefaultMenuBarHeight() + menuBarExtra;
    in.nameTextWidth = textWidth (nameLabel);
    in.detailsTextWidth = textWidth (detailsLabel);
    in.detailsHasText = detailsLabel.getText().isNotEmpty();

    in.toolsTabWidth = toolsTab.getPreferredWidth();
    // Widths are pushed in toolListOrder, and the open tabs below in openTabs order. resized
    // places the tabs in that same order: the Tools tab first, then the open tabs.
    for (const auto tab : toolTabs::toolListOrder)
        in.toolListTabWidths.push_back (DockTab::preferredWidthFor (getToolTabName (tab), true));

    in.dockOpen = dockOpen;
    for (const auto tab : openTabs)
        in.openTabWidths.push_back (DockTab::preferredWidthFor (getToolTabName (tab), true));

    in.frontTab = frontTab;
    in.hideInfo = hideInfo;
    in.overviewHeight = waveform.getOverviewHeight();
    in.toolRowCount = toolsList.getContent().getNumChildComponents();
    in.scrollBarThickness = toolsList.getViewport().getScrollBarThickness();
    return in;
}

void MainComponent::resized()
{
    // dockWidth is kept from the layout result for use outside this method.
    const auto layout = layoutMainWindow (makeLayoutInput());
    dockWidth = layout.dockWidth;

    menuBar.setBounds (layout.menuBar);
    nameLabel.setBounds (layout.name);
    detailsLabel.setBounds (layout.details);
    detailsLabel.setVisible (layout.detailsVisible);
    clock.setBounds (layout.clock);

    backToStartButton.setBounds (layout.backToStart);
    previousButton.setBounds (layout.previous);
    playButton.setBounds (layout.play);
    stopButton.setBounds (layout.stop);
    nextButton.setBounds (layout.next);
    loopButton.setBounds (layout.loop);

    originalButton.setBounds (layout.original);
    editedButton.setBounds (layout.edited);
    cutsButton.setBounds (layout.cuts);

    panLabel.setBounds (layout.panLabel);
    panKnob.setBounds (layout.panKnob);
    volumeLabel.setBounds (layout.volumeLabel);
    volumeKnob.setBounds (layout.volumeKnob);

    waveform.setBounds (layout.waveform);
    infoButton.setBounds (layout.infoButton);
    // The status and hint labels get the same rectangle; updateWaveformHint decides which of the
    // two is visible.
    statusLabel.setBounds (layout.infoText);
    hintLabel.setBounds (layout.infoText);

    // The Tools tab, then the open tabs while the dock is open.
    std::vector<DockTab*> tabs { &toolsTab };
    if (dockOpen)
        for (const auto tab : openTabs)
            tabs.push_back (getDockTab (tab));
    // The loop stops at the shorter list, so a tab without a layout rectangle keeps its old
    // bounds; null tabs are skipped.
    for (size_t i = 0; i < tabs.size() && i < layout.tabs.size(); ++i)
        if (tabs[i] != nullptr)
            tabs[i]->setBounds (layout.tabs[i]);

    // dockRect is stored even when the dock is closed, and paintOverChildren reads it.
    dockRect = layout.dockPanel;
    if (dockOpen)
    {
        if (auto* panel = getToolPanel (frontTab))
        {
            panel->setBounds (dockRect);
            // The front panel is raised without taking focus; the tabs are raised after it, below,
            // so they are drawn over the panel's edge.
            panel->toFront (false);
        }

        if (frontTab == toolTabs::toolsList)
        {
            const auto& list = layout.toolsList;
            toolsList.getViewport().setBounds (list.viewport);
            toolsList.getContent().setSize (list.contentWidth, list.contentHeight);

            // Rows are stacked in toolListOrder. The counter advances only for tabs that have a
            // row, so there are no gaps; with a rowHeight of 28, the third existing row sits at y
            // 56.
            int row = 0;
            for (const auto tab : toolTabs::toolListOrder)
                if (auto* toolRow = getToolRow (tab))
                    toolRow->setBounds (0, row++ * list.rowHeight, list.contentWidth, list.rowHeight);
        }

        for (auto* tab : tabs)
            if (tab != nullptr && tab->isVisible())
                tab->toFront (false);
    }

    // The colour key is placed last because it reads the x positions of the panels just placed.
    layoutToolPanels();
    repaint();
}

void MainComponent::layoutToolPanels()
{
    // Only visible panels count; their left edges tell placeColourKey where the key could be
    // covered.
    std::vector<int> panelLefts;
    if (auto* list = getToolPanel (toolTabs::toolsList); list != nullptr && list->isVisible())
        panelLefts.push_back (list->getX());
    for (const auto tab : toolTabs::toolListOrder)
        if (auto* panel = getToolPanel (tab); panel != nullptr && panel->isVisible())
            panelLefts.push_back (panel->getX());

    const auto place = placeColourKey (waveform.getBounds(), waveform.getOverviewHeight(), panelLefts,
                                       colourKey.getIdealWidth());
    colourKey.setBounds (place.bounds);
    // The key shows only when the setting is on, a recording file exists and the computed place
    // fits.
    colourKey.setVisible (showColourKey && recordingFileExists() && place.fits);
    colourKey.toFront (false);
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    auto* tab = getDockTab (frontTab);
    // Nothing is drawn unless the dock is open, its rectangle isn't empty and the front tab exists
    // and is visible.
    if (! dockOpen || dockRect.isEmpty() || tab == nullptr || ! tab->isVisible())
        return;

    // The front tab and its panel drawn as one outlined shape.
    const auto t = tab->getBounds();
    const auto& p = dockRect;
    // The side lines run from the tab's top down to the panel's top row. For example, a tab at y
    // 40 and a panel at y 64 give down = 25, covering y 40 to 64.
    const int down = p.getY() - t.getY() + 1;

    g.setColour (juce::Colour (palette::outline));
    g.fillRect (t.getX(), t.getY(), t.getWidth(), 1);
    g.fillRect (t.getX(), t.getY(), 1, down);
    g.fillRect (t.getRight() - 1, t.getY(), 1, down);
    // The panel's top edge is drawn left and right of the tab but not under it, so the tab opens
    // into the panel.
    g.fillRect (p.getX(), p.getY(), t.getX() - p.getX(), 1);
    g.fillRect (t.getRight(), p.getY(), p.getRight() - t.getRight(), 1);
    g.fillRect (p.getX(), p.getY(), 1, p.getHeight());
}

//==============================================================================
void MainComponent::placeReadout (juce::Slider& knob)
{
    // The free function ::placeReadout works out the rectangle from the knob's bounds, the
    // readout's text width and the window size.
    readout.setBounds (::placeReadout (knob.getBounds(), textWidth (readout), getWidth(), getHeight()));
    readout.setVisible (true);
    readout.toFront (false);
}

void MainComponent::setShowColourKey (bool shouldShow)
{
    showColourKey = shouldShow;
    // The choice is stored in the settings file before the key is placed again.
    settingsFile->setValue (settingsKeys::showColourKey, shouldShow);
    layoutToolPanels();
    menuItemsChanged();
}

void MainComponent::setHideInfo (bool shouldHide)
{
    hideInfo = shouldHide;
    settingsFile->setValue (settingsKeys::hideInfo, shouldHide);
    // hideInfo is part of the layout input, so a full resized is needed, not just the colour key
    // placement.
    resized();
    menuItemsChanged();
}
