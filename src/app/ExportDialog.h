#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

//==============================================================================
/**
    The content of the "Export" dialog window: the length, sample rate, bit
    depth and channels of the export, a note, and the buttons "Choose where
    to save..." and "Cancel".

    It hands the user's choices back as one Choice through its callback, after
    its window has closed, and never touches the settings, the recording or
    any file itself. Cancel, the window's close button and Escape close it
    without calling back.

    Message thread only. Not copyable.
*/
class ExportDialog : public juce::Component
{
public:
    //==============================================================================
    /** What the user chose. */
    struct Choice
    {
        bool muted = false;              /**< True: same length with the pauses muted; false: the pauses cut out. */
        std::int32_t saveRate = 0;       /**< Export sample rate in Hz; 0 = as recorded. */
        std::int32_t bitDepth = 24;      /**< 16, 24 or 32. */
        std::int32_t exportChannels = 0; /**< 0 = as recorded, 1 = mono, 2 = stereo. */

        bool operator== (const Choice&) const = default;
    };

    //==============================================================================
    /** Builds the controls with the initial choice selected and takes the size 600 x 348.

        @param sampleRate  the recording's sample rate, Hz
        @param channels    the recording's channel count
        @param initial     the choices of the last export
        @param onChoice    called with the choice, from the message loop, after the window has closed
    */
    ExportDialog (double sampleRate, std::int32_t channels, const Choice& initial,
                  std::function<void (const Choice&)> onChoice);

    ~ExportDialog() override;

    /** The action of "Choose where to save...": reads the choice, closes the
        window and posts the choice to the callback.
    */
    void confirm();

    /** The action of "Cancel": ends the modal state of the dialog window, which
        then closes and deletes the dialog.
    */
    void close();

    /** The choice the controls show now. */
    Choice getChoice() const;

    /** The combo boxes, in row order: length, sample rate, bit depth, channels. */
    juce::ComboBox& getLengthBox() noexcept { return lengthBox; }
    juce::ComboBox& getRateBox() noexcept { return rateBox; }
    juce::ComboBox& getDepthBox() noexcept { return depthBox; }
    juce::ComboBox& getChannelsBox() noexcept { return channelsBox; }

    /** The two buttons. */
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    /** The note below the rows. */
    juce::Label& getNote() noexcept { return note; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void addChoiceRow (juce::Label& label, const juce::String& text, juce::ComboBox& box);

    std::int32_t numChannels;
    std::function<void (const Choice&)> callback;

    juce::Label title, lengthLabel, rateLabel, depthLabel, channelsLabel, note;
    juce::ComboBox lengthBox, rateBox, depthBox, channelsBox;
    juce::TextButton saveButton { "Choose where to save..." }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportDialog)
};
