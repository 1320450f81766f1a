#pragma once

// Files that a user could point the program at, or find in its data folder,
// made to hang, crash or swamp a careless reader: named pipes, links to an
// endless device, sparse giants, WAV headers that lie about their length or
// declare frames too wide to read, and XML nested without end. Shared by the
// tests that show each is refused or read within bounds and the benchmark
// that times them.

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
} // namespace vellora::test
