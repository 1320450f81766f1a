/*
 * Every reader passes its stored text through parseSettingsNumber, which keeps readWholeDecimal's
 * value only when it is finite, so an absent key or attribute and an unusable value both come back
 * empty; readSettingsInt then adds its fallback and the conversion to int.
 */
#include "storage/SettingsNumber.h"

#include "storage/DecimalNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::optional<double> parseSettingsNumber (const juce::String& text)
{
    const auto value = readWholeDecimal (text);

    if (! value.has_value() || ! std::isfinite (*value))
        return std::nullopt;

    return value;
}

std::optional<double> readSettingsNumber (const juce::PropertySet& settings, juce::StringRef key)
{
    if (! settings.containsKey (key))
        return std::nullopt;
    return parseSettingsNumber (settings.getValue (key));
}

std::optional<double> readSettingsNumber (const juce::XmlElement& element, juce::StringRef attribute)
{
    if (! element.hasAttribute (attribute))
        return std::nullopt;
    return parseSettingsNumber (element.getStringAttribute (attribute));
}

int readSettingsInt (const juce::PropertySet& settings, juce::StringRef key, int fallback)
{
    constexpr auto low = (double) std::numeric_limits<int>::min(), high = (double) std::numeric_limits<int>::max();
    const auto value = readSettingsNumber (settings, key);
    // The value is clamped as a double before the cast, because casting a value outside the int
    // range is undefined: 3e10 gives 2147483647, and -7.9 truncates to -7.
    return value.has_value() ? (int) std::clamp (*value, low, high) : fallback;
}
