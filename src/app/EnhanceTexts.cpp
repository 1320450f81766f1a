/*
 * Builds two one-line texts for the enhance step. describeEnhanceFindings lists what the analysis
 * counted, and describeEnhanceMessage lists the tools the settings have turned on, with their main
 * amounts.
 */
#include "app/EnhanceTexts.h"

namespace
{
juce::String countOf (std::int32_t n, const char* singular, const char* plural)
{
    // Singular only for exactly 1: "1 click", but "0 clicks" and "2 clicks".
    return juce::String (n) + " " + (n == 1 ? singular : plural);
}

juce::String whole (float value)
{
    return juce::String (juce::roundToInt (value));
}
} // namespace

juce::String describeEnhanceFindings (const EnhanceFindingCounts& c)
{
    juce::StringArray items;
    if (c.clicks > 0)
        items.add (countOf (c.clicks, "click", "clicks"));
    if (c.plosives > 0)
        items.add (countOf (c.plosives, "plosive", "plosives"));
    if (c.consonants > 0)
        items.add (countOf (c.consonants, "harsh consonant", "harsh consonants"));
    if (c.breaths > 0)
        items.add (countOf (c.breaths, "breath", "breaths"));
    if (c.sibilants > 0)
        items.add (countOf (c.sibilants, "loud \"s\"", "loud \"s\" sounds"));
    // The hum frequency keeps one decimal, as in "hum at 50.0 Hz".
    if (c.humHz.has_value())
        items.add ("hum at " + juce::String (*c.humHz, 1) + " Hz");
    if (c.bleedFound)
        items.add ("the other speaker leaking in");
    if (c.musicFound)
        items.add ("music under the voice");

    // A room level that rounds to nothing says nothing about the room.
    if (c.roomDb.has_value() && juce::roundToInt (*c.roomDb) > 0)
        items.add ("the room " + whole (*c.roomDb) + " dB under the voice");

    // Counts of 2 clicks and 1 breath, and nothing else, give "Found 2 clicks, 1 breath."; all
    // counts empty gives "Found nothing to fix."
    auto text = "Found " + (items.isEmpty() ? juce::String ("nothing to fix") : items.joinIntoString (", ")) + ".";
    // The hint is added whenever no bleed was found, even when nothing else was.
    if (! c.bleedFound)
        text << " (For bleed, give Bleed the other speaker's track first.)";
    return text;
}

juce::String describeEnhanceMessage (const SessionSettings& s)
{
    // Looks up a clean tool's settings in s.clean by its tool id.
    const auto tool = [&s] (int id) -> const CleanToolSettings& { return s.clean[(std::size_t) id]; };

    juce::StringArray items;
    if (tool (cleanClicks).On)
        items.add ("Clicks");
    if (s.humOn)
        items.add ("Hum");
    if (tool (cleanNoise).On)
        items.add ("Noise " + juce::String (tool (cleanNoise).A, 1) + " dB");
    if (tool (cleanReverb).On)
        items.add ("Reverb " + whole (tool (cleanReverb).A) + " %");
    // The breath reduction comes from B and is shown with a minus sign: B = 12 gives "Breaths -12
    // dB".
    if (tool (cleanBreaths).On)
        items.add ("Breaths -" + whole (tool (cleanBreaths).B) + " dB");
    if (s.bleedOn)
        items.add ("Bleed");
    if (tool (cleanPlosives).On)
        items.add ("Plosives");
    // The de-esser's ceiling keeps one decimal, as in "Sibilance (up to 6.0 dB)".
    if (s.deEssOn)
        items.add ("Sibilance (up to " + juce::String (s.deEssMax, 1) + " dB)");
    if (tool (cleanEq).On)
        items.add ("EQ " + whole (tool (cleanEq).A) + " %");
    if (tool (cleanCompressor).On)
        items.add ("Compressor " + whole (tool (cleanCompressor).A) + " %");
    if (tool (cleanTone).On)
        items.add ("Tone " + whole (tool (cleanTone).A) + " %");
    if (s.loudness.on)
        items.add ("Loudness " + whole (s.loudness.integrated) + " LUFS");

    // Reached only when no tool at all is on.
    if (items.isEmpty())
        return "Enhanced: nothing to turn on at these amounts.";
    return "Turned on: " + items.joinIntoString (", ") + ". Open any tool to see or change what it does.";
}
