#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellora::ui
{
//==============================================================================
/**
    The program's dark look: the default look and feel of every window.
*/
class Look : public juce::LookAndFeel_V4
{
public:
    Look();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};
} // namespace vellora::ui
