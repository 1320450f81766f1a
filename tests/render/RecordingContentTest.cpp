// Telling what a file holds by how it starts: files that other programs
// wrote (pictures, programs, fonts, archives, documents, databases,
// time-zone tables) are named as no recording, and no recording is,
// whatever bytes lead it.

#include "render/RecordingContent.h"

#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <random>

using namespace vellora::test;

namespace
{
RecordingContent contentOf (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream input (bytes, false);
    return recordingContentOf (input);
}

RecordingContent contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return contentOf (bytes);
}
} // namespace

TEST (RecordingContent, FilesOtherProgramsWroteAreNamedAsNoRecording)
{
    TempFolder folder;
    const auto made = [&] (const char* name, const juce::StringArray& command)
    {
        const auto file = folder / name;
        juce::StringArray withTarget (command);
        withTarget.add (file.getFullPathName());
        runProgram (withTarget);
        return file;
    };
    const auto picture = [&] (const char* name, const juce::StringArray& options = {})
    {
        juce::StringArray command { "/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                    "color=c=0xE4E4E4:s=64x48", "-frames:v", "1" };
        command.addArray (options);
        return made (name, command);
    };
    // Pictures only ImageMagick writes here.
    const auto drawn = [&] (const char* name)
    {
        return made (name, { "/usr/bin/convert", "-size", "64x48", "xc:#E4E4E4" });
    };
    // Archives, a database, a document and a compiled module, each by
    // Python's own writer of it.
    const auto python = [&] (const char* name, const char* body)
    {
        const auto file = folder / name;
        runPython (juce::String ("import sys, zipfile, tarfile, gzip, bz2, lzma, sqlite3, py_compile\npath = sys.argv[1]\n") + body,
                   { file.getFullPathName() });
        return file;
    };
    // LLVM's bitcode of a small program, by clang.
    const auto source = folder / "a.c";
    source.replaceWithText ("int main (void) { return 0; }\n");

    struct Case
    {
        const char* what;
        juce::File file;
    };
    const Case cases[] = {
        { "a 32-bit bitmap", picture ("grey.bmp", { "-pix_fmt", "bgra" }) },
        { "a 24-bit bitmap", picture ("grey24.bmp") },
        { "a PNG picture", picture ("grey.png") },
        { "a JPEG picture", picture ("grey.jpg") },
        { "a GIF picture", picture ("grey.gif") },
        { "a TIFF picture", picture ("grey.tif") },
        { "a WebP picture", picture ("grey.webp") },
        { "a Windows icon of 32-bit pixels", picture ("grey.ico", { "-c:v", "bmp", "-pix_fmt", "bgra" }) },
        { "a Sun raster picture", picture ("grey.ras") },
        { "a DPX picture", picture ("grey.dpx") },
        { "a PAM picture", picture ("grey.pam") },
        { "a Radiance picture", drawn ("grey.hdr") },
        { "an ImageMagick picture", drawn ("grey.miff") },
        { "a program", juce::File ("/usr/bin/ffmpeg") },
        { "a library", juce::File ("/usr/lib/x86_64-linux-gnu/libmpg123.so.0") },
        { "LLVM bitcode", made ("a.bc", { "/usr/bin/clang", "-c", "-emit-llvm", source.getFullPathName(), "-o" }) },
        { "a compiled Python module", python ("a.pyc", "src = path + '.py'\nopen(src, 'w').write('x = 1\\n')\npy_compile.compile(src, cfile=path)") },
        // Free Pascal's unit header: its version, then the compiler's (3.2.2),
        // the processor's and the system's numbers (x86-64, Linux), flags, sizes.
        { "a Pascal unit", python ("a.ppu", "import struct\nopen(path, 'wb').write(b'PPU207' + struct.pack('<HHHI', 3 << 14 | 2 << 7 | 2, 8, 26, 0x23083) + bytes(512))") },
        { "file(1)'s compiled magic", juce::File ("/usr/lib/file/magic.mgc") },
        { "a TrueType font", juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") },
        { "a ZIP archive", python ("a.zip", "with zipfile.ZipFile(path, 'w') as z: z.writestr('a.txt', 'text')") },
        { "a tar archive", python ("a.tar", "with tarfile.open(path, 'w') as t: t.add('/etc/hostname', 'h')") },
        { "a gzip file", python ("a.gz", "open(path, 'wb').write(gzip.compress(b'text' * 100))") },
        { "a bzip2 file", python ("a.bz2", "open(path, 'wb').write(bz2.compress(b'text' * 100))") },
        { "an xz file", python ("a.xz", "open(path, 'wb').write(lzma.compress(b'text' * 100))") },
        { "an SQLite database", python ("a.db", "c = sqlite3.connect(path)\nc.execute('create table t (x)')\nc.commit()") },
        { "a PDF document", python ("a.pdf", "open(path, 'wb').write(b'%PDF-1.4\\n1 0 obj << >> endobj\\ntrailer << >>\\n%%EOF\\n')") },
        { "a time-zone table", dataFile ("zoneinfo-asia-damascus") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_GT (c.file.getSize(), 0);
        const auto content = contentOf (c.file);
        EXPECT_EQ (content.kind, RecordingContent::Kind::notAudio);
        EXPECT_TRUE (content.isRefused());
    }
}

TEST (RecordingContent, NoRecordingIsTakenForAnotherKindWhateverBytesLeadIt)
{
    // MP3 files behind thousands of leads of random junk (of every length
    // up to 8 KB, as far as a program stream's packs are looked for),
    // behind zeros and behind a tag, and recordings of each container
    // behind an ID3v2 tag: none is refused, and each container is found
    // where it begins.
    juce::MemoryBlock mp3, wav;
    dataFile ("speech-44k1-mono-cbr.mp3").loadFileAsData (mp3);
    dataFile ("speech-48k-mono.wav").loadFileAsData (wav);

    std::mt19937 random (31);
    int refused = 0;
    for (int lead = 0; lead < 5000; ++lead)
    {
        juce::MemoryBlock bytes (std::uniform_int_distribution<size_t> (1, 8192) (random));
        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) std::uniform_int_distribution<int> (0, 255) (random);
        bytes.append (mp3.getData(), mp3.getSize());
        refused += contentOf (bytes).isRefused() ? 1 : 0;
    }
    EXPECT_EQ (refused, 0) << "of 5000 MP3 files behind junk";

    for (const size_t zeros : { 1, 2, 3, 4, 10, 100, 4096, 10000 })
    {
        juce::MemoryBlock bytes (zeros, true);
        bytes.append (mp3.getData(), mp3.getSize());
        EXPECT_FALSE (contentOf (bytes).isRefused()) << zeros << " zeros";
    }

    // An ID3v2.4 tag of 128 bytes and one of 1000 with a footer, in front of a WAV file.
    const unsigned char tagHeader[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 1, 0 };
    const unsigned char footedHeader[] = { 'I', 'D', '3', 4, 0, 0x10, 0, 0, 7, 0x68 };
    juce::MemoryBlock tagged (tagHeader, sizeof tagHeader);
    tagged.setSize (10 + 128, true);
    tagged.append (footedHeader, sizeof footedHeader);
    tagged.setSize (10 + 128 + 10 + 1000 + 10, true);
    const auto tagBytes = (juce::int64) tagged.getSize();
    tagged.append (wav.getData(), wav.getSize());
    const auto content = contentOf (tagged);
    EXPECT_EQ (content.kind, RecordingContent::Kind::wav);
    EXPECT_EQ (content.start, tagBytes);

    EXPECT_EQ (contentOf (dataFile ("speech-48k-mono.wav")).kind, RecordingContent::Kind::wav);
    EXPECT_EQ (contentOf (dataFile ("speech-44k1-mono-cbr.mp3")).kind, RecordingContent::Kind::unknown);
}
