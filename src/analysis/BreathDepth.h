#pragma once

#include "analysis/CleanupFeatures.h"
#include "analysis/GainEventMap.h"

#include <optional>

namespace vellora
{
/** How far the marked breaths already lie under the talking, dB: for each
    breath, the features' talking level (`loudLevelDb`) less the loudest frame
    its samples touch (-100 dB when the features hold none of those frames);
    of these, the element at index count / 2 once sorted (the upper middle one
    of an even count). What tells the user how subtle turning them down will be.

    @returns nothing when the map marks no breath
*/
std::optional<float> typicalBreathDepthDb (const CleanupFeatures& features, const GainEventMap& breaths);

} // namespace vellora
