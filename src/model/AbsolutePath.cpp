/*
 * Turns path texts into Files by their bytes. On Windows the text is only checked for being
 * absolute, and the framework takes it from there. Elsewhere the UTF-8 bytes are split at
 * separators, empty and "." parts are dropped, the prefix up to the last ".." goes to realpath,
 * and the remaining parts are appended unchanged. fileFromGivenPath joins a relative text to the
 * working folder's bytes before taking the same route. Results are built with
 * createFileWithoutCheckingPath, so the framework does not read them again.
 */
#include "model/AbsolutePath.h"

#include "storage/Utf8Repair.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if ! JUCE_WINDOWS
    #include <unistd.h>
#endif

namespace
{
#if JUCE_WINDOWS
bool isAbsolutePathText (const juce::String& text)
{
    // "\dir", "/dir", "\\server\share", "C:", "C:\dir" or "C:/dir".
    if (text.startsWithChar ('\\') || text.startsWithChar ('/'))
        return true;

    return text.length() >= 2 && juce::CharacterFunctions::isLetter (text[0]) && text[1] == ':'
        && (text.length() == 2 || text[2] == '\\' || text[2] == '/');
}
#else
constexpr char separator = '/';
constexpr std::string_view here = ".", up = "..";

std::string_view bytesOf (const juce::String& text)
{
    return text.toRawUTF8();
}

/** An absolute path's bytes as the system reads them (see AbsolutePath.h). */
juce::String resolvedAmongBytes (std::string_view path)
{
    std::vector<std::string_view> parts;
    std::string_view lastPart;

    // The loop also runs when start equals the size, so a trailing separator yields a final empty
    // part. "/a//b/" gives the parts a and b, with lastPart empty.
    for (size_t start = 0; start <= path.size();)
    {
        auto end = path.find (separator, start);
        if (end == std::string_view::npos)
            end = path.size();

        lastPart = path.substr (start, end - start);

        if (! lastPart.empty() && lastPart != here)
            parts.push_back (lastPart);

        start = end + 1;
    }

    // A path that ends at a separator, "." or ".." names a folder, and keeps
    // saying so: no file is ever found in its place.
    const bool namesFolder = path.back() == separator || lastPart == here || lastPart == up;

    size_t resolvedParts = 0;
    std::string resolved;

    // Scanning from the end finds the last ".."; the loop stops there whether realpath succeeds or
    // not. On failure resolvedParts stays 0, and every part, ".." included, is appended as bytes.
    for (size_t i = parts.size(); i-- > 0;)
    {
        if (parts[i] != up)
            continue;

        // upTo includes the ".." itself. For the parts usr, lib, .., x, realpath gets
        // "/usr/lib/..", and x is appended after its answer.
        std::string upTo;
        for (size_t j = 0; j <= i; ++j)
            (upTo += separator) += parts[j];

        // Where the system can't step along, the path is left for it to refuse.
        if (const std::unique_ptr<char, void (*) (void*)> real (::realpath (upTo.c_str(), nullptr), std::free); real != nullptr)
        {
            resolved = real.get();
            resolvedParts = i + 1;

            // The root comes back as "/". It is cleared so that appending parts does not double
            // the separator, and the empty case puts it back below.
            if (resolved == std::string (1, separator))
                resolved.clear();
        }

        break;
    }

    for (auto i = resolvedParts; i < parts.size(); ++i)
        (resolved += separator) += parts[i];

    if (resolved.empty() || namesFolder)
        resolved += separator;

    return textOfBytes (resolved.data(), resolved.data() + resolved.size());
}
#endif
} // namespace

//==============================================================================
juce::File fileFromAbsolutePath (const juce::String& pathText)
{
   #if JUCE_WINDOWS
    if (! isAbsolutePathText (pathText))
        return {};

    return juce::File (pathText);
   #else
    const auto path = bytesOf (pathText);

    // A text that does not start at the root is refused rather than taken relative to anything.
    if (path.empty() || path.front() != separator)
        return {};

    return juce::File::createFileWithoutCheckingPath (resolvedAmongBytes (path));
   #endif
}

juce::File fileFromGivenPath (const juce::String& pathText, const juce::File& workingFolder)
{
   #if JUCE_WINDOWS
    return pathText.isEmpty() ? juce::File() : workingFolder.getChildFile (pathText);
   #else
    const auto path = bytesOf (pathText);

    if (path.empty())
        return {};

    if (path.front() == separator)
        return fileFromAbsolutePath (pathText);

    // A relative path with no known working folder gives an empty File.
    if (workingFolder == juce::File())
        return {};

    auto joined = std::string (bytesOf (workingFolder.getFullPathName()));
    (joined += separator) += path;
    return fileFromAbsolutePath (textOfBytes (joined.data(), joined.data() + joined.size()));
   #endif
}

juce::File currentWorkingFolder()
{
   #if JUCE_WINDOWS
    return juce::File::getCurrentWorkingDirectory();
   #else
    const std::unique_ptr<char, void (*) (void*)> folder (::getcwd (nullptr, 0), std::free);

    // A failed getcwd, or a folder text that does not start at the root, gives an empty File.
    if (folder == nullptr || folder.get()[0] != separator)
        return {};

    const auto* bytes = folder.get();
    return juce::File::createFileWithoutCheckingPath (textOfBytes (bytes, bytes + std::strlen (bytes)));
   #endif
}
