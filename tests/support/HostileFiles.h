#pragma once

// Files that a user could point the program at, or find in its data folder,
// made to hang, crash or swamp a careless reader: named pipes, links to an
// endless device, sparse giants, WAV headers that lie about their length or
// declare frames too wide to read, XML nested without end, and XML whose
// names were chosen to make a reader's bookkeeping slow. Shared by the
// tests that show each is refused or read within bounds and the benchmark
// that times them.

#include "support/TestData.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace vellora::test
{
/** Makes a named pipe at `file`; nobody ever writes to it, so opening it for
    reading blocks until someone does.
*/
inline juce::File makeFifo (const juce::File& file)
{
    file.deleteFile();
    ::mkfifo (file.getFullPathName().toRawUTF8(), 0600);
    return file;
}

/** Makes `file` a link to /dev/zero, which never ends. */
inline juce::File linkToEndlessDevice (const juce::File& file)
{
    file.deleteFile();
    juce::File ("/dev/zero").createSymbolicLink (file, true);
    return file;
}

/** Makes a file of `bytes` bytes that takes no room on the disk (holes read as zeros). */
inline juce::File sparseFile (const juce::File& file, std::uintmax_t bytes, const juce::String& start = {})
{
    file.replaceWithText (start);
    std::filesystem::resize_file (file.getFullPathName().toStdString(), bytes);
    return file;
}

//==============================================================================
/** A mono 16-bit 48 kHz WAV file holding `frames` frames of a 440 Hz tone,
    whose data chunk declares `declaredDataBytes` bytes. With `rf64` the
    length is declared in a 64-bit ds64 chunk (and may then be anything);
    otherwise in the 32-bit size of the data chunk itself.
*/
inline juce::File wavDeclaringLength (const juce::File& file, int frames, std::uint64_t declaredDataBytes, bool rf64 = false)
{
    constexpr int rate = 48000, bytesPerFrame = 2;
    juce::MemoryOutputStream out;

    out.write (rf64 ? "RF64" : "RIFF", 4);
    out.writeInt (rf64 ? -1 : (int) (36 + (std::uint32_t) declaredDataBytes));
    out.write ("WAVE", 4);

    if (rf64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 ((juce::int64) (declaredDataBytes + 72));  // the RIFF size
        out.writeInt64 ((juce::int64) declaredDataBytes);         // the data size
        out.writeInt64 ((juce::int64) (declaredDataBytes / bytesPerFrame));
        out.writeInt (0);
    }

    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);                       // integer PCM
    out.writeShort (1);                       // mono
    out.writeInt (rate);
    out.writeInt (rate * bytesPerFrame);
    out.writeShort ((short) bytesPerFrame);
    out.writeShort (16);

    out.write ("data", 4);
    out.writeInt (rf64 ? -1 : (int) (std::uint32_t) declaredDataBytes);

    for (int i = 0; i < frames; ++i)
        out.writeShort ((short) (8000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate)));

    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** A mono 16-bit WAV file of `frames` frames of silence with one more chunk
    before its samples: `id`, declaring `declaredBytes` and holding
    `heldBytes` bytes (and a pad byte after an odd count, as the format has it).
*/
inline juce::File wavWithChunk (const juce::File& file, const char* id, std::uint32_t declaredBytes, int heldBytes, int frames)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (4 + 8 + heldBytes + (heldBytes & 1) + 24 + 8 + 2 * frames);
    out.write ("WAVE", 4);
    out.write (id, 4);
    out.writeInt ((int) declaredBytes);
    out.writeRepeatedByte ('x', (size_t) (heldBytes + (heldBytes & 1)));
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (48000);
    out.writeInt (96000);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (2 * frames);
    out.writeRepeatedByte (0, (size_t) (2 * frames));

    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** A mono 16-bit AIFF file of `frames` frames of silence whose samples are
    said to begin `offset` bytes into its sound chunk (0 for a true file).
*/
inline juce::File aiffWithSoundOffset (const juce::File& file, int frames, std::int32_t offset)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 26 + 16 + 2 * frames);
    out.write ("AIFF", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (1);
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian (16);
    const unsigned char rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 80-bit extended
    out.write (rate48k, sizeof rate48k);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + 2 * frames);
    out.writeIntBigEndian (offset);
    out.writeIntBigEndian (0);
    out.writeRepeatedByte (0, (size_t) (2 * frames));

    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** A WAV file of `frames` frames of silence with `channels` channels of
    `bits`-bit integer samples: a frame of channels x bits / 8 bytes.
*/
inline juce::File wavOfFrameWidth (const juce::File& file, int channels, int bits, int frames)
{
    constexpr int rate = 48000;
    const int frameBytes = channels * bits / 8;
    juce::MemoryOutputStream out;

    out.write ("RIFF", 4);
    out.writeInt (36 + frames * frameBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * frameBytes);
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt (frames * frameBytes);

    std::vector<char> silence ((size_t) frameBytes * (size_t) frames, 0);
    out.write (silence.data(), silence.size());

    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

//==============================================================================
/** A file of `bytes` bytes of noise, the same for the same seed. */
inline juce::File noiseFile (const juce::File& file, int bytes, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock data ((size_t) bytes);
    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) random.nextInt (256);
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

/** The first `bytes` bytes of `source` (all of it when shorter), as `file`:
    a copy cut short. */
inline juce::File cutShort (const juce::File& source, const juce::File& file, std::int64_t bytes)
{
    juce::MemoryBlock data;
    source.loadFileAsData (data);
    file.replaceWithData (data.getData(), (size_t) std::min<std::int64_t> (bytes, (std::int64_t) data.getSize()));
    return file;
}

/** The bytes of a crafted file, laid down field by field in the byte order
    that each field names: for files whose every byte the test decides.
*/
class CraftedBytes
{
public:
    /** A chunk or container name of four characters. */
    CraftedBytes& name (const char* fourChars) { out.write (fourChars, 4); return *this; }
    CraftedBytes& le16 (std::uint16_t v) { out.writeShort ((short) v); return *this; }
    CraftedBytes& be16 (std::uint16_t v) { out.writeShortBigEndian ((short) v); return *this; }
    CraftedBytes& le32 (std::uint32_t v) { out.writeInt ((int) v); return *this; }
    CraftedBytes& be32 (std::uint32_t v) { out.writeIntBigEndian ((int) v); return *this; }
    CraftedBytes& le64 (std::uint64_t v) { out.writeInt64 ((juce::int64) v); return *this; }
    CraftedBytes& bytes (std::uint8_t value, size_t count) { out.writeRepeatedByte (value, count); return *this; }

    /** 48 kHz as the 80-bit extended number of an AIFF common chunk. */
    CraftedBytes& aiffRate48k()
    {
        const unsigned char rate[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
        out.write (rate, sizeof rate);
        return *this;
    }

    /** The fields of a WAV format chunk (name and size included) for integer PCM at 48 kHz. */
    CraftedBytes& wavFormat (std::uint16_t channels, std::uint16_t bits)
    {
        const auto frameBytes = (std::uint32_t) channels * bits / 8;
        return name ("fmt ").le32 (16).le16 (1).le16 (channels).le32 (48000).le32 (48000 * frameBytes)
                   .le16 ((std::uint16_t) frameBytes).le16 (bits);
    }

    size_t size() const noexcept { return out.getDataSize(); }

    juce::MemoryBlock block() const { return out.getMemoryBlock(); }

    juce::File writeTo (const juce::File& file) const
    {
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    }

private:
    juce::MemoryOutputStream out;
};

/** 568 bytes of RF64 whose size table declares a RIFF size of 2^63 - 1 and a
    data size of 2^63 - 58, with its data chunk (and no format chunk) at byte
    48 and 512 zero bytes after it: the samples would end at 2^63 - 2, next to
    the largest position a file can have.
*/
inline juce::File rf64EndingNextToTheLargestPosition (const juce::File& file)
{
    return CraftedBytes()
        .name ("RF64").le32 (0xffffffffu).name ("WAVE")
        .name ("ds64").le32 (28).le64 ((1ull << 63) - 1).le64 ((1ull << 63) - 58).le64 (0).le32 (0)
        .name ("data").le32 (0xffffffffu).bytes (0, 512)
        .writeTo (file);
}

/** A mono 16-bit WAV file of `frames` frames of silence followed by empty
    chunks (a name of zero bytes and a size of 0) up to `totalBytes`.
*/
inline juce::File wavFollowedByEmptyChunks (const juce::File& file, int frames, size_t totalBytes)
{
    CraftedBytes bytes;
    bytes.name ("RIFF").le32 ((std::uint32_t) totalBytes - 8).name ("WAVE").wavFormat (1, 16)
        .name ("data").le32 ((std::uint32_t) frames * 2).bytes (0, (size_t) frames * 2);
    return bytes.bytes (0, totalBytes - bytes.size()).writeTo (file);
}

/** An AIFF file that holds empty chunks named `emptyName` up to about
    `totalBytes`, then a mono 16-bit common chunk and `frames` frames of
    silence. An empty comment or marker chunk's count is read from the next
    chunk's name ("COMT" reads as 17,231 notes).
*/
inline juce::File aiffAfterEmptyChunks (const juce::File& file, const char* emptyName, size_t totalBytes, int frames)
{
    const auto emptyChunks = totalBytes / 8;
    const auto formBytes = 4 + emptyChunks * 8 + 26 + 16 + (size_t) frames * 2;
    CraftedBytes bytes;
    bytes.name ("FORM").be32 ((std::uint32_t) formBytes).name ("AIFF");
    for (size_t i = 0; i < emptyChunks; ++i)
        bytes.name (emptyName).be32 (0);
    return bytes.name ("COMM").be32 (18).be16 (1).be32 ((std::uint32_t) frames).be16 (16).aiffRate48k()
        .name ("SSND").be32 (8 + (std::uint32_t) frames * 2).be32 (0).be32 (0).bytes (0, (size_t) frames * 2)
        .writeTo (file);
}

/** An AIFF-C file of `frames` frames whose sound chunk comes before its
    common chunk, which declares `channels` channels of `bits` bits (each as
    its 16 bits; 0xffff reads as 2^32 - 1 to the framework); the sound chunk
    holds `frames` bytes.
*/
inline juce::File aiffcOfSampleWidth (const juce::File& file, std::uint16_t channels, std::uint16_t bits, int frames)
{
    return CraftedBytes()
        .name ("FORM").be32 (4 + 12 + 16 + (std::uint32_t) frames + 8 + 24).name ("AIFC")
        .name ("FVER").be32 (4).be32 (0xa2805140u)
        .name ("SSND").be32 (8 + (std::uint32_t) frames).be32 (0).be32 (0).bytes (0, (size_t) frames)
        .name ("COMM").be32 (24).be16 (channels).be32 ((std::uint32_t) frames).be16 (bits).aiffRate48k()
        .name ("NONE").be16 (0)
        .writeTo (file);
}

/** A mono 16-bit AIFF file of `frames` frames of silence with a chunk named
    `countedName` ("COMT" or "MARK") of `heldBytes` bytes (even) whose first
    field claims `count` entries.
*/
inline juce::File aiffClaimingEntries (const juce::File& file, const char* countedName, std::uint16_t count, int heldBytes, int frames)
{
    return CraftedBytes()
        .name ("FORM").be32 ((std::uint32_t) (4 + 8 + heldBytes + 26 + 16 + frames * 2)).name ("AIFF")
        .name (countedName).be32 ((std::uint32_t) heldBytes).be16 (count).bytes ('n', (size_t) heldBytes - 2)
        .name ("COMM").be32 (18).be16 (1).be32 ((std::uint32_t) frames).be16 (16).aiffRate48k()
        .name ("SSND").be32 (8 + (std::uint32_t) frames * 2).be32 (0).be32 (0).bytes (0, (size_t) frames * 2)
        .writeTo (file);
}

/** A mono 16-bit WAV file of `frames` frames of silence whose associated
    data list (LIST adtl) holds `notes` empty note chunks before the samples.
*/
inline juce::File wavWithEmptyNotes (const juce::File& file, int notes, int frames)
{
    const auto listBytes = 4 + (std::uint32_t) notes * 8;
    CraftedBytes bytes;
    bytes.name ("RIFF").le32 (4 + 24 + 8 + listBytes + 8 + (std::uint32_t) frames * 2).name ("WAVE").wavFormat (1, 16)
        .name ("LIST").le32 (listBytes).name ("adtl");
    for (int i = 0; i < notes; ++i)
        bytes.name ("note").le32 (0);
    return bytes.name ("data").le32 ((std::uint32_t) frames * 2).bytes (0, (size_t) frames * 2).writeTo (file);
}

//==============================================================================
/** A text of `depth` nested elements inside one named `root`. */
inline juce::String deeplyNested (const juce::String& root, int depth)
{
    return "<" + root + ">" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth)
           + "</" + root + ">";
}

/** A few lines of document type that stand for gigabytes once its entities are expanded. */
inline juce::String entityBomb (const juce::String& root)
{
    juce::String text = "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [\n<!ENTITY e0 \"lollollollollol\">\n";

    for (int i = 1; i < 12; ++i)
        text << "<!ENTITY e" << i << " \"" << juce::String::repeatedString ("&e" + juce::String (i - 1) + ";", 10) << "\">\n";

    return text + "]>\n<" + root + " path=\"&e11;\"/>\n";
}

//==============================================================================
/** The most different names a text of colliding names holds besides those of
    its root element and the root's attributes: 4,096 in all, the reader's limit.
*/
inline constexpr int collidingNameCount = 4092;

/** 4,092 different names of 40 letters that the standard library's hash of
    a string (GCC's, with its fixed seed) puts in one bucket of any table,
    worked out by tests/data/colliding-names.py; or, with `colliding` false,
    their twins: as many names of the same length, told apart by a number
    near their start (as the colliding ones are by their 9th letter on).
*/
inline juce::StringArray manyNames (bool colliding)
{
    juce::StringArray names;

    if (colliding)
    {
        names.addLines (dataFile ("colliding-names.txt").loadFileAsString());
        names.removeEmptyStrings();
    }
    else
    {
        for (int i = 0; i < 4096; ++i)
        {
            const auto start = "n" + juce::String (i) + "_";
            names.add (start + juce::String::repeatedString ("x", 40 - start.length()));
        }
    }

    names.removeRange (collidingNameCount, names.size());
    return names;
}

/** A text of about `bytes` bytes: the root element as `start` opens it,
    then empty elements named after `names`, each in turn, over and over, and
    the root's end tag.
*/
inline juce::String elementsNamedAfter (const juce::String& start, const juce::String& root, const juce::StringArray& names,
                                        size_t bytes)
{
    juce::MemoryOutputStream text;
    text << start;
    for (int i = 0; text.getDataSize() + 64 < bytes; i = (i + 1) % names.size())
        text << "<" << names[i] << "/>";
    text << "</" << root << ">\n";
    return text.toString();
}

/** A project of about 32 MB naming a recording that isn't there, whose
    elements are named after manyNames (colliding or not), over and over.
*/
inline juce::String projectOfManyNames (bool colliding)
{
    return elementsNamedAfter ("<VelloraSession path=\"/media/gone/talk.wav\" size=\"1000\" project=\"1\">", "VelloraSession",
                               manyNames (colliding), 32u << 20);
}

/** A settings file of just under 4 MB holding the setting volumeDb = -6 and
    then elements named after manyNames (colliding or not), over and over.
*/
inline juce::String settingsOfManyNames (bool colliding)
{
    return elementsNamedAfter ("<PROPERTIES><VALUE name=\"volumeDb\" val=\"-6\"/>", "PROPERTIES", manyNames (colliding),
                               (4u << 20) - 1024);
}

/** A text of about `bytes` bytes whose root element holds 50 attributes
    taking half of them, then `firstChild`, then empty elements of 50
    two-letter names, over and over. With `longNames` the attributes'
    names are long (about bytes / 100 each) and their values empty, so that
    a table of names holds a few very long names beside many short ones;
    otherwise, the twin, the same bytes with names of three letters and the
    lengths in the values.
*/
inline juce::String longNamesThenShortOnes (const juce::String& root, const juce::String& rootAttributes,
                                            const juce::String& firstChild, size_t bytes, bool longNames)
{
    constexpr int attributes = 50;
    const auto nameBytes = (int) (bytes / 2 / attributes);
    const auto letters = juce::String::repeatedString ("x", nameBytes - 3);
    juce::MemoryOutputStream start;
    start << "<" << root << rootAttributes;
    for (int i = 0; i < attributes; ++i)
    {
        const auto name = "n" + juce::String (i).paddedLeft ('0', 2);
        if (longNames)
            start << " " << name << letters << "=\"\"";
        else
            start << " " << name << "=\"" << letters << "\"";
    }
    start << ">" << firstChild;

    juce::StringArray shortNames;
    for (int i = 0; i < attributes; ++i)
        shortNames.add (juce::String::charToString ((juce::juce_wchar) ('a' + i / 26)) + juce::String::charToString ((juce::juce_wchar) ('a' + i % 26)));

    return elementsNamedAfter (start.toString(), root, shortNames, bytes);
}

/** A project of about 32 MB naming a recording that isn't there, made by
    longNamesThenShortOnes(): its root's 50 attribute names of 335 KB each
    (or, the twin, as long values) and then empty elements of two-letter names.
*/
inline juce::String projectOfLongNamesThenShortOnes (bool longNames)
{
    return longNamesThenShortOnes ("VelloraSession", " path=\"/media/gone/talk.wav\" size=\"1000\" project=\"1\"", {},
                                   32u << 20, longNames);
}

/** A settings file of just under 4 MB holding the setting volumeDb = -6,
    made by longNamesThenShortOnes(): its root's 50 attribute names of 42 KB
    each (or, the twin, as long values) and then empty elements of
    two-letter names.
*/
inline juce::String settingsOfLongNamesThenShortOnes (bool longNames)
{
    return longNamesThenShortOnes ("PROPERTIES", {}, "<VALUE name=\"volumeDb\" val=\"-6\"/>", (4u << 20) - 1024, longNames);
}

/** A project of about 32 MB naming a recording that isn't there, whose root
    element holds 4,000 attributes with names of 8,000 letters. With
    `sameStart` the names differ only at their ends (a number after 7,996
    letters "a"), so telling two apart means comparing all their letters;
    otherwise, the twin, they differ at their start (the number first).
*/
inline juce::String projectOfLongAttributeNames (bool sameStart)
{
    constexpr int attributes = 4000, nameLetters = 8000, numberDigits = 4;
    const auto letters = juce::String::repeatedString ("a", nameLetters - numberDigits);
    juce::MemoryOutputStream text;
    text << "<VelloraSession path=\"/media/gone/talk.wav\" size=\"1000\" project=\"1\"";
    for (int i = 0; i < attributes; ++i)
    {
        const auto number = juce::String (i).paddedLeft ('0', numberDigits);
        text << " " << (sameStart ? "a" + letters.substring (1) + number : "a" + number + letters.substring (1)) << "=\"\"";
    }
    text << "/>\n";
    return text.toString();
}
} // namespace vellora::test
