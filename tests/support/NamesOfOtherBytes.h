#pragma once

// File names as old archives, USB sticks and copies from other systems hold
// them: Latin-1 bytes that aren't UTF-8. The framework keeps such a name's
// bytes in its path, so the file opens; its text functions read the bytes
// as other characters. The files are made and removed with the system's own
// calls, which take a name as bytes.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vellora::test
{
/** A file name, what the framework's XML writer made of it, and the name
    the user is shown.
*/
struct NameOfOtherBytes
{
    const char* bytes;
    const char* what;
    const char* readable; /**< Each byte that isn't UTF-8 shown as U+FFFD. */
};

/** A byte at each place where the XML writer read another character, and a
    name of real UTF-8 outside ASCII, which must be kept exactly as before.
*/
#define VELLORA_TEST_REPLACED "\xef\xbf\xbd" // U+FFFD in UTF-8
inline const NameOfOtherBytes namesOfOtherBytes[] = {
    { "caf\xe9.wav", "0xE9 before '.': a tab", "caf" VELLORA_TEST_REPLACED ".wav" },
    { "voil\xe0 2.wav", "0xE0: the end of the text", "voil" VELLORA_TEST_REPLACED " 2.wav" },
    { "Preis 10\x80.wav", "0x80: the end of the text", "Preis 10" VELLORA_TEST_REPLACED ".wav" },
    { "\xc0 la carte.wav", "0xC0 first: the end of the text", VELLORA_TEST_REPLACED " la carte.wav" },
    { "t\xeate.wav", "0xEA: a line feed", "t" VELLORA_TEST_REPLACED "te.wav" },
    { "r\xedo.wav", "0xED: a carriage return", "r" VELLORA_TEST_REPLACED "o.wav" },
    { "caf\xc3\xa9.wav", "UTF-8 outside ASCII: kept as it always was", "caf\xc3\xa9.wav" },
};
#undef VELLORA_TEST_REPLACED

/** True for the rows whose bytes are UTF-8. */
inline bool isUtf8Row (const NameOfOtherBytes& row)
{
    return juce::CharPointer_UTF8::isValidString (row.bytes, (int) std::string (row.bytes).size());
}

/** The bytes of a file's path, as the system takes them. */
inline std::string pathBytesOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

/** The file of a name of any bytes in a folder, its bytes kept as they are
    (never read by the path constructor, which takes 0xC0 0xAE for '.').
*/
inline juce::File fileOfBytes (const juce::File& folder, const std::string& name)
{
    const auto path = pathBytesOf (folder) + "/" + name;
    return juce::File::createFileWithoutCheckingPath (
        juce::String (juce::CharPointer_UTF8 (path.data()), juce::CharPointer_UTF8 (path.data() + path.size())));
}

/** Files and folders of any names, made by the system's own calls and
    removed by them, last made first, when the object goes: before the
    folder they lie in is listed to be deleted, since the framework's
    listing reads such a name as characters.
*/
class FilesOfOtherBytes
{
public:
    ~FilesOfOtherBytes()
    {
        for (auto made = madeInTurn.rbegin(); made != madeInTurn.rend(); ++made)
            std::remove (made->c_str());
    }

    /** Makes a folder. */
    bool folder (const juce::File& folder)
    {
        if (::mkdir (pathBytesOf (folder).c_str(), 0755) != 0)
            return false;
        madeInTurn.push_back (pathBytesOf (folder));
        return true;
    }

    /** Makes a file holding a copy of `source`. */
    bool copy (const juce::File& source, const juce::File& file)
    {
        juce::MemoryBlock bytes;
        return source.loadFileAsData (bytes) && write (file, bytes.getData(), bytes.getSize());
    }

    /** Makes a file of `size` zero bytes. */
    bool zeros (const juce::File& file, size_t size)
    {
        const std::vector<char> bytes (size, 0);
        return write (file, bytes.data(), bytes.size());
    }

    /** Takes note of a file made some other way, to be removed with the rest. */
    void madeElsewhere (const juce::File& file) { madeInTurn.push_back (pathBytesOf (file)); }

private:
    bool write (const juce::File& file, const void* data, size_t size)
    {
        std::ofstream out (pathBytesOf (file), std::ios::binary);
        out.write (static_cast<const char*> (data), (std::streamsize) size);
        out.close();
        if (! out)
            return false;
        madeInTurn.push_back (pathBytesOf (file));
        return true;
    }

    std::vector<std::string> madeInTurn;
};
} // namespace vellora::test
