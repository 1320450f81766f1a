#pragma once

// Helpers of the tool panels' tests: their controls found by the component
// ids the window's scripts use.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace vellora::test
{
/** The direct child of `parent` with the given component ID and of the given
    type; null when there is none.
*/
template <typename Type = juce::Component>
Type* childWithId (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
        if (child->getComponentID() == id)
            if (auto* typed = dynamic_cast<Type*> (child))
                return typed;
    return nullptr;
}

/** The panel's direct child of the given component ID and type; a failure
    (and a stand-in control, or for a type that cannot stand alone an
    exception that ends the test) when there is none.
*/
template <typename Type>
Type& control (juce::Component& panel, const juce::String& id)
{
    if (auto* typed = childWithId<Type> (panel, id))
        return *typed;
    ADD_FAILURE() << "no control " << id;
    if constexpr (std::is_abstract_v<Type>)
        throw std::runtime_error ("no control " + id.toStdString());
    else
    {
        static Type none;
        return none;
    }
}

/** A test of a panel that steps through the marks it found (bleed,
    sibilance): the panel 420 pixels wide, what it reports through its
    callbacks counted, and its controls by component id.
*/
template <typename Panel>
struct MarkPanelTest : ::testing::Test
{
    Panel panel;
    int changes = 0, switches = 0, listens = 0, plays = 0;
    std::vector<int> steps; /**< -1 for each step back, 1 for each step on. */

    explicit MarkPanelTest (int height)
    {
        panel.onChange = [this] { ++changes; };
        panel.onSwitch = [this] { ++switches; };
        panel.onListen = [this] { ++listens; };
        panel.onPlayMarked = [this] { ++plays; };
        panel.onStep = [this] (int step) { steps.push_back (step); };
        panel.setSize (420, height);
    }

    juce::String text (const char* id) { return control<juce::Label> (panel, id).getText(); }
    juce::Button& button (const char* id) { return control<juce::Button> (panel, id); }
    juce::Slider& slider (const char* id) { return control<juce::Slider> (panel, id); }

    /** With three marks shown, the step label `id` tells where the playhead is
        against them: the next one while stopped before the first (in the
        panel's grey), the one playing in the mark's colour, and past the last.
        `markWord` names a mark ("Bleed", "Sibilant").
    */
    void expectStepHints (const char* id, const char* markWord, juce::uint32 playingColour)
    {
        constexpr juce::uint32 grey = 0xffc5cacf;
        struct Case
        {
            int index;
            bool playing;
            juce::String text;
            juce::uint32 colour;
        };
        const Case cases[] = {
            { 0, false, "Next: 1 of 3", grey },
            { 2, true, juce::String (markWord) + " 3 of 3", playingColour },
            { -1, false, "After the last of 3", grey },
        };
        for (const auto& c : cases)
        {
            panel.setStep (c.index, c.playing);
            EXPECT_EQ (text (id), c.text);
            EXPECT_EQ (control<juce::Label> (panel, id).findColour (juce::Label::textColourId).getARGB(), c.colour)
                << c.text;
        }
    }
};
} // namespace vellora::test
