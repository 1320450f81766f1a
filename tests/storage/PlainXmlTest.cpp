// Our XML reader against the framework's own parser, the reference for what
// a text means: every text it accepts reads as the same elements, every
// document the framework's writer writes is accepted, and what it refuses
// is refused whole. And the test of what the framework's writer can put on
// one line, against the writer itself.

#include "storage/PlainXml.h"

#include "support/HostileFiles.h"
#include "support/XmlReference.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using namespace vellora::test;

std::string describe (const juce::XmlElement* e)
{
    return e == nullptr ? std::string ("(refused)") : e->toString().toStdString();
}

/** Expects both readers to read `text` as the same elements. */
void expectSameReading (const juce::String& text)
{
    const auto ours = parsePlainXml (text);
    const auto theirs = frameworkParse (text);
    ASSERT_NE (theirs, nullptr) << "the framework reads it";
    ASSERT_NE (ours, nullptr) << text;
    EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false))
        << "ours:\n" << describe (ours.get()) << "\nthe framework's:\n" << describe (theirs.get());
}

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

//==============================================================================
/** Random text with something of everything a value or a text can hold:
    ASCII, the characters XML escapes, line breaks, control characters and
    letters of two, three and four bytes.
*/
juce::String randomText (std::mt19937& random, int longest)
{
    static const juce::juce_wchar pool[] = { 'a', 'Z', '7', ' ', ' ', '&', '<', '>', '"', '\'', '\n', '\r', '\t', ';',
                                             '#', 0x01, 0x1f, 0x7f, 0xe9, 0x41f, 0x4e2d, 0xfffd, 0x1f600, 0x10ffff };
    juce::String text;
    const auto length = std::uniform_int_distribution<int> (0, longest) (random);
    for (int i = 0; i < length; ++i)
        text += pool[std::uniform_int_distribution<size_t> (0, std::size (pool) - 1) (random)];
    return text;
}

/** A random tree of elements, attributes and texts, as the framework can hold it. */
std::unique_ptr<juce::XmlElement> randomTree (std::mt19937& random, int depth)
{
    static const char* const names[] = { "VALUE", "a", "b-c", "d.e", "f_g", "h:i", "J9" };
    const auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };

    auto element = std::make_unique<juce::XmlElement> (names[pick ((int) std::size (names))]);
    for (int i = pick (4); --i >= 0;)
        element->setAttribute (juce::String (names[pick ((int) std::size (names))]) + juce::String (i), randomText (random, 12));

    for (int i = depth > 0 ? pick (4) : 0; --i >= 0;)
    {
        if (pick (3) == 0)
            element->addTextElement (randomText (random, 10));
        else
            element->addChildElement (randomTree (random, depth - 1).release());
    }
    return element;
}
} // namespace

//==============================================================================
TEST (PlainXml, ReadsEveryFormOurFilesTakeAsTheFrameworkDoes)
{
    const char* const texts[] = {
        // As the framework's writer writes: declaration, CR LF, wrapped attributes.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"recentFiles\" val=\"/a/&#1055;&#1105;&#10;/b/&#20013;&#128512;\"/>\r\n"
        "  <VALUE name=\"x\"\r\n         val=\"&amp;&lt;&gt;&quot;'\"/>\r\n</PROPERTIES>\r\n",
        "<VelloraSession version=\"1\" path=\"/home/ana/Tom &amp; Jerry.wav\" size=\"1000\"><Kept start=\"0\" end=\"5\"/></VelloraSession>",
        // Single quotes, white space around the '=' and in the end tag, a name of every allowed kind.
        "<a-b.c_d:e f = 'x\"y' g=\"x'y\"></a-b.c_d:e >",
        // References in any letter case, character numbers of either base, and the character 0.
        "<r v=\"&AMP;&Lt;&gT;&QUOT;&apos;&#x41;&#X42;&#67;&#0;&#x10FFFF;\">&amp;&#x1F600;&#9;</r>",
        // Text: kept with its white space when it holds more, dropped when it doesn't;
        // a comment steps out of it, and CDATA is a text of its own.
        "<t>  lead <!-- gone --> trail  <b/>   \n  <c>x</c><![CDATA[ <raw> & ]]><![CDATA[]]>\t</t>",
        "<t>line\r\nbreaks\rand\n\rmore</t>",
        "<t>&#32;&#9;<b/>&#10;x</t>",
        // Raw characters the framework takes in a value: line breaks, '>' and '<'.
        "<v a=\"one\r\ntwo\tthree > < four\"/>",
        // Comments and instructions before the root, anything after it.
        "<!-- a --><?pi x?>\n<root/>\n<!-- trailing --> whatever <b>",
        "<?xml version=\"1.0\"?><root a=\"1\"b=\"2\"/>",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        expectSameReading (utf8 (text));
    }
}

TEST (PlainXml, ReadsWhateverTheFrameworksWriterWrites)
{
    std::mt19937 random (20261215);
    const auto oneLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    for (int i = 0; i < 400; ++i)
    {
        const auto tree = randomTree (random, 4);
        SCOPED_TRACE (tree->toString().toStdString());

        const auto read = parsePlainXml (tree->toString());
        ASSERT_NE (read, nullptr);
        // What the reader gives is what the framework's reader gives: text
        // that is only white space left out, line breaks as "\n".
        const auto reference = frameworkParse (tree->toString());
        ASSERT_NE (reference, nullptr);
        EXPECT_TRUE (read->isEquivalentTo (reference.get(), false));

        if (canWriteOnOneLine (*tree))
            expectSameReading (tree->toString (oneLine));
    }
}

TEST (PlainXml, ChangedTextsReadAsTheFrameworkReadsThemOrAreRefused)
{
    // Damaged copies of written documents: whatever ours accepts, the
    // framework reads the same way.
    std::mt19937 random (46);
    const char* const pieces[] = { "<", ">", "/", "=", "\"", "'", "&", "#", ";", "x", "!", "?", "-", "[", "]", " ",
                                   "\r", "\n", "a", "b", "A", "B", "0", "9", "\xd0\x9f" };
    int accepted = 0;

    for (int i = 0; i < 3000; ++i)
    {
        // Changed a character at a time, so that the text stays UTF-8, as
        // every text read from outside is made before it is parsed.
        auto text = randomTree (random, 3)->toString();
        for (int edits = std::uniform_int_distribution<int> (1, 3) (random); --edits >= 0;)
        {
            const auto at = std::uniform_int_distribution<int> (0, text.length() - 1) (random);
            const auto piece = pieces[std::uniform_int_distribution<size_t> (0, std::size (pieces) - 1) (random)];
            text = text.substring (0, at) + (random() % 2 == 0 ? juce::String::fromUTF8 (piece) : juce::String()) + text.substring (at + 1);
        }

        if (parsePlainXml (text) == nullptr || namesANonCharacter (text))
            continue;

        ++accepted;
        SCOPED_TRACE (text);
        expectSameReading (text);
    }

    EXPECT_GT (accepted, 300) << "enough of them still read";
}

TEST (PlainXml, RefusesWhatOurFilesNeverHold)
{
    const auto nested = [] (int levels)
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return text;
    };
    const auto manyNames = [] (int count)
    {
        std::string text = "<r>";
        for (int i = 0; i < count; ++i)
            text += "<n" + std::to_string (i) + "/>";
        return text + "</r>";
    };
    const auto manyAttributes = [] (int count)
    {
        std::string text = "<r>";
        for (int e = 0; e < 2; ++e)
        {
            text += "<e";
            for (int i = 0; i < count; ++i)
                text += " a" + std::to_string (i % 2000) + "_" + std::to_string (i / 2000) + "=\"\"";
            text += "/>";
        }
        return text + "</r>";
    };

    const std::string longName (8000, 'n');

    struct Case
    {
        const char* what;
        std::string text;
        bool accepted;
    };

    const Case cases[] = {
        { "nothing", "", false },
        { "no element", "just text", false },
        { "a document type", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", false },
        { "an instruction inside an element", "<r><?x?>a</r>", false },
        { "an instruction before text in an attribute's element", "<r a=\"1\"><?x y?></r>", false },
        { "a declaration inside an element", "<r><!ELEMENT x></r>", false },
        { "an entity of another name", "<r a=\"&nbsp;\"/>", false },
        { "an ampersand alone", "<r>Tom & Jerry</r>", false },
        { "a character number cut short by the end", "<r a=\"&#x4", false },
        { "a character number without its ';'", "<r>&#65 </r>", false },
        { "a character number without digits", "<r>&#x;</r>", false },
        { "eight decimal digits", "<r>&#00000065;</r>", false },
        { "seven hexadecimal digits", "<r>&#x0000041;</r>", false },
        { "seven decimal digits", "<r>&#0000065;</r>", true },
        { "six hexadecimal digits", "<r>&#x000041;</r>", true },
        { "an end tag of another name", "<r><a></b></r>", false },
        { "an unfinished element", "<r><a>", false },
        { "an unfinished comment", "<r><!-- x</r>", false },
        { "a comment closed too soon", "<r><!--->--></r>", true },
        { "an unfinished CDATA section", "<r><![CDATA[x</r>", false },
        { "an attribute twice", "<r a=\"1\" a=\"2\"/>", false },
        { "an attribute twice, its name an element's before", "<r><a/><e a=\"1\" b=\"2\" a=\"3\"/></r>", false },
        { "attributes named as elements before them, each once", "<a><b/><e a=\"1\" b=\"2\"/><f b=\"3\" a=\"4\"/></a>", true },
        { "a long attribute twice", "<r " + longName + "0=\"1\" " + longName + "1=\"2\" " + longName + "0=\"3\"/>", false },
        { "long attributes that differ only at their ends", "<r " + longName + "0=\"1\" " + longName + "1=\"2\"/>", true },
        { "an attribute without quotes", "<r a=1/>", false },
        { "an attribute without a value", "<r a/>", false },
        { "an unfinished value", "<r a=\"x/>", false },
        { "a name with a letter beyond ASCII", "<r\xc3\xa9/>", false },
        { "a space before the name", "< r/>", false },
        { "a comment inside a tag", "<r <!-- x --> a=\"1\"/>", false },
        { "32 levels", nested (deepestXmlNesting), true },
        { "33 levels", nested (deepestXmlNesting + 1), false },
        { "the most names", manyNames (mostDistinctNames - 1), true },
        { "one name more", manyNames (mostDistinctNames), false },
        { "attributes within the steps", manyAttributes (2000), true },
        { "attributes past the steps", manyAttributes (3000), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = juce::String::fromUTF8 (c.text.data(), (int) c.text.size());
        const auto read = parsePlainXml (text);
        EXPECT_EQ (read != nullptr, c.accepted);
        if (read != nullptr)
            expectSameReading (text);
    }
}

TEST (PlainXml, NamesThatShareOneHashOfTheStandardLibraryReadAsTheFrameworkReadsThem)
{
    // The names were worked out to share one hash of the library this
    // program is built with: the hostile texts made of them hold only as
    // long as that is so.
    const auto names = manyNames (true);
    ASSERT_EQ (names.size(), collidingNameCount);
    std::set<size_t> hashes;
    for (const auto& n : names)
        hashes.insert (std::hash<std::string_view>() (n.toRawUTF8()));
    EXPECT_EQ (hashes.size(), 1u);

    // Every name as an element, then as an attribute, twice over: within the
    // reader's limits, and read as the framework reads them.
    juce::String text ("<r>");
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& n : names)
            text << "<" << n << "/>";
        text << "<e";
        for (int i = 0; i < 60; ++i)
            text << " " << names[i * 67 + round] << "=\"" << i << "\"";
        text << "/>";
    }
    expectSameReading (text + "</r>");
}

TEST (PlainXml, ACharacterNumberThatNamesNoCharacterReadsAsTheReplacementCharacter)
{
    const auto read = parsePlainXml ("<r a=\"&#xD800;|&#xDFFF;|&#x110000;|&#9999999;|&#xFFFF;\"/>");
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getStringAttribute ("a"), utf8 ("\xef\xbf\xbd|\xef\xbf\xbd|\xef\xbf\xbd|\xef\xbf\xbd|\xef\xbf\xbf"));
}

//==============================================================================
TEST (PlainXml, TellsWhichElementsTheWriterPutsOnOneLine)
{
    // The framework's writer writes a single line with no line ending to
    // write: where it would write one, it crashes. The cases where it would:
    // an element following text, with an element child not after text, or
    // ending with one, or wrapping its attributes.
    const auto longValue = std::string (60, 'v');
    struct Case
    {
        const char* what;
        std::string text;
        bool fits;
    };
    const Case cases[] = {
        { "elements and attributes", "<a x=\"1\"><b y=\"" + longValue + "\" z=\"2\"><c/></b>text</a>", true },
        { "an element after text, empty", "<a>t<b/></a>", true },
        { "an element after text, holding text only", "<a>t<b>u</b></a>", true },
        { "an element after text, holding an element after text", "<a>t<b>u<c/>v</b></a>", true },
        { "an element after text, two short attributes", "<a>t<b x=\"1\" y=\"2\"/></a>", true },
        { "an element after text, one long attribute", "<a>t<b x=\"" + longValue + "\"/></a>", true },
        { "an element after text, a long attribute and another", "<a>t<b x=\"" + longValue + "\" y=\"2\"/></a>", false },
        { "an element after text, holding an element", "<a>t<b><c/></b></a>", false },
        { "an element after text, ending with an element", "<a>t<b>u<c/></b></a>", false },
        { "the same, deeper", "<x><y><a>t<b><c/></b></a></y></x>", false },
        { "an element after text, its own element child's", "<VALUE name=\"a\"><x>t<y><z/></y></x></VALUE>", false },
    };

    const auto oneLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto element = parsePlainXml (juce::String (c.text));
        ASSERT_NE (element, nullptr);
        EXPECT_EQ (canWriteOnOneLine (*element), c.fits);

        if (c.fits)
            EXPECT_TRUE (element->toString (oneLine).isNotEmpty());
        else
            EXPECT_DEATH (element->toString (oneLine), "") << "the writer itself fails on it";
    }
}
