#pragma once

#include "storage/LeftoverCleanUp.h"

#include <juce_core/juce_core.h>

namespace vellora::test
{
/** A test dates a leftover back by its last write, but the system keeps the
    last change of its status (which clean-ups also go by) at the moment the
    test made it. While this object lives, clean-ups take every status
    change as far back as any test dates a file, so that a leftover counts
    as old as its last write says: the age of the writes alone decides, as
    it does for a file killed mid-save long ago.
*/
class DatedLeftovers
{
public:
    DatedLeftovers() { takeLastChangesAsEarlierBy (juce::RelativeTime::days (30)); }
    ~DatedLeftovers() { takeLastChangesAsEarlierBy (juce::RelativeTime()); }

private:
    JUCE_DECLARE_NON_COPYABLE (DatedLeftovers)
};
} // namespace vellora::test
