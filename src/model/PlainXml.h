#pragma once

//==============================================================================
/**
    What the program's own XML files (session documents, the settings file and
    the XML stored in its values) can be checked against before the
    framework's parser sees them.

    The parser goes one level of recursion deeper for every nested element,
    so a file nested a few hundred thousand levels deep overflows the stack;
    it expands the entities of a document type declaration without limit (a
    few lines can stand for gigabytes) and reads the files such a
    declaration names; and it copies an attribute's value whole for every
    entity (&amp; and the like) in it, so a value of a few megabytes of
    entities takes minutes. None of our files is ever nested more than a few
    levels, carries a declaration, or has more than a few entities in one
    value.
*/

/** The deepest nesting of elements accepted: two levels for a session, a
    few for the settings, and room to spare.
*/
inline constexpr int deepestXmlNesting = 32;

/** The most entities accepted in one attribute value: a path full of
    ampersands has a few dozen.
*/
inline constexpr int mostEntitiesInAValue = 1024;

/** True when a text is plain enough to be parsed: its elements nest no deeper
    than `deepest` levels, no attribute value holds more than
    mostEntitiesInAValue entities, and it has no document type declaration.
    Comments and CDATA sections are stepped over. Markup left unterminated
    counts as plain: the parser refuses that anyway. Time linear in the
    text's length.

    @param text  a null-terminated UTF-8 text
*/
bool isPlainXml (const char* text, int deepest = deepestXmlNesting);
