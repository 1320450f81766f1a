#include "model/PlainXml.h"

#include <cstring>

namespace
{
bool startsWith (const char* p, const char* prefix)
{
    return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
}
} // namespace

bool isPlainXml (const char* p, int deepest)
{
    int depth = 0;

    auto skipPast = [&p] (const char* marker)
    {
        p = std::strstr (p, marker);

        if (p != nullptr)
            p += std::strlen (marker);

        return p != nullptr;
    };

    while (*p != 0)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            if (! skipPast ("-->"))
                return true;
        }
        else if (startsWith (p, "<![CDATA["))
        {
            if (! skipPast ("]]>"))
                return true;
        }
        else if (p[1] == '!')
        {
            return false; // a document type declaration (or another one of its kind)
        }
        else if (p[1] == '?' || p[1] == '/')
        {
            if (p[1] == '/')
                --depth;

            if (! skipPast (">"))
                return true;
        }
        else
        {
            // A start tag: find its end, stepping over quoted attribute values
            // and counting the entities in each.
            char quote = 0;
            int entities = 0;

            for (++p; *p != 0 && (quote != 0 || *p != '>'); ++p)
            {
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
