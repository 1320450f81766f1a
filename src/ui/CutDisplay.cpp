/*
 * Formats and reads the text boxes of sliders whose value is a dB cut, and installs both
 * conversions on a slider so that typing and display stay matched.
 */
#include "ui/CutDisplay.h"

#include <cmath>

namespace vellora::ui
{
juce::String cutValueText (double value, int decimals)
{
    // The negated test also sends NaN to "0 dB", since every comparison with NaN is false.
    if (! (value > 0.0))
        return "0 dB";
    const auto number = decimals > 0 ? juce::String (value, decimals) : juce::String (juce::roundToInt (value));
    return "-" + number + " dB";
}

double cutValueFromText (const juce::String& text)
{
    // Keeping only digits and points drops any minus sign, so "-6 dB" reads as 6; text with no
    // digits reads as 0.
    return std::abs (text.retainCharacters ("0123456789.").getDoubleValue());
}

void showAsCut (juce::Slider& slider, int decimals)
{
    slider.setTextValueSuffix ({});
    slider.textFromValueFunction = [decimals] (double value) { return cutValueText (value, decimals); };
    slider.valueFromTextFunction = [] (const juce::String& text) { return cutValueFromText (text); };
    slider.updateText();
}

} // namespace vellora::ui
