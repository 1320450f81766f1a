#pragma once

#include <juce_core/juce_core.h>

#include <optional>

//==============================================================================
/*  Numbers read back from the settings file and from the XML values it holds.

    A value is taken only when the whole text (leading and trailing blanks
    aside) is one finite decimal number, in the forms readWholeDecimal()
    takes (those the framework's reader took). Anything else counts as
    missing, so the caller's default applies: "nan", "inf" and "1e999" would
    otherwise slip through every clamp (a NaN volume sends NaN samples to the
    sound card), and "abc" or "12abc" are not numbers the program wrote.
*/

/** The number a settings text holds, or nothing when it is not exactly one
    finite decimal number ("-15.5", " 3 ", "1e2" are numbers; "", "nan", "inf",
    "1e999", "abc" and "12abc" are not).
*/
std::optional<double> parseSettingsNumber (const juce::String& text);

/** The number stored under a key; nothing when the key is absent or its
    value is not a finite number (see parseSettingsNumber).
*/
std::optional<double> readSettingsNumber (const juce::PropertySet& settings, juce::StringRef key);

/** The number of an XML attribute; nothing when the attribute is absent or
    not a finite number (see parseSettingsNumber).
*/
std::optional<double> readSettingsNumber (const juce::XmlElement& element, juce::StringRef attribute);

/** A whole number stored under a key: the number with its fraction dropped
    (as the framework reads whole numbers) and limited to the int range, or
    `fallback` when the key is absent or its value is not a finite number.
*/
int readSettingsInt (const juce::PropertySet& settings, juce::StringRef key, int fallback);
