// The program's arguments as the framework is handed them: one whose bytes
// aren't UTF-8 as its readable stand-in, taken back as those bytes where the
// command line names it.

#include "app/ProgramArguments.h"
#include "support/NamesOfOtherBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST (ProgramArguments, AnArgumentOfAnyBytesReachesTheFrameworkAsTextAndComesBackAsItsBytes)
{
    using vellora::test::namesOfOtherBytes;

    for (const auto& row : namesOfOtherBytes)
    {
        SCOPED_TRACE (row.what);
        const auto path = std::string ("/m/in ") + row.bytes;
        const auto shown = std::string ("/m/in ") + row.readable;
        const char* argv[] = { "vellora", path.c_str() };
        ProgramArguments arguments (2, argv);

        auto** handed = arguments.forFramework();
        EXPECT_EQ (std::string (handed[0]), "vellora");
        EXPECT_EQ (std::string (handed[1]), shown);
        EXPECT_EQ (handed[2], nullptr);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (handed[1], (int) std::strlen (handed[1])));

        // What the framework reads of it, and what the program opens.
        const auto read = juce::String (juce::CharPointer_UTF8 (handed[1]));
        EXPECT_EQ (std::string (arguments.argumentBehind (read).toRawUTF8()), path);
        EXPECT_EQ (arguments.argumentBehind ("/m/other.wav"), "/m/other.wav");
    }
}
