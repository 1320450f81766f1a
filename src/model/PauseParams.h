#pragma once

//==============================================================================
/** The parameters that pause detection and the edit plan read, filled from
    the Pauses controls. Durations in ms, the threshold in dB.
*/
struct PauseParams
{
    float threshold = -45.0f;  /**< A block quieter than this counts as pause, dB. */
    float minSpeech = 40.0f;   /**< Shortest sound that counts as speech, ms. */
    float minGap = 500.0f;     /**< Shortest pause that is cut, ms. */
    float pad = 100.0f;        /**< Audio kept next to the words on each side of a cut, ms. */
    bool keepPart = true;      /**< Part of each pause stays (pause mode 1). */
    float keepPause = 350.0f;  /**< How much of each long pause stays when keepPart, ms. */
    bool trimEnds = true;      /**< Also cut the silence before the first and after the last word. */
    float fade = 10.0f;        /**< Fade length of each cut, ms. */
};
