#pragma once

#include "model/HistoryEntry.h"
#include "model/HistoryHost.h"
#include "model/QuietPeriods.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

//==============================================================================
/**
    The undo history of the open recording.

    Steps are not recorded per control movement: the main component's timer
    calls `commitHistory` on every tick, the history compares the captured
    settings record with the step in force, and records a step once the
    record has stayed the same for half a second with no mouse button held.
    A tick that finds the host's change mark as it was at the last check
    captures and compares nothing more, so its cost does not grow with the
    number of hand edits. Undo, redo and jumps put a stored record back
    through the host.

    Message thread only. The host must outlive the history. Not copyable.
*/
class UndoHistory
{
public:
    /** Most steps kept; the oldest goes when a new one would exceed it. */
    static constexpr int maxEntries = 300;

    /** How long the settings must stay unchanged before they become a step, ms. */
    static constexpr std::uint32_t quietPeriodMs = QuietPeriods::ruleFor (DeferredWork::undoStep).quietMs;

    /** The time that forces a check: no waiting and no mouse test. */
    static constexpr std::uint32_t forcedCheck = 0;

    /** Description of the step that Reset Clip records. */
    static constexpr const char* resetClipDescription = "Reset clip";

    /** @param host  the owner of the controls; must outlive this history */
    explicit UndoHistory (HistoryHost& host);

    /** The time a timer tick passes to `commitHistory`: the millisecond counter,
        raised to 1 when it is below 2, so that 0 stays free to mean forced.
    */
    static std::uint32_t timeOfTick (std::uint32_t millisecondCounter) noexcept
    {
        return millisecondCounter < 2 ? 1u : millisecondCounter;
    }

    //==============================================================================
    /** The change check. Records the captured settings as a new step when they
        differ from the step in force and have not changed since the last check
        for at least `quietPeriodMs` with no mouse button held; with
        `forcedCheck` (0) it records at once. Does nothing before the first
        analysis or while there is no history.

        @param now  the millisecond counter (wrapping, unsigned), or 0 to force
    */
    void commitHistory (std::uint32_t now);

    /** Records a change not yet recorded as its own step, then goes back one step.
        Nothing happens at the first step.
    */
    void undo();

    /** Goes forward one step; nothing happens at the last one. */
    void redo();

    /** Makes a step the one in force and applies its settings.
        @param index  0 = the oldest step; an index outside the history or equal
                      to the current one is ignored
    */
    void jumpToHistory (std::int32_t index);

    /** Starts a new history of one step holding the current settings.
        @param description  e.g. "Opened interview.wav (auto threshold -45.0 dB)"
    */
    void resetHistory (const juce::String& description);

    /** Returns to the settings the recording had when its first analysis
        finished, as one more step described "Reset clip". A change not yet
        recorded becomes a step of its own first. Does nothing before the
        first analysis, without opening settings or without history.
    */
    void resetClip();

    /** Empties the history (a recording is being opened) and forgets the
        opening settings and any pending wording; nothing is recorded until
        `resetHistory` starts a new one.
    */
    void clear();

    /** Makes a change that knows its own wording one undo step: records any
        pending edit as its own step, captures the settings, lets `change`
        alter them, applies the result and records it with `description`.
        Used by Enhance, Put back and the loudness presets.
    */
    void recordNamedChange (const juce::String& description,
                            const std::function<void (SessionSettings&)>& change);

    /** Makes a change the program itself made to an untouched recording part
        of its starting point: `change` alters the only step, the record last
        seen and the opening settings (when known) alike, so it adds no step,
        Undo stays empty and Reset Clip keeps it. Does nothing unless the
        history holds exactly one step, stands on it and the host's settings
        are still that step's.

        @returns true when the starting point was changed
    */
    bool amendStartingPoint (const std::function<void (SessionSettings&)>& change);

    //==============================================================================
    /** Notes a record as the one last seen, so that applying it is never taken
        for a new change. The host's `applySettings` calls it for every record
        it puts back.
    */
    void setLastSeenSettings (const SessionSettings& settings)
    {
        lastSeenSettings = settings;
        markAtLastCheck.reset();
    }

    /** The record seen at the last check. */
    const SessionSettings& getLastSeenSettings() const noexcept { return lastSeenSettings; }

    /** The wording waiting for the next step; empty when none. */
    const juce::String& getPendingDescription() const noexcept { return pendingDescription; }

    /** Sets the settings the recording had when its first analysis finished
        (the target of Reset Clip); nullopt forgets them.
    */
    void setSettingsAtOpen (std::optional<SessionSettings> settings) { settingsAtOpen = std::move (settings); }

    /** The settings Reset Clip returns to, when known. */
    const std::optional<SessionSettings>& getSettingsAtOpen() const noexcept { return settingsAtOpen; }

    //==============================================================================
    /** The steps, oldest first; at most `maxEntries`. */
    const std::vector<HistoryEntry>& getEntries() const noexcept { return history; }

    /** The step whose settings are in force; -1 when there is no history. */
    std::int32_t getIndex() const noexcept { return historyIndex; }

    /** The descriptions of every step, oldest first (what the History list shows). */
    juce::StringArray getDescriptions() const;

    /** True when there is a step before the current one. */
    bool canUndo() const noexcept { return historyIndex > 0; }

    /** True when there is a step after the current one. */
    bool canRedo() const noexcept;

    /** "Undo" when there is nothing to undo, else "Undo " + the current step's description. */
    juce::String getUndoText() const;

    /** "Redo" when there is nothing to redo, else "Redo " + the next step's description. */
    juce::String getRedoText() const;

    /** True when Reset Clip would change something: the first analysis has
        finished, the opening settings are known and differ from the current ones.
    */
    bool canResetClip() const;

private:
    /** Drops the redo steps, appends one, drops the oldest beyond the cap and
        makes the new one current.
    */
    void appendStep (SessionSettings settings, juce::String description);

    /** Records a changed record as a step, worded by the pending description
        or by what changed from the step in force, and refreshes the menus.
    */
    void recordStep (SessionSettings settings);

    HistoryHost& host;
    std::vector<HistoryEntry> history;
    std::int32_t historyIndex = -1;
    SessionSettings lastSeenSettings;
    std::optional<SettingsChangeMark> markAtLastCheck; // empty: the next check compares in full
    bool changeWaiting = false; // the last check found a change not recorded yet
    std::uint32_t lastChangeTime = 0;
    juce::String pendingDescription;
    std::optional<SessionSettings> settingsAtOpen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoHistory)
};
