#pragma once

#include "model/EditUpdate.h"
#include "model/IntervalSet.h"
#include "model/PauseDetection.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

//==============================================================================
/**
    What the hand-edit commands need of the window that owns the open
    recording: its hand edits, the last pause detection, the waveform's
    selection and the playhead. The main component implements it; every call
    comes on the message thread.
*/
class HandEditHost
{
public:
    virtual ~HandEditHost() = default;

    /** True once the first analysis of the open recording has finished. */
    virtual bool isAnalysed() const = 0;

    /** The hand edits in force, to be changed in place. */
    virtual EditUpdate::HandEdits& getHandEdits() = 0;

    /** The last pause detection: its cuts and kept pauses are what the user sees. */
    virtual const PauseDetection& getLastDetection() const = 0;

    /** The waveform's selection in samples, or nullopt when nothing is selected. */
    virtual std::optional<Interval> getSelection() const = 0;

    /** Clears the waveform's selection and repaints the waveform. */
    virtual void clearSelection() = 0;

    /** The playhead position in samples on the recording's timeline. */
    virtual std::int64_t getPlayheadSample() const = 0;

    /** Reruns pause detection with the hand edits and rebuilds the edit. */
    virtual void updateEdit() = 0;

    /** Shows a hint in the info line. */
    virtual void showStatus (const juce::String& text) = 0;
};

/** The hint shown when G finds nothing to remove or bring back. */
inline constexpr const char* removeSelectionHint = "Drag over the waveform to select what to remove, then press G.";

/** Edit > Remove Selection (G). With a selection: brings it back when one
    removed stretch holds all of it, else removes it (taking it out of the kept
    stretches). Without one: brings back the removed stretch under the
    playhead, or shows a hint. Nothing happens before the first analysis.
*/
void removeSelection (HandEditHost& host);

/** Edit > Keep Cut Section (F). Keeps the selected part of the cut pauses, or
    cuts the selected part of kept pauses again; without a selection it
    toggles the pause under the playhead. Nothing happens before the first
    analysis.
*/
void keepSelection (HandEditHost& host);

/** Toggles the pause at a position (the waveform's double-click): brings back a
    removed stretch, cuts a kept pause again, or keeps a cut pause whole, the
    first that applies. Nothing else changes and then the edit is not updated.

    @param position  samples on the recording's timeline
*/
void togglePauseAt (HandEditHost& host, std::int64_t position);
