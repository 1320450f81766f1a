#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

//==============================================================================
/**
    Reading the program's own XML files (session documents, the settings file
    and the XML kept in its values) into the framework's elements, in time
    and memory that grow with the text's length and no faster, whatever the
    text holds.

    The framework's own parser can't be given such a text from outside. It
    copies an attribute's value built so far at every reference in it
    (&amp;, &#1055; and the like), so a value of a few thousand letters
    outside ASCII, which its writer stores as references, costs the square of
    its length; it goes one level of recursion deeper for every nested
    element; it expands the entities of a document type declaration without
    limit and reads the files such a declaration names; a processing
    instruction inside an element followed by text sends it round for ever;
    and it steps past the end of a text on a character number cut short.

    This reader takes the XML our files are written in: an optional XML
    declaration, comments and processing instructions before the root
    element; elements whose names are ASCII letters, digits and "_-:.";
    attributes in single or double quotes, each name once per element;
    text, CDATA sections and comments inside elements; the five named
    references (in any letter case) and character numbers of at most 7
    decimal or 6 hexadecimal digits, each ended by ';'. Whatever follows the
    root element is ignored. Anything else (a document type declaration, an
    instruction inside an element, a close tag that doesn't match, an
    unfinished element) refuses the whole text. What it reads is what the
    framework's parser makes of the same text: the same elements, attributes
    and texts in the same order, text that is only white space left out, a
    line break in text read as "\n". A character number that names no
    character (a surrogate, or above U+10FFFF) reads as U+FFFD, and &#0; as
    nothing.

    Also refused, so that no text costs much more than its length: elements
    nested more than deepestXmlNesting levels; more than mostDistinctNames
    different names of elements and attributes (the framework keeps every
    attribute name in one sorted list for the whole program, moving the
    names after it along for each new one); and elements whose attributes,
    one element after another, add up to more than mostAttributeSteps (the
    framework's elements look through the attributes they hold for each new
    one). None of our files comes near any of these.
*/

/** The deepest nesting of elements accepted: two levels for a session, a
    few for the settings, and room to spare.
*/
inline constexpr int deepestXmlNesting = 32;

/** The most different names of elements and attributes accepted in one
    text: a session has a few hundred, the settings four.
*/
inline constexpr int mostDistinctNames = 4096;

/** The most steps spent adding attributes to elements in one text, counting
    for each attribute the ones its element holds already. A session's root
    element, the one with the most (about a hundred), takes some 5,000.
*/
inline constexpr std::int64_t mostAttributeSteps = std::int64_t { 1 } << 23;

/** Reads a text of plain XML (see above) into its root element.

    @param text  the text, as readTextFromOutside() gives it
    @returns the root element with everything inside it, or null when the
             text is refused
*/
std::unique_ptr<juce::XmlElement> parsePlainXml (const juce::String& text);

/** True when `c` is a character an XML 1.0 document may hold: tab, line
    feed, carriage return and everything from the space on, but for the
    surrogates, U+FFFE and U+FFFF. (The framework's writer writes any other
    as a character number, "&#1;", which XML 1.0 forbids too: only our own
    reader takes such a file.)
*/
bool isXmlCharacter (char32_t c) noexcept;

/** True when a text's bytes are well-formed UTF-8 and every character is
    one an XML 1.0 document may hold (isXmlCharacter()): such a text is
    written into our files as it is and opens in any XML reader.
*/
bool isXmlText (const juce::String& text);

/** True when every attribute value and text in `element`, and in the
    elements inside it, is XML text (isXmlText()).
*/
bool holdsOnlyXmlText (const juce::XmlElement& element);

/** True when the framework's writer can write `element` as a single line
    (XmlElement::TextFormat::singleLine()), as the settings hold XML values.

    On a single line the writer has no line ending to write, and it crashes
    where it would write one: in an element that follows text inside its
    parent, when it has an element among its children, ends with one, or has
    attributes longer than the writer's wrap length before another one.
*/
bool canWriteOnOneLine (const juce::XmlElement& element);
