// Opening and decoding an hour of MP3 (48 kHz stereo at 192 kbit/s, 90 MB,
// with no info frame, so its length comes from reading every frame header):
//   - BM_OpenHourMp3: openRecordingFile, which runs on the message thread
//     when a recording is opened, against BM_ReadHourMp3Bytes, reading the
//     same file once in 64 KB blocks (what any look at every frame costs at
//     least);
//   - BM_DecodeHourMp3: reading all its samples in the first analysis's
//     blocks of 65,536 frames, as the analysis thread does;
//   - BM_SeekMp3: one read of 4,096 frames at a far position of the hour, as
//     playback asks after the user moves the playhead.
// The file is made once in the temporary folder from the stereo sine of the
// test data, its frames laid end to end.
//
// And an hour of mono speech MP3 (44.1 kHz at 64 kbit/s, 29 MB, the speech
// test file's frames laid end to end), read by the reader beside plain
// libmpg123 decoding the same file (the peer: its own seeks and a read on
// from there, as the reader did before it decoded in spans):
//   - BM_ReadHourMonoMp3: straight through in blocks of 65,536 frames, as an
//     analysis reads it;
//   - BM_ReadHourMonoMp3InSections: 5 s sections with 1 s left out between
//     them, each read from its start in blocks of 65,536, as the export's
//     check reads the kept audio of an edit with a cut at every pause;
//   - BM_ReadHourMonoMp3WithCrossfades: the same sections as the export
//     renders them, in blocks of 512 with a 10 ms crossfade at every cut:
//     while it lasts each block reads the end of one section and the start
//     of the next, two places 1 s apart;
//   - BM_ReadHourMonoMp3Backwards: the first minute read from its end back
//     to its start in blocks of 512, as a scrub backwards reads it;
//   - BM_ReadHourMonoMp3TwoPlayheads: a minute at the start and a minute at
//     the half hour read in turns in blocks of 512, as two playheads
//     (playback and a preview) read them;
//   - BM_ReadHourMonoMp3WithFramesOfAnotherFormat: the same hour with a
//     frame of 48 kHz sound after each of its frames (one the reader leaves
//     out, as junk) read straight through, beside the peer reading the
//     hour without them: reading costs what it reads, however many frames
//     were left out before.
// Each reports the peer's time and the reader's time as a share of it.
//
// And the most heap opening holds, beside the peer opening and scanning the
// same file:
//   - BM_OpenTinyFrameMp3: 32 MB of 8-byte layer I frames in free format
//     (what 16-bit near-silence can look like), which no real stream has;
//   - BM_OpenSmallFrameMp3: 32 MB of the smallest real frames of the test
//     data, the 36-byte frames of 8 kbit/s speech in free format, laid end
//     to end;
//   - BM_OpenHourMonoMp3WithEveryOtherHeaderSpoiled: the hour of mono
//     speech with the header of every other frame zeroed, whose intact
//     frames the walk finds one by one between the lost ones.

#include "BenchTools.h"
#include "HeapCounter.h"

#include "render/Mp3FrameHeader.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr int copies = 3600;       // one second each
constexpr int infoFrameBytes = 576; // the encoder's info frame at 192 kbit/s, 48 kHz

juce::File hourOfMp3()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vellora-bench-hour.mp3");
    const auto source = juce::File (VELLORA_BENCH_DATA_DIR).getChildFile ("sine-1k-48k-stereo.mp3");

    juce::MemoryBlock second;
    source.loadFileAsData (second);
    const auto frameBytes = second.getSize() - (size_t) infoFrameBytes;
    if (file.getSize() == (juce::int64) frameBytes * copies)
        return file;

    file.deleteFile();
    juce::FileOutputStream out (file);
    for (int i = 0; i < copies; ++i)
        out.write (static_cast<const char*> (second.getData()) + infoFrameBytes, frameBytes);
    return file;
}

/** The length in bytes of the frame whose header starts at `header` (0
    when it is not one, or is in free format). */
size_t frameBytesAt (const unsigned char* header)
{
    return (size_t) Mp3FrameHeader::from (header).frameBytes (0);
}

/** The first frame of sound of a file of the test data: the one after its
    info frame. */
juce::MemoryBlock firstFrameOfSound (const char* name)
{
    juce::MemoryBlock clip;
    juce::File (VELLORA_BENCH_DATA_DIR).getChildFile (name).loadFileAsData (clip);
    const auto* bytes = static_cast<const unsigned char*> (clip.getData());
    const auto infoFrame = frameBytesAt (bytes);
    const auto frame = infoFrame > 0 && infoFrame + 4 <= clip.getSize() ? frameBytesAt (bytes + infoFrame) : 0;
    return frame > 0 && infoFrame + frame <= clip.getSize() ? juce::MemoryBlock (bytes + infoFrame, frame) : juce::MemoryBlock();
}

/** An hour of mono speech: the frames of the 44.1 kHz speech test file after
    its info frame, laid end to end; with `between` after each frame but the
    first of the clip (two frames in a row at the start, so that a decoder
    takes the first frame for the stream's). */
juce::File hourOfMonoSpeechMp3 (const juce::MemoryBlock& between = {})
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile (between.isEmpty() ? "vellora-bench-hour-mono.mp3" : "vellora-bench-hour-mono-interleaved.mp3");
    const auto source = juce::File (VELLORA_BENCH_DATA_DIR).getChildFile ("speech-44k1-mono-cbr.mp3");

    juce::MemoryBlock clip;
    source.loadFileAsData (clip);
    const auto* bytes = static_cast<const unsigned char*> (clip.getData());
    const auto infoFrame = frameBytesAt (bytes);
    const auto copies = (int) (3600.0 / 5.8) + 1;

    // The clip's frames, each followed by `between`.
    juce::MemoryBlock frames;
    for (auto at = infoFrame; infoFrame > 0 && at + 4 <= clip.getSize();)
    {
        const auto size = std::min (frameBytesAt (bytes + at), clip.getSize() - at);
        if (size == 0)
            break;
        frames.append (bytes + at, size);
        if (at > infoFrame)
            frames.append (between.getData(), between.getSize());
        at += size;
    }
    if (frames.isEmpty() || file.getSize() == (juce::int64) (frames.getSize() * (size_t) copies))
        return file;

    file.deleteFile();
    juce::FileOutputStream out (file);
    for (int i = 0; i < copies; ++i)
        out.write (frames.getData(), frames.getSize());
    return file;
}

/** libmpg123 decoding a file to 32-bit float as the reader sets it, and
    nothing more: seeks are its own, reads go on from where it is. It reads
    the file through a buffer of 64 KB as the reader does. */
class PlainMp3
{
public:
    explicit PlainMp3 (const juce::File& file)
        : decoder (mpg123_new (nullptr, nullptr)), input (file), buffered (input, 65536)
    {
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates (&rates, &count);
        mpg123_param (decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0.0);
        mpg123_param (decoder, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
        mpg123_param (decoder, MPG123_INDEX_SIZE, 1000, 0.0);
        mpg123_format_none (decoder);
        for (size_t i = 0; i < count; ++i)
            mpg123_format (decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        long rate = 0;
        int encoding = 0;
        if (mpg123_replace_reader_handle (decoder, readFrom, seekIn, nullptr) == MPG123_OK
            && mpg123_open_handle (decoder, &buffered) == MPG123_OK
            && mpg123_getformat (decoder, &rate, &channels, &encoding) == MPG123_OK
            && mpg123_scan (decoder) == MPG123_OK)
            length = (juce::int64) mpg123_length (decoder);
    }

    ~PlainMp3() { mpg123_delete (decoder); }

    /** Reads `frames` frames from `start` into `block` (interleaved); the frames read. */
    juce::int64 read (juce::int64 start, juce::int64 frames, std::vector<float>& block)
    {
        if (start != position && mpg123_seek (decoder, (off_t) start, SEEK_SET) != (off_t) start)
            return 0;
        juce::int64 done = 0;
        while (done < frames)
        {
            size_t bytes = 0;
            const auto wanted = (size_t) std::min<juce::int64> (frames - done, (juce::int64) block.size() / channels);
            const auto result = mpg123_read (decoder, block.data(), wanted * sizeof (float) * (size_t) channels, &bytes);
            done += (juce::int64) (bytes / sizeof (float) / (size_t) channels);
            if (result != MPG123_OK || bytes == 0)
                break;
        }
        position = start + done;
        return done;
    }

    juce::int64 length = 0;

private:
    static mpg123_ssize_t readFrom (void* stream, void* buffer, size_t bytes)
    {
        return (mpg123_ssize_t) std::max (static_cast<juce::InputStream*> (stream)->read (buffer, (int) bytes), 0);
    }

    static off_t seekIn (void* handle, off_t offset, int whence)
    {
        auto* stream = static_cast<juce::InputStream*> (handle);
        const auto base = whence == SEEK_CUR ? stream->getPosition() : whence == SEEK_END ? stream->getTotalLength() : 0;
        return stream->setPosition (base + offset) ? (off_t) stream->getPosition() : -1;
    }

    mpg123_handle* decoder;
    juce::FileInputStream input;
    juce::BufferedInputStream buffered;
    int channels = 1;
    juce::int64 position = 0;
};

/** Where each 5 s section of the hour starts, with 1 s left out between sections. */
std::vector<std::pair<juce::int64, juce::int64>> fiveSecondSections (juce::int64 length, double rate)
{
    std::vector<std::pair<juce::int64, juce::int64>> sections;
    const auto kept = (juce::int64) (5.0 * rate), left = (juce::int64) (1.0 * rate);
    for (juce::int64 at = 0; at + kept <= length; at += kept + left)
        sections.push_back ({ at, kept });
    return sections;
}

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        registerRecordingFormats (manager);
    return manager;
}

void BM_OpenHourMp3 (benchmark::State& state)
{
    const auto file = hourOfMp3();
    for (auto _ : state)
    {
        const auto reader = openRecordingFile (formats(), file);
        if (reader == nullptr)
            state.SkipWithError ("not opened");
        else
            state.counters["seconds_of_sound"] = (double) reader->lengthInSamples / reader->sampleRate;
    }
    state.counters["MB"] = (double) file.getSize() / 1.0e6;
}

/** 32 MB of layer I frames in free format, each 8 bytes: its header
    (MPEG-1, no check word, 44.1 kHz, stereo) and four bytes of zeros. */
juce::File tinyFrameMp3()
{
    constexpr size_t frameBytes = 8, bytes = 32u << 20;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vellora-bench-tiny-frames.mp3");
    if (file.getSize() == (juce::int64) bytes)
        return file;

    const unsigned char frame[frameBytes] = { 0xff, 0xff, 0x00, 0x00, 0, 0, 0, 0 };
    juce::MemoryBlock block;
    for (size_t i = 0; i < (1u << 16) / frameBytes; ++i)
        block.append (frame, frameBytes);
    file.deleteFile();
    juce::FileOutputStream out (file);
    for (size_t done = 0; done < bytes; done += block.getSize())
        out.write (block.getData(), block.getSize());
    return file;
}

/** 32 MB of the 8 kbit/s free-format speech test file (frames of 36 bytes)
    laid end to end. */
juce::File smallFrameMp3()
{
    constexpr size_t bytes = 32u << 20;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vellora-bench-small-frames.mp3");
    juce::MemoryBlock clip; // frames of sound only: no info frame is written in free format
    juce::File (VELLORA_BENCH_DATA_DIR).getChildFile ("speech-32k-mono-free8.mp3").loadFileAsData (clip);
    if (file.getSize() >= (juce::int64) bytes || clip.isEmpty())
        return file;

    file.deleteFile();
    juce::FileOutputStream out (file);
    for (size_t done = 0; done < bytes; done += clip.getSize())
        out.write (clip.getData(), clip.getSize());
    return file;
}

/** Opens `file` as the program does, with the peer beside it. */
void openWithPeer (benchmark::State& state, const juce::File& file)
{
    double peerSeconds = 0.0, peerLength = 0.0;
    long long peak = 0;
    for (auto _ : state)
    {
        const auto heapBefore = vellora::bench::markHeapPeak();
        {
            const auto reader = openRecordingFile (formats(), file);
            state.counters["seconds_of_sound"] = reader != nullptr ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
        }
        peak = std::max (peak, vellora::bench::heapPeakBytes() - heapBefore);

        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        peerLength = (double) PlainMp3 (file).length;
        peerSeconds += vellora::bench::secondsSince (start);
        state.ResumeTiming();
    }
    state.counters["peak_heap_MB"] = (double) peak / 1.0e6;
    state.counters["file_MB"] = (double) file.getSize() / 1.0e6;
    state.counters["peer_s"] = peerSeconds / (double) state.iterations();
    state.counters["peer_samples"] = peerLength;
}

/** The hour of mono speech with the header of every other frame zeroed
    from the third on. */
juce::File hourOfMonoSpeechMp3WithEveryOtherHeaderSpoiled()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vellora-bench-hour-mono-spoiled.mp3");
    const auto source = hourOfMonoSpeechMp3();
    if (file.getSize() == source.getSize())
        return file;

    juce::MemoryBlock bytes;
    source.loadFileAsData (bytes);
    // The first two frames stay whole: a decoder takes a stream's first
    // frame only where the next follows it.
    auto* data = static_cast<unsigned char*> (bytes.getData());
    size_t frame = 0;
    for (size_t at = 0, length = 0; at + 4 <= bytes.getSize() && (length = frameBytesAt (data + at)) > 0; at += length, ++frame)
        if (frame >= 2 && frame % 2 == 0)
            std::fill_n (data + at, 4, 0);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

void BM_OpenTinyFrameMp3 (benchmark::State& state) { openWithPeer (state, tinyFrameMp3()); }
void BM_OpenHourMonoMp3WithEveryOtherHeaderSpoiled (benchmark::State& state)
{
    openWithPeer (state, hourOfMonoSpeechMp3WithEveryOtherHeaderSpoiled());
}
void BM_OpenSmallFrameMp3 (benchmark::State& state) { openWithPeer (state, smallFrameMp3()); }

void BM_ReadHourMp3Bytes (benchmark::State& state)
{
    const auto file = hourOfMp3();
    juce::HeapBlock<char> block (65536);
    for (auto _ : state)
    {
        juce::FileInputStream in (file);
        juce::int64 total = 0;
        for (int n; (n = in.read (block.get(), 65536)) > 0;)
            total += n;
        benchmark::DoNotOptimize (total);
    }
}

void BM_DecodeHourMp3 (benchmark::State& state)
{
    const auto file = hourOfMp3();
    const auto reader = openRecordingFile (formats(), file);
    constexpr int blockFrames = 65536;
    juce::AudioBuffer<float> block (2, blockFrames);

    for (auto _ : state)
        for (juce::int64 p = 0; p < reader->lengthInSamples; p += blockFrames)
            readRecordingBlock (*reader, p, blockFrames, block.getArrayOfWritePointers(), 2);

    state.counters["x_real_time"] = benchmark::Counter ((double) reader->lengthInSamples / reader->sampleRate * (double) state.iterations(),
                                                        benchmark::Counter::kIsRate);
}

void BM_SeekMp3 (benchmark::State& state)
{
    const auto file = hourOfMp3();
    const auto reader = openRecordingFile (formats(), file);
    constexpr int blockFrames = 4096;
    juce::AudioBuffer<float> block (2, blockFrames);
    juce::Random random (1);

    for (auto _ : state)
    {
        const auto start = (juce::int64) (random.nextDouble() * (double) (reader->lengthInSamples - blockFrames));
        readRecordingBlock (*reader, start, blockFrames, block.getArrayOfWritePointers(), 2);
    }
}
/** The sections as the export renders them: in blocks of `block` frames,
    with a crossfade of `fade` frames at every cut, during which each block
    reads the outgoing section's end and then the incoming one's start. */
std::vector<std::pair<juce::int64, juce::int64>> withCrossfades (const std::vector<std::pair<juce::int64, juce::int64>>& sections,
                                                                 juce::int64 block, juce::int64 fade)
{
    std::vector<std::pair<juce::int64, juce::int64>> reads;
    juce::int64 from = sections.front().first;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto end = sections[i].first + sections[i].second;
        const auto alone = i + 1 < sections.size() ? end - fade : end;
        for (auto p = from; p < alone; p += block)
            reads.push_back ({ p, std::min (block, alone - p) });
        if (i + 1 == sections.size())
            break;

        const auto next = sections[i + 1].first;
        for (juce::int64 k = 0; k < fade; k += block)
        {
            const auto count = std::min (block, fade - k);
            reads.push_back ({ alone + k, count });
            reads.push_back ({ next + k, count });
        }
        from = next + fade;
    }
    return reads;
}

/** Reads the sections (start, length) of the hour with the reader and with
    the peer, in blocks of 65,536 frames; the reader's time is the
    benchmark's, the peer's and the share go to the counters. The reader
    reads `file`, the peer always the plain hour. */
void readHourMonoMp3 (benchmark::State& state, const std::vector<std::pair<juce::int64, juce::int64>>& sections,
                      const juce::File& file = hourOfMonoSpeechMp3())
{
    constexpr int blockFrames = 65536;
    const auto reader = openRecordingFile (formats(), file);
    PlainMp3 peer (hourOfMonoSpeechMp3());
    if (reader == nullptr || peer.length != reader->lengthInSamples)
    {
        state.SkipWithError ("not opened");
        return;
    }

    juce::AudioBuffer<float> block (1, blockFrames);
    std::vector<float> peerBlock (blockFrames);
    double readerSeconds = 0.0, peerSeconds = 0.0;
    juce::int64 frames = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (const auto& [at, length] : sections)
            for (juce::int64 p = at; p < at + length; p += blockFrames)
                readRecordingBlock (*reader, p, (std::int32_t) std::min<juce::int64> (blockFrames, at + length - p),
                                    block.getArrayOfWritePointers(), 1);
        const auto seconds = vellora::bench::secondsSince (start);
        state.SetIterationTime (seconds);
        readerSeconds += seconds;

        start = std::chrono::steady_clock::now();
        for (const auto& [at, length] : sections)
            for (juce::int64 p = at; p < at + length; p += blockFrames)
                frames += peer.read (p, std::min<juce::int64> (blockFrames, at + length - p), peerBlock);
        peerSeconds += vellora::bench::secondsSince (start);
    }

    state.counters["sections"] = (double) sections.size();
    state.counters["peer_s"] = peerSeconds / (double) state.iterations();
    state.counters["reader_per_peer"] = readerSeconds / peerSeconds;
    state.counters["x_real_time"] = (double) frames / reader->sampleRate / readerSeconds;
}

void BM_ReadHourMonoMp3 (benchmark::State& state)
{
    const auto length = PlainMp3 (hourOfMonoSpeechMp3()).length;
    readHourMonoMp3 (state, { { 0, length } });
}

void BM_ReadHourMonoMp3InSections (benchmark::State& state)
{
    const auto length = PlainMp3 (hourOfMonoSpeechMp3()).length;
    readHourMonoMp3 (state, fiveSecondSections (length, 44100.0));
}

void BM_ReadHourMonoMp3WithCrossfades (benchmark::State& state)
{
    constexpr juce::int64 exportBlock = 512, crossfade = 441; // 10 ms at 44.1 kHz
    const auto length = PlainMp3 (hourOfMonoSpeechMp3()).length;
    readHourMonoMp3 (state, withCrossfades (fiveSecondSections (length, 44100.0), exportBlock, crossfade));
}

void BM_ReadHourMonoMp3Backwards (benchmark::State& state)
{
    constexpr juce::int64 block = 512, minute = 60 * 44100;
    std::vector<std::pair<juce::int64, juce::int64>> reads;
    for (auto at = minute - block; at >= 0; at -= block)
        reads.push_back ({ at, block });
    readHourMonoMp3 (state, reads);
}

void BM_ReadHourMonoMp3TwoPlayheads (benchmark::State& state)
{
    constexpr juce::int64 block = 512, minute = 60 * 44100, halfHour = 30 * minute;
    std::vector<std::pair<juce::int64, juce::int64>> reads;
    for (juce::int64 at = 0; at < minute; at += block)
    {
        reads.push_back ({ at, block });
        reads.push_back ({ halfHour + at, block });
    }
    readHourMonoMp3 (state, reads);
}

void BM_ReadHourMonoMp3WithFramesOfAnotherFormat (benchmark::State& state)
{
    const auto length = PlainMp3 (hourOfMonoSpeechMp3()).length;
    readHourMonoMp3 (state, { { 0, length } }, hourOfMonoSpeechMp3 (firstFrameOfSound ("sine-1k-48k-mono.mp3")));
}
} // namespace

BENCHMARK (BM_OpenHourMp3)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_OpenTinyFrameMp3)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_OpenSmallFrameMp3)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_OpenHourMonoMp3WithEveryOtherHeaderSpoiled)->Unit (benchmark::kMillisecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_ReadHourMp3Bytes)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_DecodeHourMp3)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_SeekMp3)->Unit (benchmark::kMillisecond)->Iterations (50)->UseRealTime();
BENCHMARK (BM_ReadHourMonoMp3)->Unit (benchmark::kSecond)->Iterations (2)->UseManualTime();
BENCHMARK (BM_ReadHourMonoMp3InSections)->Unit (benchmark::kSecond)->Iterations (2)->UseManualTime();
BENCHMARK (BM_ReadHourMonoMp3WithCrossfades)->Unit (benchmark::kSecond)->Iterations (2)->UseManualTime();
BENCHMARK (BM_ReadHourMonoMp3Backwards)->Unit (benchmark::kSecond)->Iterations (2)->UseManualTime();
BENCHMARK (BM_ReadHourMonoMp3TwoPlayheads)->Unit (benchmark::kSecond)->Iterations (2)->UseManualTime();
BENCHMARK (BM_ReadHourMonoMp3WithFramesOfAnotherFormat)->Unit (benchmark::kSecond)->Iterations (2)->UseManualTime();
