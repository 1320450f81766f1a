// The program's arguments as the framework is handed them (one whose bytes
// aren't UTF-8 as its readable stand-in), and the path it opens: the
// argument's own bytes.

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

        // What the program opens: the argument's own bytes.
        EXPECT_EQ (std::string (arguments.givenPath().toRawUTF8()), path);
    }
}

TEST (ProgramArguments, OnlyOneArgumentNamesAFile)
{
    const char* none[] = { "vellora" };
    const char* two[] = { "vellora", "a.wav", "b.wav" };
    const char* blank[] = { "vellora", " a.wav\n" };

    EXPECT_EQ (ProgramArguments (1, none).givenPath(), "");
    EXPECT_EQ (ProgramArguments (3, two).givenPath(), "") << "two names open nothing";
    EXPECT_EQ (ProgramArguments (2, blank).givenPath(), " a.wav\n") << "nothing trimmed";
    EXPECT_FALSE (ProgramArguments (0, nullptr).wereKept());
    EXPECT_TRUE (ProgramArguments (1, none).wereKept());
}
