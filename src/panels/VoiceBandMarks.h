#pragma once

//==============================================================================
/**
    Where three tools work in the voice's spectrum, for the voice panel's
    chart: the plosive tool below a frequency, the consonant and sibilance
    tools above theirs. A frequency of 0 or less shows no band; each flag says
    whether that tool is switched on. A plain value.
*/
struct VoiceBandMarks
{
    float plosiveBelowHz = 0.0f;   /**< Top of the plosive band, Hz. */
    float consonantAboveHz = 0.0f; /**< Bottom of the consonant band, Hz. */
    float sibilanceFromHz = 0.0f;  /**< Bottom of the sibilance band, Hz. */
    bool plosiveOn = false;        /**< The plosive tool is switched on. */
    bool consonantOn = false;      /**< The consonant tool is switched on. */
    bool sibilanceOn = false;      /**< The de-esser is switched on. */
};
