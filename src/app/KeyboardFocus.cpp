#include "app/KeyboardFocus.h"

namespace keyboardFocus
{
bool belongsBackTo (const juce::Component& keeper)
{
    const auto* peer = keeper.getPeer();
    return keeper.isShowing() && peer != nullptr && peer->isFocused()
        && ! keeper.isCurrentlyBlockedByAnotherModalComponent() && ! keeper.hasKeyboardFocus (true);
}

void takeBack (juce::Component& keeper)
{
    if (belongsBackTo (keeper))
        keeper.grabKeyboardFocus();
}
} // namespace keyboardFocus
