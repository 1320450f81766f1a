#include "storage/SettingsNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::optional<double> parseSettingsNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    // The framework's reader never depends on the locale's decimal mark; it
    // stops at the first character that is not part of the number.
    auto position = trimmed.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (position);

    if (! position.isEmpty() || ! std::isfinite (value))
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
    return value.has_value() ? (int) std::clamp (*value, low, high) : fallback;
}
