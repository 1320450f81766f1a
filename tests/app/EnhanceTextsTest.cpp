// Enhance's texts: the summary of what was found and the message of what an
// application turned on, with their singulars, their order and their hints.

#include "app/EnhanceTexts.h"

#include <gtest/gtest.h>

namespace
{
// The hint is expected whenever bleedFound is false, and it is left off when bleed was found.
const juce::String bleedHint = " (For bleed, give Bleed the other speaker's track first.)";
} // namespace

TEST (EnhanceTexts, FindingsSummary)
{
    struct Case
    {
        const char* name;
        EnhanceFindingCounts counts;
        juce::String expected;
    };

    // The hum is written with one decimal, so 59.96 becomes 60.0 Hz. The room is rounded to whole
    // decibels, so 38.4 becomes 38 dB.
    EnhanceFindingCounts typical;
    typical.clicks = 2;
    typical.sibilants = 12;
    typical.humHz = 59.96;
    typical.roomDb = 38.4f;

    // A count of 1 takes the singular, and the sibilance entry then drops "sounds".
    EnhanceFindingCounts singles;
    singles.clicks = singles.plosives = singles.consonants = singles.breaths = singles.sibilants = 1;
    singles.bleedFound = true;
    singles.musicFound = true;

    EnhanceFindingCounts plurals;
    plurals.plosives = 4;
    plurals.consonants = 2;
    plurals.breaths = 7;
    plurals.sibilants = 3;

    EnhanceFindingCounts quietRoom; // a room that rounds to 0 dB under the voice says nothing
    quietRoom.roomDb = 0.4f;

    // A negative room level is also left out, just like one rounding to 0 dB.
    EnhanceFindingCounts loudRoom;
    loudRoom.roomDb = -3.0f;

    // Findings are listed as clicks, plosives, consonants, breaths and sibilants, followed by hum
    // and room, then bleed and music.
    const Case cases[] = {
        { "typical", typical,
          "Found 2 clicks, 12 loud \"s\" sounds, hum at 60.0 Hz, the room 38 dB under the voice." + bleedHint },
        { "singulars, bleed and music", singles,
          "Found 1 click, 1 plosive, 1 harsh consonant, 1 breath, 1 loud \"s\", the other speaker leaking in, "
          "music under the voice." },
        { "plurals", plurals,
          "Found 4 plosives, 2 harsh consonants, 7 breaths, 3 loud \"s\" sounds." + bleedHint },
        { "nothing", {}, "Found nothing to fix." + bleedHint },
        { "room under half a decibel", quietRoom, "Found nothing to fix." + bleedHint },
        { "room above the voice", loudRoom, "Found nothing to fix." + bleedHint },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (describeEnhanceFindings (c.counts), c.expected);
    }
}

TEST (EnhanceTexts, MessageListsWhatIsOnInTheToolsOrder)
{
    EXPECT_EQ (describeEnhanceMessage (SessionSettings {}), "Enhanced: nothing to turn on at these amounts.");

    SessionSettings all;
    // Sets one tool's on flag and its two amounts. The tool's kind decides which amount the
    // message shows.
    const auto on = [&all] (int id, float a, float b)
    {
        auto& block = all.clean[(std::size_t) id];
        block.On = true;
        block.A = a;
        block.B = b;
    };
    // The message follows the tools' own order, not the order set here. For example, Hum comes
    // second and Plosives seventh.
    on (cleanClicks, 0.0f, 0.0f);
    on (cleanPlosives, 0.0f, 8.0f);
    on (cleanNoise, 6.5f, 0.0f);
    on (cleanReverb, 39.6f, 0.0f);
    // 5.5 is shown negated as −6 dB. Noise keeps one decimal (6.5 dB), while Reverb rounds 39.6 to
    // 40 %.
    on (cleanBreaths, 0.0f, 5.5f);   // halves round away from zero
    on (cleanEq, 35.0f, 0.0f);
    on (cleanCompressor, 25.0f, 0.0f);
    on (cleanTone, 12.0f, 0.0f);
    on (cleanMush, 50.0f, 0.0f);     // Enhance does not name the tools it leaves alone
    on (cleanConsonants, 50.0f, 0.0f);
    all.humOn = true;
    all.bleedOn = true;
    all.deEssOn = true;
    all.deEssMax = 3.0f;
    all.loudness.on = true;
    all.loudness.integrated = -16.0f;

    // Plosives, Hum and Bleed appear by name only. Sibilance shows its maximum with one decimal,
    // and loudness is shown as a whole number of LUFS.
    EXPECT_EQ (describeEnhanceMessage (all),
               "Turned on: Clicks, Hum, Noise 6.5 dB, Reverb 40 %, Breaths -6 dB, Bleed, Plosives, "
               "Sibilance (up to 3.0 dB), EQ 35 %, Compressor 25 %, Tone 12 %, Loudness -16 LUFS. "
               "Open any tool to see or change what it does.");

    // Loudness on its own is enough to produce the "Turned on" form.
    SessionSettings loudnessOnly;
    loudnessOnly.loudness.on = true;
    loudnessOnly.loudness.integrated = -19.0f;
    EXPECT_EQ (describeEnhanceMessage (loudnessOnly),
               "Turned on: Loudness -19 LUFS. Open any tool to see or change what it does.");
}
