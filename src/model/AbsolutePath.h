#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Turns a path text that came from outside the program (a file, the
    environment) into a file, but only when the text is an absolute path of
    this system: a relative path would otherwise be resolved against whatever
    the working folder happens to be.

    @returns the file of the normalised path, or an empty File when the text
             is empty or not absolute
*/
juce::File fileFromAbsolutePath (const juce::String& pathText);
