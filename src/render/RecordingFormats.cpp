#include "render/RecordingFormats.h"

#include "render/Mpg123AudioFormat.h"

void registerRecordingFormats (juce::AudioFormatManager& formats)
{
    // The framework's basic set is built without its own MP3 decoder; MP3 is
    // decoded by libmpg123 instead.
    formats.registerBasicFormats();
    formats.registerFormat (new Mpg123AudioFormat(), false);
}
