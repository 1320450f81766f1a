#include "render/ListenTarget.h"

#include <array>
#include <cstddef>

std::int32_t stagePositionOf (ListenTarget target) noexcept
{
    // Indexed by target; none and the two mix targets play the whole chain.
    static constexpr std::array<std::int32_t, 17> positions {
        notListening, // none
        2,            // hum
        4,            // sibilance
        6,            // bleed
        0,            // clicks
        1,            // plosives
        3,            // noise
        3,            // reverb
        5,            // breaths
        4,            // consonants
        7,            // eq
        8,            // compressor
        9,            // tone
        7,            // mush
        7,            // boxiness
        notListening, // background only
        notListening, // music only
    };

    if (target < 0 || target >= (ListenTarget) positions.size())
        return notListening;
    return positions[(std::size_t) target];
}
