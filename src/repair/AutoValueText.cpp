#include "repair/AutoValueText.h"

namespace
{
constexpr double atLowest = 0.000001; // a value this close above the lowest still counts as it
} // namespace

juce::String AutoValueText::operator() (double value) const
{
    if (! (value > lowest + atLowest))
        return text;
    return juce::String (juce::roundToInt (value)) + suffix;
}
