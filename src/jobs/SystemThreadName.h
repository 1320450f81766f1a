#pragma once

#include <juce_core/juce_core.h>

/** Gives the calling thread its name where the operating system's tools show
    it (the process's thread list, a debugger, /proc/PID/task/TID/comm).

    The framework hands a thread's name to the system as it is, and on Linux
    the system refuses a name longer than 15 bytes and keeps the program's;
    this cuts the name to the 15 bytes Linux holds ("Vellora background"
    shows as "Vellora backgro"). Elsewhere the whole name is used.
*/
void showThreadNameToSystem (const juce::String& name);
