#include "support/TestData.h"

#include <unistd.h>

namespace vellora::test
{
juce::File dataFile (const juce::String& name)
{
    return juce::File (VELLORA_TEST_DATA_DIR).getChildFile (name);
}

// Test programs run in parallel, and picking a free name is not atomic across
// processes: the process id keeps two programs from picking the same folder.
TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("vellora-test-" + juce::String ((int) ::getpid()), {}, false))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}
} // namespace vellora::test
