// The display's own calls are needed here: the framework shows them only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/ProgramXErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellora::test
{
#if JUCE_LINUX
namespace
{
/** What the framework's own handler does with an error in the program: nothing. */
int ignoreError (::Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void handleXErrorsAsTheProgramDoes()
{
    // Opening the framework's display binds the library's calls first.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    if (windowSystem == nullptr || ! windowSystem->isX11Available())
        return;

    juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreError);
}
#else
void handleXErrorsAsTheProgramDoes()
{
}
#endif
} // namespace vellora::test
