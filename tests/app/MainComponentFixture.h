#pragma once

// The main component of an in-process test of one tool: a fresh data folder,
// the window's component, its panel's controls found by their component ids
// and clicked as a user clicks them, and the undo steps the tool's settings
// leave behind.

#include "app/MainComponent.h"
#include "app/MainMenus.h"
#include "MainComponentTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vellora::test
{
/** A test of one tool's panel in the main window. `Probe::panel (MainComponent&)`
    reaches the panel; the test makes `main` itself, after anything the window
    must find in the data folder when it starts.
*/
template <typename Probe>
struct MainComponentToolTest : ::testing::Test
{
    ScopedDataFolder data;
    std::unique_ptr<MainComponent> main;

    ~MainComponentToolTest() override
    {
        main.reset();
        dismissAlerts();
    }

    auto& panel() { return Probe::panel (*main); }

    /** The panel's control with a component id (a failure where there is none). */
    template <typename Type = juce::Button>
    Type& control (const char* id)
    {
        auto* found = findById<Type> (panel(), id);
        if (found == nullptr)
            throw std::runtime_error (std::string ("no control ") + id);
        return *found;
    }

    /** Clicks a control of the panel as the user does (the click arrives as a message). */
    void click (const char* id)
    {
        control (id).triggerClick();
        ASSERT_TRUE (deliverPostedMessages());
    }

    /** Opens a recording and waits for its first analysis. */
    void openAndAnalyse (const juce::File& file)
    {
        main->openRecording (file);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    }

    /** The description of the next undo step, once the window has recorded it. */
    juce::String nextStep()
    {
        const auto before = main->getHistory().getEntries().size();
        pumpUntil ([&] { return main->getHistory().getEntries().size() > before; });
        return main->getHistory().getEntries().back().description;
    }

    /** Undoes a step through the Edit menu. */
    void undo() { main->menuItemSelected (commandIds::undo, mainMenus::editMenu); }

    /** The arrow between a setting's old and new value in an undo step's description. */
    const juce::String arrow = juce::String::fromUTF8 (" \xe2\x86\x92 ");
};
} // namespace vellora::test
