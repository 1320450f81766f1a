#include "storage/FileNameBytes.h"

#include "storage/Utf8Repair.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#if ! JUCE_WINDOWS
    #include <dirent.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
constexpr char extensionMark = '.';
constexpr char extensionListSeparator = ';';

// The most bytes a name takes on any file system the program writes to.
constexpr size_t mostNameBytesAnywhere = 255;

bool isSeparator (char c)
{
   #if JUCE_WINDOWS
    return c == '\\' || c == '/';
   #else
    return c == '/';
   #endif
}

char lowerAscii (char c)
{
    return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
}

/** Where the last part of a path starts among its bytes: just after its
    last separator, or at its start when it has none.
*/
const char* lastComponentStart (const char* start, const char* end)
{
    auto* name = end;

    while (name != start && ! isSeparator (name[-1]))
        --name;

    return name;
}

/** The bytes of a text, never walked as characters. */
std::string_view bytesOf (const juce::String& text)
{
    return text.toRawUTF8();
}

/** True for a byte that continues a UTF-8 character: a text is never cut
    just before one.
*/
bool continuesACharacter (char byte)
{
    return ((unsigned char) byte & 0xc0) == 0x80;
}
} // namespace

//==============================================================================
juce::String lastPathComponent (const juce::String& path)
{
    const auto* const start = path.toRawUTF8();
    const auto* const end = start + std::strlen (start);
    const auto component = textOfBytes (lastComponentStart (start, end), end);

    if (component == "." || component == "..")
        return {};

    return component;
}

juce::File folderOf (const juce::File& file)
{
    const auto* const start = file.getFullPathName().toRawUTF8();
    const auto* const name = lastComponentStart (start, start + std::strlen (start));

    if (name == start)
        return {};

    // Taken as they are: the path constructor reads an overlong form in a
    // name that isn't UTF-8 (0xC0 0xAE 0xC0 0xAE) as "..", and so steps out
    // into another folder.
    if (name - 1 == start) // the root folder
        return juce::File::createFileWithoutCheckingPath (juce::File::getSeparatorString());

    return juce::File::createFileWithoutCheckingPath (textOfBytes (start, name - 1));
}

FileNameParts namePartsOf (const juce::File& file)
{
    const auto name = lastPathComponent (file.getFullPathName());
    const auto bytes = bytesOf (name);
    const auto dot = bytes.rfind (extensionMark);

    if (dot == std::string_view::npos)
        return { name, {} };

    return { textOfBytes (bytes.data(), bytes.data() + dot), textOfBytes (bytes.data() + dot, bytes.data() + bytes.size()) };
}

juce::File fileInFolder (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || name.isEmpty())
        return {};

    // Joined as bytes: the folder's path is already a path of this system,
    // and a plain name holds no separator, so there is nothing to resolve
    // (and resolving walks the text as characters).
    auto path = folder.getFullPathName();
    if (! isSeparator (bytesOf (path).back()))
        path += juce::File::getSeparatorString();

    return juce::File::createFileWithoutCheckingPath (path + name);
}

juce::File fileBeside (const juce::File& file, const juce::String& name)
{
    return fileInFolder (folderOf (file), name);
}

size_t mostNameBytesIn (const juce::File& folder)
{
   #if ! JUCE_WINDOWS
    // A folder not made yet lies on the file system of the nearest one above it.
    for (auto f = folder; f != juce::File();)
    {
        errno = 0;
        const auto most = ::pathconf (f.getFullPathName().toRawUTF8(), _PC_NAME_MAX);

        if (most > 0)
            return std::min ((size_t) most, mostNameBytesAnywhere);

        const auto above = folderOf (f);

        if ((errno != ENOENT && errno != ENOTDIR) || bytesOf (above.getFullPathName()) == bytesOf (f.getFullPathName()))
            break; // no limit of its own, or none can be asked

        f = above;
    }
   #endif

    return mostNameBytesAnywhere;
}

juce::File fileNamedToFit (const juce::File& folder, const juce::String& base, const juce::String& ending)
{
    const auto room = mostNameBytesIn (folder);
    const auto endingBytes = bytesOf (ending).size();
    const auto baseBytes = bytesOf (base);
    auto kept = endingBytes < room ? std::min (baseBytes.size(), room - endingBytes) : 0;

    while (kept > 0 && kept < baseBytes.size() && continuesACharacter (baseBytes[kept]))
        --kept;

    return fileInFolder (folder, textOfBytes (baseBytes.data(), baseBytes.data() + kept) + ending);
}

bool isNameRefusal (int systemError)
{
    return systemError == EPERM || systemError == EINVAL || systemError == EILSEQ || systemError == ENAMETOOLONG;
}

bool isNameRefusalIn (const juce::File& folder, int systemError)
{
    return isNameRefusal (systemError) || (systemError == ENOENT && folder.isDirectory());
}

juce::File withExtension (const juce::File& file, const juce::String& extension)
{
    if (file == juce::File())
        return {};

    auto name = namePartsOf (file).base;

    if (extension.isNotEmpty() && ! extension.startsWithChar (extensionMark))
        name += juce::String::charToString (extensionMark);

    return fileBeside (file, name + extension);
}

bool hasExtensionIn (const juce::File& file, const juce::String& extensions)
{
    const auto name = bytesOf (file.getFullPathName());

    for (const auto& extension : juce::StringArray::fromTokens (extensions, juce::String::charToString (extensionListSeparator), {}))
    {
        const auto wanted = bytesOf (extension);

        if (wanted.empty() || wanted.size() > name.size())
            continue;

        const auto ending = name.substr (name.size() - wanted.size());
        bool same = true;

        for (size_t i = 0; i < wanted.size() && same; ++i)
            same = lowerAscii (ending[i]) == lowerAscii (wanted[i]);

        if (same)
            return true;
    }

    return false;
}

juce::Array<juce::File> filesIn (const juce::File& folder)
{
   #if JUCE_WINDOWS
    // Names there are UTF-16, which the framework reads whole.
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false);
   #else
    juce::Array<juce::File> found;
    const std::unique_ptr<DIR, int (*) (DIR*)> listing (::opendir (folder.getFullPathName().toRawUTF8()), ::closedir);

    if (listing == nullptr)
        return found;

    while (const auto* entry = ::readdir (listing.get()))
    {
        const auto* const name = entry->d_name;

        if (std::strcmp (name, ".") != 0 && std::strcmp (name, "..") != 0)
            found.add (fileInFolder (folder, textOfBytes (name, name + std::strlen (name))));
    }

    return found;
   #endif
}
