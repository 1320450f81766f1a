#pragma once

#include "model/ChangeDescription.h"
#include "model/SessionSettings.h"
#include "model/SettingsChangeMark.h"

//==============================================================================
/**
    What the undo history needs of the window that owns the open recording:
    the settings as the controls hold them, a way to put a record back, and
    the few things Reset Clip switches or refreshes. The main component
    implements it; every call comes on the message thread.
*/
class HistoryHost
{
public:
    virtual ~HistoryHost() = default;

    /** Reads every control and hand-edit list into a record; changes nothing. */
    virtual SessionSettings captureSettings() const = 0;

    /** Reads every control into a mark, with the generation of the hand-edit
        lists instead of the lists: what a timer tick can afford.
    */
    virtual SettingsChangeMark captureChangeMark() const = 0;

    /** Puts a record back into the controls and lists without letting the
        controls report it, and brings the edit, playback and panels up to date.
    */
    virtual void applySettings (const SessionSettings& settings) = 0;

    /** True once the first analysis of the open recording has finished. */
    virtual bool isAnalysed() const = 0;

    /** True while any mouse button is held (a slider being dragged). */
    virtual bool isMouseButtonDown() const = 0;

    /** Asks for the menus to be rebuilt (Undo / Redo texts, the History list). */
    virtual void refreshHistoryMenu() = 0;

    /** Switches off every listen (headphones) toggle without notifications,
        then rebuilds playback and the info line. Used by Reset Clip.
    */
    virtual void stopListening() = 0;

    /** Reruns pause detection and rebuilds the edit from the current controls. */
    virtual void updateEdit() = 0;

    /** Rebuilds playback from the current settings. */
    virtual void rebuildPlayback() = 0;

    /** Lets the threshold follow the automatic pick again: sets the Auto flag,
        notes the threshold control's value as the pick's, and ticks the Auto
        toggle without notification.
    */
    virtual void followAutoThreshold() = 0;

    /** Rebuilds the info line's text. */
    virtual void updateInfoLine() = 0;

    /** The words the descriptions of new steps use, as the window stands now. */
    virtual ChangeWording getChangeWording() const = 0;
};
