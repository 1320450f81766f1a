#include "storage/SaveTurn.h"

#include "storage/OwnedDescriptor.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#if ! JUCE_WINDOWS
    #include <fcntl.h>
#endif

namespace
{
// A turn is usually over within a millisecond or two: the first looks come
// soon, the later ones spaced out so that a long wait costs nothing.
constexpr auto firstPause = std::chrono::milliseconds (1);
constexpr auto longestPause = std::chrono::milliseconds (16);
} // namespace

SaveTurn takeSaveTurn (const SaveTarget& target)
{
    SaveTurn turn;
   #if JUCE_WINDOWS
    juce::ignoreUnused (target, firstPause, longestPause);
    return turn;
   #else
    // Nothing at the name: the move to a free name never replaces anything.
    if (! target.found.isOpen())
        return turn;

    // The very file found, opened for writing (as a lock needs on some
    // shares) through the system's name for the descriptor held.
    const OwnedDescriptor old (::open (("/proc/self/fd/" + std::to_string (target.found.get())).c_str(),
                                       O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (! old.isOpen())
        return turn;

    const auto until = std::chrono::steady_clock::now()
                     + std::chrono::milliseconds ((juce::int64) longestWaitForTurn.inMilliseconds());
    auto pause = firstPause;
    bool waiting = false;
    for (;;)
    {
        turn.lock = AdvisoryFileLock::through (old.get());
        if (turn.lock.getOutcome() != AdvisoryFileLock::Outcome::heldElsewhere)
            return turn;

        const auto holder = AdvisoryFileLock::otherHolderOf (old.get());
        if (holder == AdvisoryFileLock::OtherHolder::otherLock || std::chrono::steady_clock::now() >= until)
            return turn;
        if (holder == AdvisoryFileLock::OtherHolder::none)
            continue; // let go between the two asks

        if (! std::exchange (waiting, true))
            reachSaveMoment (SaveMoment::waiting);
        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, longestPause);
    }
   #endif
}
