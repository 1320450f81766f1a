#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Replaces a file's content with a text, never leaving a half-written file
    behind: the text goes to a temporary file in the target's folder, is
    flushed to disk and checked for its full length, and only then is moved
    over the target. When anything fails the target keeps its previous
    content (or stays absent) and the temporary file is removed. The old
    file is never removed before the new one stands in its place; a
    replaced file keeps its permission bits, owner, group and extended
    attributes where this user may give them, and a file this user may not
    write is not replaced (see saveSafely()). Until it is in place, only its
    owner can read the new text, wherever the folder's file system lets a
    new file be kept private, and never anyone the old file kept out. A
    target that is a link stays one: the file it leads to is replaced (see
    findSaveTarget()). Temporary files of this user's that an earlier save
    left in the folder when the program was killed are removed afterwards;
    the temporary file of a save still being written, here or in another
    program, is locked and left alone.

    The target's folder must exist. The text is written as UTF-8 without a
    byte-order mark.

    @param whyNot       when given, set to a sentence for the user saying why the
                        text was not written, or to an empty string when it was
    @param systemError  when given, set to the system's error (an errno value)
                        of the step that failed, where the system refused it:
                        the making of the new file, its writing, or its move
                        to the target's name (a name the target's file system
                        doesn't take shows there, see isNameRefusalIn()); 0
                        otherwise
    @returns true when the target now holds the whole text
*/
bool writeFileSafely (const juce::File& target, const juce::String& text, juce::String* whyNot = nullptr,
                      int* systemError = nullptr);
