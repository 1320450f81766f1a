// The window test programs live through the errors a display reports about a
// window that has closed, as the program does: the framework asks about its
// windows (their parents, their attributes) at moments when the window, or
// the frame the window manager put around it, may already be gone. The
// questions here go through the framework's own connection, and the errors
// reach whatever handler the process has, as the framework's would.

// The display's own calls are needed here: the framework shows them only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#if JUCE_LINUX
namespace
{
/** Errors seen since the test put its counter in front of the process's handler. */
int errorsSeen = 0;
XErrorHandler handlerUnderTest = nullptr;

/** Counts an error, then hands it to the handler the process had: Xlib's own
    one would end the process here. */
int countThenHandOn (::Display* display, XErrorEvent* event)
{
    ++errorsSeen;
    return handlerUnderTest (display, event);
}
} // namespace

TEST (ProgramXErrors, ErrorsAboutAClosedWindowOrAnUnknownAtomLeaveTheRunGoing)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr) << "needs a display: run it under scripts/with-display.sh";
    auto& x = *juce::X11Symbols::getInstance();

    // A real window of the framework's, closed again: its id names nothing any more.
    ::Window closed = 0;
    {
        juce::Component window;
        window.setSize (120, 80);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
        closed = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    }
    ASSERT_NE (closed, 0u);
    constexpr Atom neverMade = 0x1fffffff; // the largest atom there can be; a fresh display has a few hundred

    // Each request is refused by the display, which reports one error.
    struct Case
    {
        const char* request;
        std::function<bool()> refused; // true when the answer says it failed
    };
    const Case cases[] = {
        { "the parent of a closed window (BadWindow, X_QueryTree)",
          [&]
          {
              ::Window root = 0, parent = 0, *children = nullptr;
              unsigned int count = 0;
              const auto status = x.xQueryTree (display, closed, &root, &parent, &children, &count);
              if (children != nullptr)
                  x.xFree (children);
              return status == 0;
          } },
        { "the attributes of a closed window (BadWindow, X_GetWindowAttributes)",
          [&]
          {
              XWindowAttributes attributes {};
              return x.xGetWindowAttributes (display, closed, &attributes) == 0;
          } },
        { "the name of an atom never made (BadAtom, X_GetAtomName)",
          [&]
          {
              auto* name = x.xGetAtomName (display, neverMade);
              if (name != nullptr)
                  x.xFree (name);
              return name == nullptr;
          } },
        { "showing a closed window, answered later (BadWindow, X_MapWindow)",
          [&]
          {
              x.xMapWindow (display, closed);
              x.xSync (display, False);
              return true; // it has no answer: only the error says so
          } },
    };

    juce::XWindowSystemUtilities::ScopedXLock lock;
    x.xSync (display, False);
    errorsSeen = 0;
    handlerUnderTest = x.xSetErrorHandler (countThenHandOn);
    ASSERT_NE (handlerUnderTest, nullptr);

    int expectedErrors = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.request);
        EXPECT_TRUE (c.refused());
        x.xSync (display, False);
        EXPECT_EQ (errorsSeen, ++expectedErrors);
    }

    x.xSetErrorHandler (handlerUnderTest);
}
#endif
