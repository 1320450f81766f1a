// MainComponent: the menu bar, the commands behind its items and the
// keyboard shortcuts. What the menus hold comes from mainMenus, made from the
// window's state each time a menu opens; every chosen item and every
// shortcut ends in runCommand.

#include "app/MainComponent.h"

#include "model/DataFolder.h"
#include "model/HandEditCommands.h"
#include "storage/FileNameBytes.h"
#include "storage/SaveTarget.h"
#include "storage/StoredPath.h"
#include "ui/HistoryList.h"

namespace ids = commandIds;

//==============================================================================
juce::StringArray MainComponent::getMenuBarNames()
{
    // The order of these names fixes the top-level index that getMenuForIndex is later called
    // with.
    return mainMenus::getMenuBarNames();
}

juce::PopupMenu MainComponent::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    // Files that have gone away since they were opened are no longer offered.
    if (topLevelMenuIndex == mainMenus::fileMenu)
        cleanRecentFiles();

    // The menu is rebuilt from a fresh MenuState each time it opens, so enabled and ticked items
    // match the window at that moment rather than when the menu bar was made.
    return makePopupMenu (mainMenus::buildMenu (topLevelMenuIndex, getMenuState()));
}

void MainComponent::menuItemSelected (int menuItemId, int)
{
    // Menu item ids and command ids share one numbering, so a chosen item goes straight to
    // runCommand; the top-level menu index is not needed.
    runCommand (menuItemId);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    const auto command = mainMenus::commandForKey (key);
    // Returning false for a key with no command lets the key pass on to other handlers instead of
    // being swallowed.
    if (! command.has_value())
        return false;

    runCommand (*command);
    return true;
}

MenuState MainComponent::getMenuState() const
{
    // A snapshot of the window's state; the menus are built from these values alone.
    MenuState s;
    s.editReady = isAnalysed();
    s.hasPlaybackSource = transportSwitch.getActiveSource() != nullptr;
    s.playing = transportSwitch.isPlaying();
    s.loopOn = transportCommands.isLoopOn();
    s.hearOriginal = originalButton.getToggleState();
    s.hearEdited = editedButton.getToggleState();
    s.hearCuts = cutsButton.getToggleState();
    s.historyDescriptions = history.getDescriptions();
    s.historyIndex = history.getIndex();
    s.canResetClip = history.canResetClip();
    // An empty File means no project file is set, and then the name is left empty.
    s.projectFileName = project.getFile() != juce::File() ? readableFileName (project.getFile()) : juce::String();
    s.recentPaths = getRecentPaths();
    s.hideInfo = hideInfo;
    s.showColourKey = showColourKey;
    // Inverted on purpose: the button being on means the line is hidden, matching
    // toggleThresholdLine.
    s.thresholdLineShown = ! thresholdLineButton.getToggleState();
    s.descriptionsOn = infoButton.getToggleState();
    return s;
}

//==============================================================================
void MainComponent::addCommandItem (juce::PopupMenu& menu, int commandId, const juce::String& text, bool enabled,
                                    const juce::String& shortcutText, bool ticked)
{
    // The shortcut text is shown only as a label; the keys themselves are handled by keyPressed
    // through mainMenus::commandForKey.
    juce::PopupMenu::Item item (text);
    item.itemID = commandId;
    item.isEnabled = enabled;
    item.isTicked = ticked;
    item.shortcutKeyDescription = shortcutText;
    menu.addItem (std::move (item));
}

juce::PopupMenu MainComponent::makePopupMenu (const std::vector<MenuEntry>& entries)
{
    juce::PopupMenu menu;

    for (const auto& entry : entries)
    {
        switch (entry.kind)
        {
            case MenuEntry::Kind::item:
                addCommandItem (menu, entry.id, entry.text, entry.enabled, entry.shortcut, entry.ticked);
                break;

            case MenuEntry::Kind::separator:
                menu.addSeparator();
                break;

            case MenuEntry::Kind::header:
                menu.addSectionHeader (entry.text);
                break;

            case MenuEntry::Kind::submenu:
                // Built recursively from the entry's children; the enabled flag applies to the
                // whole submenu.
                menu.addSubMenu (entry.text, makePopupMenu (entry.children), entry.enabled);
                break;

            case MenuEntry::Kind::historyList:
            {
                // The list posts the pick after the menu has gone; by then the
                // window may have gone too.
                auto onChoose = [safe = juce::Component::SafePointer<MainComponent> (this)] (std::int32_t index)
                {
                    if (safe != nullptr)
                        safe->jumpToHistory (index);
                };
                // The list is given the history's descriptions and index as they are when the menu
                // is built, not when it is shown.
                menu.addCustomItem (entry.id, std::make_unique<HistoryList> (history.getDescriptions(), history.getIndex(),
                                                                             std::move (onChoose)),
                                    nullptr, entry.text);
                break;
            }
        }
    }

    return menu;
}

//==============================================================================
void MainComponent::runCommand (int commandId)
{
    // Ids in this range stand for entries in the recent-files list. For example, firstRecent + 2
    // opens the third file. An index past the list's current count does nothing.
    if (commandId >= ids::firstRecent && commandId <= ids::lastRecent)
    {
        const auto index = commandId - ids::firstRecent;
        if (index < recentFiles.getNumFiles())
            openFile (recentFiles.getFile (index));
        return;
    }

    // This check comes after the recent range and before the switch. Any id at or above
    // firstHistoryJump is taken as a history index (firstHistoryJump + 3 jumps to entry 3), so no
    // such id reaches the switch.
    if (commandId >= ids::firstHistoryJump)
    {
        jumpToHistory (commandId - ids::firstHistoryJump);
        return;
    }

    switch (commandId)
    {
        case ids::open:             showOpenDialog(); break;
        case ids::saveProject:      project.save(); break;
        case ids::saveProjectAs:    project.saveAs(); break;
        case ids::exportAudio:      exportAudio(); break;
        case ids::exit:
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
            break;

        case ids::undo:             history.undo(); break;
        // Redo is done as a jump to the entry after the current one.
        case ids::redo:             jumpToHistory (history.getIndex() + 1); break;
        case ids::resetClip:        history.resetClip(); break;
        case ids::keepCutSection:   ::keepSelection (*this); break;
        case ids::removeSelection:  ::removeSelection (*this); break;

        case ids::play:             togglePlay(); break;
        case ids::stop:             stopPlayback(); break;
        case ids::backToStart:
            seekTo (0);
            // Clears the user-scrolled flag after the seek, as playMark does after seeking to a
            // mark.
            waveform.setUserScrolled (false);
            break;
        case ids::nextSection:      stepSection (1); break;
        case ids::previousSection:  stepSection (-1); break;
        case ids::loop:             toggleLoop(); break;
        case ids::hearOriginal:     setPlayModeButton (originalButton); break;
        case ids::hearEdited:       setPlayModeButton (editedButton); break;
        case ids::hearCuts:         setPlayModeButton (cutsButton); break;

        case ids::showColourKey:    setShowColourKey (! showColourKey); break;
        case ids::showThresholdLine: toggleThresholdLine(); break;
        // sendNotificationSync runs the button's listeners at once, just as a click would.
        case ids::showDescriptions: infoButton.setToggleState (! infoButton.getToggleState(), juce::sendNotificationSync); break;
        case ids::openDataFolder:   openDataFolder(); break;
        case ids::clearRecent:      clearRecentFiles(); break;
        case ids::hideInfo:         toggleHideInfo(); break;

        case ids::audioSetup:       showAudioSettings(); break;
        case ids::about:            showAbout(); break;
        case ids::help:             showHelp(); break;
        case ids::checkForUpdates:  updater.startCheck(); break;
        default:                    break;
    }
}

void MainComponent::jumpToHistory (int index)
{
    history.jumpToHistory (index);
}

void MainComponent::setPlayModeButton (juce::Button& button)
{
    // The button's own handler switches what is heard.
    button.setToggleState (true, juce::sendNotificationSync);
}

void MainComponent::toggleThresholdLine()
{
    // No notification is sent, so the waveform is told directly, using the same inverted sense as
    // getMenuState.
    thresholdLineButton.setToggleState (! thresholdLineButton.getToggleState(), juce::dontSendNotification);
    waveform.setShowThreshold (! thresholdLineButton.getToggleState());
}

void MainComponent::openDataFolder()
{
    // Made as a save walks to it, or not at all.
    const auto folder = getDataFolder();
    // An empty reason means the folder exists or was made. Any other text is shown as the warning,
    // and the folder is not opened.
    if (const auto why = makeFolderForSaves (folder); why.isNotEmpty())
    {
        showWarning ("Can't open the data folder", why);
        return;
    }
    // On a folder, startAsProcess opens it in the system's file browser.
    folder.startAsProcess();
}

void MainComponent::clearRecentFiles()
{
    recentFiles.clear();
    // Writes the emptied list to the settings so it stays empty after a restart, then refreshes
    // the menu bar so the File menu's recent entries go too.
    storeRecentFiles();
    menuItemsChanged();
}

void MainComponent::toggleHideInfo()
{
    setHideInfo (! hideInfo);
}
