#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Making a file that doesn't exist yet, holding given bytes, without ever
    replacing anything: a file, a link or a folder at its name makes it
    fail, decided at the very moment the file is made. The file's path is
    walked as a save walks it (see findSaveTarget()): never through a link a
    save wouldn't follow. In a folder that
    ignores letter case, a name that differs from one there by case alone
    is taken too.
*/

/** Makes `file` holding `bytes`, unless something is at its name.

    The bytes are synced to disk before it returns. Where anything fails
    after the file was made, it is removed again.

    @returns 0 when the file holds the bytes; otherwise the system's error
             (an errno value): EEXIST where the name is taken, and one that
             isNameRefusalIn() tells, given the file's folder, where the
             file system takes no such name
*/
int writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes);
