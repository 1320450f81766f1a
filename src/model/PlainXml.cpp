#include "model/PlainXml.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <strings.h>
#include <unordered_set>

namespace
{
bool startsWith (const char* p, const char* prefix)
{
    return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
}

/** True when `c` ends a name in a start tag (or the text): every name the
    parser reads starts where one of ours does and is no longer.
*/
bool isNameEnd (char c)
{
    return c == 0 || std::strchr (" \t\r\n=/<>\"'&", c) != nullptr;
}

/** True when `p` (just after "&#" or "&#x") holds from 1 to `most` digits
    of the given base (10 or 16), ended by ';'.
*/
bool isCharacterNumber (const char* p, int base, int most)
{
    const auto isDigit = [base] (char c)
    {
        return base == 16 ? std::isxdigit ((unsigned char) c) != 0 : std::isdigit ((unsigned char) c) != 0;
    };

    int digits = 0;

    for (; isDigit (*p); ++p)
        if (++digits > most)
            return false;

    return digits > 0 && *p == ';';
}

/** True when the '&' at `p` starts a reference that the parser reads to its
    end: one of the five named ones (in any letter case, as the parser takes
    them) or a character number, each ended by ';'. The parser steps past the
    end of the text on a character number cut short by it, and looks for the
    ';' of any other name through the rest of the text, once for every '&'.
*/
bool isWholeReference (const char* p)
{
    ++p;

    for (const auto* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        if (strncasecmp (p, name, std::strlen (name)) == 0)
            return true;

    if (*p != '#')
        return false;

    ++p;

    if (*p == 'x' || *p == 'X')
        return isCharacterNumber (p + 1, 16, 6);

    return isCharacterNumber (p, 10, 7);
}
} // namespace

bool isPlainXml (const char* p, int deepest)
{
    int depth = 0;
    std::unordered_set<std::string_view> names;

    // Steps over markup from its opening to its closing marker, looking for the
    // closing one only after the opening one, as the parser does ("<!-->" is
    // no whole comment).
    auto skipPast = [&p] (const char* opening, const char* marker)
    {
        p = std::strstr (p + std::strlen (opening), marker);

        if (p != nullptr)
            p += std::strlen (marker);

        return p != nullptr;
    };

    // The declaration, if there is one, comes first.
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;

    if (startsWith (p, "<?") && ! skipPast ("<?", "?>"))
        return true;

    while (*p != 0)
    {
        if (*p == '&')
        {
            if (! isWholeReference (p))
                return false;

            ++p;
            continue;
        }

        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            if (! skipPast ("<!--", "-->"))
                return true;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            if (! skipPast ("<![CDATA[", "]]>"))
                return true;
        }
        else if (p[1] == '!' || p[1] == '?')
        {
            // A document type declaration (or another one of its kind), or a
            // processing instruction after the declaration: inside an element
            // and followed by text, the parser steps back before it for ever.
            return false;
        }
        else if (p[1] == '/')
        {
            depth = std::max (0, depth - 1);

            if (! skipPast ("</", ">"))
                return true;
        }
        else
        {
            // A start tag: find its end, stepping over quoted attribute values
            // and counting the entities in each, and the names in it. The
            // parser takes what follows a broken tag for the element's text,
            // so nothing in a tag may start markup there: no '<' (our writer
            // turns each into "&lt;"), and every '&' a whole reference.
            char quote = 0;
            int entities = 0;

            for (++p; *p != 0 && (quote != 0 || *p != '>'); ++p)
            {
                if (*p == '<' || (*p == '&' && ! isWholeReference (p)))
                    return false;

                if (quote != 0)
                {
                    if (*p == quote)
                        quote = 0;
                    else if (*p == '&' && ++entities > mostEntitiesInAValue)
                        return false;
                }
                else if (*p == '"' || *p == '\'')
                {
                    quote = *p;
                    entities = 0;
                }
                else if (! isNameEnd (*p))
                {
                    const auto* start = p;

                    while (! isNameEnd (p[1]))
                        ++p;

                    names.emplace (start, (size_t) (p + 1 - start));

                    if (names.size() > (size_t) mostDistinctNames)
                        return false;
                }
            }

            if (*p == 0)
                return true;

            const bool selfClosing = p[-1] == '/';
            ++p;

            if (! selfClosing && ++depth > deepest)
                return false;
        }
    }

    return true;
}
