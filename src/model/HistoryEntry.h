#pragma once

#include "model/SessionSettings.h"

#include <juce_core/juce_core.h>

//==============================================================================
/** One undo step: the complete settings after a change and what it did. */
struct HistoryEntry
{
    SessionSettings settings;  /**< The settings after the change. */
    juce::String description;  /**< Shown after "Undo " / "Redo " and in the History list. */
};
