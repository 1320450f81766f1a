#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    True when two files are the same file on disk: their full paths are equal
    (ignoring letter case only where this system's file names do), or both
    exist and are one and the same file by identity (the same device and file
    number), as when one is a link to the other, the same path spelled
    another way, or the same name in another letter case in a folder that
    ignores case.

    The save commands use it to refuse writing over a file that must never
    be written, such as the opened recording.
*/
bool refersToSameFile (const juce::File& a, const juce::File& b);
