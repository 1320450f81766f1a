/*
 * Gives the keeper the keyboard focus back only when it is shown, its window is focused, no modal
 * component blocks it, and focus isn't already inside it.
 */
#include "app/KeyboardFocus.h"

#include "app/ShownOnScreen.h"

namespace keyboardFocus
{
void takeBack (juce::Component& keeper)
{
    const auto* peer = keeper.getPeer();
    const bool belongsHere = isShownOnScreen (keeper) && peer != nullptr && peer->isFocused()
                          && ! keeper.isCurrentlyBlockedByAnotherModalComponent() && ! keeper.hasKeyboardFocus (true);

    if (belongsHere)
        keeper.grabKeyboardFocus();
}
} // namespace keyboardFocus
