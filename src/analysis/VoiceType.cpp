/*
 * Sorts a voice into one of six types from its median pitch and formant spacing, and gives each
 * type's display name.
 */
#include "analysis/VoiceType.h"

#include <cmath>

namespace vellora
{
const char* voiceTypeDisplayName (VoiceType type) noexcept
{
    static constexpr const char* names[] = { "", "Bass", "Baritone", "Tenor", "Alto", "Mezzo-soprano", "Soprano" };
    // Any type outside bass..soprano gets the empty name.
    return type >= voice::bass && type <= voice::soprano ? names[type] : "";
}

VoiceVerdict classifyVoiceType (float medianPitchHz, float formantSpacingHz) noexcept
{
    static constexpr float pitchBorderHz = 165.0f, hzPerPitchPoint = 25.0f;
    static constexpr float spacingBorderHz = 1110.0f, hzPerSpacingPoint = 50.0f;
    static constexpr float clearScore = 1.5f;

    // A pitch that is zero, negative or NaN gives baritone, marked not clear.
    if (! (medianPitchHz > 0.0f))
        return { voice::baritone, false };

    const float formantTerm = formantSpacingHz > 0.0f ? (spacingBorderHz - formantSpacingHz) / hzPerSpacingPoint : 0.0f;
    // Worked example: 140 Hz and 1060 Hz spacing give 1 + 1 = 2, so the low side, tenor (140 ≥
    // 125), clear (2 ≥ 1.5).
    const float score = (pitchBorderHz - medianPitchHz) / hzPerPitchPoint + formantTerm;

    VoiceType type;
    // The score only picks the side; the pitch alone picks the type within it.
    if (score >= 0.0f)
        type = medianPitchHz < 100.0f ? voice::bass : (medianPitchHz < 125.0f ? voice::baritone : voice::tenor);
    else
        type = medianPitchHz < 200.0f ? voice::alto : (medianPitchHz < 230.0f ? voice::mezzoSoprano : voice::soprano);

    return { type, std::abs (score) >= clearScore };
}

} // namespace vellora
