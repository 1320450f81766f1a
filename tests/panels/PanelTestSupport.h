#pragma once

// Helpers of the tool panels' tests.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vellora::test
{
/** The panel's direct child of the given component ID and type; a failure
    (and a stand-in control) when there is none.
*/
template <typename Type>
Type& control (juce::Component& panel, const char* id)
{
    for (auto* child : panel.getChildren())
        if (child->getComponentID() == id)
            if (auto* typed = dynamic_cast<Type*> (child))
                return *typed;
    ADD_FAILURE() << "no control " << id;
    static Type none;
    return none;
}
} // namespace vellora::test
