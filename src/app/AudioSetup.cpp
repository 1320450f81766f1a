#include "app/AudioSetup.h"

#include "ui/Palette.h"

namespace
{
constexpr int noInputs = 0, minOutputs = 1, maxOutputs = 2;
constexpr int noteInset = 16, noteGap = 6;
constexpr float noteFontSize = 15.0f;
// Asks the program's look to wrap the label's text over the lines that fit.
const juce::Identifier wrapProperty { "wrap" };
} // namespace

AudioSetup::AudioSetup (juce::AudioDeviceManager& deviceManager)
    : selector (deviceManager, noInputs, noInputs, minOutputs, maxOutputs, false, false, true, false)
{
    addAndMakeVisible (selector);

    note.setText (noteText(), juce::dontSendNotification);
    note.setFont (juce::Font (noteFontSize));
    note.setColour (juce::Label::textColourId, juce::Colour (vellora::ui::palette::dimText));
    note.setJustificationType (juce::Justification::topLeft);
    note.getProperties().set (wrapProperty, true);
    // The note's own rectangle is its margin: the whole width goes to the text,
    // which then fits its four lines at the window's first width.
    note.setBorderSize ({});
    addAndMakeVisible (note);

    setSize (width, height);
}

juce::String AudioSetup::noteText()
{
    return "Buffer size: with \"Windows Audio\" (shared) Windows sets it for every program (480 samples = 10 ms at "
           "48 kHz), so it can't be changed here. To choose it, pick \"Windows Audio (Low Latency Mode)\" or "
           "\"(Exclusive Mode)\", DirectSound, or your interface's ASIO driver as the device type. For editing, any "
           "size works: it only changes how quickly playback reacts.";
}

AudioSetup::Layout AudioSetup::layout (int w, int h)
{
    const auto n = juce::jmin (h, noteHeight);
    return { { 0, 0, w, h - n },
             { noteInset, h - n + noteGap, juce::jmax (w - 2 * noteInset, 0), juce::jmax (n - 2 * noteGap, 0) } };
}

void AudioSetup::resized()
{
    const auto l = layout (getWidth(), getHeight());
    selector.setBounds (l.selector);
    note.setBounds (l.note);
}
