// The program's entry: the framework's standard start-up with VelloraApplication
// as the application object, handed arguments it can read as text.

#include "app/ProgramArguments.h"
#include "app/VelloraApplication.h"

#if JUCE_WINDOWS
// The framework reads the command line there as UTF-16 from the system.
START_JUCE_APPLICATION (VelloraApplication)
#else
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wmissing-prototypes")
JUCE_CREATE_APPLICATION_DEFINE (VelloraApplication)
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

int main (int argc, char* argv[])
{
    auto& arguments = ProgramArguments::keepForThisProcess (argc, argv);
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, arguments.forFramework());
}
#endif
