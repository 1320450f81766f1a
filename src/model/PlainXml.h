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
    declaration names; it copies an attribute's value whole for every entity
    (&amp; and the like) in it, so a value of a few megabytes of entities
    takes minutes. It keeps every name of an element or attribute in one
    sorted list for the whole program, moving the names after it along for
    each new one, so a text of a hundred thousand different names takes
    seconds, and one of a few million hours. A processing instruction inside an element followed by
    text sends it round for ever (it steps back before the instruction and
    skips it again); a character number cut short by the end of the text
    ("&#x4") has it read on past the end; and for an entity of any other name
    it looks for the ';' through the rest of the text, again for every '&' when
    there is none.
    None of our files is ever nested more than a few levels, carries a
    declaration of its type or an instruction after its XML declaration, has
    more than a few entities in one value or a few hundred different names,
    or an entity other than the five named ones and character numbers.
*/

/** The deepest nesting of elements accepted: two levels for a session, a
    few for the settings, and room to spare.
*/
inline constexpr int deepestXmlNesting = 32;

/** The most entities accepted in one attribute value: a path full of
    ampersands has a few dozen.
*/
inline constexpr int mostEntitiesInAValue = 1024;

/** The most different names of elements and attributes accepted in one
    text: a session has a few hundred, the settings four.
*/
inline constexpr int mostDistinctNames = 4096;

/** True when a text is plain enough to be parsed: its elements nest no deeper
    than `deepest` levels, no attribute value holds more than
    mostEntitiesInAValue entities, it has no more than mostDistinctNames
    different names of elements and attributes, every '&' starts a whole reference (one of
    the five named ones, or a character number of at most 7 decimal or 6
    hexadecimal digits, ended by ';'), no start tag holds a '<', and it has
    no document type declaration and no processing instruction but an XML
    declaration at its start. Comments and CDATA sections are stepped over. Other markup left
    unterminated counts as plain: the parser refuses that anyway. Time linear
    in the text's length.

    @param text  a null-terminated, well-formed UTF-8 text (see readTextFromOutside())
*/
bool isPlainXml (const char* text, int deepest = deepestXmlNesting);
