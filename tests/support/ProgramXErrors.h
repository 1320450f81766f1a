#pragma once

// The X error handling of the program, for the test and benchmark programs
// that open windows without being the program itself.

namespace vellora::test
{
/** Makes an error that the display reports as harmless here as it is in the
    program: a question about a window that has just closed (BadWindow), or
    about an atom that is gone (BadAtom), is ignored instead of ending the process.

    The framework installs its error handler (one that ignores every error)
    only when it runs as a standalone application, which a test or benchmark
    program is not; Xlib's own handler, which such a program gets otherwise,
    prints the error and exits. This installs the same ignoring handler, the
    same way (through the framework's binding of the display library), so
    windows behave here as they do in the program. A broken connection to the
    display still ends the process, as it does the program's.

    Call on the message thread, after the framework is initialised and before
    any window opens; calling it again changes nothing. Without a display (or
    off Linux) it does nothing.
*/
void handleXErrorsAsTheProgramDoes();
} // namespace vellora::test
