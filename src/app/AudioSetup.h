#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

//==============================================================================
/**
    The Audio Setup window's content: the framework's device selector over the
    main window's device manager (no inputs, one or two outputs shown as a
    stereo pair) and a note on the buffer size below it. A choice takes effect
    at once; the device manager reports it to its listeners.

    640 x 520 pixels when made. Message thread only. Not copyable.
*/
class AudioSetup : public juce::Component
{
public:
    /** @param deviceManager  the device manager to show and change; must outlive this component */
    explicit AudioSetup (juce::AudioDeviceManager& deviceManager);

    /** The note under the selector. */
    static juce::String noteText();

    /** Where the selector and the note go in a content of the given size. */
    struct Layout
    {
        juce::Rectangle<int> selector, note;
    };

    /** The layout for a size: the note takes the bottom 84 pixels (less when the window is smaller). */
    static Layout layout (int width, int height);

    const juce::Label& getNote() const noexcept { return note; }

    void resized() override;

    static constexpr int width = 640, height = 520;
    static constexpr int noteHeight = 84;

private:
    juce::AudioDeviceSelectorComponent selector;
    juce::Label note;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSetup)
};
