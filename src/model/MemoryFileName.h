#pragma once

#include <juce_core/juce_core.h>

#include <optional>

//==============================================================================
/**
    The name of a recording's memory in the "Sessions" folder: a readable
    form of the recording's name, " - ", the recording's key and ".xml"; or,
    where the folder's file system takes no such name, the key and ".xml"
    alone.

    The readable part is cut to fit the names of the file system the folder
    lies on, which differ (255 bytes on most, 143 in an encrypted home
    folder), while the key is always kept whole: it is what tells a memory's
    recording wherever the folder is copied, whatever was cut, and in a
    folder that ignores letter case, where two readable parts may differ by
    case alone. Names are taken among their bytes throughout.
*/
struct MemoryFileName
{
    juce::String key;      /**< The recording's key: lower-case hexadecimal digits. */
    juce::String readable; /**< The part before " - "; empty in a name of the key alone. */
    bool keyAlone = false; /**< True for a name of the key alone (key + ".xml"). */
};

/** What a file's name in the Sessions folder says of its memory: readable
    part + " - " + key + ".xml", or key + ".xml", the key being 1 to 16
    lower-case hexadecimal digits.
    @returns nothing for a name of any other form
*/
std::optional<MemoryFileName> readMemoryFileName (const juce::String& name);

/** The memory file of a name in a Sessions folder, the readable part cut
    short among its bytes, at a character's end, where the whole name would
    not fit the folder's file system (see fileNamedToFit()).
*/
juce::File memoryFileIn (const juce::File& sessions, const MemoryFileName& name);
