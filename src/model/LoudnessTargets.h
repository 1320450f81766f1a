#pragma once

//==============================================================================
/**
    The loudness tool's delivery targets, as the loudness panel hands them out.
    The render chain reads only `on`; the loudness measurement and the leveler
    curve read the rest. A plain value, copied whole.
*/
struct LoudnessTargets
{
    bool on = false;           /**< Loudness control is on (Render is down). */
    float integrated = -24.0f; /**< Integrated loudness target, LUFS. */
    float truePeak = -2.0f;    /**< True-peak ceiling, dBTP. */
    bool shortTermOn = false;  /**< Also hold a short-term or momentary maximum. */
    bool momentary = false;    /**< The maximum is momentary (400 ms), not short-term (3 s). */
    float shortTerm = -18.0f;  /**< The short-term or momentary maximum, LUFS. */
    float tolerance = 2.0f;    /**< Leveler tolerance and on-target band, LU. */
    bool gate = true;          /**< Measure with the gate ("Skip silence"). */
    bool evenOut = true;       /**< The leveler is on. */
    float maxBoost = 18.0f;    /**< Largest boost of the leveler curve, dB. */
    float maxCut = 12.0f;      /**< Largest cut of the leveler curve, dB. */
    bool tameStrays = true;    /**< Turn down stray loud moments. */
    float strayDb = 4.0f;      /**< How far a moment's peaks may stand above the talking's loud peaks, dB. */

    /** Compares every field except `on` (floats by value, so NaN never matches):
        the presets match targets this way, whether control is on or off.
    */
    bool operator== (const LoudnessTargets& other) const noexcept;
    bool operator!= (const LoudnessTargets& other) const noexcept { return ! operator== (other); }

    /** Compares all thirteen fields, `on` included, floats by value. */
    bool equalsIncludingOn (const LoudnessTargets& other) const noexcept;
};
