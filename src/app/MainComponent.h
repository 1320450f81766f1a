#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The content of the main window: owns everything of the open recording.
*/
class MainComponent : public juce::Component
{
public:
    MainComponent();
    ~MainComponent() override;

    /** Opens a recording; reports its own failures. */
    void openRecording (const juce::File& file);

    /** Opens a project file; reports its own failures. */
    void openProject (const juce::File& file);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
