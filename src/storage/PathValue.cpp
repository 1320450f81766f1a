#include "storage/PathValue.h"

#include "storage/SettingsFile.h"
#include "storage/StoredPath.h"

#include <deque>
#include <map>
#include <vector>

namespace
{
constexpr const char* lineEnd = "\n";

/** How a path is kept, when that reads back from the settings file as the path itself. */
std::optional<StoredPath> storedReadingBack (const juce::String& path)
{
    auto stored = storePath (path);

    if (! readsBackAsText (stored.text) || ! readsBackAsText (stored.bytes)
        || ! sameBytes (readStoredPath (stored.text, stored.bytes), path))
        return std::nullopt;

    return stored;
}

constexpr juce::juce_wchar replacementCharacter = 0xfffd;

/** A text as a line of a list: a line break in it shown as U+FFFD, since
    the list's lines end at them.
*/
juce::String asLine (const juce::String& text)
{
    return text.replaceCharacter ('\n', replacementCharacter).replaceCharacter ('\r', replacementCharacter);
}

/** The line a path takes in a list: its stand-in, as a line. */
juce::String lineOf (const juce::String& path)
{
    return asLine (storePath (path).text);
}

/** A path's line in a list, and its bytes escaped where the line alone
    can't give it back: wherever the line holds U+FFFD (which also covers a
    name that holds U+FFFD itself, so that lines of the same text always
    take their bytes in their order). Nothing when that doesn't read back
    from the settings file as the path itself.
*/
std::optional<StoredPath> lineReadingBack (const juce::String& path)
{
    StoredPath line { lineOf (path), {} };

    if (line.text.containsChar (replacementCharacter))
        line.bytes = escapePathBytes (path);

    const auto back = line.bytes.isEmpty() ? std::optional<juce::String> (line.text) : unescapePathBytes (line.bytes);

    if (! readsBackAsText (line.text) || ! readsBackAsText (line.bytes) || ! back || ! sameBytes (*back, path))
        return std::nullopt;

    return line;
}

void setOrRemove (juce::PropertySet& settings, const juce::String& key, const juce::String& value)
{
    if (value.isEmpty())
        settings.removeValue (key);
    else
        settings.setValue (key, value);
}
} // namespace

//==============================================================================
bool writePathValue (juce::PropertySet& settings, const juce::String& key, const juce::String& bytesKey,
                     const juce::String& path)
{
    const auto stored = storedReadingBack (path);

    if (! stored)
    {
        juce::Logger::writeToLog ("Settings: " + key + " kept as it was: " + storePath (path).text
                                  + " can't be kept so that it reads back as itself");
        return false;
    }

    settings.setValue (key, stored->text);
    setOrRemove (settings, bytesKey, stored->bytes);
    return true;
}

juce::String readPathValue (const juce::PropertySet& settings, const juce::String& key, const juce::String& bytesKey)
{
    return readStoredPath (settings.getValue (key), settings.getValue (bytesKey));
}

int writePathListValue (juce::PropertySet& settings, const juce::String& key, const juce::String& bytesKey,
                        const juce::StringArray& paths)
{
    juce::StringArray texts, bytes;
    int leftOut = 0;

    for (const auto& path : paths)
    {
        const auto stored = lineReadingBack (path);

        if (! stored)
        {
            juce::Logger::writeToLog ("Settings: " + storePath (path).text + " left out of " + key
                                      + ": it can't be kept so that it reads back as itself");
            ++leftOut;
            continue;
        }

        texts.add (stored->text);

        if (stored->bytes.isNotEmpty())
            bytes.add (stored->bytes);
    }

    settings.setValue (key, texts.joinIntoString (lineEnd));
    setOrRemove (settings, bytesKey, bytes.joinIntoString (lineEnd));
    return leftOut;
}

juce::StringArray readPathListValue (const juce::PropertySet& settings, const juce::String& key,
                                     const juce::String& bytesKey)
{
    juce::StringArray paths, bytes;
    paths.addLines (settings.getValue (key));
    bytes.addLines (settings.getValue (bytesKey));

    // Each kept path under the line it is kept as, in the list's order, and
    // under the line an earlier version kept it as where that differs (it
    // kept a control character as it is); a path taken under one is taken
    // under both. A look-up per line keeps a list of any length linear to
    // read.
    std::vector<juce::String> kept;
    std::vector<bool> taken;
    std::map<juce::String, std::deque<size_t>> byLine;

    for (const auto& escaped : bytes)
    {
        if (const auto path = unescapePathBytes (escaped))
        {
            const auto line = lineOf (*path), earlierLine = asLine (standInOfEarlierVersions (*path));
            byLine[line].push_back (kept.size());

            if (! sameBytes (earlierLine, line))
                byLine[earlierLine].push_back (kept.size());

            kept.push_back (*path);
            taken.push_back (false);
        }
    }

    for (auto& path : paths)
    {
        const auto found = byLine.find (path);

        if (found == byLine.end())
            continue;

        auto& waiting = found->second;

        while (! waiting.empty() && taken[waiting.front()])
            waiting.pop_front();

        if (! waiting.empty())
        {
            path = kept[waiting.front()];
            taken[waiting.front()] = true;
            waiting.pop_front();
        }
    }

    return paths;
}
