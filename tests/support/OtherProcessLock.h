#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace vellora::test
{
/** Another program holding the lock on a file that a save or an export of a
    second copy of Vellora holds while it writes (an exclusive lock of its
    open file on the byte 2^63 - 2, through a descriptor open for reading and
    writing), or the lock an earlier version took (flock() of the whole file
    through a descriptor open for reading): a child process takes the lock
    with the plain system call and keeps it until release() or the object's
    end. The constructor returns once the child holds the lock (isHolding())
    or has failed to take it.
*/
class OtherProcessLock
{
public:
    /** Which version of the program the other one is. */
    enum class Version
    {
        current,
        earlier
    };

    explicit OtherProcessLock (const juce::File& file, Version version = Version::current)
    {
        int ready[2] = { -1, -1 }, hold[2] = { -1, -1 };
        if (::pipe (ready) != 0 || ::pipe (hold) != 0)
            return;

        // Only what is safe between fork and exit runs in the child. It keeps
        // none of this program's descriptors but its two pipes: a copy of a
        // lock's descriptor would keep that lock alive.
        const auto path = file.getFullPathName();
        const char* rawPath = path.toRawUTF8();

        child = ::fork();
        if (child == 0)
        {
            ::dup2 (hold[0], 0);
            ::dup2 (ready[1], 1);
            if (::close_range (3, ~0u, 0) != 0)
                for (int fd = 3; fd < mostDescriptors; ++fd)
                    ::close (fd);
            const auto fd = ::open (rawPath, version == Version::current ? O_RDWR : O_RDONLY);
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            range.l_start = farByte;
            range.l_len = 1;
            const bool locked = version == Version::current ? ::fcntl (fd, F_OFD_SETLK, &range) == 0
                                                            : ::flock (fd, LOCK_EX | LOCK_NB) == 0;
            const char answer = (fd >= 0 && locked) ? 'y' : 'n';
            (void) ::write (1, &answer, 1);
            char none = 0;
            while (::read (0, &none, 1) < 0 && errno == EINTR) {}
            ::_exit (0);
        }

        ::close (ready[1]);
        ::close (hold[0]);
        releaseEnd = hold[1];

        char answer = 0;
        ssize_t got = 0;
        do
            got = ::read (ready[0], &answer, 1);
        while (got < 0 && errno == EINTR);
        ::close (ready[0]);
        holding = got == 1 && answer == 'y';
    }

    ~OtherProcessLock() { release(); }

    /** True while the child holds the lock. */
    bool isHolding() const noexcept { return holding; }

    /** Ends the child, and so its lock; returns once it has ended. */
    void release()
    {
        if (releaseEnd >= 0)
            ::close (std::exchange (releaseEnd, -1));
        if (child > 0)
        {
            int status = 0;
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
            child = -1;
        }
        holding = false;
    }

private:
    static constexpr off_t farByte = 0x7ffffffffffffffe;
    // Where the system can't close every descriptor at once, those below this are closed one by one.
    static constexpr int mostDescriptors = 1 << 16;

    pid_t child = -1;
    int releaseEnd = -1;
    bool holding = false;

    JUCE_DECLARE_NON_COPYABLE (OtherProcessLock)
};
} // namespace vellora::test
