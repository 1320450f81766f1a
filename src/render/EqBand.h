#pragma once

#include <cstdint>

//==============================================================================
/**
    One equaliser band: a bell, a shelf, a low or high cut of 6 to 48 dB per
    octave, or a smooth bump in log frequency.

    Nothing runs a band as a filter in time: the EQ stage multiplies spectra by
    its magnitude response and the views draw it, so gainAt() is the one
    definition of what a band does everywhere in the program.

    A plain value; every member function is pure and may run on any thread.
*/
struct EqBand
{
    /** The band's shapes. */
    enum Kind : std::int32_t
    {
        gaussian = 0,        /**< A bump in log frequency. */
        bell = 1,            /**< Peaking, second order. */
        lowShelf = 2,        /**< Second order. */
        highShelf = 3,       /**< Second order. */
        lowCut12 = 4,        /**< High-pass, 12 dB per octave. */
        highCut12 = 5,       /**< Low-pass, 12 dB per octave. */
        lowCut6 = 6,         /**< High-pass, 6 dB per octave. */
        lowCut24 = 7,        /**< High-pass, two second-order sections. */
        lowCut48 = 8,        /**< High-pass, four second-order sections. */
        highCut6 = 9,        /**< Low-pass, 6 dB per octave. */
        highCut24 = 10,      /**< Low-pass, two second-order sections. */
        highCut48 = 11,      /**< Low-pass, four second-order sections. */
    };

    float frequencyHz = 1000.0f; /**< Centre (bell, bump) or corner (shelves, cuts), Hz. */
    float q = 1.0f;              /**< Quality factor. */
    float gainDb = 0.0f;         /**< Gain of bells, shelves and bumps, dB; the cuts ignore it. */
    std::int32_t kind = gaussian; /**< One of Kind; any other value passes everything. */

    /** The band's gain at a frequency: the magnitude of its analogue
        prototype, in dB, never below -200. A bell gives exactly gainDb at its
        centre; a low cut of Q 0.7071 is 3 dB down at its corner; the multi-
        section cuts repeat the second-order response with the band's Q.
        Bells, shelves and bumps under 0.05 dB count as absent (0 everywhere).

        @param hz  frequency in Hz; at 0 or below the low cuts give -200, the rest 0
    */
    double gainAt (double hz) const noexcept;

    /** True for the low and high cuts (kinds 4 to 11). */
    static bool isCut (std::int32_t kind) noexcept { return kind >= lowCut12 && kind <= highCut48; }

    bool operator== (const EqBand&) const = default;
};

/** The slope of a cut kind in dB per octave: 6 for kinds 6 and 9, 24 for 7
    and 10, 48 for 8 and 11, and 12 for every other kind.
*/
int cutSlopeDb (std::int32_t kind) noexcept;
