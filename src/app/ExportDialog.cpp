/*
 * Builds the Export dialog's four combo boxes from the recording's sample rate and channel count,
 * preselects the last export's choice, and lays them out above a note and two buttons. The item
 * ids carry the meaning: rate ids are the rates in Hz except id 1 (as recorded), depth ids are the
 * bit depths, and a channel id minus one is the Choice's channel code. getChoice() turns the
 * boxes' selections back into a Choice. confirm() reads it, closes the window, then posts it to
 * the callback, so the callback never runs while the dialog is alive.
 */
#include "app/ExportDialog.h"

#include "model/DisplayText.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
namespace palette = vellora::ui::palette;

// At this size the stack is 18 + 32 + 12 + 4 × (34 + 10) above and 8 + 36 + 18 below, 300 px in
// all, which leaves the note 48 px for its two lines.
constexpr int dialogWidth = 600, dialogHeight = 348;
constexpr int sideMargin = 24, topMargin = 18;
constexpr int titleHeight = 32, titleGap = 12;
constexpr int rowHeight = 34, rowGap = 10, labelWidth = 130;
constexpr int buttonHeight = 36, cancelWidth = 110, saveWidth = 190, buttonGap = 10, noteGap = 8;
constexpr float titleFontSize = 20.0f, rowFontSize = 16.0f, noteFontSize = 14.5f;

// Length ids.
constexpr int mutedId = 1, cutId = 2;
// Sample-rate id 1 is the recording's own rate; the others are the rates themselves.
constexpr int asRecordedId = 1;
// None of these is 1, so a converted rate's id can never be taken for the as-recorded item.
constexpr int offeredRates[] = { 44100, 48000, 88200, 96000 };
// Channel ids: as recorded, mono mixdown, stereo from mono.
constexpr int sameChannelsId = 1, monoId = 2, stereoId = 3;

const char* const noteText = "Always a WAV file. Your original recording is never changed.\n"
                             "After saving, the file is read back from disk and checked sample by sample.";
} // namespace

ExportDialog::ExportDialog (double sampleRate, std::int32_t channels, const Choice& initial,
                            std::function<void (const Choice&)> onChoice)
    : numChannels (channels), callback (std::move (onChoice))
{
    // Rounded so that a rate such as 48000.0 equals the offered 48000 and isn't listed a second
    // time as a conversion.
    const auto recordedRate = (int) std::lround (sampleRate);

    title.setText ("Export", juce::dontSendNotification);
    title.setFont (juce::Font (titleFontSize, juce::Font::bold));
    title.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    addAndMakeVisible (title);

    addChoiceRow (lengthLabel, "Length", lengthBox);
    lengthBox.addItem ("Same as the original (pauses muted)", mutedId);
    lengthBox.addItem ("Shorter (pauses cut out)", cutId);
    lengthBox.setSelectedId (initial.muted ? mutedId : cutId, juce::dontSendNotification);

    addChoiceRow (rateLabel, "Sample rate", rateBox);
    rateBox.addItem (formatSampleRate (sampleRate) + " (as recorded)", asRecordedId);
    // For a 48000 Hz recording the box holds "as recorded" (id 1), then 44100, 88200 and 96000. A
    // saved rate of 48000 or 0 selects id 1.
    for (int rate : offeredRates)
        if (rate != recordedRate)
            rateBox.addItem (formatSampleRate (rate) + " (converted)", rate);
    // A saved rate that is not offered selects nothing.
    rateBox.setSelectedId (initial.saveRate != 0 && initial.saveRate != recordedRate ? initial.saveRate : asRecordedId,
                           juce::dontSendNotification);

    addChoiceRow (depthLabel, "Bit depth", depthBox);
    depthBox.addItem ("16-bit (dithered)", 16);
    depthBox.addItem ("24-bit", 24);
    depthBox.addItem ("32-bit float", 32);
    // Any stored depth other than 16 or 32 shows as 24.
    depthBox.setSelectedId (initial.bitDepth == 16 || initial.bitDepth == 32 ? initial.bitDepth : 24,
                            juce::dontSendNotification);

    addChoiceRow (channelsLabel, "Channels", channelsBox);
    // One channel reads "Mono", two "Stereo", and six "6 channels".
    const juce::String recorded = channels == 1 ? juce::String ("Mono")
                                : channels == 2 ? juce::String ("Stereo")
                                                : juce::String (channels) + " channels";
    channelsBox.addItem (recorded + " (as recorded)", sameChannelsId);
    if (channels > 1)
        channelsBox.addItem ("Mono (the channels mixed into one)", monoId);
    if (channels == 1)
        channelsBox.addItem ("Stereo (the voice on both sides)", stereoId);
    // A stored choice the box doesn't offer falls back to as recorded: a saved mono mixdown
    // reopened on a mono recording shows "Mono (as recorded)".
    auto channelsId = sameChannelsId;
    if (initial.exportChannels == 1 && channels > 1)
        channelsId = monoId;
    else if (initial.exportChannels == 2 && channels == 1)
        channelsId = stereoId;
    channelsBox.setSelectedId (channelsId, juce::dontSendNotification);

    note.setText (noteText, juce::dontSendNotification);
    note.setFont (juce::Font (noteFontSize));
    note.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    note.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (note);

    saveButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { close(); };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);

    // Names the program's scripts find the dialog's buttons by.
    setComponentID ("exportDialog");
    saveButton.setComponentID ("save");
    cancelButton.setComponentID ("cancel");

    setSize (dialogWidth, dialogHeight);
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::addChoiceRow (juce::Label& label, const juce::String& text, juce::ComboBox& box)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (rowFontSize));
    label.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    addAndMakeVisible (label);

    box.setWantsKeyboardFocus (false);
    addAndMakeVisible (box);
}

ExportDialog::Choice ExportDialog::getChoice() const
{
    Choice choice;
    choice.muted = lengthBox.getSelectedId() == mutedId;
    const auto rateId = rateBox.getSelectedId();
    choice.saveRate = rateId == asRecordedId ? 0 : rateId; // 0 also when nothing is selected
    // The depth item ids are the depths themselves, so the id is the value.
    choice.bitDepth = depthBox.getSelectedId();
    // Ids 1, 2 and 3 become 0 (as recorded), 1 (mono) and 2 (stereo).
    choice.exportChannels = channelsBox.getSelectedId() - 1;
    return choice;
}

void ExportDialog::confirm()
{
    const auto choice = getChoice();
    auto onChoice = callback; // the dialog is gone by the time it is called
    close();
    // Cancel, Escape and the close button go through close() alone, so only this path calls back.
    if (onChoice)
        juce::MessageManager::callAsync ([onChoice, choice] { onChoice (choice); });
}

void ExportDialog::close()
{
    // Outside a DialogWindow this does nothing and the dialog stays.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void ExportDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
}

void ExportDialog::resized()
{
    // The buttons and the note gap are cut from the bottom first, so the title and rows stack from
    // the top and the note gets whatever height is left.
    auto area = getLocalBounds().reduced (sideMargin, topMargin);

    auto buttons = area.removeFromBottom (buttonHeight);
    cancelButton.setBounds (buttons.removeFromRight (cancelWidth));
    buttons.removeFromRight (buttonGap);
    saveButton.setBounds (buttons.removeFromRight (saveWidth));
    area.removeFromBottom (noteGap);

    title.setBounds (area.removeFromTop (titleHeight));
    area.removeFromTop (titleGap);

    const std::pair<juce::Label*, juce::ComboBox*> rows[] = {
        { &lengthLabel, &lengthBox }, { &rateLabel, &rateBox }, { &depthLabel, &depthBox }, { &channelsLabel, &channelsBox }
    };
    for (auto [label, box] : rows)
    {
        auto row = area.removeFromTop (rowHeight);
        label->setBounds (row.removeFromLeft (labelWidth));
        box->setBounds (row);
        area.removeFromTop (rowGap);
    }

    note.setBounds (area);
}
