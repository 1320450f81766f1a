#pragma once

// Helpers of the in-process tests of the main component: pumping the message
// loop until something happens, and clearing away alert windows.

#include "support/MessagePump.h"
#include "support/TestData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

namespace vellora::test
{
/** A fresh data folder that the program uses while this object lives: it
    is named by VELLORA_DATA_DIR, which is removed again at the end.
*/
class ScopedDataFolder
{
public:
    ScopedDataFolder() { ::setenv ("VELLORA_DATA_DIR", folder.get().getFullPathName().toRawUTF8(), 1); }
    ~ScopedDataFolder() { ::unsetenv ("VELLORA_DATA_DIR"); }

    const juce::File& get() const noexcept { return folder.get(); }
    juce::File operator/ (const juce::String& name) const { return folder / name; }

private:
    TempFolder folder;
    JUCE_DECLARE_NON_COPYABLE (ScopedDataFolder)
};

/** Longest wait for the first analysis of a test recording, ms. */
inline constexpr int analysisTimeoutMs = 30000;

/** Runs the message loop for a while. */
inline void pump (int milliseconds)
{
    pumpFor (milliseconds);
}

/** The modal alert on screen, if any. */
inline juce::AlertWindow* currentAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

/** Closes every alert on screen. */
inline void dismissAlerts()
{
    while (auto* alert = currentAlert())
    {
        alert->exitModalState (0);
        pump (20);
    }
}

/** The first component below (or at) `root` whose component ID is `id`; null when none. */
inline juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;
    return nullptr;
}
} // namespace vellora::test
