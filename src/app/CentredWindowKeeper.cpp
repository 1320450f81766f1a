/*
 * Centres a window on the anchor and keeps it there. keep stores the window, centres it once and
 * starts a timer that re-centres it at each check. Passing null, or the window being deleted,
 * stops the timer.
 */
#include "app/CentredWindowKeeper.h"

namespace
{
// The window stays this far inside the screen's edges, pixels.
constexpr int screenMargin = 12;
} // namespace

CentredWindowKeeper::CentredWindowKeeper (juce::Component& a) : anchor (a)
{
}

CentredWindowKeeper::~CentredWindowKeeper() = default;

void CentredWindowKeeper::keep (juce::Component* newWindow)
{
    window = newWindow;

    if (window == nullptr)
    {
        stopTimer();
        return;
    }

    centre();
    startTimer (checkIntervalMs);
}

void CentredWindowKeeper::timerCallback()
{
    if (window == nullptr)
    {
        stopTimer();
        return;
    }

    centre();
}

void CentredWindowKeeper::centre()
{
    // Does nothing while the anchor is hidden, or when the window sits inside another component
    // rather than on the desktop.
    if (! anchor.isShowing() || window->getParentComponent() != nullptr)
        return;

    const auto anchorArea = anchor.getScreenBounds();
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (anchorArea);
    auto target = window->getBounds().withCentre (anchorArea.getCentre());

    // Keeps the window a margin inside the work area of the display the anchor is on.
    if (screen != nullptr)
        target = target.constrainedWithin (screen->userArea.reduced (screenMargin));

    // Moves the window only when its place differs.
    if (target != window->getBounds())
        window->setBounds (target);
}
