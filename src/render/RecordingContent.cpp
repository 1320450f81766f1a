#include "render/RecordingContent.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

using namespace std::string_view_literals;

namespace
{
using Kind = RecordingContent::Kind;

/** The bytes looked at: enough for every mark below (a tar archive's lies
    at byte 257, a Windows program's where its old header points, within
    the first kilobyte or so), and for a pack of a program stream cut
    anywhere, whose packs lie up to 4 KB apart. */
constexpr int startBytes = 8192;

/** How far into the file a program stream's pack header is looked for,
    past bytes cut from its start: further than the packs lie apart. */
constexpr int packSearchBytes = startBytes - 64;

/** An ID3v2 tag: "ID3", its version, flags, and its size in four 7-bit
    bytes; a footer of as many bytes follows the tag when a flag says so. */
constexpr int id3HeaderBytes = 10;
constexpr unsigned char id3FooterFlag = 0x10;

/** Tags in a row a tagger may leave in front of a file (one that adds a tag
    to a file it didn't take the old one from). More are taken for none. */
constexpr int mostTagsInFront = 4;

/** The bytes that tell a container's kind: its name, its size, its form. */
constexpr int containerMarkBytes = 12;

/** The most zeros stepped over after the tags, where a tagger that shrank
    a tag in place left its old length as padding. */
constexpr juce::int64 mostPaddingBytes = 65536;

/** A run of bytes from a file's start, read once. */
struct Start
{
    const unsigned char* bytes = nullptr;
    int count = 0;
    juce::int64 fileBytes = 0;

    bool has (int at, std::string_view mark) const noexcept
    {
        return at >= 0 && at + (int) mark.size() <= count && std::equal (mark.begin(), mark.end(), bytes + at,
                                                                          [] (char m, unsigned char b) { return (unsigned char) m == b; });
    }

    bool hasOneOf (int at, std::initializer_list<std::string_view> marks) const noexcept
    {
        return std::any_of (marks.begin(), marks.end(), [&] (std::string_view mark) { return has (at, mark); });
    }

    std::uint32_t le32 (int at) const noexcept
    {
        return at + 4 <= count ? (std::uint32_t) bytes[at] | ((std::uint32_t) bytes[at + 1] << 8)
                                     | ((std::uint32_t) bytes[at + 2] << 16) | ((std::uint32_t) bytes[at + 3] << 24)
                               : 0;
    }

    std::uint16_t be16 (int at) const noexcept
    {
        return at + 2 <= count ? (std::uint16_t) ((bytes[at] << 8) | bytes[at + 1]) : 0;
    }

    std::uint16_t le16 (int at) const noexcept
    {
        return at + 2 <= count ? (std::uint16_t) (bytes[at] | (bytes[at + 1] << 8)) : 0;
    }

    /** The byte at `at`, or `otherwise` past the bytes read. */
    int byteAt (int at, int otherwise = -1) const noexcept { return at >= 0 && at < count ? bytes[at] : otherwise; }
};

/** The audio containers a reader here takes, told by the marks they start with. */
Kind containerAt (const Start& start)
{
    if (start.hasOneOf (0, { "RIFF"sv, "RIFX"sv, "RF64"sv, "BW64"sv }) && start.has (8, "WAVE"sv))
        return Kind::wav;
    if (start.has (0, "FORM"sv) && start.hasOneOf (8, { "AIFF"sv, "AIFC"sv }))
        return Kind::aiff;
    if (start.has (0, "fLaC"sv))
        return Kind::flac;
    if (start.has (0, "OggS"sv))
        return Kind::oggVorbis;
    return Kind::unknown;
}

//==============================================================================
// Files that are plainly something else. Each mark is one its kind of file
// must start with; those shorter than four bytes, or that junk could hold
// by chance, are checked further against the header they start, so that
// none can be the start of a recording (or of the junk in front of one).

/** A Windows bitmap: its header's reserved bytes zero, a known size of the
    header that follows, and pixels that start after both, within the file. */
bool isBitmap (const Start& s)
{
    const auto infoBytes = s.le32 (14);
    const auto pixelsAt = s.le32 (10);
    return s.le32 (6) == 0 && (infoBytes == 12 || infoBytes == 40 || infoBytes == 52 || infoBytes == 56 || infoBytes == 64
                               || infoBytes == 108 || infoBytes == 124)
        && pixelsAt >= 14 + infoBytes && (juce::int64) pixelsAt <= s.fileBytes;
}

/** A Windows program or library: the old header points at the new one's mark. */
bool isWindowsProgram (const Start& s)
{
    const auto newHeader = s.le32 (0x3c);
    return newHeader >= 0x40 && newHeader < (std::uint32_t) s.count && s.has ((int) newHeader, "PE\0\0"sv);
}

/** A font: its table directory's search figures agree with its table count. */
bool isFontDirectory (const Start& s)
{
    const auto tables = s.be16 (4);
    if (tables == 0 || tables > 256)
        return false;
    int entrySelector = 0;
    while ((2 << entrySelector) <= tables)
        ++entrySelector;
    const auto searchRange = 16 << entrySelector;
    return s.be16 (6) == searchRange && s.be16 (8) == entrySelector && s.be16 (10) == tables * 16 - searchRange;
}

/** A Windows icon or cursor: a directory of images, each entry's reserved
    byte zero and its image lying after the directory, within the file. */
bool isIconDirectory (const Start& s)
{
    constexpr int directoryBytes = 6, entryBytes = 16;
    const int images = s.le16 (4);
    if (images == 0 || directoryBytes + images * entryBytes > s.count)
        return false;
    for (int i = 0; i < images; ++i)
    {
        const auto entry = directoryBytes + i * entryBytes;
        const auto imageBytes = s.le32 (entry + 8), imageAt = s.le32 (entry + 12);
        if (s.byteAt (entry + 3) != 0 || imageBytes == 0 || imageAt < (std::uint32_t) (directoryBytes + images * entryBytes)
            || (juce::int64) imageAt + imageBytes > s.fileBytes)
            return false;
    }
    return true;
}

/** A compiled Python module: its version's number (those of Python 3.7 on,
    whose header is 16 bytes) and a line end, flags that exist, and after
    the header the mark of the code it holds. */
bool isPythonModule (const Start& s)
{
    constexpr std::uint16_t firstVersion = 3390, lastVersion = 3999;
    const auto version = s.le16 (0);
    const auto flags = s.le32 (4);
    const auto code = s.byteAt (16);
    return version >= firstVersion && version <= lastVersion && (flags == 0 || flags == 1 || flags == 3)
        && (code == 'c' || code == ('c' | 0x80));
}

/** A Pascal unit: "PPU" and its version's three digits. */
bool isPascalUnit (const Start& s)
{
    constexpr int markBytes = 3, versionDigits = 3;
    return s.count >= markBytes + versionDigits
        && std::all_of (s.bytes + markBytes, s.bytes + markBytes + versionDigits, [] (unsigned char b) { return b >= '0' && b <= '9'; });
}

/** A netpbm picture of any tuple type: its first header line names a size. */
bool isArbitraryMap (const Start& s) { return s.hasOneOf (3, { "WIDTH "sv, "HEIGHT "sv, "DEPTH "sv, "MAXVAL "sv, "TUPLTYPE "sv }); }

bool isWebPicture (const Start& s) { return s.has (8, "WEBP"sv); }
bool isBzip2 (const Start& s) { return s.count > 3 && s.bytes[3] >= '1' && s.bytes[3] <= '9' && s.has (4, "1AY&SY"sv); }
bool isPhotoshop (const Start& s) { return s.be16 (4) == 1 || s.be16 (4) == 2; }

struct Signature
{
    int at;                              // where the mark lies
    std::string_view mark;
    bool (*alsoHolds) (const Start&) = nullptr;
};

const Signature otherKinds[] = {
    // Images.
    { 0, "BM"sv, isBitmap },
    { 0, "\x89PNG\r\n\x1a\n"sv },
    { 0, "\xff\xd8\xff"sv }, // JPEG: never a frame of MPEG audio, whose second byte starts with three ones
    { 0, "GIF87a"sv },
    { 0, "GIF89a"sv },
    { 0, "II*\0"sv },        // TIFF
    { 0, "MM\0*"sv },
    { 0, "RIFF"sv, isWebPicture },
    { 0, "8BPS"sv, isPhotoshop },
    { 0, "Xcur"sv },         // X11 cursors
    { 0, "\0\0\x01\0"sv, isIconDirectory }, // Windows icons
    { 0, "\0\0\x02\0"sv, isIconDirectory }, // and cursors
    { 0, "#?RADIANCE\n"sv },  // Radiance pictures
    { 0, "#?RGBE\n"sv },
    { 0, "\x59\xa6\x6a\x95"sv }, // Sun raster pictures
    { 0, "SDPX"sv },         // DPX film frames, in either byte order
    { 0, "XPDS"sv },
    { 0, "id=ImageMagick"sv },
    { 0, "P7\n"sv, isArbitraryMap },
    // Programs and libraries.
    { 0, "\x7f" "ELF"sv },
    { 0, "MZ"sv, isWindowsProgram },
    { 0, "\xfe\xed\xfa\xce"sv }, // Mach-O, 32 and 64 bits, either byte order
    { 0, "\xfe\xed\xfa\xcf"sv },
    { 0, "\xce\xfa\xed\xfe"sv },
    { 0, "\xcf\xfa\xed\xfe"sv },
    { 0, "\xca\xfe\xba\xbe"sv }, // Mach-O of several machines, and Java classes
    { 0, "\0asm\x01\0\0\0"sv },  // WebAssembly
    { 0, "GOBJ\nMETADATA\r\n\x1a"sv }, // GObject introspection typelibs
    { 0, "BC\xc0\xde"sv },      // LLVM bitcode
    { 0, "\xde\xc0\x17\x0b"sv }, // and its wrapper
    { 0, "PPU"sv, isPascalUnit },
    { 2, "\r\n"sv, isPythonModule },
    // Fonts.
    { 0, "\0\x01\0\0"sv, isFontDirectory },
    { 0, "OTTO"sv, isFontDirectory },
    { 0, "true"sv, isFontDirectory },
    { 0, "ttcf"sv },
    { 0, "wOFF"sv },
    { 0, "wOF2"sv },
    { 0, "\x01" "fcp"sv },       // X11 bitmap fonts
    // Archives and compressed files.
    { 0, "PK\x03\x04"sv },
    { 0, "PK\x05\x06"sv },
    { 0, "PK\x07\x08"sv },
    { 0, "\x1f\x8b\x08"sv },     // gzip
    { 0, "BZh"sv, isBzip2 },
    { 0, "\xfd" "7zXZ\0"sv },
    { 0, "7z\xbc\xaf\x27\x1c"sv },
    { 0, "Rar!\x1a\x07"sv },
    { 0, "\x28\xb5\x2f\xfd"sv }, // zstd
    { 0, "LZIP"sv },
    { 0, "\x04\x22\x4d\x18"sv }, // LZ4
    { 0, "MSCF\0\0\0\0"sv },     // cabinets
    { 0, "!<arch>\n"sv },        // Debian packages, static libraries
    { 257, "ustar"sv },          // tar
    // Documents.
    { 0, "%PDF-"sv },
    { 0, "%!PS"sv },
    { 0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv }, // compound files: older Office documents, installers
    { 0, "{\\rtf"sv },
    { 0, "AT&TFORM"sv },         // DjVu
    // Databases.
    { 0, "SQLite format 3\0"sv },
    { 4, "Standard Jet DB\0"sv }, // Access
    { 4, "Standard ACE DB\0"sv },
    { 0, "\x1c\x04\x1e\xf1"sv }, // the compiled magic of file(1), in either byte order
    { 0, "\xf1\x1e\x04\x1c"sv },
    { 0, "TZif"sv },             // the system's time-zone tables
};

bool isOtherKind (const Start& start)
{
    return std::any_of (std::begin (otherKinds), std::end (otherKinds), [&] (const Signature& s)
                        { return start.has (s.at, s.mark) && (s.alsoHolds == nullptr || s.alsoHolds (start)); });
}

/** The length of the MPEG-1 or MPEG-2 pack header at `at` (after its start
    code), when its marker bits are all set and the start code of the next
    packet follows it; 0 otherwise. */
int packHeaderBytesAt (const Start& s, int at)
{
    constexpr int mpeg1PackBytes = 12, mpeg2PackBytes = 14;
    const auto byte = [&] (int offset) { return s.byteAt (at + offset, 0); };

    // MPEG-1 starts with 0010, MPEG-2 with 01; a marker bit set follows
    // each part of the clock, its extension and the mux rate.
    int packBytes = 0;
    if ((byte (4) & 0xf1) == 0x21 && (byte (6) & 0x01) != 0 && (byte (8) & 0x01) != 0 && (byte (9) & 0x80) != 0
        && (byte (11) & 0x01) != 0)
        packBytes = mpeg1PackBytes;
    else if ((byte (4) & 0xc4) == 0x44 && (byte (6) & 0x04) != 0 && (byte (8) & 0x04) != 0 && (byte (9) & 0x01) != 0
             && (byte (12) & 0x03) == 0x03)
        packBytes = mpeg2PackBytes + (byte (13) & 7); // its stuffing
    else
        return 0;

    constexpr int lowestStreamCode = 0xb9; // the end code, the next pack, a system header or a stream
    return s.has (at + packBytes, "\0\0\x01"sv) && s.byteAt (at + packBytes + 3) >= lowestStreamCode ? packBytes : 0;
}

/** An MPEG program stream: a pack header of MPEG-1 or MPEG-2 among the
    first kilobytes (a stream cut short at its start, or behind a few bytes
    of anything, still has one within the distance its packs lie apart),
    and the start code of the next packet where it ends. */
bool isProgramStream (const Start& s)
{
    for (int at = 0; at < packSearchBytes; ++at)
        if (s.has (at, "\0\0\x01\xba"sv) && packHeaderBytesAt (s, at) > 0)
            return true;
    return false;
}

/** The bytes from `at` on, up to `count`; fewer when the file ends first. */
int readAt (juce::InputStream& input, juce::int64 at, unsigned char* into, int count)
{
    return input.setPosition (at) ? std::max (0, input.read (into, count)) : 0;
}

/** Where the first byte that isn't zero lies from `at` on, up to
    mostPaddingBytes further; `block` holds `blockBytes` to read through. */
juce::int64 pastPadding (juce::InputStream& input, juce::int64 at, unsigned char* block, int blockBytes)
{
    for (const auto limit = at + mostPaddingBytes; at < limit;)
    {
        const auto got = readAt (input, at, block, (int) std::min<juce::int64> (blockBytes, limit - at));
        const auto zeros = std::find_if (block, block + got, [] (unsigned char b) { return b != 0; }) - block;
        at += zeros;
        if (zeros < got || got == 0)
            break;
    }
    return at;
}
} // namespace

RecordingContent recordingContentOf (juce::InputStream& input)
{
    std::array<unsigned char, startBytes> bytes {};
    const auto fileBytes = std::max<juce::int64> (0, input.getTotalLength());
    const Start start { bytes.data(), readAt (input, 0, bytes.data(), startBytes), fileBytes };

    if (const auto kind = containerAt (start); kind != Kind::unknown)
        return { kind, 0 };

    if (start.has (0, "ID3"sv))
    {
        // Stepped over, tag after tag, and the zeros a tagger may have
        // padded them with: a WAV, AIFF, FLAC or Ogg file behind them is
        // read from where it begins. Anything else is left to the MP3
        // reader, which skips tags itself.
        juce::int64 at = 0;
        std::array<unsigned char, containerMarkBytes> mark {};
        for (int tags = 0; tags < mostTagsInFront; ++tags)
        {
            const auto got = readAt (input, at, mark.data(), containerMarkBytes);
            const Start here { mark.data(), got, fileBytes - at };
            if (! here.has (0, "ID3"sv) || got < id3HeaderBytes)
            {
                const auto begins = pastPadding (input, at, bytes.data(), startBytes);
                const Start behind { mark.data(), readAt (input, begins, mark.data(), containerMarkBytes), fileBytes - begins };
                if (const auto kind = containerAt (behind); kind != Kind::unknown)
                    return { kind, begins };
                break;
            }

            juce::int64 tagBytes = id3HeaderBytes + ((mark[5] & id3FooterFlag) != 0 ? id3HeaderBytes : 0);
            for (int i = 6; i < id3HeaderBytes; ++i)
                tagBytes += (juce::int64) (mark[(size_t) i] & 0x7f) << (7 * (id3HeaderBytes - 1 - i));
            at += tagBytes;
        }
        return {};
    }

    if (isProgramStream (start))
        return { Kind::mpegProgramStream, 0 };
    if (isOtherKind (start))
        return { Kind::notAudio, 0 };
    return {};
}
