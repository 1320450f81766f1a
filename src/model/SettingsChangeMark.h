#pragma once

#include "model/SessionSettings.h"

#include <cstdint>

//==============================================================================
/**
    A cheap stand-in for the whole settings record, for the checks that run
    on every tick of the window's timer: every setting by value, with the
    three hand-edit lists left empty, and the generation of those lists, a
    number that changes whenever they may have changed.

    Taking and comparing one costs the same however many hand edits there
    are. Two equal marks stand for equal records; two different ones may
    still stand for equal records, so a full comparison decides then.
*/
struct SettingsChangeMark
{
    SessionSettings settings;                /**< The settings, hand-edit lists empty. */
    std::uint64_t handEditsGeneration = 0;   /**< Changes whenever the hand edits may have. */

    bool operator== (const SettingsChangeMark& other) const noexcept
    {
        return handEditsGeneration == other.handEditsGeneration && settings == other.settings;
    }
};
