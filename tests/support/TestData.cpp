#include "support/TestData.h"

namespace vellora::test
{
juce::File dataFile (const juce::String& name)
{
    return juce::File (VELLORA_TEST_DATA_DIR).getChildFile (name);
}

TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("vellora-test", {}, false))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}
} // namespace vellora::test
