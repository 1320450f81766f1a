/*
 * Tests the export dialog's rows, its layout, and how it closes. Each dialog is built from the
 * recording's rate and channel count, an initial choice and a callback. The first tests read the
 * combo boxes and bounds of a bare dialog. LaunchedDialog instead puts the dialog in an async
 * DialogWindow and collects every choice the callback hands back. The last tests then check that
 * Save delivers exactly one choice once the window is gone, and that Cancel or Escape delivers
 * none.
 */
#include "app/ExportDialog.h"

#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

using vellora::test::pumpMessages;

namespace
{
/** The items of a combo box as "id: text" lines. */
juce::StringArray itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;
    // Pairing each id with its text lets one comparison check both what is offered and which id
    // selects it.
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + ": " + box.getItemText (i));
    return items;
}

/** A dialog in its own dialog window, as the export command launches it. */
struct LaunchedDialog
{
    ExportDialog* dialog = nullptr;
    // A SafePointer turns null when the window deletes itself, which is how the tests see that it
    // closed.
    juce::Component::SafePointer<juce::DialogWindow> window;
    std::vector<ExportDialog::Choice> choices;

    LaunchedDialog (double rate, int channels, ExportDialog::Choice initial = {})
    {
        // The callback captures this, so a LaunchedDialog must outlive its window; the destructor
        // deletes a window still open.
        auto content = std::make_unique<ExportDialog> (rate, channels, initial,
                                                       [this] (const ExportDialog::Choice& c) { choices.push_back (c); });
        dialog = content.get();
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = "Export";
        // The window owns the content, so the raw dialog pointer is valid only while the window
        // exists.
        options.content.setOwned (content.release());
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        window = options.launchAsync();
        // Pumping lets the async launch put the window on screen before a test drives it.
        pumpMessages (100);
    }

    ~LaunchedDialog()
    {
        if (window != nullptr)
            delete window.getComponent();
    }
};
} // namespace

TEST (ExportDialog, RowsOfferWhatTheRecordingAllows)
{
    struct Case
    {
        const char* name;
        double rate;
        int channels;
        ExportDialog::Choice initial;
        juce::StringArray rates, channelItems;
        int rateSelected, channelsSelected;
    };
    // The recording's own rate is listed first with id 1 and not repeated among the conversions. A
    // stored rate of 0, or one equal to the recording's, selects 1, and a rate not offered selects
    // 0. Stored channels of 0 select id 1. Mono (1) from several channels selects id 2, and stereo
    // (2) selects id 3 on a mono recording but id 1 with six channels, where stereo is not
    // offered.
    const Case cases[] = {
        { "mono 44.1 kHz", 44100.0, 1, {},
          { "1: 44.1 kHz (as recorded)", "48000: 48 kHz (converted)", "88200: 88.2 kHz (converted)", "96000: 96 kHz (converted)" },
          { "1: Mono (as recorded)", "3: Stereo (the voice on both sides)" }, 1, 1 },
        { "stereo 48 kHz", 48000.0, 2, { false, 0, 24, 1 },
          { "1: 48 kHz (as recorded)", "44100: 44.1 kHz (converted)", "88200: 88.2 kHz (converted)", "96000: 96 kHz (converted)" },
          { "1: Stereo (as recorded)", "2: Mono (the channels mixed into one)" }, 1, 2 },
        { "six channels", 96000.0, 6, { false, 44100, 16, 2 },
          { "1: 96 kHz (as recorded)", "44100: 44.1 kHz (converted)", "48000: 48 kHz (converted)", "88200: 88.2 kHz (converted)" },
          { "1: 6 channels (as recorded)", "2: Mono (the channels mixed into one)" }, 44100, 1 },
        { "saved 48 kHz stereo for a 48 kHz mono recording", 48000.0, 1, { true, 48000, 32, 2 },
          { "1: 48 kHz (as recorded)", "44100: 44.1 kHz (converted)", "88200: 88.2 kHz (converted)", "96000: 96 kHz (converted)" },
          { "1: Mono (as recorded)", "3: Stereo (the voice on both sides)" }, 1, 3 },
        { "a saved rate that is not offered selects nothing", 48000.0, 2, { false, 22050, 24, 0 },
          { "1: 48 kHz (as recorded)", "44100: 44.1 kHz (converted)", "88200: 88.2 kHz (converted)", "96000: 96 kHz (converted)" },
          { "1: Stereo (as recorded)", "2: Mono (the channels mixed into one)" }, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ExportDialog dialog (c.rate, c.channels, c.initial, {});
        EXPECT_EQ (itemsOf (dialog.getLengthBox()), juce::StringArray ({ "1: Same as the original (pauses muted)", "2: Shorter (pauses cut out)" }));
        // A muted initial choice selects "Same as the original"; otherwise the shorter length is
        // selected.
        EXPECT_EQ (dialog.getLengthBox().getSelectedId(), c.initial.muted ? 1 : 2);
        EXPECT_EQ (itemsOf (dialog.getRateBox()), c.rates);
        EXPECT_EQ (dialog.getRateBox().getSelectedId(), c.rateSelected);
        EXPECT_EQ (itemsOf (dialog.getDepthBox()), juce::StringArray ({ "16: 16-bit (dithered)", "24: 24-bit", "32: 32-bit float" }));
        // The depth box's ids are the bit depths themselves.
        EXPECT_EQ (dialog.getDepthBox().getSelectedId(), c.initial.bitDepth);
        EXPECT_EQ (itemsOf (dialog.getChannelsBox()), c.channelItems);
        EXPECT_EQ (dialog.getChannelsBox().getSelectedId(), c.channelsSelected);
        EXPECT_FALSE (dialog.getRateBox().getWantsKeyboardFocus());
    }
}

TEST (ExportDialog, LayoutAtItsOwnSize)
{
    ExportDialog dialog (48000.0, 2, {}, {});
    // The dialog sizes itself to 600 by 348 at construction, and the other bounds follow from that
    // size.
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 600, 348));
    EXPECT_EQ (dialog.getLengthBox().getBounds(), juce::Rectangle<int> (154, 62, 422, 34));
    EXPECT_EQ (dialog.getChannelsBox().getBounds(), juce::Rectangle<int> (154, 194, 422, 34));
    EXPECT_EQ (dialog.getNote().getBounds(), juce::Rectangle<int> (24, 238, 552, 48));
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (466, 294, 110, 36));
    EXPECT_EQ (dialog.getSaveButton().getBounds(), juce::Rectangle<int> (266, 294, 190, 36));
    EXPECT_EQ (dialog.getNote().getText(), "Always a WAV file. Your original recording is never changed.\n"
                                           "After saving, the file is read back from disk and checked sample by sample.");
}

TEST (ExportDialog, ChoosingHandsTheChoiceBackAfterTheWindowHasClosed)
{
    // The initial choice starts muted at 16-bit; the changes below should replace both, while
    // channels stay at 0.
    LaunchedDialog launched (48000.0, 2, { true, 0, 16, 0 });
    ASSERT_NE (launched.window, nullptr);
    launched.dialog->getLengthBox().setSelectedId (2);
    launched.dialog->getDepthBox().setSelectedId (24);
    launched.dialog->getRateBox().setSelectedId (96000);

    launched.dialog->getSaveButton().triggerClick();
    pumpMessages (100);
    EXPECT_EQ (launched.window, nullptr); // closed and deleted
    ASSERT_EQ (launched.choices.size(), 1u);
    EXPECT_EQ (launched.choices[0], (ExportDialog::Choice { false, 96000, 24, 0 }));
}

TEST (ExportDialog, CancelAndEscapeCloseWithoutAChoice)
{
    {
        LaunchedDialog launched (44100.0, 1);
        launched.dialog->getCancelButton().triggerClick();
        pumpMessages (100);
        EXPECT_EQ (launched.window, nullptr);
        EXPECT_TRUE (launched.choices.empty());
    }
    {
        LaunchedDialog launched (44100.0, 1);
        ASSERT_NE (launched.window, nullptr);
        // Escape goes to the window, which closes it because escapeKeyTriggersCloseButton is set
        // in LaunchedDialog.
        static_cast<juce::Component*> (launched.window.getComponent())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages (100);
        EXPECT_EQ (launched.window, nullptr);
        EXPECT_TRUE (launched.choices.empty());
    }
}
