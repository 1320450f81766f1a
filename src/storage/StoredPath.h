#pragma once

#include <juce_core/juce_core.h>

#include <optional>

//==============================================================================
/**
    A file's path as the program's files keep it: as text that reads back
    byte for byte.

    Our files (session documents, projects, the settings) are XML, which
    holds only UTF-8 text, while a file name on this system may be any bytes:
    names from old archives, USB sticks or other systems often hold Latin-1
    bytes such as 0xE9 for "é". The framework keeps such a name's bytes in
    its path, so the file lists, opens and plays, but its XML writer reads
    them as other characters (0xE9 before '.' as a tab, 0x80 or 0xE0 as the
    end of the text), and the path would read back as another one.

    Nor does XML 1.0 hold every character: a name may hold a control
    character (a \x01 left by a tool, say), which the framework's writer
    writes as "&#1;", and no XML reader but ours opens such a file.

    So a path that is XML text (UTF-8 holding only characters XML carries,
    isXmlText()) is kept as the text it is, exactly as before; any other is
    kept as a readable stand-in, each byte that isn't UTF-8 and each
    character XML can't carry shown as U+FFFD, beside its bytes escaped in
    plain ASCII. Readers that know only the text (earlier versions, other
    XML tools) read the stand-in, which names no file; ours take the bytes
    back where they agree with the text.
*/
struct StoredPath
{
    juce::String text;  /**< The path itself when it is XML text; else its stand-in. */
    juce::String bytes; /**< Empty when the path is XML text; else its bytes as escapePathBytes() writes them. */
};

/** How a path is kept as text (see StoredPath). */
StoredPath storePath (const juce::String& path);

/** The path kept as `text` and `bytes` by storePath(): the escaped bytes
    when they are well-formed and `text` is their stand-in, as storePath()
    makes it or as earlier versions made it (standInOfEarlierVersions()),
    so that a text rewritten without its bytes, by an earlier version or by
    hand, is never paired with bytes of another path; otherwise `text`.
*/
juce::String readStoredPath (const juce::String& text, const juce::String& bytes);

/** The stand-in earlier versions kept for a path that isn't UTF-8: each
    byte that isn't UTF-8 shown as U+FFFD, and every character else as it
    is, a control character among them. Files they wrote hold it beside the
    path's bytes; it is only ever read, never written.
*/
juce::String standInOfEarlierVersions (const juce::String& path);

/** A path's bytes as printable ASCII: '%' and every byte outside the
    printable ASCII range (space to '~') are written as '%' and two
    upper-case hexadecimal digits, everything else as it is.
    "/m/caf\xe9.wav" gives "/m/caf%E9.wav".
*/
juce::String escapePathBytes (const juce::String& path);

/** The bytes escapePathBytes() wrote (either letter case is taken in the
    hexadecimal digits); nothing when the text holds anything else, an
    unfinished or non-hexadecimal escape, an escaped zero byte or no bytes.
*/
std::optional<juce::String> unescapePathBytes (const juce::String& escaped);

/** The file of a path's readable stand-in: the file itself when its path is
    XML text. What the program shows or proposes in place of a name that
    isn't, and all the framework's name functions may be used on.
*/
juce::File readableFile (const juce::File& file);

/** A file's name to show the user: the name itself, or the name of its
    readable stand-in when it isn't XML text (see StoredPath). (The framework's
    getFileName() reads such a name as characters, and may write past the
    room it makes for the text.)
*/
juce::String readableFileName (const juce::File& file);

/** True when two texts hold the same bytes. (The framework's comparison
    walks characters, and reads texts of different bytes that aren't UTF-8
    as equal.)
*/
bool sameBytes (const juce::String& a, const juce::String& b);

/** True when two paths are the same ignoring letter case, as the program
    compares paths: String::equalsIgnoreCase() when both are UTF-8; else
    their code points lower-cased one by one
    (lowerCaseCodePointsKeepingBadBytes()), so that a byte that isn't UTF-8
    matches only the same byte.
*/
bool samePathIgnoringCase (const juce::String& a, const juce::String& b);

/** True when two paths name one file as this system reads names: the same
    bytes where file names tell letter case apart (Linux), and the same
    ignoring case where they don't (samePathIgnoringCase()).
*/
bool samePath (const juce::String& a, const juce::String& b);
