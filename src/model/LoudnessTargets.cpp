/*
 * Two comparisons of loudness targets: one over every field but `on`, and one that checks `on`
 * first and then the rest.
 */
#include "model/LoudnessTargets.h"

bool LoudnessTargets::operator== (const LoudnessTargets& o) const noexcept
{
    // Floats are compared with ==, so -0 equals +0 and a NaN field makes the targets unequal.
    return integrated == o.integrated && truePeak == o.truePeak
        && shortTermOn == o.shortTermOn && momentary == o.momentary
        && shortTerm == o.shortTerm && tolerance == o.tolerance
        && gate == o.gate && evenOut == o.evenOut
        && maxBoost == o.maxBoost && maxCut == o.maxCut
        && tameStrays == o.tameStrays && strayDb == o.strayDb;
}

bool LoudnessTargets::equalsIncludingOn (const LoudnessTargets& o) const noexcept
{
    return on == o.on && operator== (o);
}
