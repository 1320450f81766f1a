#include "render/HeaderSizeCheck.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>

namespace
{
// Positions are unsigned 64-bit numbers no larger than the largest signed
// one, and every sum below is checked against that bound or is of a position
// inside the file and a 32-bit size, so none of them can overflow.
constexpr std::uint64_t largestPosition = (std::uint64_t) std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t chunkHeaderBytes = 8;
constexpr std::uint64_t containerHeaderBytes = 12; // its name, its size and the kind of file
constexpr std::uint64_t ds64SizesBytes = 28;       // RIFF size, data size, sample count, table length
constexpr size_t mostMetadataChunks = 1000;        // a recorder writes a handful
constexpr std::uint64_t windowBytes = 65536;

constexpr std::uint32_t fourCC (const char (&id)[5]) noexcept
{
    return (std::uint32_t) (std::uint8_t) id[0] | ((std::uint32_t) (std::uint8_t) id[1] << 8)
         | ((std::uint32_t) (std::uint8_t) id[2] << 16) | ((std::uint32_t) (std::uint8_t) id[3] << 24);
}

/** A name no reader knows: a chunk shown under it is skipped. */
constexpr std::uint32_t skippedName = fourCC ("JUNK");

/** A RIFF or data size that a streaming writer leaves unknown: the most a
    32-bit size can say. */
constexpr std::uint32_t unknownSize = 0xffffffffu;

/** Where a RIFF file's size lies. */
constexpr std::int64_t riffSizeAt = 4;

/** The one metadata name the WAV reader reads with no more than a single
    empty value when its chunk is empty. An empty chunk of a name it does not
    know would end its walk there, so an empty chunk is shown under this one. */
constexpr std::uint32_t emptyWavName = fourCC ("Trkn");

bool isOneOf (std::uint32_t id, std::initializer_list<std::uint32_t> names) noexcept
{
    return std::find (names.begin(), names.end(), id) != names.end();
}

/** The WAV reader's metadata chunks: read into memory as large as their
    headers declare, and turned into values by counts they hold. */
bool isWavMetadata (std::uint32_t id) noexcept
{
    return isOneOf (id, { fourCC ("bext"), fourCC ("smpl"), fourCC ("inst"), fourCC ("INST"), fourCC ("cue "),
                          fourCC ("axml"), fourCC ("iXML"), fourCC ("LIST"), fourCC ("acid"), fourCC ("Trkn") });
}

/** The AIFF reader's metadata chunks: marker and comment chunks are read by
    a count of up to 65,535 entries whatever their size, the others as large
    as their headers declare. */
bool isAiffMetadata (std::uint32_t id) noexcept
{
    return isOneOf (id, { fourCC ("MARK"), fourCC ("COMT"), fourCC ("INST"), fourCC ("basc"), fourCC ("cate") });
}

std::uint32_t le32 (const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

std::uint32_t be32 (const std::uint8_t* p) noexcept
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3];
}

std::uint64_t le64 (const std::uint8_t* p) noexcept
{
    return (std::uint64_t) le32 (p) | ((std::uint64_t) le32 (p + 4) << 32);
}

/** A chunk's name and declared size, and where its body begins. */
struct ChunkHeader
{
    std::uint32_t id = 0;
    std::uint64_t size = 0;
    std::uint64_t body = 0;
};

//==============================================================================
/** Reads a file's headers through a window of 64 KB, so that a walk over
    many small chunks costs about one reading of the file in large blocks,
    and one over a few large chunks a few reads.
*/
class HeaderWindow
{
public:
    HeaderWindow (juce::InputStream& in, std::uint64_t size)
        : input (in), fileBytes (size), window ((size_t) std::min (size, windowBytes))
    {
    }

    /** The `count` bytes at `position`, or null when they are not all in the
        file: past its end, or where a seek or a read fails. */
    const std::uint8_t* at (std::uint64_t position, std::uint32_t count)
    {
        if (position > fileBytes || count > fileBytes - position)
            return nullptr;

        if (position >= start && position - start <= held && count <= held - (position - start))
            return window.data() + (position - start);

        start = position;
        held = 0;
        if (! input.setPosition ((juce::int64) position))
            return nullptr;

        const auto wanted = (int) std::min<std::uint64_t> (window.size(), fileBytes - position);
        held = (std::uint64_t) std::max (input.read (window.data(), wanted), 0);
        return count <= held ? window.data() : nullptr;
    }

    /** The header of the chunk at `position`, its size in the given byte
        order, or nothing when it is not all in the file (see at()). */
    std::optional<ChunkHeader> chunkAt (std::uint64_t position, bool bigEndianSize)
    {
        const auto* header = at (position, (std::uint32_t) chunkHeaderBytes);
        if (header == nullptr)
            return {};
        return ChunkHeader { le32 (header), bigEndianSize ? be32 (header + 4) : le32 (header + 4), position + chunkHeaderBytes };
    }

private:
    juce::InputStream& input;
    const std::uint64_t fileBytes;
    std::vector<std::uint8_t> window;
    std::uint64_t start = 0, held = 0;
};

/** The position after a chunk whose body starts at `body` and holds `size`
    bytes, with its pad byte; the caller knows the sum cannot pass the
    largest position. */
constexpr std::uint64_t paddedEnd (std::uint64_t body, std::uint64_t size) noexcept
{
    return body + size + (size & 1);
}

HeaderWalk refused()
{
    HeaderWalk walk;
    walk.sizesCanBeTrue = false;
    return walk;
}

/** Notes a chunk to hide; false once there would be more than any
    recorder writes, which bounds what a walk keeps to a few kilobytes. */
bool hide (HeaderWalk& walk, HiddenChunk chunk)
{
    if (walk.hiddenChunks.size() >= mostMetadataChunks)
        return false;
    walk.hiddenChunks.push_back (chunk);
    return true;
}

HeaderWalk walkWav (HeaderWindow& bytes, std::uint64_t fileBytes, bool rf64)
{
    // The chunks are walked as the framework walks them: up to where the
    // file's size says it ends (a streaming writer's 0xFFFFFFFF lies past
    // the real end, which then ends the walk); an RF64 file's size comes
    // from its ds64 table, and without one the framework reads nothing in it.
    HeaderWalk walk;
    const auto* head = bytes.at (4, 8);
    if (head == nullptr || le32 (head + 4) != fourCC ("WAVE"))
        return walk;

    // A header never finished (a recorder stopped before it wrote the
    // sizes, both left at 0) is shown with them unknown, as a streaming
    // writer leaves them: its chunks, and the samples of an empty data
    // chunk, run to the file's end.
    const auto unfinished = ! rf64 && le32 (head) == 0;
    if (unfinished && ! hide (walk, { riffSizeAt, unknownSize }))
        return refused();

    auto end = unfinished ? fileBytes : chunkHeaderBytes + le32 (head);
    std::uint64_t tableDataSize = 0;
    std::uint64_t position = containerHeaderBytes;

    if (rf64)
    {
        const auto* table = bytes.at (containerHeaderBytes, (std::uint32_t) chunkHeaderBytes);
        if (table == nullptr || le32 (table) != fourCC ("ds64"))
            return walk;

        const std::uint64_t tableBytes = le32 (table + 4);
        const auto* sizes = bytes.at (containerHeaderBytes + chunkHeaderBytes, 16);
        if (tableBytes < ds64SizesBytes || tableBytes > fileBytes || sizes == nullptr)
            return refused();

        const auto riffSize = le64 (sizes);
        tableDataSize = le64 (sizes + 8);
        if (riffSize > largestPosition || tableDataSize > largestPosition)
            return refused(); // negative as the framework reads them

        end = riffSize > largestPosition - chunkHeaderBytes ? largestPosition : chunkHeaderBytes + riffSize;
        position = paddedEnd (containerHeaderBytes + chunkHeaderBytes, tableBytes);
    }

    while (position < end)
    {
        const auto chunk = bytes.chunkAt (position, false);
        if (! chunk)
            break;

        const auto [id, size, body] = *chunk;

        if (id == fourCC ("data"))
        {
            // RF64 takes the table's size when it gives one, as the framework does.
            auto declared = rf64 && tableDataSize > 0 ? tableDataSize : size;
            if (declared >= largestPosition - body)
                return refused(); // the samples, with a pad byte, would end past the largest position
            if (unfinished && declared == 0)
            {
                if (! hide (walk, { (std::int64_t) (position + 4), unknownSize }))
                    return refused();
                declared = fileBytes - body;
            }
            if (walk.wavDataStart < 0)
            {
                walk.wavDataStart = (std::int64_t) body;
                walk.wavDataBytes = declared;
            }
            position = paddedEnd (body, declared);
            continue;
        }

        const auto metadata = isWavMetadata (id);
        if (size > fileBytes)
        {
            if (metadata || id == fourCC ("fmt "))
                return refused();
            break; // the reader skips it, past the end of the file
        }

        if (id == fourCC ("fmt ") && size >= 8)
        {
            if (const auto* rate = bytes.at (body + 4, 4); rate != nullptr && (le32 (rate) & 0x80000000u) != 0)
                return refused();
            if (const auto* tag = bytes.at (body, 2); tag != nullptr && walk.wavFormatTag == 0)
                walk.wavFormatTag = (std::uint16_t) (tag[0] | (tag[1] << 8));
        }

        if (metadata)
            if (! hide (walk, { (std::int64_t) position, size == 0 ? emptyWavName : skippedName }))
                return refused();

        position = paddedEnd (body, size);
    }

    return walk;
}

HeaderWalk walkAiff (HeaderWindow& bytes, std::uint64_t fileBytes)
{
    HeaderWalk walk;
    const auto* head = bytes.at (4, 8);
    if (head == nullptr || (le32 (head + 4) != fourCC ("AIFF") && le32 (head + 4) != fourCC ("AIFC")))
        return walk;

    // The framework takes the size as signed: one with its top bit set ends the form at once.
    const std::uint64_t formSize = be32 (head);
    const auto end = formSize > (std::uint64_t) std::numeric_limits<std::int32_t>::max() ? 0 : chunkHeaderBytes + formSize;

    for (auto position = containerHeaderBytes; position < end;)
    {
        const auto chunk = bytes.chunkAt (position, true);
        if (! chunk)
            break;

        const auto [id, size, body] = *chunk;

        if (id == fourCC ("SSND"))
        {
            // The samples begin `offset` bytes after the offset and block-size fields.
            const auto* field = bytes.at (body, 4);
            const auto offset = field != nullptr ? (std::int32_t) be32 (field) : 0;
            if (offset < 0 || body + 8 + (std::uint64_t) offset > fileBytes)
                return refused();
        }
        else if (size > fileBytes)
        {
            if (isAiffMetadata (id) || id == fourCC ("COMM"))
                return refused();
            break;
        }

        if (isAiffMetadata (id))
            if (! hide (walk, { (std::int64_t) position, skippedName }))
                return refused();

        position = paddedEnd (body, size);
    }

    return walk;
}
} // namespace

HeaderWalk walkHeader (juce::InputStream& input, std::int64_t fileBytes)
{
    if (fileBytes < (std::int64_t) containerHeaderBytes)
        return {};

    HeaderWindow bytes (input, (std::uint64_t) fileBytes);
    const auto* container = bytes.at (0, 4);
    if (container == nullptr)
        return {};

    const auto name = le32 (container);
    if (name == fourCC ("RIFF") || name == fourCC ("RF64"))
        return walkWav (bytes, (std::uint64_t) fileBytes, name == fourCC ("RF64"));
    if (name == fourCC ("FORM"))
        return walkAiff (bytes, (std::uint64_t) fileBytes);
    return {};
}

bool headerSizesCanBeTrue (juce::InputStream& input, std::int64_t fileBytes)
{
    return walkHeader (input, fileBytes).sizesCanBeTrue;
}
