// Opening a recording as the program does, fed any bytes as the file: the
// regular-file check, the header walk, the framework's reader of each
// format the program registers (the file laid down under each format's
// extension in turn, as the framework picks a reader by extension), the
// frame-width and length checks, and then reading blocks through the
// recording reader at the start, past it and across the end, as playback
// and the analyses do. Nothing may crash, hang or read out of bounds.

#include "ScratchFolder.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
/** Samples read per block over all channels: blocks of a few thousand
    frames, fewer for files of many channels.
*/
constexpr std::int32_t samplesPerBlock = 1 << 15;

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager = []
    {
        juce::AudioFormatManager m;
        m.registerBasicFormats(); // as the main window registers them
        return m;
    }();
    return manager;
}

void readSomeBlocks (const RecordingReader& reader)
{
    const auto numChannels = std::max<std::int32_t> (1, reader.getNumChannels());
    const auto frames = std::max<std::int32_t> (16, samplesPerBlock / numChannels);

    std::vector<std::vector<float>> storage ((size_t) numChannels, std::vector<float> ((size_t) frames));
    std::vector<float*> channels;
    for (auto& c : storage)
        channels.push_back (c.data());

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

        std::unique_ptr<juce::AudioFormatReader> opened (openRecordingFile (manager, file));

        // The program refuses these with "Can't open file" before reading.
        if (opened == nullptr || opened->lengthInSamples <= 0 || ! (opened->sampleRate > 0.0))
            continue;

        readSomeBlocks (RecordingReader (std::move (opened)));
    }

    laid.deleteFile();
    return 0;
}
