/*
 * Checks two static helpers of the application as tables: how a command line turns into one path,
 * and which files count as project files by their extension.
 */
#include "app/VelloraApplication.h"

#include <gtest/gtest.h>

TEST (VelloraApplication, CommandLineIsOnePathWithoutEnclosingQuotes)
{
    struct Case
    {
        const char* commandLine;
        const char* path;
    };
    // The whole trimmed line is the path: one pair of enclosing double or single quotes is
    // dropped, and two paths separated by a space stay one text.
    const Case cases[] = {
        { "", "" },
        { "   ", "" },
        { "/tmp/a.wav", "/tmp/a.wav" },
        { "  /tmp/a.wav  ", "/tmp/a.wav" },
        { "\"/tmp/with space/a.wav\"", "/tmp/with space/a.wav" },
        { "'/tmp/with space/a.wav'", "/tmp/with space/a.wav" },
        { "/tmp/a.wav /tmp/b.wav", "/tmp/a.wav /tmp/b.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VelloraApplication::commandLinePath (c.commandLine), juce::String (c.path)) << c.commandLine;
}

TEST (VelloraApplication, ProjectFilesAreKnownByExtension)
{
    EXPECT_TRUE (VelloraApplication::isProjectFile (juce::File ("/tmp/show.vl")));
    // The extension match ignores case, so .VELLORA counts like .vl.
    EXPECT_TRUE (VelloraApplication::isProjectFile (juce::File ("/tmp/show.VELLORA")));
    EXPECT_FALSE (VelloraApplication::isProjectFile (juce::File ("/tmp/show.wav")));
    // Only the last extension counts, so show.vl.wav is a recording and not a project.
    EXPECT_FALSE (VelloraApplication::isProjectFile (juce::File ("/tmp/show.vl.wav")));
}
