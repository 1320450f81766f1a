#pragma once

#include <juce_core/juce_core.h>

/** The " → " that joins a before and an after in the program's texts (a
    space, the right arrow U+2192, a space), as in "Threshold -45.0 → -42.5 dB".
    Written as UTF-8 bytes so that no compiler misreads the source file.
*/
inline juce::String arrowSeparator()
{
    return juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
}
