#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

//==============================================================================
/**
    The program's arguments, as they came and as the framework can be handed
    them.

    The framework reads its arguments as UTF-8 text, and writes past the room
    it makes for one that isn't, such as a file name of Latin-1 bytes from an
    old archive ("caf\xe9.wav"), before the program sees it. So it is handed
    each such argument as its readable stand-in (each byte that isn't UTF-8
    as U+FFFD); arguments that are UTF-8 are handed over as they are. The
    framework then joins them into one text, trimmed and unquoted, in which
    a name that ends in a line break, a tab or a quote has lost it: the path
    the program opens is the argument's own bytes, kept here.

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

    /** The path given after the program, its bytes as they came: empty when
        no argument or more than one was given (the program opens one file).
    */
    juce::String givenPath() const;

    /** True when main() kept the arguments (not where the framework starts
        the program itself and reads the command line from the system).
    */
    bool wereKept() const noexcept { return ! arguments.empty(); }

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
