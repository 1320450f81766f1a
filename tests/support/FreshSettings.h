#pragma once

#include "model/SessionSettings.h"

namespace vellora::test
{
/** A settings record as a freshly opened recording's controls give it: the
    Pauses controls at their starting values and every clean tool with its
    own defaults.
*/
inline SessionSettings freshSettings()
{
    SessionSettings s;
    s.threshold = -45.0f;
    s.minGap = 500.0f;
    s.pad = 100.0f;
    s.keepPause = 350.0f;
    s.minSpeech = 40.0f;

    for (int id = 0; id < numCleanTools; ++id)
        s.clean[(std::size_t) id] = defaultCleanToolSettings (id);

    return s;
}
} // namespace vellora::test
