#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Moves a file out of its place to the first name beside it that is free at
    the very moment of the move, so that the copies set aside before it are
    all kept: the first under the file's name followed by `suffix`, each later
    one with "." and its number added (".2", ".3", ...).

    A name that anything at all has (a file, a link that leads nowhere, a
    folder) is passed over, and so is one that another program takes between
    one look and the move: two programs setting files aside into one folder
    at the same moment each keep their copy (see moveWithoutReplacing()).
    Any thread may call it.

    @param mostCopies  the most copies kept side by side, counting the first
    @returns false when the file couldn't be moved, or mostCopies are there already
*/
bool setAsideBeside (const juce::File& file, const juce::String& suffix, int mostCopies);
