/*
 * Tests describeChange, which lists the differences between two session settings as
 * comma-separated parts. Each case starts both sides from fresh settings, applies an optional edit
 * to each and compares the text. The tests cover the wording of each field and the fallback
 * "Change" for differences no part names. They also cover wording that depends on ChangeWording
 * (output mode, detected hum, sample rate), the arrow as one character, NaN, kept pauses named by
 * time, and ranges that grew or shrank.
 */
#include "model/ChangeDescription.h"
#include "model/DisplayText.h"
#include "support/FreshSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using Edit = std::function<void (SessionSettings&)>;

/** The arrow written out as the user sees it. */
juce::String withArrows (const char* text)
{
    // Lets expected texts be written with a plain " -> "; ArrowIsOneUtf8Character pins down the
    // bytes actually produced.
    return juce::String (text).replace (" -> ", arrowSeparator());
}

// An empty Edit leaves that side at its fresh defaults.
juce::String describe (const Edit& before, const Edit& after, const ChangeWording& wording = {})
{
    // Both sides start from the same fresh settings, so only the edited fields can differ.
    auto b = vellora::test::freshSettings();
    auto a = vellora::test::freshSettings();
    if (before)
        before (b);
    if (after)
        after (a);
    return describeChange (b, a, wording);
}
} // namespace

TEST (ChangeDescription, EachFieldHasItsWords)
{
    struct Case
    {
        const char* expected; // " -> " stands for the arrow
        Edit before, after;
    };
    // Defaults implied by the cases include a threshold of -45.0 dB, padding of 100 ms and a
    // minimum gap of 500 ms. A value of 1234567 is written with six significant digits as
    // 1.23457e+06. When the threshold changes along with the auto threshold toggle, only the
    // threshold part appears. Going from pause mode 2 back to the default names the default mode's
    // own label.
    const Case cases[] = {
        { "Threshold -45.0 -> -42.5 dB, Padding 100 -> 120 ms", {}, [] (auto& s) { s.threshold = -42.5f; s.pad = 120.0f; } },
        { "Cut pauses longer than 500 -> 750 ms", {}, [] (auto& s) { s.minGap = 750.0f; } },
        { "Fades 10 -> 12.5 ms", {}, [] (auto& s) { s.fade = 12.5f; } },
        { "Shorten pauses to 350 -> 400 ms", {}, [] (auto& s) { s.keepPause = 400.0f; } },
        { "Ignore blips under 40 -> 1.23457e+06 ms", {}, [] (auto& s) { s.minSpeech = 1234567.0f; } },
        { "Pauses: Remove pauses", {}, [] (auto& s) { s.pauseMode = 2; } },
        { "Pauses: Shorten pauses to", [] (auto& s) { s.pauseMode = 2; }, {} },
        { "Trim start / end off", {}, [] (auto& s) { s.trimEnds = false; } },
        { "Pauses off", {}, [] (auto& s) { s.bypass = true; } },
        { "Pauses on", [] (auto& s) { s.bypass = true; }, {} },
        { "Auto threshold off", [] (auto& s) { s.autoThreshold = true; }, {} },
        { "Auto threshold on", {}, [] (auto& s) { s.autoThreshold = true; } },
        { "Threshold -45.0 -> -40.0 dB", [] (auto& s) { s.autoThreshold = true; }, [] (auto& s) { s.threshold = -40; } },
        { "Threshold -45.0 -> -38.2 dB", {}, [] (auto& s) { s.threshold = -38.2f; s.autoThreshold = true; } },
        { "Loudness rendered", {}, [] (auto& s) { s.loudness.on = true; } },
        { "Loudness off", [] (auto& s) { s.loudness.on = true; }, {} },
        { "Integrated -24.0 -> -16.0 LUFS, True peak -2.0 -> -1.0 dBTP", {}, [] (auto& s) { s.loudness.integrated = -16; s.loudness.truePeak = -1; } },
        { "Loudness tolerance 2.0 -> 1.5 LU, Strays 4.0 -> 6.0 dB", {}, [] (auto& s) { s.loudness.tolerance = 1.5f; s.loudness.strayDb = 6; } },
        { "Short-term max -18.0 -> -20.0 LUFS", {}, [] (auto& s) { s.loudness.shortTerm = -20; } },
        { "Momentary max -18.0 -> -20.0 LUFS, Loudness options", {}, [] (auto& s) { s.loudness.shortTerm = -20; s.loudness.momentary = true; } },
        { "Loudness options", {}, [] (auto& s) { s.loudness.gate = false; s.loudness.evenOut = false; s.loudness.tameStrays = false; } },
        { "Loudness options", {}, [] (auto& s) { s.loudness.shortTermOn = true; } },
        { "Hum removal on, Hum frequency detected (60.00 Hz), Hum harmonics 4 -> 6, Other tones removed", {},
          [] (auto& s) { s.humOn = true; s.humFrequency = 1; s.humHarmonics = 6; s.humTones = true; } },
        { "Hum frequency 50 Hz, Other tones kept", [] (auto& s) { s.humTones = true; }, [] (auto& s) { s.humFrequency = 2; } },
        { "Sibilance reduction on, Sibilance sensitivity 50 -> 65 %, Sibilance maximum 8.0 -> 10.0 dB, Sibilance above 5.0 -> 6.5 kHz", {},
          [] (auto& s) { s.deEssOn = true; s.deEssSensitivity = 65; s.deEssMax = 10; s.deEssFrom = 6500; } },
        { "Voice track 100 -> 90 %, Background track 0 -> 20 %, Music track 100 -> 50 %", {},
          [] (auto& s) { s.voiceLevel = 90; s.backgroundLevel = 20; s.musicLevel = 50; } },
        { "Bleed removal on, Bleed sensitivity 50 -> 12.5 %", {}, [] (auto& s) { s.bleedOn = true; s.bleedSensitivity = 12.5f; } },

        // The clean tools take their words from the tool table.
        { "Repair clicks on", {}, [] (auto& s) { s.clean[cleanClicks].On = true; } },
        { "Soften harsh consonants off", [] (auto& s) { s.clean[cleanConsonants].On = true; }, {} },
        { "Plosives reduction 15.0 -> 12.0 dB, Plosives below 50 -> 150 Hz", {},
          [] (auto& s) { s.clean[cleanPlosives].B = 12; s.clean[cleanPlosives].C = 150; } },
        { "Reverb room 0.50 -> 0.75 s", {}, [] (auto& s) { s.clean[cleanReverb].B = 0.75f; } },
        { "Apply the EQ on, EQ fixes -1 -> 5, EQ voice 0 -> 3", {},
          [] (auto& s) { s.clean[cleanMush].On = true; s.clean[cleanMush].B = 5; s.clean[cleanMush].C = 3; } },
        { "Clicks sensitivity 50 -> 70 %, Noise reduction 10.0 -> 12.5 dB", {},
          [] (auto& s) { s.clean[cleanClicks].A = 70; s.clean[cleanNoise].A = 12.5f; } },

        // Differences no part covers.
        { "Change", {}, {} },
        { "Change", {}, [] (auto& s) { s.loudness.maxBoost = 12; s.loudness.maxCut = 6; } },
        { "Change", {}, [] (auto& s) { s.clean[cleanCompressor].Values[0] = -20; } },
        { "Change", {}, [] (auto& s) { s.clean[cleanNoise].B = 3; } },        // noise has one slider
        { "Change", {}, [] (auto& s) { s.clean[cleanClicks].Option = true; } }, // no tool has an option toggle
        { "Change", {}, [] (auto& s) { s.clean[cleanBreaths].Manual = true; } },

        // Several fields: the parts come in a fixed order.
        { "Threshold -45.0 -> -40.0 dB, Pauses off, Loudness rendered, Repair clicks on, Kept a cut section", {},
          [] (auto& s) { s.keepRanges.add ({ 0, 10 }); s.clean[cleanClicks].On = true; s.loudness.on = true; s.bypass = true; s.threshold = -40; } },
    };

    // Streaming the expected text makes a failure name its case.
    for (const auto& c : cases)
        EXPECT_EQ (describe (c.before, c.after), withArrows (c.expected)) << c.expected;
}

TEST (ChangeDescription, WordsFollowTheWindowAsItStands)
{
    // Mute output mode changes the pause wording, and the detected hum frequency is shown with two
    // decimals.
    ChangeWording muting;
    muting.outputMode = outputModeMute;
    muting.detectedHumHz = 59.94;

    // Hum frequency 1 is worded as detected, using the frequency from the wording rather than the
    // 60.00 Hz seen in the other test.
    EXPECT_EQ (describe ({}, [] (auto& s) { s.humFrequency = 1; }, muting), "Hum frequency detected (59.94 Hz)");

    EXPECT_EQ (describe ({}, [] (auto& s) { s.keepPause = 400; }, muting), withArrows ("Leave room tone 350 -> 400 ms"));
    EXPECT_EQ (describe ({}, [] (auto& s) { s.pauseMode = 2; }, muting), "Pauses: Full silence");
    // The same pause mode change read in reverse names the default mode, which under muting is
    // "Leave room tone".
    EXPECT_EQ (describe ([] (auto& s) { s.pauseMode = 2; }, {}, muting), "Pauses: Leave room tone");
}

TEST (ChangeDescription, ArrowIsOneUtf8Character)
{
    const auto text = describe ({}, [] (auto& s) { s.pad = 120; });
    EXPECT_EQ (text.toStdString(), "Padding 100 \xe2\x86\x92 120 ms");
    // "Padding 100 " is 12 characters, the arrow 1 and " 120 ms" 7, giving 20; counted in bytes it
    // would be 22.
    EXPECT_EQ (text.length(), 20) << "the arrow counts as one character";
}

// NaN never equals itself, so identical NaN thresholds still produce a Threshold part.
TEST (ChangeDescription, NaNAlwaysCountsAsADifference)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const auto text = describe ([] (auto& s) { s.threshold = nan; }, [] (auto& s) { s.threshold = nan; });
    EXPECT_TRUE (text.startsWith ("Threshold ")) << text;
}

TEST (ChangeDescription, KeptPausesAreNamedByTheirTimes)
{
    // At 48 kHz: 1 s, 65.3 s, 3725 s.
    const std::vector<std::int64_t> three { 48000, 3134400, 178800000 };

    // At 48000 samples per second: 48000 is 1 s, giving 0:01.0; 3134400 is 65.3 s, giving 1:05.3;
    // 178800000 is 3725 s, giving 1:02:05.0 with an hour field.
    EXPECT_EQ (describe ({}, [&] (auto& s) { s.keptPauses = three; }),
               "Kept the pause at 0:01.0, Kept the pause at 1:05.3, Kept the pause at 1:02:05.0");

    // Un-keeping three pauses at once names only the first.
    EXPECT_EQ (describe ([&] (auto& s) { s.keptPauses = three; }, {}), "Cut the pause at 0:01.0 again")
        << "un-keeping several names only the first";

    // Replacing 48000 with 96000 reads as one kept and one cut again, with the kept pause listed
    // first.
    EXPECT_EQ (describe ([] (auto& s) { s.keptPauses = { 48000 }; }, [] (auto& s) { s.keptPauses = { 96000 }; }),
               "Kept the pause at 0:02.0, Cut the pause at 0:01.0 again");

    ChangeWording slower;
    slower.sampleRate = 44100.0;
    // 441000 samples at 44100 per second are 10 s.
    EXPECT_EQ (describe ({}, [] (auto& s) { s.keptPauses = { 441000 }; }, slower), "Kept the pause at 0:10.0");
}

TEST (ChangeDescription, RangesSayWhetherTheyGrewOrShrank)
{
    struct Case
    {
        std::vector<Interval> before, after;
        const char* kept;
        const char* removed;
    };
    // Only a shrink in total length reads as undoing; a move of equal length takes the growing
    // wording, and identical sets fall back to "Change".
    const Case cases[] = {
        { {}, { { 100, 200 } }, "Kept a cut section", "Removed a section" },
        { { { 100, 200 } }, {}, "Cut a kept section again", "Brought a removed section back" },
        { { { 100, 200 } }, { { 100, 150 } }, "Cut a kept section again", "Brought a removed section back" },
        { { { 100, 200 } }, { { 300, 400 } }, "Kept a cut section", "Removed a section" }, // same total length
        { { { 100, 200 } }, { { 100, 200 } }, "Change", "Change" },
    };

    for (const auto& c : cases)
    {
        const auto before = IntervalSet::fromIntervals (c.before);
        const auto after = IntervalSet::fromIntervals (c.after);
        // Each case runs once for kept ranges and once for removed ranges, because the two have
        // their own words.
        EXPECT_EQ (describe ([&] (auto& s) { s.keepRanges = before; }, [&] (auto& s) { s.keepRanges = after; }), c.kept);
        EXPECT_EQ (describe ([&] (auto& s) { s.removeRanges = before; }, [&] (auto& s) { s.removeRanges = after; }), c.removed);
    }
}
