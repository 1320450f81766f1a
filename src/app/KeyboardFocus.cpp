#include "app/KeyboardFocus.h"

namespace keyboardFocus
{
void takeBack (juce::Component& keeper)
{
    const auto* peer = keeper.getPeer();
    const bool belongsHere = keeper.isShowing() && peer != nullptr && peer->isFocused()
                          && ! keeper.isCurrentlyBlockedByAnotherModalComponent() && ! keeper.hasKeyboardFocus (true);

    if (belongsHere)
        keeper.grabKeyboardFocus();
}
} // namespace keyboardFocus
