#pragma once

#include <array>
#include <cstdint>

namespace vellora
{
/** A voice type: 1 Bass, 2 Baritone, 3 Tenor, 4 Alto, 5 Mezzo-soprano, 6 Soprano.
    Where the user picks a voice, 0 means Auto (use the classified type); the
    tables indexed by voice type have a row 0 for it. */
using VoiceType = std::int32_t;

namespace voice
{
inline constexpr VoiceType automatic = 0;
inline constexpr VoiceType bass = 1;
inline constexpr VoiceType baritone = 2;
inline constexpr VoiceType tenor = 3;
inline constexpr VoiceType alto = 4;
inline constexpr VoiceType mezzoSoprano = 5;
inline constexpr VoiceType soprano = 6;
} // namespace voice

/** What the voice type classification concluded. */
struct VoiceVerdict
{
    VoiceType voiceType = voice::baritone; /**< 1 to 6, never 0. */
    bool clear = false;                    /**< The score lies at least 1.5 from the border between
                                                the lower (male) and the higher (female) voices. */
};

/** Top of the plosive band for each voice type (index 0 to 6), Hz. */
inline constexpr std::array<float, 7> plosiveBandByVoice { 200.0f, 150.0f, 170.0f, 200.0f, 230.0f, 240.0f, 250.0f };

/** Centre of the consonant band for each voice type (index 0 to 6), Hz. */
inline constexpr std::array<float, 7> consonantBandByVoice { 2500.0f, 2200.0f, 2300.0f, 2500.0f, 2800.0f, 3000.0f, 3200.0f };

/** A voice type's row in the tables above: the type clamped to 0 .. 6. */
constexpr std::size_t voiceTableIndex (VoiceType type) noexcept
{
    return static_cast<std::size_t> (type < 0 ? 0 : (type > 6 ? 6 : type));
}

/** The display name of a voice type 1 to 6 ("Bass" ... "Soprano"); an empty
    text for anything else. */
const char* voiceTypeDisplayName (VoiceType type) noexcept;

/** Places a voice among the six types from the clean-up analysis' median pitch
    and formant spacing.

    A score of one point per 25 Hz of pitch below 165 Hz plus one per 50 Hz of
    formant spacing below 1110 Hz chooses the side: at 0 or above the lower
    voices, below 0 the higher ones; within the side the pitch alone chooses the
    type. Without a pitch (0 or below) the verdict is Baritone, not clear.
    Callable from any thread.

    @param medianPitchHz     the voice's median pitch, Hz (0 when not measured)
    @param formantSpacingHz  the spacing of its formants, Hz (0 when not measured)
*/
VoiceVerdict classifyVoiceType (float medianPitchHz, float formantSpacingHz) noexcept;

} // namespace vellora
