// MainComponent: the tool dock. A fixed "Tools" tab opens the tools list;
// each row of the list opens its tool's tab, up to three at a time, and the
// front tab's panel floats over the right of the waveform. The tools whose
// panels exist have their tab, row and panel here; the look-ups answer null
// for the others, so the dock simply leaves them out.

#include "app/MainComponent.h"

#include "model/ToolInfo.h"

#include <algorithm>

//==============================================================================
void MainComponent::setUpDock()
{
    // The Tools tab is the one tab that stays visible when the dock is closed; updateDock keeps it
    // shown whatever the state.
    toolsTab.setTooltip ("Tools: loudness, noise, hum, bleed, clicks, sibilance, plosives and breaths. Each one you open "
                         "gets its own tab, so you can keep several open and switch between them. Click Tools again to "
                         "close the dock.");
    // A click cycles through three states in toolsTabClicked: open the dock, bring the list to the
    // front, or close the dock.
    toolsTab.onClick = [this] { toolsTabClicked(); };
    addAndMakeVisible (toolsTab);

    // Tools with no dock tab get a null from getDockTab and are skipped. The same walk at the end
    // of this method adds the list rows.
    for (const auto tab : toolTabs::toolListOrder)
    {
        if (auto* dockTab = getDockTab (tab))
        {
            dockTab->setTooltip ("Show the " + dockTab->getButtonText() + " tool. The cross closes it.");
            // A tab is visible only while its tool is open, so a click only brings it to the
            // front; openTabs stays as it is.
            dockTab->onClick = [this, tab]
            {
                frontTab = tab;
                updateDock();
            };
            // The cross goes through openToolTab, so the tool's listening is stopped in
            // toolTabClosed and another tab is chosen as the front one.
            dockTab->onClose = [this, tab] { openToolTab (tab, false); };
            // Tabs, panels and rows are added hidden; updateDock alone decides which of them show.
            addChildComponent (dockTab);
        }
    }

    addChildComponent (loudnessPanel);
    addChildComponent (sibilancePanel);
    addChildComponent (bleedPanel);
    addChildComponent (humPanel);
    addChildComponent (toolsList);
    // The rows live inside the tools list's content component, not the window, so they are placed
    // and shown as part of that list.
    for (const auto tab : toolTabs::toolListOrder)
        if (auto* row = getToolRow (tab))
            toolsList.getContent().addChildComponent (row);
}

// The open tabs are kept while the dock is closed, so opening it again offers the same tabs. Only
// the front tab resets to the list.
void MainComponent::toolsTabClicked()
{
    if (! dockOpen)
    {
        dockOpen = true;
        frontTab = toolTabs::toolsList;
    }
    else if (frontTab != toolTabs::toolsList)
    {
        frontTab = toolTabs::toolsList;
    }
    else
    {
        dockOpen = false;
    }

    updateDock();
}

// openTabs is kept in the order the tabs were opened, with the oldest at the front. This order
// decides which tab is evicted first and which one comes to the front after a close.
void MainComponent::openToolTab (ToolTabId tab, bool shouldBeOpen)
{
    // Only a tool whose panel is built can be shown.
    if (tab == toolTabs::toolsList || getToolPanel (tab) == nullptr)
        return;

    if (shouldBeOpen)
    {
        if (! isTabOpen (tab))
            openTabs.push_back (tab);
        // With a limit of three and [loudness, hum, bleed] open, opening sibilance appends it.
        // Loudness, the oldest, is then closed and gets its toolTabClosed clean-up.
        while ((int) openTabs.size() > toolTabs::maxOpenTabs)
        {
            toolTabClosed (openTabs.front());
            openTabs.erase (openTabs.begin());
        }

        frontTab = tab;
        // Opening a tool shows the dock even if it was closed.
        dockOpen = true;
    }
    else if (isTabOpen (tab))
    {
        toolTabClosed (tab);
        openTabs.erase (std::find (openTabs.begin(), openTabs.end(), tab));

        // For example, with [loudness, hum, bleed] open and bleed in front, closing bleed brings
        // hum, the latest opened, to the front. Closing the last tab brings the list back.
        if (frontTab == tab)
            frontTab = openTabs.empty() ? toolTabs::toolsList : openTabs.back();
    }

    updateDock();
}

// Stops whatever a tool that is no longer shown is playing. Each check acts only while its
// listening or play-only state is on, so closing an idle tab leaves playback alone.
void MainComponent::toolTabClosed (ToolTabId tab)
{
    // Closing the Pauses tab while its headphones (Cuts) are on goes back to Edited.
    if (tab == toolTabs::pauses && cutsButton.getToggleState())
        editedButton.setToggleState (true, juce::sendNotificationSync);

    // A tool that is no longer shown is no longer listened to on its own.
    if (tab == toolTabs::bleed && (bleedPanel.isListening() || bleedPanel.isPlayingOnlyMarks()))
    {
        bleedPanel.turnListenOff();
        bleedPanel.turnPlayOnlyOff();
        rebuildPlayback();
        // Once solo listening ends, the gain display returns unless Original is picked.
        waveform.setShowGain (! originalButton.getToggleState());
        updateInfoLine();
    }

    // Clean-tool tabs sit in a run starting at firstCleanTool. For example, tab firstCleanTool + 2
    // gives clean tool 2. Tabs below the run give a negative index and are skipped.
    if (const auto cleanTool = tab - toolTabs::firstCleanTool; cleanTool >= 0 && cleanTool < numCleanTools)
        closeCleanToolTab (cleanTool);

    if (tab == toolTabs::hum && humPanel.isListening())
    {
        humPanel.stopListening();
        rebuildPlayback();
        waveform.setShowGain (! originalButton.getToggleState());
        updateInfoLine();
    }

    if (tab == toolTabs::enhance
        && (enhancePanel.backgroundListen.getToggleState() || enhancePanel.musicListen.getToggleState()))
    {
        // No notification is sent, so the toggles' own handlers stay quiet; playback is rebuilt
        // once here.
        enhancePanel.backgroundListen.setToggleState (false, juce::dontSendNotification);
        enhancePanel.musicListen.setToggleState (false, juce::dontSendNotification);
        rebuildPlayback();
        waveform.setShowGain (! originalButton.getToggleState());
        updateInfoLine();
    }

    if (tab == toolTabs::sibilance && (sibilancePanel.isListening() || sibilancePanel.isPlayingOnlyMarks()))
    {
        sibilancePanel.turnListenOff();
        sibilancePanel.turnPlayOnlyOff();
        rebuildPlayback();
        waveform.setShowGain (! originalButton.getToggleState());
        updateInfoLine();
    }
}

// Brings everything shown into line with dockOpen, openTabs and frontTab. It works out the
// per-tool flags, then the visibility of every panel, tab and row, then the overlays that depend
// on them, and finally the layout.
void MainComponent::updateDock()
{
    // The old value is kept so the loudness figures are measured only when the tab's state
    // actually flips.
    const auto loudnessWasOpen = loudnessTabOpen;
    // A tool counts as open only while the dock is also open. Closing the dock therefore clears
    // these flags, although openTabs still holds the tabs.
    loudnessTabOpen = dockOpen && isTabOpen (toolTabs::loudness);
    sibilanceTabOpen = dockOpen && isTabOpen (toolTabs::sibilance);
    for (int n = 0; n < numCleanTools; ++n)
        cleanSlots[(std::size_t) n]->tabOpen = dockOpen && isTabOpen (toolTabs::firstCleanTool + n);
    bleedTabOpen = dockOpen && isTabOpen (toolTabs::bleed);

    // A front tab that is no longer open, or any tab while the dock is closed, falls back to the
    // list.
    if (frontTab != toolTabs::toolsList && (! dockOpen || ! isTabOpen (frontTab)))
        frontTab = toolTabs::toolsList;

    // The list itself is walked first along with the tools, so its panel and Tools tab get their
    // state from the same loop.
    std::vector<ToolTabId> tabs { toolTabs::toolsList };
    tabs.insert (tabs.end(), toolTabs::toolListOrder.begin(), toolTabs::toolListOrder.end());

    for (const auto tab : tabs)
    {
        if (auto* panel = getToolPanel (tab))
            panel->setVisible (dockOpen && frontTab == tab);

        if (auto* dockTab = getDockTab (tab))
        {
            dockTab->setTabState (dockOpen, frontTab == tab);
            // Any tool tab that is not open stays hidden even while the dock is open.
            dockTab->setVisible (tab == toolTabs::toolsList || (dockOpen && isTabOpen (tab)));
            dockTab->repaint();
        }

        if (auto* row = getToolRow (tab))
        {
            // Rows show only while the list is the front panel.
            row->setVisible (dockOpen && frontTab == toolTabs::toolsList);
            row->setToggleState (dockOpen && isTabOpen (tab), juce::dontSendNotification);
        }
    }

    // Enhance is in no list: only its row's toggle follows its tab.
    enhanceRow.setToggleState (dockOpen && isTabOpen (toolTabs::enhance), juce::dontSendNotification);

    // The sibilance marks show while their tab is in front; the step hint follows while it is open.
    updateSibilanceOverlay();
    updateSibilanceNext();
    updateColourKey();
    refreshToolSteps();
    updateBleedOverlay();
    updateBleedMarks();

    // The loudness figures are measured while its tab is open.
    if (loudnessTabOpen != loudnessWasOpen)
        updateLoudness (false);

    // Lays out again, since the set of visible tabs and panels may have changed.
    resized();
}

bool MainComponent::isTabOpen (ToolTabId tab) const
{
    return std::find (openTabs.begin(), openTabs.end(), tab) != openTabs.end();
}

//==============================================================================
MainComponent::DockTab* MainComponent::getDockTab (ToolTabId tab)
{
    switch (tab)
    {
        case toolTabs::toolsList: return &toolsTab;
        case toolTabs::loudness:  return &loudnessTab;
        case toolTabs::bleed:     return &bleedTab;
        case toolTabs::sibilance: return &sibilanceTab;
        case toolTabs::voice:     return &voiceTab;
        case toolTabs::hum:       return &humTab;
        case toolTabs::enhance:   return &enhanceTab;
        case toolTabs::pauses:    return &pausesTab;
        default:                  break;
    }

    const auto cleanTool = tab - toolTabs::firstCleanTool;
    // Clean tools have no case in the switch. cleanToolInDock decides which of them have a slot,
    // and the index is cast and used only after that check.
    return toolTabs::cleanToolInDock (cleanTool) ? &cleanSlots[(std::size_t) cleanTool]->tab : nullptr;
}

juce::Component* MainComponent::getToolPanel (ToolTabId tab)
{
    switch (tab)
    {
        case toolTabs::toolsList: return &toolsList;
        case toolTabs::loudness:  return &loudnessPanel;
        case toolTabs::bleed:     return &bleedPanel;
        case toolTabs::sibilance: return &sibilancePanel;
        case toolTabs::voice:     return &voicePanel;
        case toolTabs::hum:       return &humPanel;
        case toolTabs::enhance:   return &enhancePanel;
        case toolTabs::pauses:    return &pauseSection;
        default:                  break;
    }

    const auto cleanTool = tab - toolTabs::firstCleanTool;
    return toolTabs::cleanToolInDock (cleanTool) ? &cleanSlots[(std::size_t) cleanTool]->panel : nullptr;
}

MainComponent::ToolRow* MainComponent::getToolRow (ToolTabId tab)
{
    switch (tab)
    {
        case toolTabs::loudness: return &loudnessRow;
        case toolTabs::bleed:    return &bleedRow;
        case toolTabs::sibilance: return &sibilanceRow;
        case toolTabs::voice:    return &voiceRow;
        case toolTabs::hum:      return &humRow;
        case toolTabs::enhance:  return &enhanceRow;
        case toolTabs::pauses:   return &pausesRow;
        default:                 break;
    }

    const auto cleanTool = tab - toolTabs::firstCleanTool;
    return toolTabs::cleanToolInDock (cleanTool) ? &cleanSlots[(std::size_t) cleanTool]->row : nullptr;
}

juce::String MainComponent::getToolTabName (ToolTabId tab)
{
    switch (tab)
    {
        case toolTabs::toolsList: return "Tools";
        case toolTabs::loudness:  return "Loudness";
        case toolTabs::bleed:     return "Bleed";
        case toolTabs::sibilance: return "Sibilance";
        case toolTabs::hum:       return "Hum";
        case toolTabs::enhance:   return "Enhance";
        case toolTabs::voice:     return "Voice";
        case toolTabs::pauses:    return "Pauses";
        default:                  break;
    }

    const auto cleanTool = tab - toolTabs::firstCleanTool;
    // Unlike the look-ups above, this checks only the range, so every clean tool has a name even
    // when it is not in the dock. Any other tab gets an empty string.
    return cleanTool >= 0 && cleanTool < numCleanTools ? getToolInfo (cleanTool).name : juce::String();
}
