#include "render/HeaderSizeCheck.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr std::int64_t largestPosition = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t chunkHeaderBytes = 8;
constexpr std::int64_t ds64SizesBytes = 28; // RIFF size, data size, sample count, table length

constexpr std::uint32_t fourCC (const char (&id)[5]) noexcept
{
    return (std::uint32_t) (std::uint8_t) id[0] | ((std::uint32_t) (std::uint8_t) id[1] << 8)
         | ((std::uint32_t) (std::uint8_t) id[2] << 16) | ((std::uint32_t) (std::uint8_t) id[3] << 24);
}

/** True for the chunks the framework's readers read into memory, as much as
    their headers declare: the metadata chunks of WAV and AIFF files. Any
    other chunk the framework skips, and one running past the end of the file
    ends its reading (as trailing bytes that are no chunk at all may). */
bool isReadIntoMemory (std::uint32_t id) noexcept
{
    for (const auto known : { fourCC ("fmt "), fourCC ("bext"), fourCC ("smpl"), fourCC ("inst"), fourCC ("INST"),
                              fourCC ("cue "), fourCC ("axml"), fourCC ("iXML"), fourCC ("LIST"), fourCC ("acid"),
                              fourCC ("Trkn"), fourCC ("COMM"), fourCC ("MARK"), fourCC ("COMT"), fourCC ("CATE"),
                              fourCC ("APPL") })
        if (id == known)
            return true;
    return false;
}

/** Little-endian 32 bits, as read from a WAV file. */
std::uint32_t readLE32 (juce::InputStream& in) { return (std::uint32_t) in.readInt(); }

/** Big-endian 32 bits, as read from an AIFF file. */
std::uint32_t readBE32 (juce::InputStream& in) { return (std::uint32_t) in.readIntBigEndian(); }

/** The end of a chunk whose body starts at `body` and holds `size` bytes,
    with its pad byte; `size` is known not to pass the largest position. */
std::int64_t paddedEnd (std::int64_t body, std::int64_t size) noexcept
{
    return body + size + (size & 1);
}

bool wavSizesCanBeTrue (juce::InputStream& in, std::int64_t fileBytes, bool rf64)
{
    // The chunks are walked as the framework walks them: up to where the
    // file's size says it ends (a streaming writer's 0xFFFFFFFF lies past
    // the real end, which then ends the walk); an RF64 file's size comes
    // from its ds64 table, and without one the framework reads nothing in it.
    const auto riffSize = (std::int64_t) readLE32 (in);
    if (in.readInt() != (int) fourCC ("WAVE"))
        return true;

    std::int64_t end = rf64 ? 0 : chunkHeaderBytes + riffSize;
    std::int64_t dataSize64 = 0;
    std::int64_t position = 12;

    if (rf64)
    {
        if (in.readInt() != (int) fourCC ("ds64"))
            return true;

        const auto tableBytes = (std::int64_t) readLE32 (in);
        if (tableBytes < ds64SizesBytes || tableBytes > fileBytes)
            return false;

        const auto rf64Size = in.readInt64();
        dataSize64 = in.readInt64();
        if (rf64Size < 0 || dataSize64 < 0)
            return false;

        end = rf64Size > largestPosition - chunkHeaderBytes ? largestPosition : chunkHeaderBytes + rf64Size;
        position = paddedEnd (position + chunkHeaderBytes, tableBytes);
    }

    while (position < end && position + chunkHeaderBytes <= fileBytes)
    {
        in.setPosition (position);
        const auto id = readLE32 (in);
        const auto size = (std::int64_t) readLE32 (in);
        const auto body = position + chunkHeaderBytes;

        if (id == fourCC ("data"))
        {
            // RF64 takes the table's size when it gives one, as the framework does.
            const auto declared = rf64 && dataSize64 > 0 ? dataSize64 : size;
            if (declared > largestPosition - body - 1)
                return false;
            position = paddedEnd (body, declared);
            continue;
        }

        if (size > fileBytes)
            return ! isReadIntoMemory (id);

        if (id == fourCC ("fmt ") && size >= 8)
        {
            in.skipNextBytes (4);
            if (in.readInt() < 0)
                return false;
        }

        position = paddedEnd (body, size);
    }

    return true;
}

bool aiffSizesCanBeTrue (juce::InputStream& in, std::int64_t fileBytes)
{
    const auto formSize = (std::int64_t) readBE32 (in);
    const auto kind = in.readInt();
    if (kind != (int) fourCC ("AIFF") && kind != (int) fourCC ("AIFC"))
        return true;

    // The framework takes the size as signed: one with its top bit set ends the form at once.
    const auto end = formSize > std::numeric_limits<std::int32_t>::max() ? 0 : chunkHeaderBytes + formSize;

    for (std::int64_t position = 12; position < end && position + chunkHeaderBytes <= fileBytes;)
    {
        in.setPosition (position);
        const auto id = readLE32 (in);
        const auto size = (std::int64_t) readBE32 (in);
        const auto body = position + chunkHeaderBytes;

        if (id == fourCC ("SSND"))
        {
            // The samples begin `offset` bytes after the offset and block-size fields.
            const auto offset = (std::int64_t) in.readIntBigEndian();
            if (offset < 0 || body + 8 + offset > fileBytes)
                return false;
        }
        else if (size > fileBytes)
        {
            return ! isReadIntoMemory (id);
        }

        position = paddedEnd (body, size);
    }

    return true;
}
} // namespace

bool headerSizesCanBeTrue (juce::InputStream& input, std::int64_t fileBytes)
{
    if (fileBytes < 12 || ! input.setPosition (0))
        return true;

    const auto container = readLE32 (input);
    if (container == fourCC ("RIFF"))
        return wavSizesCanBeTrue (input, fileBytes, false);
    if (container == fourCC ("RF64"))
        return wavSizesCanBeTrue (input, fileBytes, true);
    if (container == fourCC ("FORM"))
        return aiffSizesCanBeTrue (input, fileBytes);
    return true;
}
