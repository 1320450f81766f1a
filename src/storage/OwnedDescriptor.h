#pragma once

#include <juce_core/juce_core.h>

#include <utility>

#if JUCE_WINDOWS
    #include <io.h>
#else
    #include <unistd.h>
#endif

//==============================================================================
/**
    An open file's descriptor that is closed when the object ends: the file a
    save writes, or the folder it writes in. Movable, not copyable.
*/
class OwnedDescriptor
{
public:
    /** Owns nothing. */
    OwnedDescriptor() = default;

    /** Takes over a descriptor (a negative one means none). */
    explicit OwnedDescriptor (int descriptorToOwn) noexcept : fd (descriptorToOwn) {}

    /** Closes the descriptor, if any. */
    ~OwnedDescriptor() { reset(); }

    OwnedDescriptor (OwnedDescriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}

    OwnedDescriptor& operator= (OwnedDescriptor&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            fd = std::exchange (other.fd, -1);
        }
        return *this;
    }

    /** The descriptor, or -1 when none is owned. */
    int get() const noexcept { return fd; }

    /** True while a descriptor is owned. */
    bool isOpen() const noexcept { return fd >= 0; }

    /** Closes the descriptor now; afterwards nothing is owned. */
    void reset() noexcept
    {
        if (fd >= 0)
        {
           #if JUCE_WINDOWS
            _close (fd);
           #else
            ::close (fd);
           #endif
        }
        fd = -1;
    }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (OwnedDescriptor)
};
