#include "storage/SetAsideBeside.h"

#include "storage/MoveWithoutReplacing.h"

bool setAsideBeside (const juce::File& file, const juce::String& suffix, int mostCopies)
{
    const auto first = file.getFileName() + suffix;

    for (int n = 1; n <= mostCopies; ++n)
    {
        const auto copy = file.getSiblingFile (n == 1 ? first : first + "." + juce::String (n));

        switch (moveWithoutReplacing (file, copy))
        {
            case MoveOutcome::moved: return true;
            case MoveOutcome::nameTaken: break;
            case MoveOutcome::failed: return false;
        }
    }

    return false;
}
