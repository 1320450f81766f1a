#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vellora::test
{
/** The framework's reading of a text, the reference for what XML means to
    the program; null when the framework finds an error. Give it only texts
    our reader accepts: on others it can take for ever.
*/
inline std::unique_ptr<juce::XmlElement> frameworkParse (const juce::String& text)
{
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    return document.getLastParseError().isEmpty() ? std::move (root) : nullptr;
}

/** True when a character number in the text names no character (a
    surrogate, or above U+10FFFF): the framework writes such a number's
    bits as if it were one, where ours reads U+FFFD.
*/
inline bool namesANonCharacter (const juce::String& text)
{
    for (int at = text.indexOf ("&#"); at >= 0; at = text.indexOf (at + 2, "&#"))
    {
        const auto number = text.substring (at + 2).upToFirstOccurrenceOf (";", false, false);
        const auto code = number.startsWithIgnoreCase ("x") ? number.substring (1).getHexValue64() : number.getLargeIntValue();
        if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return true;
    }
    return false;
}
} // namespace vellora::test
