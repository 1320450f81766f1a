#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

namespace vellora::test
{
/** What the kernel reports of a folder's names while it is watched: each
    event's kind and the name it is about. */
class FolderEvents
{
public:
    /** Starts watching the folder (not the folders in it) for names made,
        removed and moved, and for the kinds of event in `alsoWatched`. */
    explicit FolderEvents (const juce::File& folder, uint32_t alsoWatched = 0)
        : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0)
            watching = ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(),
                                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | alsoWatched) >= 0;
    }

    /** Stops watching. */
    ~FolderEvents()
    {
        if (fd >= 0)
            ::close (fd);
    }

    /** True when the kernel watches the folder for this object. */
    bool isWatching() const noexcept { return watching; }

    /** The events so far that took the file under `name` away from it
        (removed, or moved elsewhere), without putting another in its place
        in the same step. Two names exchanged in one step show as two moves,
        the one onto the name just before the one away from it: that is no
        taking away. */
    int takenAway (const juce::String& name)
    {
        int count = 0;
        bool justMovedOnto = false;
        forEachEvent ([&] (const inotify_event& event)
        {
            const bool named = event.len > 0 && name == juce::String::fromUTF8 (event.name);
            if (named && ((event.mask & IN_DELETE) != 0 || ((event.mask & IN_MOVED_FROM) != 0 && ! justMovedOnto)))
                ++count;
            justMovedOnto = named && (event.mask & IN_MOVED_TO) != 0;
        });
        return count;
    }

    /** The events so far of a kind in `kinds` (IN_MODIFY: something was
        written, IN_OPEN: opened) about a name that `isAbout` accepts. */
    int eventsAbout (const std::function<bool (const juce::String& name)>& isAbout, uint32_t kinds)
    {
        int count = 0;
        forEachEvent ([&] (const inotify_event& event)
        {
            if (event.len > 0 && (event.mask & kinds) != 0 && isAbout (juce::String::fromUTF8 (event.name)))
                ++count;
        });
        return count;
    }

    /** The same for every name that starts with `namesStart`. */
    int eventsAbout (const juce::String& namesStart, uint32_t kinds)
    {
        return eventsAbout ([&] (const juce::String& name) { return name.startsWith (namesStart); }, kinds);
    }

private:
    /** Hands each event so far to `use`, in the order they came. */
    void forEachEvent (const std::function<void (const inotify_event&)>& use)
    {
        alignas (inotify_event) char buffer[65536];
        for (;;)
        {
            const auto got = ::read (fd, buffer, sizeof (buffer));
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                use (*event);
                at += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        }
    }

    int fd = -1;
    bool watching = false;

    JUCE_DECLARE_NON_COPYABLE (FolderEvents)
};
} // namespace vellora::test
