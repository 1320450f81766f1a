#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Moving a file to a new name in its own file system only while that name
    is free, decided at the very moment of the move.

    Looking first and moving after leaves a moment in which another program
    can take the name, and an ordinary move then replaces what it put there.
    These moves never replace anything: a file, a link (even one that leads
    nowhere) or a folder at the new name makes them fail with nameTaken.
*/

/** How a move without replacing went. */
enum class MoveOutcome
{
    moved,     /**< The file is at the new name, and no longer at the old one. */
    nameTaken, /**< Something is at the new name already; nothing was moved. */
    failed     /**< Anything else (no such file, no room, no permission); nothing was moved. */
};

/** Moves `source` (a file, a link itself, or a folder) to `target` in the
    same file system, unless something is at `target`.

    Where the file system can't move without replacing in one step (network
    shares often can't), a file or link is moved by moveByLinking() instead.
    Any thread may call it.
*/
MoveOutcome moveWithoutReplacing (const juce::File& source, const juce::File& target);

/** Moves `source` (a file or a link itself, not a folder) to `target` in the
    same file system by giving it the new name as a second name, which never
    replaces anything, and then removing the old one. Needs a file system
    with more than one name per file. Any thread may call it.

    @returns nameTaken when something is at `target`; failed when the new
             name can't be given, or the old one can't be removed (the file
             then keeps both)
*/
MoveOutcome moveByLinking (const juce::File& source, const juce::File& target);

/** True for an error (an errno value) of a move with a flag (one that keeps
    what is at the new name, or exchanges two names) that says only that the
    file system has no such move: a share's client or a file system in user
    space, which a plain move may still serve. */
bool isUnknownMoveFlag (int error);
