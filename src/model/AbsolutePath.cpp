#include "model/AbsolutePath.h"

namespace
{
bool isAbsolutePathText (const juce::String& text)
{
   #if JUCE_WINDOWS
    // "\dir", "/dir", "\\server\share", "C:", "C:\dir" or "C:/dir".
    if (text.startsWithChar ('\\') || text.startsWithChar ('/'))
        return true;

    return text.length() >= 2 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':'
        && (text.length() == 2 || text[2] == '\\' || text[2] == '/');
   #else
    return text.startsWithChar ('/');
   #endif
}
} // namespace

juce::File fileFromAbsolutePath (const juce::String& pathText)
{
    if (! isAbsolutePathText (pathText))
        return {};

    return juce::File (pathText);
}
