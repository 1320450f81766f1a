#include "storage/SaveMoment.h"

#include <juce_core/juce_core.h>

#include <atomic>

#if ! JUCE_WINDOWS
namespace
{
std::atomic<std::function<void (SaveMoment)>*> momentWatcher { nullptr };
} // namespace
#endif

void watchSaveMoments (std::function<void (SaveMoment)> watcher)
{
   #if ! JUCE_WINDOWS
    auto* next = watcher ? new std::function<void (SaveMoment)> (std::move (watcher)) : nullptr;
    delete momentWatcher.exchange (next);
   #else
    juce::ignoreUnused (watcher);
   #endif
}

void reachSaveMoment (SaveMoment moment)
{
   #if ! JUCE_WINDOWS
    if (const auto* watcher = momentWatcher.load())
        (*watcher) (moment);
   #else
    juce::ignoreUnused (moment);
   #endif
}
