// The program's entry: the framework's standard start-up with VelloraApplication
// as the application object.

#include "app/VelloraApplication.h"

START_JUCE_APPLICATION (VelloraApplication)
