// A slider value shown as a cut: the texts both ways, and a slider that
// reads and shows them.

#include "ui/CutDisplay.h"

#include <gtest/gtest.h>

using namespace vellora::ui;

TEST (CutDisplay, TextsBothWays)
{
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } shown[] = {
        { 8.0, 1, "-8.0 dB" }, { 0.0, 1, "0 dB" }, { -3.0, 1, "0 dB" }, { 6.0, 0, "-6 dB" }, { 6.4, -2, "-6 dB" },
    };
    for (const auto& c : shown)
        EXPECT_EQ (cutValueText (c.value, c.decimals), c.text) << c.value;

    for (const auto* typed : { "-12", "12", "12 dB", " -12.0 dB" })
        EXPECT_EQ (cutValueFromText (typed), 12.0) << typed;

    juce::Slider slider;
    slider.setRange (0.0, 24.0, 0.1);
    slider.setTextValueSuffix (" dB");
    showAsCut (slider, 1);
    slider.setValue (8.0);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "-8.0 dB");
    EXPECT_EQ (slider.getValueFromText ("-12"), 12.0);
}
