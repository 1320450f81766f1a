// Opening a recording as the program does, fed any bytes as the file: the
// file held open and read through streams of its own with every read
// watched, the regular-file check, the telling of what the file holds by how it starts
// (other kinds of file refused, tags stepped over, MPEG audio in a WAV file
// handed to the MP3 reader), the header walk, the reader of each
// format the program registers (the file laid down under each format's
// extension in turn, as the framework picks a reader by extension), the
// frame-width and length checks, and then reading blocks through the
// recording reader at the start, past it and across the end, as playback
// and the analyses do. Nothing may crash, hang or read out of bounds.

#include "ScratchFolder.h"
#include "render/RecordingAsOpened.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
/** Samples read per block over all channels: blocks of a thousand frames
    or so, fewer for files of many channels (at least 16).
*/
constexpr std::int32_t samplesPerBlock = 1 << 11;

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        registerRecordingFormats (manager); // as the main window registers them
    return manager;
}

void readSomeBlocks (const RecordingReader& reader)
{
    const auto numChannels = std::max<std::int32_t> (1, reader.getNumChannels());
    const auto frames = std::max<std::int32_t> (16, samplesPerBlock / numChannels);

    // Kept from one input to the next: the checker makes fresh large
    // buffers costly, and what is read is all that is looked at.
    static std::vector<float> storage;
    static std::vector<float*> channels;
    storage.resize ((size_t) numChannels * (size_t) frames);
    channels.resize ((size_t) numChannels);
    for (size_t c = 0; c < channels.size(); ++c)
        channels[c] = storage.data() + c * (size_t) frames;

    const auto length = reader.getLength();
    for (const auto start : { std::int64_t { 0 }, (std::int64_t) frames, (std::int64_t) -frames / 2, length - frames / 2 })
        reader (start, frames, channels.data(), numChannels);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& manager = formats();
    const auto folder = vellora::fuzz::scratchFolder();
    auto laid = folder.getChildFile ("recording");
    vellora::fuzz::layDown (laid, data, size);

    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
    {
        const auto extension = manager.getKnownFormat (i)->getFileExtensions()[0];
        const auto file = folder.getChildFile ("recording" + extension);
        if (! laid.moveFileTo (file))
            return 0;
        laid = file;

        RecordingAsOpened recording (manager, file);
        auto opened = recording.openReader (RecordingAsOpened::OnChange::silence);

        // The program refuses these with "Can't open file" before reading.
        if (opened == nullptr || opened->lengthInSamples <= 0 || ! (opened->sampleRate > 0.0))
            continue;

        readSomeBlocks (RecordingReader (std::move (opened)));
        [[maybe_unused]] const auto trouble = recording.trouble();
    }

    laid.deleteFile();
    return 0;
}
