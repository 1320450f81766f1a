/*
 * Reads and classifies the EQ-fixes tool's eleven band slots, which sit flat in a parameter array
 * as four floats per slot: a signed kind code, frequency, Q and gain. codeOf is the one place a
 * slot's first float becomes an integer, so inUse, isOn and readBand all agree on what a stored
 * value means, even when it is NaN, infinite or fractional. fixOfBand sorts a band into one of the
 * eleven fixes, and the colour, tick name and tooltip lookups all index the same fixes table by
 * that number. kindMenu lists the kind codes in the order the band-kind menu shows them.
 */
#include "repair/EqBandSlots.h"

#include <algorithm>
#include <cmath>

namespace eqslots
{
namespace
{
// Limits readBand holds a band to; a non-finite frequency or Q is first replaced by 1000 Hz or Q
// 1, so these clamps only ever see finite values.
constexpr float minHz = 20.0f, maxHz = 20000.0f, minQ = 0.1f, maxQ = 30.0f;
// Slot i's values start at index 4 * i (code, Hz, Q, gain); VoiceToolView writes the same layout
// with a literal 4, so the two must stay equal.
constexpr int valuesPerSlot = 4;

// One named fix: the text on its tick, its colour as a JUCE ARGB value, and its tooltip text.
struct Fix
{
    const char* tick;
    juce::uint32 colour;
    const char* description;
};

// Indexed by fix number, so its order must match the enum in fixOfBand (rumble 0 through harsh 10)
// and the numbers in the header's tickOrder, which only reorders the display.
const std::array<Fix, numSlots> fixes { {
    { "Rumble", 0xffe0505a,
      "Low thumps and drone under the voice (desk knocks, traffic, air conditioning, handling). Takes out everything "
      "below the voice's own pitch." },
    { "Mud", 0xffff9a3c,
      "Muddy, woolly, boomy chest (often from being close to the microphone). A wide 2-4 dB cut in the low mids (about "
      "200-400 Hz for deeper voices, 300-600 Hz for higher ones). Never all of it: that's the warmth." },
    { "Boxiness", 0xffb07cff,
      "Hollow, cardboard-tube, small-room sound. A 2-3 dB cut at 300-500 Hz (a little higher for higher voices), at the "
      "resonance if one stands out." },
    { "Nasal", 0xffff6fb5,
      "Honky, nasal, telephone-like voice. A narrow 2-3 dB cut at 700 Hz-1.5 kHz, where this voice is most over." },
    { "Presence", 0xff4fd17a,
      "Distant or dull voice, words hard to make out. A wide 2-3 dB lift where this voice's presence is (about 2.5-5 "
      "kHz for deeper voices, 4-6 kHz for higher ones)." },
    { "Crisp", 0xff5b8cff,
      "Unclear, soft consonants. A little lift for clarity around 6 kHz (a little higher for higher voices)." },
    { "Air", 0xffd8e4ff,
      "Dark voice missing its sparkle. A wide 2-3 dB bell around 10 kHz (not a shelf); never on a noisy recording." },
    { "Sibilance", 0xfff2d24b,
      "Harsh, hissy \"s\" sounds. A steady cut where this voice's \"s\" is brightest (5-10 kHz), all the time. The "
      "Sibilance tool does it only on each \"s\", which is usually better." },
    { "Consonants", 0xff3fc6e0,
      "Spitty, sharp \"t\", \"k\" and \"ch\". A steady 2-3 dB cut at 2.5-5 kHz, all the time. The Consonants tool does "
      "it only on each one." },
    { "Plosives", 0xffb07a45,
      "Thumping \"p\" and \"b\" pops. A steady cut of the low end under the voice, all the time. The Plosives tool does "
      "it only on each pop." },
    { "Harsh", 0xffff5533,
      "Harsh, sharp, whistly voice: a ringing spot standing out at 2-4 kHz (often 3.5-3.8 kHz on a condenser mic). A "
      "narrow 2-3 dB cut right on it." },
} };
} // namespace

// Each entry's code is what a slot's first float stores; the menu order differs from code order so
// the low cuts sit together and the high cuts sit together, each in the order of the number in
// their name. Code 0 is the empty slot.
const std::array<KindEntry, 12> kindMenu { {
    { 0, "\xe2\x80\x94", false },
    { 1, "Bell", false },
    { 2, "Low shelf", false },
    { 3, "High shelf", true },
    { 6, "Low cut 6", false },
    { 4, "Low cut 12", false },
    { 7, "Low cut 24", false },
    { 8, "Low cut 48", true },
    { 9, "High cut 6", false },
    { 5, "High cut 12", false },
    { 10, "High cut 24", false },
    { 11, "High cut 48", false },
} };

int codeOf (const Parameters& p, int slot) noexcept
{
    // A NaN or infinite code reads as 0, an empty slot. Clamping to plus or minus 100 before
    // rounding keeps lround in range; for example -3.4 rounds to -3, a switched-off high shelf.
    const float v = p[(std::size_t) (slot * valuesPerSlot)];
    return std::isfinite (v) ? (int) std::lround (std::clamp (v, -100.0f, 100.0f)) : 0;
}

bool inUse (const Parameters& p, int slot) noexcept
{
    // Magnitude, because a negative code is a band that exists but is switched off; a rounded code
    // past 11, such as 12 or -50, counts as empty.
    const int c = std::abs (codeOf (p, slot));
    return c >= 1 && c <= 11;
}

bool isOn (const Parameters& p, int slot) noexcept
{
    // Needs inUse as well as a positive code, because a rounded code above 11 is positive yet
    // holds no band.
    return inUse (p, slot) && codeOf (p, slot) > 0;
}

bool isCutCode (int code) noexcept
{
    // readBand reports no gain for these codes.
    return code >= 4 && code <= 11;
}

bool isLowCutCode (int code) noexcept
{
    return code == 4 || code == 6 || code == 7 || code == 8;
}

bool isHighCutCode (int code) noexcept
{
    return code == 5 || code == 9 || code == 10 || code == 11;
}

EqBand readBand (const Parameters& p, int slot) noexcept
{
    // Returns before touching the slot's other three floats, so their contents in an empty slot
    // never matter.
    if (! inUse (p, slot))
        return {};
    const auto base = (std::size_t) (slot * valuesPerSlot);
    const auto finiteOr = [] (float v, float fallback) { return std::isfinite (v) ? v : fallback; };
    EqBand band;
    // The kind drops the sign, so a switched-off band reads the same as a live one; isOn is what
    // tells them apart.
    band.kind = std::abs (codeOf (p, slot));
    band.frequencyHz = std::clamp (finiteOr (p[base + 1], 1000.0f), minHz, maxHz);
    band.q = std::clamp (finiteOr (p[base + 2], 1.0f), minQ, maxQ);
    // A cut's stored gain is ignored and reported as 0 dB.
    band.gainDb = isCutCode (band.kind) ? 0.0f : finiteOr (p[base + 3], 0.0f);
    return band;
}

int firstFreeSlot (const Parameters& p) noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (! inUse (p, i))
            return i;
    return -1;
}

int firstUsedSlot (const Parameters& p) noexcept
{
    for (int i = 0; i < numSlots; ++i)
        if (inUse (p, i))
            return i;
    return -1;
}

float defaultFrequency (int code, int slot) noexcept
{
    if (code == 2)
        return 150.0f;
    if (code == 3)
        return 8000.0f;
    if (isLowCutCode (code))
        return 80.0f;
    if (isHighCutCode (code))
        return 12000.0f;
    // Bells and any other code are spread evenly on a log scale between 40 Hz and 16 kHz across
    // the eleven slots: slot 0 gets 40 x 400^(0.5/11), about 52 Hz; slot 5 gets 40 x 400^0.5 = 800
    // Hz; slot 10 gets about 12.2 kHz.
    return 40.0f * std::pow (400.0f, ((float) slot + 0.5f) / (float) numSlots);
}

int fixOfBand (int code, float hz, float q, float gainDb) noexcept
{
    enum { rumble = 0, mud, boxiness, nasal, presence, crisp, air, sibilance, consonants, plosives, harsh };
    // The kind alone decides every cut and shelf; only bells go on to the frequency tests below.
    if (isLowCutCode (code))
        return rumble;
    if (code == 0 || isHighCutCode (code))
        return -1;
    if (code == 3)
        return hz >= 5000.0f ? air : -1;
    if (code == 2)
        return hz < 200.0f ? plosives : (hz < 400.0f ? mud : -1);

    // A cut first tries the narrower named problems: a narrow one (Q 2.5 and up) at 2 to 4.5 kHz
    // is Harsh, else 2.5 to 5 kHz is Consonants, else 4.5 to 11 kHz is Sibilance. For example, -3
    // dB at 3 kHz with Q 1 misses Harsh and lands on Consonants; with Q 3 it is Harsh.
    if (gainDb < 0.0f)
    {
        if (q >= 2.5f && hz >= 2000.0f && hz < 4500.0f)
            return harsh;
        if (hz >= 2500.0f && hz < 5000.0f)
            return consonants;
        if (hz >= 4500.0f && hz < 11000.0f)
            return sibilance;
    }
    // A boost, or a cut that matched none of the above, is sorted by frequency alone; below 160 Hz
    // no bell fix applies. For example, a +2 dB bell at 3 kHz is Presence.
    if (hz < 160.0f)
        return -1;
    if (hz < 300.0f)
        return mud;
    // Between 300 and 650 Hz the width decides: Q 1.3 or more is Boxiness, anything wider is Mud.
    if (hz < 650.0f)
        return q >= 1.3f ? boxiness : mud;
    if (hz < 1700.0f)
        return nasal;
    if (hz < 5000.0f)
        return presence;
    if (hz < 8500.0f)
        return crisp;
    return air;
}

juce::Colour fixColour (int fix) noexcept
{
    // Anything outside 0 to 10, including the -1 that fixOfBand returns for no fix, gets the grey
    // fallback.
    return juce::Colour (fix >= 0 && fix < numSlots ? fixes[(std::size_t) fix].colour : 0xff808080);
}

const char* fixTickText (int fix) noexcept
{
    return fix >= 0 && fix < numSlots ? fixes[(std::size_t) fix].tick : "";
}

const char* fixDescription (int fix) noexcept
{
    return fix >= 0 && fix < numSlots ? fixes[(std::size_t) fix].description : "";
}
} // namespace eqslots
