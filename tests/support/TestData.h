#pragma once

#include <juce_core/juce_core.h>

namespace vellora::test
{
/** Returns a file of the project's own test data folder (tests/data). */
juce::File dataFile (const juce::String& name);

/** A fresh empty folder below the system's temporary folder, deleted with the object. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};
} // namespace vellora::test
