#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Temporary files beside a target, named so that they always fit.

    A file is written under a temporary name in its target's folder and then
    moved over the target. A temporary name built from the target's own name
    is longer than the target's, so a target whose name is near the 255-byte
    limit of the file systems could never be written. These names are short
    and fixed in length: "." + a prefix + "-" + eight hexadecimal digits +
    ".tmp", for example ".vellora-export-3fa9c2d1.tmp".
*/

/** The prefix of the temporary files of the user's files written whole
    (recording memories, projects).
*/
inline constexpr const char* saveTemporaryPrefix = "vellora-save";

/** The prefix of the temporary files of exports. */
inline constexpr const char* exportTemporaryPrefix = "vellora-export";

/** A temporary file beside `target` for the given prefix, with a name that no
    file in the folder has yet. It is not created.
*/
juce::File shortTemporaryFileBeside (const juce::File& target, const juce::String& prefix);

/** True when a file name is one that shortTemporaryFileBeside() gives for the prefix. */
bool isShortTemporaryName (const juce::String& fileName, const juce::String& prefix);

/** Removes the temporary files of a prefix that a program which ended before
    it could finish left in a folder: regular files whose name has the
    prefix's pattern exactly and that nobody has written to for at least
    `unchangedFor` (a file being written changes all the time). Nothing else
    is touched; failures are ignored.
*/
void removeStaleTemporaries (const juce::File& folder, const juce::String& prefix, juce::RelativeTime unchangedFor);
