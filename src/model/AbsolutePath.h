#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Files of paths that come from outside the program (a project, a memory,
    the settings, the environment, the command line, a drop), taken among
    their bytes.

    The framework's path constructor reads a path as text: it takes a
    leading "~" for a home folder, drops a "." and a ".." with the part
    before it as words, and in a name whose bytes aren't UTF-8 it reads an
    overlong form (0xC0 0xAE for ".", 0xC0 0xAF for "/") as those
    characters, so that such a path names another file. Here a path is
    changed only as the system itself would read it: repeated separators
    and "." parts are dropped, which the system steps over, and a path with
    ".." in it has the part up to its last ".." resolved by the system,
    which follows a link there to where it leads before stepping back out.
    Everything else keeps its bytes.
*/

/** The file of an absolute path text, resolved as above.
    @returns the file, or an empty File when the text is empty or not an
             absolute path of this system (a relative path would otherwise
             be resolved against whatever the working folder happens to be)
*/
juce::File fileFromAbsolutePath (const juce::String& pathText);

/** The file a path given by the user names (a command-line argument): an
    absolute path as fileFromAbsolutePath() takes it; a relative one joined
    to `workingFolder` first, its first "~" or "." a part of its name like
    any other letter.
    @returns the file, or an empty File when the text is empty
*/
juce::File fileFromGivenPath (const juce::String& pathText, const juce::File& workingFolder);

/** This process's working folder, its bytes as the system gives them; an
    empty File when it can't be found.
*/
juce::File currentWorkingFolder();
