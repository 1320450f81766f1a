#pragma once

// Independent references that the tests measure against: Debian's python3 with
// numpy and scipy, and praat (scripts/setup.sh installs them).

#include <juce_core/juce_core.h>

#include <vector>

namespace vellora::test
{
/** Runs a program and returns what it printed on its standard output, trimmed;
    empty when it could not be started or did not finish within the time. */
inline juce::String runProgram (const juce::StringArray& command, int timeoutMs = 120000)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    const auto text = process.readAllProcessOutput().trim();
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return {};
    }
    return text;
}

/** A script file that is deleted with the object. */
class ScriptFile
{
public:
    ScriptFile (const juce::String& suffix, const juce::String& text) : file (suffix)
    {
        file.getFile().replaceWithText (text);
    }
    juce::String path() const { return file.getFile().getFullPathName(); }

private:
    juce::TemporaryFile file;
};

/** Runs a Python 3 script with Debian's interpreter (the one that has the
    packaged numpy and scipy, whatever else the PATH offers). */
inline juce::String runPython (const juce::String& script, const juce::StringArray& arguments = {})
{
    ScriptFile file (".py", script);
    juce::StringArray command { "/usr/bin/python3", file.path() };
    command.addArray (arguments);
    return runProgram (command);
}

/** Runs a praat script in batch mode. */
inline juce::String runPraat (const juce::String& script, const juce::StringArray& arguments = {})
{
    ScriptFile file (".praat", script);
    juce::StringArray command { "praat", "--run", file.path() };
    command.addArray (arguments);
    return runProgram (command);
}

/** The numbers a reference printed, separated by white space. */
inline std::vector<double> numbersIn (const juce::String& text)
{
    std::vector<double> out;
    for (const auto& token : juce::StringArray::fromTokens (text, " \t\r\n", {}))
        if (token.isNotEmpty())
            out.push_back (token.getDoubleValue());
    return out;
}

/** Writes values as raw native-order binary, for numpy.fromfile. */
template <typename T>
void writeRaw (const juce::File& file, const std::vector<T>& values)
{
    file.replaceWithData (values.data(), values.size() * sizeof (T));
}
} // namespace vellora::test
