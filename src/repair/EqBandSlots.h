#pragma once

#include "model/CleanToolSettings.h"
#include "render/EqBand.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

//==============================================================================
// The EQ-fixes tool's hand-set bands as its view edits them: eleven slots of
// four working parameters each {kind code, Hz, Q, gain dB}, and the eleven
// named fixes a band can belong to. Pure functions; any thread.

namespace eqslots
{
/** Number of band slots (and of fixes). */
inline constexpr int numSlots = 11;

using Parameters = std::array<float, CleanToolSettings::numValues>;

/** One entry of the band-kind menu. */
struct KindEntry
{
    int code;               /**< The kind code; the menu item id is code + 1. */
    const char* text;       /**< The menu text. */
    bool separatorAfter;    /**< A separator follows it in the menu. */
};

/** The band-kind menu in its order: "—", "Bell", the shelves, the low cuts, the high cuts. */
extern const std::array<KindEntry, 12> kindMenu;

/** The slot's rounded kind code, sign kept (negative: switched off). */
int codeOf (const Parameters& p, int slot) noexcept;

/** The slot holds a band: the magnitude of its rounded code is 1 to 11. */
bool inUse (const Parameters& p, int slot) noexcept;

/** The slot holds a band that is switched on. */
bool isOn (const Parameters& p, int slot) noexcept;

/** True for codes 4 to 11 (the low and high cuts). */
bool isCutCode (int code) noexcept;
/** True for the low cuts: codes 4, 6, 7 and 8. */
bool isLowCutCode (int code) noexcept;
/** True for the high cuts: codes 5, 9, 10 and 11. */
bool isHighCutCode (int code) noexcept;

/** The slot's band: frequency clamped to 20 .. 20000 Hz, Q to 0.1 .. 30, no
    gain for a cut; an empty slot reads as {1000 Hz, Q 1, 0 dB, kind 0}.
    The kind is the code's magnitude (on or off).
*/
EqBand readBand (const Parameters& p, int slot) noexcept;

/** The first slot not in use, or -1 when all are. */
int firstFreeSlot (const Parameters& p) noexcept;

/** The first slot in use, or -1 when none is. */
int firstUsedSlot (const Parameters& p) noexcept;

/** Where a new band of a code starts: bells spread over the slots
    (40 x 400^((slot + 0.5) / 11) Hz), low shelf 150 Hz, high shelf 8 kHz,
    low cuts 80 Hz, high cuts 12 kHz.
*/
float defaultFrequency (int code, int slot) noexcept;

/** The fix a band belongs to (-1 none), by its kind code, frequency, Q and gain. */
int fixOfBand (int code, float hz, float q, float gainDb) noexcept;

/** The colour of a fix; grey for anything that is not a fix. */
juce::Colour fixColour (int fix) noexcept;

/** The name on a fix's tick ("Rumble", "Mud", ...); empty outside 0 to 10. */
const char* fixTickText (int fix) noexcept;

/** What a fix does, for its tick's tooltip; empty outside 0 to 10. */
const char* fixDescription (int fix) noexcept;

/** The order the ticks are shown in: Rumble, Plosives, Mud, Boxiness, Nasal,
    Harsh, Presence, Consonants, Crisp, Sibilance, Air.
*/
inline constexpr std::array<int, numSlots> tickOrder { 0, 9, 1, 2, 3, 10, 4, 8, 5, 7, 6 };
} // namespace eqslots
