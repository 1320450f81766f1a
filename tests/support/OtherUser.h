#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellora::test
{
/** Ids that no account of a test machine has: users and groups played by
    the tests that need another user than root. */
inline constexpr uid_t spareUser = 47101, otherSpareUser = 47102;
inline constexpr gid_t spareGroup = 47111, sharedGroup = 47112;

/** True when this program may play other users (it runs as root). */
inline bool canPlayOtherUsers()
{
    return ::geteuid() == 0;
}

/** Runs `work` in a child process that has become another user: user `uid`,
    group `gid`, and a member of `groups` besides (and of no other group).
    The child does nothing else (call it with no other thread of the test
    running), and ends as soon as `work` returns.

    @returns what `work` returned, or nothing when the child couldn't become
             that user or ended before it finished
*/
inline std::optional<std::string> runAsUser (uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                                             const std::function<std::string()>& work)
{
    int told[2] = { -1, -1 };
    if (::pipe (told) != 0)
        return std::nullopt;

    const auto child = ::fork();
    if (child < 0)
    {
        ::close (told[0]);
        ::close (told[1]);
        return std::nullopt;
    }
    if (child == 0)
    {
        ::close (told[0]);
        // Groups first: once the user is no longer root, they can't be set.
        if (::setgroups (groups.size(), groups.data()) != 0 || ::setgid (gid) != 0 || ::setuid (uid) != 0
            || ::geteuid() != uid)
            ::_exit (2);

        const auto answer = work();
        for (size_t at = 0; at < answer.size();)
        {
            const auto done = ::write (told[1], answer.data() + at, answer.size() - at);
            if (done <= 0)
                ::_exit (3);
            at += (size_t) done;
        }
        ::_exit (0);
    }

    ::close (told[1]);
    std::string answer;
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read (told[0], buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        answer.append (buffer, (size_t) got);
    }
    ::close (told[0]);

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;
    return answer;
}
} // namespace vellora::test

namespace vellora::test
{
/** Another user, in a child process of its own, who does one thing each
    time they are asked: plays another program racing a save. Any process
    started after it (a saver that became another user) may ask it, and
    waits until the deed is done. Make it with no other thread of the test
    running. Not copyable.
*/
class UserOnCall
{
public:
    /** Starts the child as user `uid` of group `gid`, with no other group.
        @param deed  what the user does when asked; runs in that child
    */
    UserOnCall (uid_t uid, gid_t gid, std::function<void()> deed)
    {
        if (::pipe (asked) != 0 || ::pipe (done) != 0)
            return;
        child = ::fork();
        if (child != 0)
        {
            ::close (asked[0]);
            ::close (done[1]);
            return;
        }

        ::close (asked[1]);
        ::close (done[0]);
        if (::setgroups (0, nullptr) != 0 || ::setgid (gid) != 0 || ::setuid (uid) != 0 || ::geteuid() != uid)
            ::_exit (2);
        char request = 0;
        while (::read (asked[0], &request, 1) == 1)
        {
            deed();
            if (::write (done[1], &request, 1) != 1)
                break;
        }
        ::_exit (0);
    }

    /** Lets the child end. */
    ~UserOnCall()
    {
        if (child <= 0)
            return;
        ::close (asked[1]);
        ::close (done[0]);
        int status = 0;
        while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    }

    /** True when the child is there to be asked. */
    bool isReady() const { return child > 0; }

    /** Asks the user to do the deed, and waits until it is done.
        @returns false when the child didn't answer
    */
    bool actNow() const
    {
        char request = 1;
        return child > 0 && ::write (asked[1], &request, 1) == 1 && ::read (done[0], &request, 1) == 1;
    }

private:
    int asked[2] = { -1, -1 }, done[2] = { -1, -1 };
    pid_t child = -1;

    UserOnCall (const UserOnCall&) = delete;
    UserOnCall& operator= (const UserOnCall&) = delete;
};
} // namespace vellora::test
