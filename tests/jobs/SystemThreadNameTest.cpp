#include "jobs/BackgroundJob.h"
#include "jobs/SystemThreadName.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

namespace
{
/** The calling thread's name as the system shows it (empty where there is no /proc). */
std::string systemNameOfThisThread()
{
    std::ifstream comm ("/proc/thread-self/comm");
    std::string name;
    std::getline (comm, name);
    return name;
}
} // namespace

TEST (SystemThreadName, JobThreadsShowTheirNamesToTheSystem)
{
    if (systemNameOfThisThread().empty())
        GTEST_SKIP() << "this system does not list thread names in /proc";

    // A background job's thread, as outside tools see it: the name cut to
    // the 15 bytes the system keeps.
    std::string seen;
    {
        BackgroundJob job ([&seen] (BackgroundJob&) { seen = systemNameOfThisThread(); });
        job.startThread();
        ASSERT_TRUE (job.waitForThreadToExit (10000));
    }
    EXPECT_EQ (seen, "Vellora backgro");

    // Short names stay whole; a cut never splits a character.
    struct Case
    {
        const char* name;
        std::string shown;
    };
    const Case cases[] = {
        { "short", "short" },
        { "exactly fifteen", "exactly fifteen" },
        { "fourteen bytes\xc3\xa9", "fourteen bytes" },
    };
    for (const auto& c : cases)
    {
        std::thread named ([&] {
            showThreadNameToSystem (juce::String::fromUTF8 (c.name));
            seen = systemNameOfThisThread();
        });
        named.join();
        EXPECT_EQ (seen, c.shown) << c.name;
    }
}
