// The main window's messages shown one at a time: each in front of the window
// and taking a real click of the pointer, the next once it is answered, none
// over another modal window, and those never shown written to the log.

#include "app/AlertQueue.h"

#include "support/MessagePump.h"
#include "support/ReferenceTools.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>


using vellora::test::pumpMessages;
using vellora::test::pumpUntil;
using vellora::test::runProgram;

namespace
{
constexpr int noAnswer = -1;

/** The main window's stand-in, on the screen, taking the keyboard. */
struct MainWindowStandIn
{
    juce::Component component;

    MainWindowStandIn()
    {
        component.setOpaque (true);
        component.setBounds (200, 150, 900, 600);
        component.addToDesktop (0);
        component.setVisible (true);
        pumpUntil ([this] { return component.isShowing(); });
    }
    ~MainWindowStandIn() { component.removeFromDesktop(); }
};

/** The shown alert window of a title; null when none. */
juce::AlertWindow* shownAlert (const juce::String& title)
{
    auto* alert = vellora::test::findWindow<juce::AlertWindow> (title);
    return alert != nullptr && alert->isVisible() ? alert : nullptr;
}

/** A button of an alert window by its text; null when none. */
juce::Button* buttonOf (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

/** Clicks the middle of a button with the pointer itself, as a user does:
    the display hands the click to whatever window is in front there.
*/
void clickWithThePointer (juce::Button& button)
{
    const auto centre = button.getScreenBounds().getCentre();
    runProgram ({ "xdotool", "mousemove", "--sync", juce::String (centre.x), juce::String (centre.y), "click", "1" });
}

/** A window's id on the display, as the system's tools write it. */
juce::String displayIdOf (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? "0x" + juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle()) : juce::String();
}

/** True when the window manager stacks a window above another, as xprop
    reads its list of the screen's windows (from the bottom up).
*/
bool isStackedAbove (juce::Component& window, juce::Component& other)
{
    const auto list = runProgram ({ "xprop", "-root", "_NET_CLIENT_LIST_STACKING" }).fromFirstOccurrenceOf ("#", false, false);
    auto stack = juce::StringArray::fromTokens (list.removeCharacters (","), " ", "");
    stack.removeEmptyStrings();
    const auto above = stack.indexOf (displayIdOf (window)), below = stack.indexOf (displayIdOf (other));
    return below >= 0 && above > below;
}

/** A question as the main window asks one: two buttons answering 1 and 2. */
AlertQueue::MakeWindow question (juce::Component& owner, const juce::String& title)
{
    return [&owner, title]
    {
        auto window = std::make_unique<juce::AlertWindow> (title, "Continue with them, or start fresh?",
                                                           juce::MessageBoxIconType::InfoIcon, &owner);
        window->addButton ("Start Fresh", 1);
        window->addButton ("Continue", 2);
        return window;
    };
}

juce::MessageBoxOptions warning (const juce::String& title)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle (title)
        .withMessage ("Nothing of this run can be kept.")
        .withButton ("OK");
}

/** Collects what is written to the log while it lives. */
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace

TEST (AlertQueue, AWarningAndAQuestionShowOneAtATimeEachInFrontTakingTheClick)
{
    MainWindowStandIn main;
    AlertQueue alerts (main.component);
    int warningAnswer = noAnswer, questionAnswer = noAnswer;

    alerts.show (warning ("Settings can't be kept"), [&] (int result) { warningAnswer = result; });
    alerts.show ("Continue where you left off?", "", question (main.component, "Continue where you left off?"),
                 [&] (int result) { questionAnswer = result; });

    ASSERT_TRUE (pumpUntil ([] { return shownAlert ("Settings can't be kept") != nullptr; }));
    auto* shown = shownAlert ("Settings can't be kept");
    EXPECT_TRUE (shown->isCurrentlyModal());
    EXPECT_EQ (alerts.getShowing(), shown);
    EXPECT_EQ (alerts.getWaitingTitles(), juce::StringArray ({ "Continue where you left off?" }));
    EXPECT_EQ (shownAlert ("Continue where you left off?"), nullptr) << "the question waits";

    ASSERT_TRUE (pumpUntil ([&] { return isStackedAbove (*shown, main.component); })) << "the warning came up under the window";
    auto* ok = buttonOf (*shown, "OK");
    ASSERT_NE (ok, nullptr);
    clickWithThePointer (*ok);
    ASSERT_TRUE (pumpUntil ([&] { return warningAnswer != noAnswer; })) << "the click on OK never reached the warning";
    EXPECT_EQ (warningAnswer, 0); // a one-button box answers 0, as the framework's own

    ASSERT_TRUE (pumpUntil ([] { return shownAlert ("Continue where you left off?") != nullptr; }));
    EXPECT_EQ (shownAlert ("Settings can't be kept"), nullptr);
    shown = shownAlert ("Continue where you left off?");
    EXPECT_TRUE (shown->isCurrentlyModal());
    EXPECT_TRUE (alerts.getWaitingTitles().isEmpty());

    ASSERT_TRUE (pumpUntil ([&] { return isStackedAbove (*shown, main.component); })) << "the question came up under the window";
    auto* continueButton = buttonOf (*shown, "Continue");
    ASSERT_NE (continueButton, nullptr);
    clickWithThePointer (*continueButton);
    ASSERT_TRUE (pumpUntil ([&] { return questionAnswer != noAnswer; })) << "the click on Continue never reached the question";
    EXPECT_EQ (questionAnswer, 2);
    EXPECT_TRUE (pumpUntil ([&] { return alerts.getShowing() == nullptr; }));
}

TEST (AlertQueue, AMessageWaitsWhileAnotherModalWindowIsOpen)
{
    MainWindowStandIn main;
    AlertQueue alerts (main.component);

    // A dialog of the window's own (the export options) holds the clicks.
    juce::Component dialog;
    dialog.setBounds (400, 300, 300, 200);
    dialog.addToDesktop (0);
    dialog.enterModalState (true);

    bool made = false;
    alerts.show ("Pick another name", "", [&]
                 {
                     made = true;
                     return question (main.component, "Pick another name")();
                 });
    ASSERT_TRUE (vellora::test::deliverPostedMessages());
    pumpMessages (3 * AlertQueue::checkIntervalMs);
    EXPECT_FALSE (made) << "a message came up over the dialog";
    EXPECT_EQ (alerts.getWaitingTitles(), juce::StringArray ({ "Pick another name" }));

    dialog.exitModalState (0);
    EXPECT_TRUE (pumpUntil ([] { return shownAlert ("Pick another name") != nullptr; }));
    EXPECT_TRUE (alerts.getShowing()->isCurrentlyModal());
    dialog.removeFromDesktop();
}

TEST (AlertQueue, MessagesStillWaitingAtTheEndAreLoggedNeverShown)
{
    MainWindowStandIn main;
    LogCapture log;
    bool waitingAnswered = false;
    {
        AlertQueue alerts (main.component);
        alerts.show (warning ("First"));
        alerts.show ("Couldn't save the project", "Couldn't write /x.vl. The disk is full.",
                     question (main.component, "Couldn't save the project"), [&] (int) { waitingAnswered = true; });
        ASSERT_TRUE (pumpUntil ([] { return shownAlert ("First") != nullptr; }));
    }

    EXPECT_EQ (shownAlert ("First"), nullptr) << "the showing message goes with the window";
    EXPECT_EQ (vellora::test::findWindow<juce::AlertWindow> ("Couldn't save the project"), nullptr);
    EXPECT_TRUE (log.lines.contains ("Couldn't save the project: Couldn't write /x.vl. The disk is full.")) << log.lines.joinIntoString ("\n");
    ASSERT_TRUE (vellora::test::deliverPostedMessages());
    EXPECT_FALSE (waitingAnswered);
}
