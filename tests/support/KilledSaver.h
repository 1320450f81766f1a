#pragma once

#include "storage/SafeFileWrite.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace vellora::test
{
/** A program killed in the middle of its saves: a child process saves the
    texts over `target` one after another, over and over, telling the test
    after each save, and is killed (SIGKILL, which nothing can catch) once
    it has told of `savesBeforeKill` of them, so somewhere in the next one.
    Returns once the child has ended.

    @returns false when the child couldn't be started
*/
inline bool saveUntilKilled (const juce::File& target, const std::vector<juce::String>& texts, int savesBeforeKill)
{
    int told[2] = { -1, -1 };
    if (::pipe (told) != 0)
        return false;

    const auto child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        ::close (told[0]);
        for (size_t i = 0;; ++i)
        {
            writeFileSafely (target, texts[i % texts.size()]);
            const char saved = 's';
            if (::write (told[1], &saved, 1) != 1)
                ::_exit (1);
        }
    }

    ::close (told[1]);
    for (int i = 0; i < savesBeforeKill; ++i)
    {
        char saved = 0;
        ssize_t got = 0;
        do
            got = ::read (told[0], &saved, 1);
        while (got < 0 && errno == EINTR);
        if (got != 1)
            break;
    }
    ::kill (child, SIGKILL);
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    ::close (told[0]);
    return true;
}
} // namespace vellora::test
