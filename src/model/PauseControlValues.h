#pragma once

#include "model/PauseParams.h"

/** Item id of the pause-mode choice that keeps part of each long pause. */
inline constexpr int pauseModeKeepPart = 1;
/** Item id of the pause-mode choice that leaves only the padding. */
inline constexpr int pauseModeRemoveAll = 2;

//==============================================================================
/** The values of the Pauses controls as the window reads them: sliders give
    doubles, the pause-mode choice an item id.
*/
struct PauseControlValues
{
    double threshold = -45.0;  /**< Threshold slider, dB. */
    double minSpeech = 40.0;   /**< "Ignore blips under", ms. */
    double minGap = 500.0;     /**< "Cut pauses longer than", ms. */
    double pad = 100.0;        /**< "Keep padding", ms. */
    double keepPause = 350.0;  /**< The kept-room-tone / shorten-to slider, ms. */
    double fade = 10.0;        /**< The fade slider, ms. */
    int pauseModeId = pauseModeKeepPart; /**< Pause-mode choice: 1 keeps part of each pause, 2 all but the padding. */
    bool trimEnds = true;      /**< The trim toggle. */
};

/** The pause parameters of the controls' values. The window enables the
    keep-pause slider only when the result's keepPart is set.
*/
inline PauseParams readPauseParams (const PauseControlValues& controls)
{
    PauseParams params;
    params.threshold = (float) controls.threshold;
    params.minSpeech = (float) controls.minSpeech;
    params.minGap = (float) controls.minGap;
    params.pad = (float) controls.pad;
    params.keepPause = (float) controls.keepPause;
    params.fade = (float) controls.fade;
    params.keepPart = controls.pauseModeId == pauseModeKeepPart;
    params.trimEnds = controls.trimEnds;
    return params;
}
