#include "storage/SetAsideBeside.h"

#include "storage/FileNameBytes.h"
#include "storage/MoveWithoutReplacing.h"

bool setAsideBeside (const juce::File& file, const juce::String& suffix, int mostCopies)
{
    // Named among the bytes, as the file's own name is.
    const auto first = lastPathComponent (file.getFullPathName()) + suffix;

    for (int n = 1; n <= mostCopies; ++n)
    {
        const auto copy = fileBeside (file, n == 1 ? first : first + "." + juce::String (n));

        switch (moveWithoutReplacing (file, copy))
        {
            case MoveOutcome::moved: return true;
            case MoveOutcome::nameTaken: break;
            case MoveOutcome::failed: return false;
        }
    }

    return false;
}
