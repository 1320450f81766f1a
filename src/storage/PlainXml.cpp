#include "storage/PlainXml.h"

#include "storage/Utf8Repair.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <strings.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
/** White space as the framework's parser sees it in our texts: the ASCII
    kind (a program runs in the C locale, where no other character counts).
*/
bool isSpace (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/** The characters of a name: what the framework's parser takes for one
    below U+0080; names with letters beyond ASCII are refused.
*/
bool isNameCharacter (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == ':' || c == '.';
}

bool startsWith (const char* p, std::string_view prefix) noexcept
{
    return std::strncmp (p, prefix.data(), prefix.size()) == 0;
}

/** Appends a character as UTF-8. */
void appendUtf8 (std::string& out, std::uint32_t c)
{
    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

constexpr std::uint32_t replacementCharacter = 0xfffd;

//==============================================================================
/**
    The hash of the names a text holds: SipHash-2-4 under a key drawn at
    random once per run of the program.

    The standard library's hash of a string has a fixed seed and can be
    undone step by step, so a text could hold thousands of names that all
    share one bucket of the table of names, and every name read would then walk
    all of them. Under a key no text can know, names land in buckets as if at
    random, whatever the text holds.
*/
struct KeyedNameHash
{
    size_t operator() (std::string_view name) const noexcept
    {
        static const std::array<std::uint64_t, 2> key = []
        {
            std::random_device entropy;
            const auto draw = [&] { return ((std::uint64_t) entropy() << 32) ^ (std::uint64_t) entropy(); };
            return std::array<std::uint64_t, 2> { draw(), draw() };
        }();

        return (size_t) sipHash24 (key, name);
    }

    static std::uint64_t sipHash24 (const std::array<std::uint64_t, 2>& key, std::string_view data) noexcept
    {
        std::uint64_t v0 = key[0] ^ 0x736f6d6570736575ull, v1 = key[1] ^ 0x646f72616e646f6dull,
                      v2 = key[0] ^ 0x6c7967656e657261ull, v3 = key[1] ^ 0x7465646279746573ull;

        const auto rotate = [] (std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); };
        const auto round = [&]
        {
            v0 += v1; v1 = rotate (v1, 13); v1 ^= v0; v0 = rotate (v0, 32);
            v2 += v3; v3 = rotate (v3, 16); v3 ^= v2;
            v0 += v3; v3 = rotate (v3, 21); v3 ^= v0;
            v2 += v1; v1 = rotate (v1, 17); v1 ^= v2; v2 = rotate (v2, 32);
        };
        const auto take = [&] (std::uint64_t block)
        {
            v3 ^= block;
            round();
            round();
            v0 ^= block;
        };

        const auto* bytes = reinterpret_cast<const unsigned char*> (data.data());
        const auto size = data.size();
        size_t at = 0;

        for (; at + 8 <= size; at += 8)
        {
            std::uint64_t block = 0;
            for (int i = 7; i >= 0; --i)
                block = (block << 8) | bytes[at + (size_t) i];
            take (block);
        }

        std::uint64_t last = (std::uint64_t) (size & 0xff) << 56;
        for (size_t i = 0; at + i < size; ++i)
            last |= (std::uint64_t) bytes[at + i] << (8 * i);
        take (last);

        v2 ^= 0xff;
        for (int i = 0; i < 4; ++i)
            round();

        return v0 ^ v1 ^ v2 ^ v3;
    }
};

/** A name as the table of names keeps it: its letters and its hash, worked
    out once when the name is read.

    The standard library's table keeps no hash beside an entry when its
    hasher counts as fast, and then hashes the entry after each one it
    passes along a bucket to see whether the bucket goes on: with a few
    names of hundreds of kilobytes beside many short ones, every short name
    looked up could hash a long one again. Kept here, a hash is read, never
    worked out again, and two names are told apart by their hashes, then
    their lengths, then their letters.
*/
struct HashedName
{
    std::string_view letters;
    size_t hash;

    explicit HashedName (std::string_view name) noexcept : letters (name), hash (KeyedNameHash() (name)) {}

    bool operator== (const HashedName& other) const noexcept
    {
        return hash == other.hash && letters == other.letters;
    }

    /** The hash kept with the name, for the table. */
    struct Stored
    {
        size_t operator() (const HashedName& name) const noexcept { return name.hash; }
    };
};

//==============================================================================
/**
    One pass over the text, building the elements as it goes. Every
    character is looked at a bounded number of times: a value or a text is
    gathered once and handed to its element once, and an element's children
    are put in place in one go when it ends.
*/
class Reader
{
public:
    explicit Reader (const char* text) : p (text) {}

    std::unique_ptr<juce::XmlElement> readDocument()
    {
        // Before the root: white space, comments, the XML declaration and
        // any other instruction, all stepped over as the framework does.
        for (;;)
        {
            while (isSpace (*p))
                ++p;

            if (startsWith (p, "<!--"))
            {
                if (! skipPast (4, "-->"))
                    return nullptr;
            }
            else if (startsWith (p, "<?"))
            {
                if (! skipPast (2, "?>"))
                    return nullptr;
            }
            else
            {
                break;
            }
        }

        if (*p != '<')
            return nullptr;

        // What follows the root element is never looked at, as the framework's parser doesn't.
        return readElement (0);
    }

private:
    /** Steps past the next `marker`, looking for it from `openingLength`
        characters on; false when there is none.
    */
    bool skipPast (size_t openingLength, const char* marker)
    {
        const auto* end = std::strstr (p + openingLength, marker);

        if (end == nullptr)
            return false;

        p = end + std::strlen (marker);
        return true;
    }

    /** One of the text's different names, and the framework's pooled name for it. */
    using Name = std::pair<const HashedName, juce::Identifier>;

    /** Reads a name, noting it among the text's names; null when there is
        none or too many. The same name read again gives the same entry, so
        that telling names apart costs a step however long they are, and the
        framework's pool of names (a sorted list, searched letter by letter)
        is asked once per different name, not once per element.
    */
    const Name* readName()
    {
        const auto* start = p;

        while (isNameCharacter (*p))
            ++p;

        if (p == start)
            return nullptr;

        const auto [entry, added] = names.try_emplace (HashedName (std::string_view (start, (size_t) (p - start))));

        if (names.size() > (size_t) mostDistinctNames)
            return nullptr;

        if (added)
            entry->second = juce::Identifier (juce::String::fromUTF8 (start, (int) (p - start)));

        return &*entry;
    }

    /** Reads the reference at p (just past its '&') into `out`; false when
        it isn't a whole one.
    */
    bool readReference (std::string& out)
    {
        static constexpr std::pair<std::string_view, char> named[] = {
            { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' },
        };

        for (const auto& [name, character] : named)
        {
            if (strncasecmp (p, name.data(), name.size()) == 0)
            {
                p += name.size();
                out += character;
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        const int base = hex ? 16 : 10, mostDigits = hex ? 6 : 7;

        if (hex)
            ++p;

        std::uint32_t code = 0;
        int digits = 0;

        for (;; ++p, ++digits)
        {
            const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);

            if (value < 0 || value >= base)
                break;

            if (digits == mostDigits)
                return false;

            code = code * (std::uint32_t) base + (std::uint32_t) value;
        }

        if (digits == 0 || *p != ';')
            return false;

        ++p;

        // The framework appends nothing for the character 0.
        if (code == 0)
            return true;

        appendUtf8 (out, (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) ? replacementCharacter : code);
        return true;
    }

    /** Reads a quoted attribute value at p into `out`; false when it isn't one. */
    bool readQuoted (std::string& out)
    {
        const char quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        ++p;

        // References only shorten a value: its room is taken once.
        const auto* end = std::strchr (p, quote);

        if (end == nullptr)
            return false;

        out.reserve ((size_t) (end - p));

        for (;;)
        {
            const auto* start = p;

            while (*p != quote && *p != '&' && *p != 0)
                ++p;

            out.append (start, (size_t) (p - start));

            if (*p == quote)
            {
                ++p;
                return true;
            }

            if (*p == 0)
                return false;

            ++p;

            if (! readReference (out))
                return false;
        }
    }

    /** Reads the element whose '<' is at p, at the given nesting (0 for the root). */
    std::unique_ptr<juce::XmlElement> readElement (int nesting)
    {
        ++p;
        const auto* name = readName();

        if (name == nullptr)
            return nullptr;

        auto element = std::make_unique<juce::XmlElement> (name->second);
        attributeNames.clear();

        for (;;)
        {
            while (isSpace (*p))
                ++p;

            if (startsWith (p, "/>"))
            {
                p += 2;
                return element;
            }

            if (*p == '>')
            {
                ++p;
                break;
            }

            const auto* attribute = readName();

            if (attribute == nullptr)
                return nullptr;

            // Each name once: looked for among those before it, as the
            // element will look for it among the attributes it holds.
            attributeSteps += (std::int64_t) attributeNames.size();

            if (attributeSteps > mostAttributeSteps
                || std::find (attributeNames.begin(), attributeNames.end(), attribute) != attributeNames.end())
                return nullptr;

            attributeNames.push_back (attribute);

            while (isSpace (*p))
                ++p;

            if (*p != '=')
                return nullptr;

            ++p;

            while (isSpace (*p))
                ++p;

            value.clear();

            if (! readQuoted (value))
                return nullptr;

            element->setAttribute (attribute->second, juce::String::fromUTF8 (value.data(), (int) value.size()));
        }

        if (nesting + 1 > deepestXmlNesting)
            return nullptr;

        if (! readContent (*element, nesting + 1, name->first.letters))
            return nullptr;

        return element;
    }

    /** Reads what lies between an element's start and its end tag, and the end tag. */
    bool readContent (juce::XmlElement& element, int nesting, std::string_view name)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        std::string text;
        bool textCounts = false;

        // A text goes in only if it holds more than white space, as in the
        // framework's parser.
        const auto endText = [&]
        {
            if (textCounts)
                children.emplace_back (juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), (int) text.size())));

            text.clear();
            textCounts = false;
        };

        for (;;)
        {
            if (*p == 0)
                return false;

            if (*p == '&')
            {
                ++p;
                const auto before = text.size();

                if (! readReference (text))
                    return false;

                for (auto i = before; i < text.size(); ++i)
                    textCounts = textCounts || ! isSpace (text[i]);

                continue;
            }

            if (*p != '<')
            {
                // A line break of "\r\n" or a lone "\r" reads as "\n".
                const auto* start = p;

                while (*p != '<' && *p != '&' && *p != '\r' && *p != 0)
                {
                    textCounts = textCounts || ! isSpace (*p);
                    ++p;
                }

                text.append (start, (size_t) (p - start));

                if (*p == '\r')
                {
                    text += '\n';
                    p += p[1] == '\n' ? 2 : 1;
                }

                continue;
            }

            // A comment is stepped over, and the text around it is one.
            if (startsWith (p, "<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;

                continue;
            }

            endText();

            if (startsWith (p, "</"))
            {
                p += 2;

                if (! startsWith (p, name) || isNameCharacter (p[name.size()]))
                    return false;

                p += name.size();

                while (isSpace (*p))
                    ++p;

                if (*p != '>')
                    return false;

                ++p;
                break;
            }

            if (startsWith (p, "<![CDATA["))
            {
                const auto* start = p + 9;
                const auto* end = std::strstr (start, "]]>");

                if (end == nullptr)
                    return false;

                children.emplace_back (juce::XmlElement::createTextElement (juce::String::fromUTF8 (start, (int) (end - start))));
                p = end + 3;
                continue;
            }

            // An instruction or a declaration inside an element.
            if (p[1] == '?' || p[1] == '!')
                return false;

            auto child = readElement (nesting);

            if (child == nullptr)
                return false;

            children.push_back (std::move (child));
        }

        // Added last to first: each at the front of the list costs a step,
        // where adding at its end costs a walk along it.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            element.prependChildElement (child->release());

        return true;
    }

    const char* p;
    std::unordered_map<HashedName, juce::Identifier, HashedName::Stored> names;
    std::int64_t attributeSteps = 0;
    std::vector<const Name*> attributeNames; // of one element at a time
    std::string value;                             // one attribute's value at a time
};

/** canWriteOnOneLine() for an element the writer puts at `indentation`: -1
    where it writes on one line, from 0 on where it would break lines.
*/
bool fitsOnOneLine (const juce::XmlElement& element, int indentation)
{
    if (element.isTextElement())
        return true;

    if (indentation >= 0)
    {
        // The writer breaks the line before an attribute once those since
        // the last break took more than the wrap length, as written.
        const auto wrapLength = juce::XmlElement::TextFormat().lineWrapLength;
        const auto oneLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();
        int lineLength = 0;

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            if (lineLength > wrapLength)
                return false;

            juce::XmlElement alone ("a");
            alone.setAttribute (element.getAttributeName (i), element.getAttributeValue (i));
            lineLength += alone.toString (oneLine).getNumBytesAsUTF8() - (int) std::strlen ("<a/>");
        }
    }

    bool lastWasText = false;

    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            lastWasText = true;
            continue;
        }

        if (indentation >= 0 && ! lastWasText)
            return false;

        if (! fitsOnOneLine (*child, lastWasText ? 0 : (indentation >= 0 ? indentation + 2 : -1)))
            return false;

        lastWasText = false;
    }

    return ! (indentation >= 0 && element.getFirstChildElement() != nullptr && ! lastWasText);
}
} // namespace

bool isXmlCharacter (char32_t c) noexcept
{
    constexpr char32_t tab = 0x09, lineFeed = 0x0a, carriageReturn = 0x0d, space = 0x20;

    if (c < space)
        return c == tab || c == lineFeed || c == carriageReturn;

    return (c < 0xd800 || c > 0xdfff) && c != 0xfffe && c != 0xffff && c <= 0x10ffff;
}

bool isXmlText (const juce::String& text)
{
    // A byte that isn't UTF-8 stands for itself as a lone surrogate, which
    // is no XML character either.
    for (const auto c : codePointsKeepingBadBytes (text))
        if (! isXmlCharacter (c))
            return false;

    return true;
}

bool holdsOnlyXmlText (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return isXmlText (element.getText());

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! isXmlText (element.getAttributeValue (i)))
            return false;

    for (auto* child : element.getChildIterator())
        if (! holdsOnlyXmlText (*child))
            return false;

    return true;
}

std::unique_ptr<juce::XmlElement> parsePlainXml (const juce::String& text)
{
    return Reader (text.toRawUTF8()).readDocument();
}

bool canWriteOnOneLine (const juce::XmlElement& element)
{
    return fitsOnOneLine (element, -1);
}
