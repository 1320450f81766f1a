#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    A text read from bytes that should be UTF-8 but may hold a few that are
    not, as a Latin-1 editor or an older tool leaves them (0xE9 for "é").

    Every byte that is not part of a well-formed UTF-8 sequence (a stray
    continuation byte, a lead byte without its continuation bytes, an overlong
    form, a surrogate, a code point above U+10FFFF) is replaced by U+FFFD, one
    for each byte; everything else is kept as it is. The result is always
    well-formed, so a parser that takes the bytes as UTF-8 reads all of it.
*/
struct Utf8Repair
{
    juce::String text;     /**< The text, with each bad byte replaced by U+FFFD. */
    int replacedBytes = 0; /**< How many bytes were replaced; 0 when the bytes were well-formed UTF-8. */
};

/** Reads `size` bytes as UTF-8, replacing the bad ones (see Utf8Repair). */
Utf8Repair repairUtf8 (const void* data, size_t size);

/** A text holding exactly the given bytes, whether or not they are UTF-8. */
juce::String textOfBytes (const char* start, const char* end);

/** True when a text's bytes are well-formed UTF-8 throughout.

    A text the program makes itself always is; a file name from a folder
    listing need not be: the framework keeps such a name's bytes as they
    are, and every text function that walks its characters reads other
    characters from them.
*/
bool isWellFormedUtf8 (const juce::String& text);

/** The code points of a text's bytes, each byte that is not part of a
    well-formed UTF-8 sequence standing for itself as U+DC00 + the byte (a
    lone low surrogate from U+DC80 to U+DCFF, which no well-formed text
    holds). Different bytes always give different code points, and a
    well-formed text gives just its characters.
*/
std::u32string codePointsKeepingBadBytes (const juce::String& text);

/** codePointsKeepingBadBytes(), each code point lower-cased one by one, as
    the program compares and keys paths ignoring letter case: a bad byte's
    code point matches only the same byte.
*/
std::u32string lowerCaseCodePointsKeepingBadBytes (const juce::String& text);

/** The text of such code points: each one from U+DC80 to U+DCFF back as the
    byte it stands for, every other written as UTF-8. For any text,
    textOfCodePoints (codePointsKeepingBadBytes (text)) holds its bytes.
*/
juce::String textOfCodePoints (const std::u32string& codePoints);

/** Reads the bytes of a text from outside the program (a file, a server's
    answer) as the framework's XML and JSON parsers must be given it: always
    well-formed, since they step over a lead byte's continuation bytes without
    looking for the end of the text.

    A text that starts with a UTF-16 byte order mark is read as UTF-16 (as the
    framework reads such a file), each unpaired surrogate and an odd last byte
    counting as one bad byte; any other is read as UTF-8 after its byte order
    mark, if it has one. Bad bytes are replaced as repairUtf8() does.
*/
Utf8Repair readTextFromOutside (const void* data, size_t size);
