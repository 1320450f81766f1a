#include "model/UndoHistory.h"

UndoHistory::UndoHistory (HistoryHost& h)
    : host (h)
{
}

void UndoHistory::commitHistory (std::uint32_t now)
{
    if (! host.isAnalysed() || historyIndex < 0)
        return;

    const bool forced = now == forcedCheck;
    auto mark = host.captureChangeMark();

    // Nothing moved since the last check: the record is still the one seen then.
    if (! forced && markAtLastCheck.has_value() && mark == *markAtLastCheck)
    {
        if (changeWaiting && QuietPeriods::hasPassed (DeferredWork::undoStep, lastChangeTime, now)
            && ! host.isMouseButtonDown())
            recordStep (lastSeenSettings);

        return;
    }

    markAtLastCheck = std::move (mark);
    auto captured = host.captureSettings();

    if (captured == history[(size_t) historyIndex].settings)
    {
        // Nothing to record: an edit undone by hand leaves no step. A wording
        // that was waiting for a change goes too, or it would name the next,
        // unrelated one.
        lastSeenSettings = std::move (captured);
        pendingDescription.clear();
        changeWaiting = false;
        return;
    }

    changeWaiting = true;

    if (captured != lastSeenSettings)
    {
        // Still moving: wait until the settings stay put.
        lastSeenSettings = std::move (captured);
        lastChangeTime = now;
        return;
    }

    if (! forced)
    {
        if (! QuietPeriods::hasPassed (DeferredWork::undoStep, lastChangeTime, now) || host.isMouseButtonDown())
            return;
    }

    recordStep (std::move (captured));
}

void UndoHistory::recordStep (SessionSettings settings)
{
    const auto& current = history[(size_t) historyIndex].settings;
    auto description = pendingDescription.isNotEmpty() ? pendingDescription
                                                       : describeChange (current, settings, host.getChangeWording());
    pendingDescription.clear();
    changeWaiting = false;
    appendStep (std::move (settings), std::move (description));
    host.refreshHistoryMenu();
}

void UndoHistory::undo()
{
    // Seen already, so a change still waiting for its quiet moment is recorded now.
    setLastSeenSettings (host.captureSettings());
    commitHistory (forcedCheck);
    jumpToHistory (historyIndex - 1);
}

bool UndoHistory::amendStartingPoint (const std::function<void (SessionSettings&)>& change)
{
    if (history.size() != 1 || historyIndex != 0 || host.captureSettings() != history.front().settings)
        return false;

    change (history.front().settings);
    change (lastSeenSettings);
    if (settingsAtOpen)
        change (*settingsAtOpen);
    markAtLastCheck.reset();
    return true;
}

void UndoHistory::redo()
{
    jumpToHistory (historyIndex + 1);
}

void UndoHistory::jumpToHistory (std::int32_t index)
{
    if (index < 0 || index >= (std::int32_t) history.size() || index == historyIndex)
        return;

    historyIndex = index;
    const auto settings = history[(size_t) index].settings;
    host.applySettings (settings);
    setLastSeenSettings (settings);
    host.refreshHistoryMenu();
}

void UndoHistory::resetHistory (const juce::String& description)
{
    auto settings = host.captureSettings();
    setLastSeenSettings (settings);
    history.clear();
    history.push_back ({ std::move (settings), description });
    historyIndex = 0;
    pendingDescription.clear();
    host.refreshHistoryMenu();
}

void UndoHistory::resetClip()
{
    if (! host.isAnalysed() || ! settingsAtOpen.has_value() || historyIndex < 0)
        return;

    const auto current = host.captureSettings();
    setLastSeenSettings (current);
    commitHistory (forcedCheck);

    if (current == *settingsAtOpen)
        return;

    host.stopListening();

    const auto target = *settingsAtOpen;
    host.applySettings (target);
    setLastSeenSettings (target);
    host.updateEdit();
    host.rebuildPlayback();

    auto settings = host.captureSettings();
    setLastSeenSettings (settings);
    changeWaiting = false;
    appendStep (std::move (settings), resetClipDescription);

    host.followAutoThreshold();
    host.refreshHistoryMenu();
    host.updateInfoLine();
}

void UndoHistory::clear()
{
    history.clear();
    historyIndex = -1;
    pendingDescription.clear();
    markAtLastCheck.reset();
    changeWaiting = false;
    settingsAtOpen.reset();
    host.refreshHistoryMenu();
}

void UndoHistory::recordNamedChange (const juce::String& description,
                                     const std::function<void (SessionSettings&)>& change)
{
    // An edit made since the last tick is seen now, so it becomes its own step.
    setLastSeenSettings (host.captureSettings());
    commitHistory (forcedCheck);

    auto settings = host.captureSettings();
    if (change != nullptr)
        change (settings);

    pendingDescription = description;
    host.applySettings (settings);
    setLastSeenSettings (settings);

    // Records at once under the wording; when a control could not hold the
    // record exactly, it only notes the difference, and the next tick records
    // it as soon as no mouse button is held.
    commitHistory (forcedCheck);
}

juce::StringArray UndoHistory::getDescriptions() const
{
    juce::StringArray descriptions;
    for (const auto& entry : history)
        descriptions.add (entry.description);
    return descriptions;
}

bool UndoHistory::canRedo() const noexcept
{
    return historyIndex + 1 < (std::int32_t) history.size();
}

juce::String UndoHistory::getUndoText() const
{
    return canUndo() ? "Undo " + history[(size_t) historyIndex].description : juce::String ("Undo");
}

juce::String UndoHistory::getRedoText() const
{
    return canRedo() ? "Redo " + history[(size_t) historyIndex + 1].description : juce::String ("Redo");
}

bool UndoHistory::canResetClip() const
{
    return host.isAnalysed() && settingsAtOpen.has_value() && host.captureSettings() != *settingsAtOpen;
}

void UndoHistory::appendStep (SessionSettings settings, juce::String description)
{
    history.resize ((size_t) (historyIndex + 1));
    history.push_back ({ std::move (settings), std::move (description) });

    if ((int) history.size() > maxEntries)
        history.erase (history.begin());

    historyIndex = (std::int32_t) history.size() - 1;
}
