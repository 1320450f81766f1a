#include "app/HeldWindowEvents.h"

#include "MainComponentTestSupport.h"
#include "app/MainComponent.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using vellora::test::pumpMessages;

namespace
{
/** A window on the screen that counts the mouse presses it takes. */
struct CountingWindow : juce::Component
{
    int presses = 0;

    CountingWindow()
    {
        setOpaque (true);
        setBounds (150, 150, 300, 200);
        addToDesktop (0);
        setVisible (true);
        pumpMessages (300);
    }
    ~CountingWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
};

/** Counts the mouse presses a component and everything inside it take. */
struct PressCounter : juce::MouseListener
{
    int presses = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
};

/** A click of the left button in the middle of a window, sent over a connection
    of its own as a pointer that does not move would make it; returns once the
    display has passed it on. */
bool clickWithoutMoving (juce::Component& window)
{
    auto* other = XOpenDisplay (nullptr);
    if (other == nullptr)
        return false;

    const auto target = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        auto& button = event.xbutton;
        button.type = type;
        button.display = other;
        button.window = target;
        button.root = DefaultRootWindow (other);
        button.subwindow = None;
        button.time = CurrentTime;
        button.x = window.getWidth() / 2;
        button.y = window.getHeight() / 2;
        button.x_root = window.getScreenX() + button.x;
        button.y_root = window.getScreenY() + button.y;
        button.state = type == ButtonRelease ? Button1Mask : 0;
        button.button = Button1;
        button.same_screen = True;
        XSendEvent (other, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XSync (other, False);
    XCloseDisplay (other);
    return true;
}
} // namespace

// The window's timer asks the display whether its panels show; the answer
// comes behind a click the display had already sent, which is read with it
// into the program's queue, where the message loop does not look.
TEST (HeldWindowEvents, AClickReadInWithAnAnswerIsDeliveredAtOnce)
{
    CountingWindow window;
    ASSERT_TRUE (clickWithoutMoving (window));

    ASSERT_TRUE (window.isShowing()); // waits for the display's answer
    EXPECT_EQ (window.presses, 0);

    EXPECT_GE (heldWindowEvents::deliver(), 2); // the press and the release
    EXPECT_EQ (window.presses, 1);

    EXPECT_EQ (heldWindowEvents::deliver(), 0);
    EXPECT_EQ (window.presses, 1);
}

// Left alone, such a click waits until something else comes from the display.
TEST (HeldWindowEvents, WithoutDeliveryTheClickWaitsInTheQueue)
{
    CountingWindow window;
    ASSERT_TRUE (clickWithoutMoving (window));
    ASSERT_TRUE (window.isShowing());

    pumpMessages (300);
    EXPECT_EQ (window.presses, 0);
    EXPECT_GE (heldWindowEvents::deliver(), 2);
    EXPECT_EQ (window.presses, 1);
}

// The main window's timer step asks the display such questions itself, and
// hands over what they read in before it ends.
TEST (HeldWindowEvents, TheMainWindowsTimerHandsOverAClickItsQuestionsReadIn)
{
    vellora::test::ScopedDataFolder data;
    auto main = std::make_unique<MainComponent>();
    main->setBounds (100, 100, 1000, 640);
    main->addToDesktop (0);
    main->setVisible (true);
    pumpMessages (300);

    PressCounter counter;
    main->addMouseListener (&counter, true);
    ASSERT_TRUE (clickWithoutMoving (*main));
    ASSERT_TRUE (main->isShowing());
    EXPECT_EQ (counter.presses, 0);

    EXPECT_TRUE (vellora::test::pumpUntil ([&] { return counter.presses > 0; }, 2000));
    EXPECT_EQ (counter.presses, 1);

    main->removeMouseListener (&counter);
    main->removeFromDesktop();
    main.reset();
    vellora::test::dismissAlerts();
}
