// Test main for the GUI layers: the framework's message manager lives on the
// test thread, so components can be created, painted and sent events directly.
// Errors the display reports are handled as in the program, so a window that
// closes while the framework still asks about it does not end the run.

#include "support/ProgramXErrors.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    vellora::test::handleXErrorsAsTheProgramDoes();
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
