#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Replaces a file's content with a text, never leaving a half-written file
    behind: the text goes to a temporary file in the target's folder, is
    flushed to disk and checked for its full length, and only then is moved
    over the target. When anything fails the target keeps its previous
    content (or stays absent) and the temporary file is removed. Temporary
    files that an earlier save left in the folder when the program was
    killed are removed first; the temporary file of a save still being
    written, here or in another program, is locked and left alone.

    The target's folder must exist. The text is written as UTF-8 without a
    byte-order mark.

    @returns true when the target now holds the whole text
*/
bool writeFileSafely (const juce::File& target, const juce::String& text);
