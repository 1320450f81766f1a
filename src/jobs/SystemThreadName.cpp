/*
 * Names the calling thread for the system. On Linux and BSD it keeps whole characters only while
 * their UTF-8 bytes still fit 15 bytes, so a multi-byte character is never split.
 */
#include "jobs/SystemThreadName.h"

void showThreadNameToSystem (const juce::String& name)
{
   #if JUCE_LINUX || JUCE_BSD
    static constexpr size_t mostBytes = 15; // the system's limit, without the terminating zero
    juce::String cut;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto longer = cut + juce::String::charToString (*p);
        if (longer.getNumBytesAsUTF8() > mostBytes)
            break;
        cut = longer;
    }
    juce::Thread::setCurrentThreadName (cut);
   #else
    juce::Thread::setCurrentThreadName (name);
   #endif
}
