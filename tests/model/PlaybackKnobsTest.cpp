// The playback knobs: their value texts, the volume's gain and icon, and the
// pan stage's amount.

#include "model/PlaybackKnobs.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (PlaybackKnobs, VolumeTextsGainsAndIcons)
{
    struct Case
    {
        double db;
        const char* text;
        float gain;
        const char* icon;
    };
    // The gain is 10^(dB/20), so -9.9 dB gives 10^-0.495. At -60 dB or below, the text is "off",
    // the gain is 0 and the mute icon shows. The icon moves from max to low between -9.9 and -15,
    // and from low to very low between -30 and -45.
    const Case cases[] = {
        { 0.0, "0.0 dB", 1.0f, "volume-max.svg" },
        { -9.9, "-9.9 dB", (float) std::pow (10.0, -0.495), "volume-max.svg" },
        { -15.0, "-15.0 dB", (float) std::pow (10.0, -0.75), "volume-low.svg" },
        { -30.0, "-30.0 dB", (float) std::pow (10.0, -1.5), "volume-low.svg" },
        { -45.0, "-45.0 dB", (float) std::pow (10.0, -2.25), "volume-very-low.svg" },
        { -59.9, "-59.9 dB", (float) std::pow (10.0, -2.995), "volume-very-low.svg" },
        { -60.0, "off", 0.0f, "volume-mute.svg" },
        { -80.0, "off", 0.0f, "volume-mute.svg" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (volumeText (c.db), juce::String (c.text)) << c.db;
        EXPECT_FLOAT_EQ (volumeGain (c.db, false), c.gain) << c.db;
        // With the muted flag, the gain is 0 at every level.
        EXPECT_EQ (volumeGain (c.db, true), 0.0f) << "muted " << c.db;
        EXPECT_EQ (volumeIconName (c.db), juce::String (c.icon)) << c.db;
    }
    EXPECT_EQ (volumeGain (std::nan (""), false), 0.0f) << "no undefined gain reaches the sound";
    EXPECT_EQ (volumeTooltip ("off"), juce::String ("Playback volume: off. Only affects what you hear, never the saved "
                                                    "file. Drag up or down. Double-click to reset to 0 dB."));
}

TEST (PlaybackKnobs, VolumeFromText)
{
    // Text is read without regard to case or surrounding spaces. "off", "nan" and values too
    // negative to hold read as -60, text with no number reads as 0, and a "dB" suffix may follow
    // with or without a space.
    EXPECT_EQ (volumeFromText (" OFF "), -60.0);
    EXPECT_EQ (volumeFromText ("off"), -60.0);
    EXPECT_EQ (volumeFromText ("-12.5 dB"), -12.5);
    EXPECT_EQ (volumeFromText ("-3"), -3.0);
    EXPECT_EQ (volumeFromText ("loud"), 0.0);
    EXPECT_EQ (volumeFromText ("nan"), -60.0);
    EXPECT_EQ (volumeFromText ("-1e9999999999 dB"), -60.0);
    EXPECT_EQ (volumeFromText ("+.5e1dB"), 5.0);
}

TEST (PlaybackKnobs, PanTextsAndAmounts)
{
    // A tiny offset such as 0.2 reads "Pan centre", unlike exact 0, which reads "Pan C".
    EXPECT_EQ (panText (0.0), juce::String ("Pan C"));
    EXPECT_EQ (panText (-20.0), juce::String ("Pan L 20"));
    EXPECT_EQ (panText (50.0), juce::String ("Pan R 50"));
    EXPECT_EQ (panText (0.2), juce::String ("Pan centre"));

    // The amount is the value divided by 50 and held within -1 to 1, so 25 gives 0.5 and 80 gives
    // 1. NaN gives 0.
    EXPECT_EQ (panAmount (25.0), 0.5f);
    EXPECT_EQ (panAmount (-50.0), -1.0f);
    EXPECT_EQ (panAmount (80.0), 1.0f);
    EXPECT_EQ (panAmount (std::nan ("")), 0.0f);

    EXPECT_TRUE (panTooltip (0.0).startsWith ("Playback pan: centre. Only affects what you hear"));
    EXPECT_TRUE (panTooltip (20.0).startsWith ("Playback pan: R 20. "));
    EXPECT_TRUE (panTooltip (20.0).endsWith ("Double-click for the middle."));
}
