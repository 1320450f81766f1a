#pragma once

// The main component of an in-process test of one tool: a fresh data folder
// and a folder for the test's own recordings, the window's component, its
// panel's controls found by their component ids and clicked as a user clicks
// them, the undo steps the tool's settings leave behind and the colour key's
// entries.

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
    reaches the panel (a probe of several tools' panels has
    `Probe::panel (MainComponent&, int tool)`; a test that reaches no panel
    through a probe leaves it `void`); the test makes `main` itself, after
    anything the window must find in the data folder when it starts.
*/
template <typename Probe = void>
struct MainComponentToolTest : ::testing::Test
{
    ScopedDataFolder data;
    TempFolder files; // outlives the window, which may still read its recording while it closes
    std::unique_ptr<MainComponent> main;

    ~MainComponentToolTest() override
    {
        main.reset();
        dismissAlerts();
    }

    auto& panel() { return Probe::panel (*main); }

    /** The control with a component id below `root` (a failure where there is none). */
    template <typename Type = juce::Button>
    static Type& controlIn (juce::Component& root, const char* id)
    {
        auto* found = findById<Type> (root, id);
        if (found == nullptr)
            throw std::runtime_error (std::string ("no control ") + id);
        return *found;
    }

    /** The panel's control with a component id. */
    template <typename Type = juce::Button>
    Type& control (const char* id)
    {
        return controlIn<Type> (panel(), id);
    }

    /** The control with a component id on one tool's panel, for a probe of several. */
    template <typename Type = juce::Button>
    Type& control (int tool, const char* id)
    {
        return controlIn<Type> (Probe::panel (*main, tool), id);
    }

    /** Clicks a button as the user does (the click arrives as a message). */
    void click (juce::Button& button)
    {
        button.triggerClick();
        ASSERT_TRUE (deliverPostedMessages());
    }

    /** Clicks a control of the panel. */
    void click (const char* id) { click (control (id)); }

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

    /** The description of the newest undo step; empty when there is none. */
    juce::String lastStep()
    {
        const auto& entries = main->getHistory().getEntries();
        return entries.empty() ? juce::String() : entries.back().description;
    }

    /** A project ("show.vl" among the test's files) on a recording, with the
        Pauses off so that what plays keeps the recording's timeline, and the
        settings written as the given attributes ("cleanclicksOn=\"1\"").
    */
    juce::File projectWith (const juce::File& recording, const juce::String& attributes) const
    {
        const auto project = files / "show.vl";
        project.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelloraSession path=\""
                                 + recording.getFullPathName() + "\" size=\"" + juce::String (recording.getSize())
                                 + "\" bypass=\"1\" " + attributes + " project=\"1\"/>\n");
        return project;
    }

    /** Undoes a step through the Edit menu. */
    void undo() { main->menuItemSelected (commandIds::undo, mainMenus::editMenu); }

    /** The colour key's labels, joined by "|"; `Probe::colourKey (MainComponent&)` reaches the key. */
    juce::String keyNames()
    {
        juce::StringArray names;
        for (const auto& entry : Probe::colourKey (*main).getEntries())
            names.add (entry.label);
        return names.joinIntoString ("|");
    }

    /** The arrow between a setting's old and new value in an undo step's description. */
    const juce::String arrow = juce::String::fromUTF8 (" \xe2\x86\x92 ");
};
} // namespace vellora::test
