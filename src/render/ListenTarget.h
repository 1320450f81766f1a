#pragma once

#include <cstdint>

//==============================================================================
/**
    The tool whose headphones are on, as a plain number: 0 none; 1 hum,
    2 sibilance, 3 bleed, 4 clicks, 5 plosives, 6 noise, 7 reverb, 8 breaths,
    9 consonants, 10 eq, 11 compressor, 12 tone, 13 mush, 14 boxiness,
    15 background only, 16 music only. Any other value counts as none.
*/
using ListenTarget = std::int32_t;

/** Names for the listen targets. */
enum ListenTargetId : ListenTarget
{
    listenNone = 0,
    listenHum = 1,
    listenSibilance = 2,
    listenBleed = 3,
    listenClicks = 4,
    listenPlosives = 5,
    listenNoise = 6,
    listenReverb = 7,
    listenBreaths = 8,
    listenConsonants = 9,
    listenEq = 10,
    listenCompressor = 11,
    listenTone = 12,
    listenMush = 13,
    listenBoxiness = 14,
    listenBackground = 15,
    listenMusic = 16,
};

/** The place in the render chain of the stage a target listens to:
    0 click repair, 1 plosives, 2 hum removal, 3 noise and de-reverb,
    4 de-essing and consonants, 5 breaths, 6 bleed mute, 7 EQ, 8 compressor,
    9 tone. Stages at or before it work, later ones are bypassed. Returns
    notListening (100) for none, the two output-mix targets and any value
    that is not a target.
*/
std::int32_t stagePositionOf (ListenTarget target) noexcept;

/** The position stagePositionOf gives when no single stage is listened to. */
inline constexpr std::int32_t notListening = 100;
