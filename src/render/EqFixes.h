#pragma once

#include "analysis/CleanupFeatures.h"
#include "analysis/VoiceType.h"
#include "model/CleanToolSettings.h"
#include "render/EqBand.h"
#include "render/ThirdOctaveLevels.h"

#include <array>
#include <cstdint>
#include <vector>

//==============================================================================
/**
    The EQ fixes for a voice, worked out by recommendEq(): which of eleven
    fixes the voice needs, each fix's band placed in the region its voice type
    calls for, and the bands in force (the fixes chosen, or the hand-set
    bands). findResonance() returns the same record for the resonances it
    found, with their cuts in `bands`.
*/
struct EqFixes
{
    /** The fixes, by id: their bit in `mask` and their index in `fixBands` and `fixFound`. */
    enum Fix : std::int32_t
    {
        rumble = 0, mud, boxiness, nasal, presence, crisp, air, sibilance, consonants, plosives, harsh,
    };

    /** Number of fixes. */
    static constexpr int numFixes = 11;

    /** Number of region frequencies: r0 to r15 of the voice's regions and the sibilance centre. */
    static constexpr int numRegions = 17;

    bool active = false;            /**< `bands` holds something that changes the sound. */
    bool found = false;             /**< findResonance: a resonance was accepted; recommendEq: the low mids
                                         stand out (the voice is muddy). */
    std::vector<EqBand> bands;      /**< The bands to apply. */
    float frequencyHz = 0.0f;       /**< findResonance: the first resonance's centre; recommendEq: the centre
                                         of the deepest cut among the bands that are not cuts. */
    float excessDb = 0.0f;          /**< findResonance: the first resonance's prominence; recommendEq: how
                                         far past muddy the low mids are (negative: short of it). */
    float pitchHz = 0.0f;           /**< The pitch the low fixes were placed by; 0 when unknown. */
    bool lowVoice = false;          /**< Voice type 1 to 3 (the lower voices). */
    float presenceDeficitDb = 0.0f; /**< How far the presence region lies under the reference. */
    std::vector<EqBand> fixBands;   /**< The eleven fix bands, by fix id. */
    std::vector<bool> fixFound;     /**< By fix id: the voice needs the fix. */
    std::int32_t mask = 0;          /**< Bits by fix id: the fixes in force. */
    std::vector<EqBand> appliedBands; /**< The bands in force (the same as `bands`). */
    vellora::VoiceType voiceType = 0; /**< The voice type 1 to 6 the regions were taken for. */
    bool autoVoice = true;          /**< The voice type was classified (the tool's voice is Auto). */
    bool voiceClear = true;         /**< The classification is clear, or the type was picked. */

    /** r0 to r15 of the voice's regions and, last, the sibilance centre, Hz. */
    std::array<float, numRegions> regionHz { 80.0f, 100.0f, 200.0f, 400.0f, 300.0f, 500.0f, 700.0f, 1500.0f, 2000.0f,
                                             4000.0f, 2500.0f, 5000.0f, 6000.0f, 5000.0f, 8000.0f, 10000.0f, 6500.0f };
};

/** The order in which the fixes in force are applied. */
inline constexpr std::array<std::int32_t, EqFixes::numFixes> fixOrder { 0, 9, 1, 2, 3, 10, 4, 8, 5, 7, 6 };

/** The voice type a setting value holds: its last decimal digit once
    rounded, clamped to 0 .. 6; 0 (Auto) for a value that is not finite.
*/
vellora::VoiceType voiceTypeOf (float value) noexcept;

/** The hand-set bands of the EQ-fixes tool: one band per group of four values
    (kind, frequency, Q, gain) whose kind rounds to 1 .. 11, in group order;
    frequency clamped to 20 Hz .. 20 kHz, Q to 0.1 .. 30, gain to +-18 dB, and
    gain 0 for the cuts.
*/
std::vector<EqBand> manualEqBands (const std::array<float, CleanToolSettings::numValues>& values);

/** The EQ fixes for a recording and the EQ-fixes tool's block.

    The voice's long-term third-octave spectrum is measured against typical
    speech of its voice group; each fix is found or not, sized (scaled by the
    Amount, A %) and placed in its voice type's region. The bands in force are
    the hand-set ones when Manual is set, else the fixes whose bit is set in
    the mask (B; below 0: the found ones among rumble to air and harsh).
    C holds the picked voice (0 Auto). Pure; any thread.

    @param features  the clean-up analysis; may be null (then nothing is found)
*/
EqFixes recommendEq (const vellora::CleanupFeatures* features, const CleanToolSettings& block);

/** Resonances of the voice: peaks at least an eighth of an octave wide that
    stand 3 dB or more out of the octave around them, between lowHz and
    highHz, most prominent first, none within half an octave of another. Each
    gets a cut of its prominence times the Amount (A %), at most 6 dB, when
    that is at least 0.25 dB. Reads only A of the block. Pure; any thread.

    @param maxCount  how many resonances to accept at most
*/
EqFixes findResonance (const vellora::CleanupFeatures* features, const CleanToolSettings& block, double lowHz,
                       double highHz, std::int32_t maxCount);

//==============================================================================
// Comparisons of two third-octave level arrays A and B over the bands whose
// centre lies in [lo, hi], both ends included.

/** The sum of 10^(A/10) over the bands. */
double bandPower (const ThirdOctaveArray& a, double lo, double hi);

/** The sum of A - B over the bands, divided by the count (at least 1). */
double meanDeviation (const ThirdOctaveArray& a, const ThirdOctaveArray& b, double lo, double hi);

/** The mean of (A - B) - base over the bands; 0 when no band counts. */
double relativeDeviation (const ThirdOctaveArray& a, const ThirdOctaveArray& b, double lo, double hi, double base);

/** The frequency at the centre of gravity, in log frequency, of the weights
    max(0, ((A - B) - base) x scale); the fallback when they sum to 0.
*/
double deviationCentroid (const ThirdOctaveArray& a, const ThirdOctaveArray& b, double lo, double hi, double base,
                          double scale, double fallback);

/** The smallest A - B over the bands; 200 when no band counts. */
double minimumDeviation (const ThirdOctaveArray& a, const ThirdOctaveArray& b, double lo, double hi);
