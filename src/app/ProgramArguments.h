#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

//==============================================================================
/**
    The program's arguments, as the framework can be handed them.

    The framework reads its arguments as UTF-8 text, and writes past the room
    it makes for one that isn't, such as a file name of Latin-1 bytes from an
    old archive ("caf\xe9.wav"), before the program sees it. So it is handed
    each such argument as its readable stand-in (each byte that isn't UTF-8
    as U+FFFD), and the program takes the argument's own bytes back where a
    path it is given is that stand-in. Arguments that are UTF-8 are handed
    over as they are.

    Made once, in main(), before the framework starts; read on the message
    thread after that.
*/
class ProgramArguments
{
public:
    /** Keeps the arguments as they came (the first is the program). */
    ProgramArguments (int argc, const char* const* argv);

    /** The arguments to hand the framework, followed by a null pointer; valid
        while this object lives.
    */
    const char** forFramework() noexcept { return handedPointers.data(); }

    /** The argument a path text stands for: the argument itself, of any
        bytes, where `path` is the stand-in of one that isn't UTF-8; else
        `path` as it is.
    */
    juce::String argumentBehind (const juce::String& path) const;

    /** Keeps this process's arguments; called once, by main(). */
    static ProgramArguments& keepForThisProcess (int argc, const char* const* argv);

    /** This process's arguments, as main() kept them; none when it didn't. */
    static const ProgramArguments& ofThisProcess();

private:
    std::vector<juce::String> arguments;
    std::vector<std::string> handed;
    std::vector<const char*> handedPointers;

    JUCE_DECLARE_NON_COPYABLE (ProgramArguments)
};
