#include "app/ExportWindows.h"

#include "support/SpeechExport.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

using vellora::test::findWindow;
using vellora::test::pumpMessages;
using vellora::test::pumpUntil;
using vellora::test::TempFolder;

namespace
{
/** The main window's stand-in, on screen, with its messages. */
struct Owner
{
    juce::Component component;
    AlertQueue alerts { component };

    Owner()
    {
        component.setBounds (100, 100, 800, 500);
        component.addToDesktop (0);
        component.setVisible (true);
        pumpMessages (50);
    }
    ~Owner() { component.removeFromDesktop(); }
};

/** The speech recording exported at 16 bits with a cut. */
ExportRequest speechRequest (const juce::File& target)
{
    auto r = vellora::test::speechExportRequest (target, cutLayout);
    r.options.bitDepth = 16;
    return r;
}
} // namespace

TEST (ExportWindows, TheDialogOpensInAWindowOfItsOwn)
{
    Owner owner;
    ExportWindows windows (owner.alerts);
    windows.showExportDialog (std::make_unique<ExportDialog> (48000.0, 2, ExportDialog::Choice {}, nullptr));
    pumpMessages (100);

    auto* window = findWindow<juce::DialogWindow> ("Export");
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isCurrentlyModal());
    EXPECT_FALSE (window->isResizable());
    EXPECT_NE (dynamic_cast<ExportDialog*> (window->getContentComponent()), nullptr);
    EXPECT_NEAR (window->getContentComponent()->getWidth(), 600, 4);
    EXPECT_LT (window->getScreenBounds().getCentre().getDistanceFrom (owner.component.getScreenBounds().getCentre()), 40);

    dynamic_cast<ExportDialog*> (window->getContentComponent())->close();
    EXPECT_TRUE (pumpUntil ([] { return findWindow<juce::DialogWindow> ("Export") == nullptr; }));
}

TEST (ExportWindows, AnExportRunsBehindItsProgressWindowAndReports)
{
    Owner owner;
    TempFolder folder;
    ExportWindows windows (owner.alerts);

    windows.startJob (vellora::test::testFormats(), speechRequest (folder / "Take 3_vl.wav"));
    auto* job = windows.getJob();
    ASSERT_NE (job, nullptr);
    std::vector<ExportReport> reports;
    job->onReport = [&] (const ExportReport& r) { reports.push_back (r); };

    EXPECT_TRUE (pumpUntil ([&] { return ! reports.empty(); }));
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].title, "Saved and checked");
    EXPECT_FALSE (reports[0].warning);
    EXPECT_TRUE (reports[0].message.contains ("48 kHz, 16-bit, mono, as recorded\n\nChecked: read back from disk, all "))
        << reports[0].message;
    EXPECT_TRUE ((folder / "Take 3_vl.wav").existsAsFile());
    auto* progress = findWindow<juce::AlertWindow> ("Exporting Take 3_vl.wav");
    EXPECT_TRUE (progress == nullptr || ! progress->isVisible()); // the progress window has gone
}

TEST (ExportWindows, AStoppedExportLeavesNoPartialFileAndSpeaksOnlyOfAFileInPlace)
{
    Owner owner;
    TempFolder folder;
    ExportWindows windows (owner.alerts);

    // The thread is told to stop right after it starts, as Cancel does. A short
    // export may already have written its file and be checking it by then:
    // stopped while writing, nothing is at the target and nothing is said;
    // stopped while checking, the whole written file stays and the user is
    // told. Either way no temporary file is left.
    const auto target = folder / "out.wav";
    const auto request = speechRequest (target);
    const auto expectedFrames = request.plan.outputLength;
    windows.startJob (vellora::test::testFormats(), request);
    auto* job = windows.getJob();
    std::vector<ExportReport> reports;
    job->onReport = [&] (const ExportReport& r) { reports.push_back (r); };
    job->signalThreadShouldExit();
    EXPECT_TRUE (pumpUntil ([&] { return ! job->isThreadRunning(); }));

    // The job's timer sees the thread has ended, hides the progress window and
    // then decides what to report.
    EXPECT_TRUE (pumpUntil ([]
    {
        auto* progress = findWindow<juce::AlertWindow> ("Exporting out.wav");
        return progress == nullptr || ! progress->isVisible();
    }));

    for (const auto& file : folder.get().findChildFiles (juce::File::findFilesAndDirectories, false))
        EXPECT_EQ (file, target) << "left behind: " << file.getFileName();

    if (! target.existsAsFile())
    {
        EXPECT_TRUE (reports.empty());
    }
    else
    {
        EXPECT_TRUE (pumpUntil ([&] { return ! reports.empty(); }));
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_TRUE (reports[0].title == "Saved, but not checked" || reports[0].title == "Saved and checked")
            << reports[0].title;

        std::unique_ptr<juce::AudioFormatReader> reader (vellora::test::testFormats().createReaderFor (target));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, expectedFrames) << "a file at the target is the whole export";
    }
}

TEST (ExportWindows, AlertsHaveOneOkButton)
{
    Owner owner;
    ExportWindows windows (owner.alerts);
    windows.showAlert (juce::MessageBoxIconType::WarningIcon, "Pick another name", "Saving over the original recording isn't allowed.");
    ASSERT_TRUE (pumpUntil ([] { return findWindow<juce::AlertWindow> ("Pick another name") != nullptr; }));
    auto* alert = findWindow<juce::AlertWindow> ("Pick another name");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getNumButtons(), 1);
    juce::StringArray buttonTexts;
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            buttonTexts.add (button->getButtonText());
    EXPECT_EQ (buttonTexts, juce::StringArray ({ "OK" }));
    alert->exitModalState (0);
    pumpMessages (100);
}
