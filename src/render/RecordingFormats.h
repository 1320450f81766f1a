#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Registers every format a recording can be opened in: WAV (the default,
    and the one exports are written in), AIFF, FLAC, Ogg Vorbis, and MP3
    through Mpg123AudioFormat. Call it once on an empty manager.
*/
void registerRecordingFormats (juce::AudioFormatManager& formats);
