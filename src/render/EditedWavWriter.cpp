#include "render/EditedWavWriter.h"

#include "storage/DescriptorInputStream.h"
#include "storage/DescriptorOutputStream.h"
#include "storage/SafeSave.h"
#include "storage/ShortTemporaryFile.h"
#include "storage/StoredPath.h"
#include "render/BlockHandOff.h"
#include "render/ExportRenderer.h"
#include "render/ParallelParts.h"
#include "render/RecordingAsOpened.h"
#include "render/WriteBehind.h"

#include <memory>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace
{
constexpr int streamBufferBytes = 16384;
// A quantised sample is a whole number of steps (2^-15 or 2^-23), so times
// 2^31 it is exactly its code shifted to the top of a 32-bit word.
constexpr float leftJustify = 2147483648.0f;

/** The size of the file written, as the descriptor that wrote it sees it. */
std::int64_t sizeOf (const ShortTemporaryFile& temporary)
{
    struct stat info {};
    return ::fstat (temporary.descriptor.get(), &info) == 0 ? (std::int64_t) info.st_size : -1;
}

/** The quantised samples as the writer takes integers: each code shifted to
    the top of a 32-bit word. The quantiser never makes the most negative
    code, nor +1.0, so every product fits. */
void toLeftJustified (const float* from, int* to, std::int32_t n) noexcept
{
    for (std::int32_t i = 0; i < n; ++i)
        to[i] = (int) (from[i] * leftJustify);
}

/** A block's samples as the writer takes them: float samples as they are
    (the writer copies their bits), quantised integer ones left-justified in
    buffers that grow to the longest block. */
class SamplesForWriter
{
public:
    SamplesForWriter (std::int32_t channels, std::int32_t depth)
        : floats (depth == 32), integers ((std::size_t) channels), pointers ((std::size_t) channels)
    {
    }

    /** The n frames of the block's channels for the writer, valid until the next call. */
    const int** of (const float* const* block, std::int32_t n)
    {
        if (floats)
            return reinterpret_cast<const int**> (const_cast<const float**> (block));
        for (std::size_t c = 0; c < integers.size(); ++c)
        {
            auto& channel = integers[c];
            if ((std::int32_t) channel.size() < n)
                channel.resize ((std::size_t) n);
            pointers[c] = channel.data();
            toLeftJustified (block[c], channel.data(), n);
        }
        return pointers.data();
    }

private:
    bool floats;
    std::vector<std::vector<int>> integers;
    std::vector<const int*> pointers;
};

/** True when the finished file's header reads back with the frames and
    channels that were written: a short write is not always reported. */
bool readsBackWhole (const ShortTemporaryFile& file, std::int64_t frames, std::int32_t channels)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new DescriptorInputStream (file.descriptor.get()), true));
    return reader != nullptr && reader->lengthInSamples == frames && (std::int32_t) reader->numChannels == channels;
}

constexpr int chunkId (const char (&name)[5]) noexcept
{
    return (int) ((std::uint32_t) (std::uint8_t) name[0] | ((std::uint32_t) (std::uint8_t) name[1] << 8)
                  | ((std::uint32_t) (std::uint8_t) name[2] << 16) | ((std::uint32_t) (std::uint8_t) name[3] << 24));
}

/** Where a WAV file's data chunk ends (with its pad byte), as its header
    says, reading the length of a large file from its ds64 chunk; -1 when
    the header has no data chunk or can't be read. */
std::int64_t dataChunkEnd (const ShortTemporaryFile& file)
{
    constexpr std::uint32_t sizeInDs64 = 0xffffffffu;

    DescriptorInputStream in (file.descriptor.get());

    const auto riff = in.readInt();
    in.readInt(); // the whole file's size: not needed
    if ((riff != chunkId ("RIFF") && riff != chunkId ("RF64")) || in.readInt() != chunkId ("WAVE"))
        return -1;

    std::int64_t largeDataSize = -1;
    while (! in.isExhausted())
    {
        const auto id = in.readInt();
        const auto size = (std::uint32_t) in.readInt();
        const auto start = in.getPosition();

        if (id == chunkId ("ds64"))
        {
            in.readInt64(); // the whole file's size
            largeDataSize = in.readInt64();
        }
        else if (id == chunkId ("data"))
        {
            const auto length = (riff == chunkId ("RF64") && size == sizeInDs64) ? largeDataSize : (std::int64_t) size;
            return length < 0 ? -1 : start + length + (length & 1);
        }

        if (! in.setPosition (start + (std::int64_t) size + (size & 1)))
            return -1;
    }
    return -1;
}
/** Renders the export into its new file `held` and syncs it, reading the
    recording through `reader` (and readers of its own for parts rendered
    side by side); the file's header is checked to end where its samples do. */
NewFileWritten renderInto (const ShortTemporaryFile& held, RecordingAsOpened& recording,
                           juce::AudioFormatReader& reader, const EditPlan& plan,
                           const ExportProgress& progress, const RenderSettings& settings,
                           const ExportOptions& options, int mostParts)
{
    const auto failed = [] (juce::String why) { return NewFileWritten { std::move (why), 0 }; };
    auto stream = std::make_unique<DescriptorOutputStream> (held.descriptor.get(), streamBufferBytes);
    auto& fileStream = *stream; // owned by the writer from its creation on

    // Why the writing failed: the folder gone from under it, or the file
    // system's own answer (a full disk said as such).
    const auto writeFailed = [&]
    {
        const auto gone = whyTemporaryFolderIsGone (held);
        return gone.isNotEmpty() ? gone : writeFailureText (fileStream.getError());
    };

    ExportRenderer renderer (reader, plan, settings, options);
    renderer.renderInParts ([&] { return recording.openReader(); }, ParallelParts::partsForThisComputer (mostParts));

    // A read of the recording that fails stops the export at the next block:
    // what it read as silence must never reach the target.
    const auto keepGoing = [&] (double fraction) { return ! recording.readFailed() && (! progress || progress (fraction)); };
    const auto depth = exportBitDepth (options);
    const auto channels = renderer.outputChannels();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), renderer.outputRate(), (unsigned int) channels, depth, {}, 0));
    if (writer == nullptr)
        return failed ("Couldn't create a WAV file with this sample rate / channel count.");
    stream.release(); // the writer owns it now

    // The system puts the file on disk as it goes.
    WriteBehind writeBehind (held.descriptor.get());
    const auto frameBytes = (std::int64_t) channels * depth / 8;
    const auto write = [&] (const int** samples, std::int32_t n)
    {
        writeBehind.wrote (n * frameBytes);
        return writer->write (samples, n);
    };

    juce::String result;
    if (renderer.isRenderedInParts())
    {
        // Every frame takes the same bytes, so each part's blocks go straight
        // to their own place in the file: the writer packs and counts them
        // and writes them where the stream stands, and its header, written
        // last, gives the length of all of them.
        const auto dataStart = fileStream.getPosition();
        std::vector<SamplesForWriter> partSamples ((std::size_t) renderer.numParts(), SamplesForWriter (channels, depth));
        std::mutex fileLock;
        const auto visit = [&] (int part, std::int64_t start, const float* const* block, std::int32_t n)
        {
            const auto samples = partSamples[(std::size_t) part].of (block, n); // outside the lock
            const std::lock_guard<std::mutex> hold (fileLock);
            return fileStream.setPosition (dataStart + start * frameBytes) && write (samples, n);
        };
        switch (renderer.visitParts (visit, keepGoing))
        {
            case ExportRenderer::HandOver::stopped: result = exportCancelledText; break;
            case ExportRenderer::HandOver::refused: result = writeFailed(); break;
            case ExportRenderer::HandOver::all:
                // The header's pad byte, if any, goes after the last frame.
                if (! fileStream.setPosition (dataStart + renderer.expectedLength() * frameBytes))
                    result = writeFailed();
                break;
        }
    }
    else
    {
        // The file is written on a thread of its own while the next block is rendered.
        SamplesForWriter samples (channels, depth);
        BlockHandOff fileWriter (channels, [&] (const float* const* block, std::int32_t n) { return write (samples.of (block, n), n); });
        switch (renderer.handOverAll (fileWriter, keepGoing))
        {
            case ExportRenderer::HandOver::stopped: result = exportCancelledText; break;
            case ExportRenderer::HandOver::refused: result = writeFailed(); break;
            case ExportRenderer::HandOver::all:
                if (! fileWriter.finish())
                    result = writeFailed();
                break;
        }
        fileWriter.stop();
    }

    // The stream keeps the last bytes in its buffer, and a failed write of
    // them later (as the writer puts the header in place, or as the stream
    // ends) is dropped without a word: they go to disk here, where a
    // failure can still be seen, and the file is synced to disk.
    if (result.isEmpty())
    {
        writer->flush(); // the header with the full length, then back to the end
        fileStream.flush();
        if (fileStream.getError() != 0)
            result = writeFailed();
    }

    writer.reset(); // writes the same complete header again and ends the stream

    // Made of the recording as it was opened, read whole, or not at all:
    // asked once every block is in, just before the new file may take the
    // target's place.
    if (result.isEmpty() || recording.readFailed())
        if (const auto why = recording.exportFailure(); why.isNotEmpty())
            result = why;

    if (result.isNotEmpty())
        return failed (result);

    // A folder removed or moved meanwhile leaves the writes in place, but
    // not the name: that is said as it is, not as a failed write.
    if (const auto gone = whyTemporaryFolderIsGone (held); gone.isNotEmpty())
        return failed (gone);

    // A short write is not always reported either: the file on disk must end
    // exactly where its header says its samples end.
    const auto written = sizeOf (held);
    if (dataChunkEnd (held) != written || ! readsBackWhole (held, renderer.expectedLength(), channels))
        return failed (writeFailureText (0));

    return NewFileWritten { {}, written };
}
} // namespace

juce::String writeEditedWav (RecordingAsOpened& recording,
                             const juce::File& target,
                             const EditPlan& plan,
                             const ExportProgress& progress,
                             const RenderSettings& settings,
                             const ExportOptions& options,
                             int mostParts)
{
    if (recording.isAt (target))
        return "Saving over the original recording isn't allowed.";

    // A recording that changed since it was opened is refused before
    // anything is written.
    if (const auto why = recording.exportFailure(); why.isNotEmpty())
        return why;

    std::unique_ptr<juce::AudioFormatReader> reader (recording.openReader());
    if (reader == nullptr)
    {
        const auto why = recording.exportFailure();
        return why.isNotEmpty() ? why : "Couldn't read " + storePath (recording.getFile().getFullPathName()).text;
    }

    // Through a link, the file it leads to is the one replaced; one this
    // user may not write is refused before anything is rendered. The
    // new file is removed on the way out, unless it was moved over the
    // target; its lock and its entry on this program's list of temporaries
    // in use, let go after that, keep every clean-up away from it however
    // long the writes stall. What an export or a save that was killed left
    // in the folder goes.
    const SaveKind exportKind { exportTemporaryPrefix, { exportTemporaryPrefix, saveTemporaryPrefix },
                                "Couldn't write to " + storePath (target.getFullPathName()).text };
    return saveSafely (target, exportKind, [&] (const ShortTemporaryFile& newFile)
    {
        return renderInto (newFile, recording, *reader, plan, progress, settings, options, mostParts);
    });
}

juce::String writeEditedWav (juce::AudioFormatManager& formatManager,
                             const juce::File& recording,
                             const juce::File& target,
                             const EditPlan& plan,
                             const ExportProgress& progress,
                             const RenderSettings& settings,
                             const ExportOptions& options,
                             int mostParts)
{
    RecordingAsOpened asItIs (formatManager, recording);
    return writeEditedWav (asItIs, target, plan, progress, settings, options, mostParts);
}
