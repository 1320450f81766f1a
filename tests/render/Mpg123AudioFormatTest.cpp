// MP3 decoding: known sines come back at their length, level, frequency and
// place; every read, in any order, gives bit for bit what a read from the
// beginning gives, without allocating, and that is what libmpg123 gives
// decoding the file without stopping; and hostile or damaged MP3 files are
// refused or read as what they hold. The framework's FLAC and Ogg Vorbis
// readers are held to the same order-free reading.
//
// The sines were encoded once by tests/data/sine-mp3.py (the LAME encoder):
// one second, exactly `rate` samples, of 0.5 * sin (2 pi 1000 n / rate), and
// 0.25 * the same on the right of the stereo files. The mono speech files of
// tests/data/speech-mp3.py hold speech in each MPEG version, in layers II and
// III, at constant and variable bit rates down to the lowest and in free
// format below them, and speech in joint stereo at -V 2 as music is often
// encoded; and as tools leave files: two joined end to end, cut short,
// shorter than a frame. Each opens at the length libmpg123 gives decoding
// it without stopping, and reads as that decode. Damaged copies (spoiled
// headers, holes of junk, frames of another format between the frames, a
// file left with one frame), of these and of files other encoders wrote,
// read as libmpg123 decodes the intact file, every frame in its own place
// but the spoiled ones.

#include "render/Mpg123AudioFormat.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"

#include "AllocationCounter.h"
#include "support/HostileFiles.h"
#include "support/ReferenceTools.h"
#include "support/SpeechExport.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

using namespace vellora::test;

namespace
{
constexpr double toneHz = 1000.0;

struct Sine
{
    const char* file;
    int rate;
    std::vector<float> levels; // peak amplitude per channel
};

const std::vector<Sine>& sines()
{
    static const std::vector<Sine> all {
        { "sine-1k-44k1-mono.mp3", 44100, { 0.5f } },
        { "sine-1k-48k-mono.mp3", 48000, { 0.5f } },
        { "sine-1k-44k1-stereo.mp3", 44100, { 0.5f, 0.25f } },
        { "sine-1k-48k-stereo.mp3", 48000, { 0.5f, 0.25f } },
    };
    return all;
}

/** Every intact MP3 test file: the sines, speech in each MPEG version and
    layers II and III, and files as tools leave them. */
const std::vector<const char*>& mp3Files()
{
    static const std::vector<const char*> all {
        "sine-1k-44k1-mono.mp3",
        "sine-1k-48k-mono.mp3",
        "sine-1k-44k1-stereo.mp3",
        "sine-1k-48k-stereo.mp3",
        "speech-44k1-mono-cbr.mp3",   // MPEG-1 layer III
        "speech-44k1-mono-vbr.mp3",
        "speech-44k1-mono-noinfo.mp3", // no info frame: nothing cut
        "speech-48k-mono-vbr.mp3",
        "speech-48k-mono-cbr32.mp3",  // at 32 kbit/s: frames take their data from up to seven frames back
        "speech-22k05-mono-cbr.mp3",  // MPEG-2 layer III
        "speech-22k05-mono-abr.mp3",
        "speech-22k05-mono-vbr.mp3",  // at 8 to 16 kbit/s: frames take their data from furthest back
        "speech-8k-mono-cbr.mp3",     // MPEG-2.5 layer III
        "speech-48k-mono-layer2.mp3", // MPEG-1 layer II
        "speech-32k-mono-free8.mp3",  // free format, 8 kbit/s: frames of 36 bytes take their data from furthest back
        "speech-32k-mono-free16.mp3",
        "speech-44k1-mono-30samples.mp3", // less than a frame: the cut at the start and the end in one frame
        "speech-44k1-stereo-v2.mp3",      // joint stereo, variable rate (-V 2)
        "speech-32k-mono-clip.mp3",       // the intact file of the damaged copies speech-mp3.py made
        // As tools leave files: each must open at the length a player
        // decoding on gives.
        "speech-32k-mono-joined.mp3",     // two files end to end, each with its info frame
        "speech-32k-mono-undercount.mp3", // an info frame counting a frame fewer than there are
        "speech-32k-mono-cut.mp3",        // cut inside a frame, short of what the info frame counts
        // Written by other encoders (other-encoders-mp3.sh): LAME's library
        // with ffmpeg's info frame, shine with none, ffmpeg's layer II.
        "speech-by-ffmpeg-lame-48k-stereo.mp3",
        "speech-by-ffmpeg-lame-44k1-mono-vbr.mp3",
        "speech-by-shine-48k-mono.mp3",
        "speech-by-shine-44k1-stereo.mp3",
        "speech-by-ffmpeg-mp2-48k-stereo.mp3",
        "speech-by-ffmpeg-mp2fixed-32k-mono.mp3",
    };
    return all;
}

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

double rms (const float* x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (to - from));
}

/** The frequency of a sine from the first and last upward zero crossings
    between `from` and `to`, placed to a fraction of a sample. */
double crossingFrequency (const float* x, int from, int to, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const auto at = (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/** How far, in dB below `amplitude`, x lies from the encoded sine scaled to
    fit it best: what is left when only the level differs is rounding. */
double residualBesideSine (const float* x, int from, int to, double amplitude, double rate)
{
    const auto sine = [&] (int i) { return amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * i / rate); };

    double product = 0.0, energy = 0.0;
    for (int i = from; i < to; ++i)
    {
        product += x[i] * sine (i);
        energy += sine (i) * sine (i);
    }

    const auto gain = product / energy;
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (x[i] - gain * sine (i)) * (x[i] - gain * sine (i));
    return decibels (std::sqrt (sum / (to - from)) / amplitude);
}

std::unique_ptr<juce::AudioFormatReader> openMp3 (const juce::File& file)
{
    return openRecordingFile (testFormats(), file);
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> all ((int) reader.numChannels, (int) reader.lengthInSamples);
    EXPECT_TRUE (reader.read (&all, 0, all.getNumSamples(), 0, true, true));
    return all;
}

/** What follows the first `bytes` bytes of `source`, as a new file. */
juce::File tail (const juce::File& source, const juce::File& target, std::int64_t bytes)
{
    juce::MemoryBlock data;
    source.loadFileAsData (data);
    const auto from = (size_t) std::min<std::int64_t> (bytes, (std::int64_t) data.getSize());
    target.replaceWithData (static_cast<const char*> (data.getData()) + from, data.getSize() - from);
    return target;
}

//==============================================================================
/** A decoder of libmpg123 for the file, set as the reader sets its own:
    32-bit float at the stream's rate, the encoder's delay and padding left
    out. Null when it cannot be opened. */
std::unique_ptr<mpg123_handle, void (*) (mpg123_handle*)> plainDecoder (const juce::File& file)
{
    std::unique_ptr<mpg123_handle, void (*) (mpg123_handle*)> decoder (mpg123_new (nullptr, nullptr), mpg123_delete);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates (&rates, &count);
    mpg123_param (decoder.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    mpg123_param (decoder.get(), MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    mpg123_format_none (decoder.get());
    for (size_t i = 0; i < count; ++i)
        mpg123_format (decoder.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open (decoder.get(), file.getFullPathName().toRawUTF8()) != MPG123_OK
        || mpg123_getformat (decoder.get(), &rate, &channels, &encoding) != MPG123_OK)
        decoder.reset();
    return decoder;
}

/** Samples each frame of the file gives (1152 or 576 here), or 0. */
int samplesPerFrame (const juce::File& file)
{
    const auto decoder = plainDecoder (file);
    return decoder != nullptr ? mpg123_spf (decoder.get()) : 0;
}

/** The file decoded by libmpg123 from its start to its end without
    stopping, going on past damage with its own resync: interleaved
    samples, as a player would decode it. A player keeps the stream's first
    format, so the rare frame in another (junk that looks like a frame of
    another kind) is left undecoded. */
std::vector<float> decodedWithoutStopping (const juce::File& file)
{
    std::vector<float> samples;
    const auto decoder = plainDecoder (file);
    if (decoder == nullptr)
        return samples;

    mpg123_frameinfo first {};
    mpg123_info (decoder.get(), &first);
    const auto firstFrameSamples = mpg123_spf (decoder.get());
    bool atFirst = true; // opening read the first frame
    for (;;)
    {
        if (! atFirst)
            if (const auto result = mpg123_framebyframe_next (decoder.get()); result != MPG123_OK && result != MPG123_NEW_FORMAT)
                return samples;
        atFirst = false;

        mpg123_frameinfo info {};
        mpg123_info (decoder.get(), &info);
        if (info.rate != first.rate || (info.mode == MPG123_M_MONO) != (first.mode == MPG123_M_MONO)
            || mpg123_spf (decoder.get()) != firstFrameSamples)
            continue;

        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        if (mpg123_framebyframe_decode (decoder.get(), &number, &audio, &bytes) == MPG123_OK)
        {
            const auto* from = reinterpret_cast<const float*> (audio);
            samples.insert (samples.end(), from, from + bytes / sizeof (float));
        }
    }
}

bool sameBits (float a, float b) { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); }

/** Expects the reader to give what libmpg123 gives decoding `decoded`
    without stopping: as many samples, at its rate and channel count, each
    to the rounding of the decoder's synthesis turn (two steps of a float's
    last bit at full scale; see the read straight through). */
void expectReadsAsDecoded (juce::AudioFormatReader& reader, const juce::File& decoded)
{
    constexpr float rounding = 2.5e-7f;
    const auto all = readAll (reader);
    const auto plain = decodedWithoutStopping (decoded);
    const auto channels = all.getNumChannels();
    ASSERT_EQ (plain.size(), (size_t) (all.getNumSamples() * channels));
    if (const auto decoder = plainDecoder (decoded))
    {
        mpg123_frameinfo info {};
        mpg123_info (decoder.get(), &info);
        EXPECT_EQ (reader.sampleRate, (double) info.rate);
    }

    std::int64_t differ = 0, first = -1;
    float furthest = 0.0f;
    for (int i = 0; i < all.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto x = all.getSample (ch, i), y = plain[(size_t) (i * channels + ch)];
            furthest = std::max (furthest, std::abs (x - y));
            if (! (std::abs (x - y) <= rounding) && differ++ == 0)
                first = i;
        }
    EXPECT_EQ (differ, 0) << "the first at sample " << first << " of " << all.getNumSamples() << ", the furthest "
                          << furthest;
}

//==============================================================================
struct Read
{
    juce::int64 start;
    int count;
};

/** Reads made one after the other by one reader; a pattern of several runs
    opens a reader of its own for each. */
using Runs = std::vector<std::vector<Read>>;

struct ReadPattern
{
    const char* name;
    Runs (*make) (int length, int frame); // for a file of `length` samples and frames of `frame` samples
};

const std::vector<ReadPattern>& readPatterns()
{
    static const std::vector<ReadPattern> all {
        { "straight through in blocks of 4096, 4093 and 512", [] (int length, int)
          {
              Runs runs;
              for (const int block : { 4096, 4093, 512 })
              {
                  std::vector<Read> reads;
                  for (int at = 0; at < length; at += block)
                      reads.push_back ({ at, block });
                  runs.push_back (reads);
              }
              return runs;
          } },
        { "backwards, a frame and 7 samples at a time", [] (int length, int frame)
          {
              std::vector<Read> reads;
              for (int at = length - (frame + 7); at > -(frame + 7); at -= frame + 7)
                  reads.push_back ({ std::max (at, 0), std::min (frame + 7, at + frame + 7) });
              return Runs { reads };
          } },
        { "a frame and a third, each starting a third of a frame back", [] (int length, int frame)
          {
              std::vector<Read> reads;
              for (int at = 0; at < length; at += frame)
                  reads.push_back ({ at, frame + frame / 3 });
              return Runs { reads };
          } },
        { "one sample at a time around each frame's edge, for the first frames", [] (int, int frame)
          {
              // A frame's samples start where the encoder's delay ends: 1105
              // samples into the LAME files, at their start in the TwoLAME one.
              std::vector<Read> reads;
              for (int edge = 0; edge < 12 * frame; edge += frame)
                  for (const int delay : { 0, 1105 })
                      for (const int offset : { 1, -1, 0 })
                          if (edge - delay + offset >= 0)
                              reads.push_back ({ edge - delay + offset, 1 });
              return Runs { reads };
          } },
        { "single samples, every 997th from the end back", [] (int length, int)
          {
              std::vector<Read> reads;
              for (int at = length - 1; at >= 0; at -= 997)
                  reads.push_back ({ at, 1 });
              return Runs { reads };
          } },
        { "jumps forward and back, into the first frames and over the end", [] (int length, int)
          {
              return Runs { { { 30000, 500 }, { 30500, 1700 }, { 1, 1 }, { 0, 1152 }, { 575, 1200 }, { 1151, 2 },
                              { 20000, 4097 }, { 9000, 10000 }, { length - 100, 300 }, { 12345, 1 }, { 0, length } } };
          } },
        { "200 reads of 1 to 3 frames anywhere", [] (int length, int frame)
          {
              std::mt19937 random (7);
              std::vector<Read> reads;
              for (int i = 0; i < 200; ++i)
                  reads.push_back ({ std::uniform_int_distribution<int> (0, length - 1) (random),
                                     std::uniform_int_distribution<int> (1, 3 * frame) (random) });
              return Runs { reads };
          } },
        { "parts starting anywhere, each reading on in blocks of 4000", [] (int length, int)
          {
              std::mt19937 random (11);
              Runs runs;
              for (int part = 0; part < 5; ++part)
              {
                  const auto start = std::uniform_int_distribution<int> (0, length - 1) (random);
                  std::vector<Read> reads;
                  for (int at = start; at < std::min (length, start + length / 3); at += 4000)
                      reads.push_back ({ at, 4000 });
                  runs.push_back (reads);
              }
              return runs;
          } },
        { "a new reader for each sample", [] (int length, int)
          {
              std::mt19937 random (13);
              Runs runs;
              for (int i = 0; i < 12; ++i)
                  runs.push_back ({ { std::uniform_int_distribution<int> (0, length - 1) (random), 1 } });
              return runs;
          } },
    };
    return all;
}

/** Makes the reads one after the other and expects each to give, bit for
    bit, the samples of `expected` at its place (silence past the end), and
    unless told otherwise, without allocating. */
void expectReadsGive (juce::AudioFormatReader& reader, const std::vector<Read>& reads, const juce::AudioBuffer<float>& expected,
                      bool withoutAllocating = true)
{
    const auto length = expected.getNumSamples();
    const auto channels = expected.getNumChannels();
    const auto longest = std::max_element (reads.begin(), reads.end(), [] (auto& a, auto& b) { return a.count < b.count; })->count;
    juce::AudioBuffer<float> block (channels, longest);

    for (const auto& r : reads)
    {
        for (int c = 0; c < channels; ++c) // whatever is not written shows
            std::fill_n (block.getWritePointer (c), r.count, std::numeric_limits<float>::quiet_NaN());
        const auto before = AllocationCounter::countOnThisThread();
        ASSERT_TRUE (reader.read (block.getArrayOfWritePointers(), channels, r.start, r.count));
        if (withoutAllocating)
        {
            EXPECT_EQ (AllocationCounter::countOnThisThread() - before, 0u) << "reading allocates nothing";
        }

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < r.count; ++i)
            {
                const auto at = r.start + i;
                const auto wanted = at >= 0 && at < length ? expected.getSample (c, (int) at) : 0.0f;
                ASSERT_TRUE (sameBits (block.getSample (c, i), wanted))
                    << "channel " << c << ", sample " << at << " read from " << r.start << ": " << block.getSample (c, i)
                    << " instead of " << wanted;
            }
    }
}

/** Reads the file in every read pattern, each run by a reader of its own,
    and expects every read to give bit for bit what a read straight through
    gives, without allocating. */
void expectEveryReadPatternGivesTheStraightRead (const juce::File& file)
{
    const auto straight = openMp3 (file);
    ASSERT_NE (straight, nullptr);
    const auto expected = readAll (*straight);
    const auto frame = samplesPerFrame (file);
    ASSERT_GT (frame, 0);

    for (const auto& pattern : readPatterns())
    {
        SCOPED_TRACE (pattern.name);
        for (const auto& run : pattern.make (expected.getNumSamples(), frame))
        {
            const auto reader = openMp3 (file);
            ASSERT_NE (reader, nullptr);
            expectReadsGive (*reader, run, expected);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

/** `lead` followed by each of `parts`, as a new file. */
juce::File joined (const juce::File& target, const std::vector<juce::File>& parts, const juce::MemoryBlock& lead = {})
{
    juce::MemoryBlock data (lead);
    for (const auto& part : parts)
    {
        juce::MemoryBlock block;
        part.loadFileAsData (block);
        data.append (block.getData(), block.getSize());
    }
    target.replaceWithData (data.getData(), data.getSize());
    return target;
}

//==============================================================================
/** Where the frames of an intact file lie, as libmpg123 walks it, and where
    their samples go among those it gives. */
struct FrameMap
{
    std::vector<std::int64_t> starts, ends; // of each frame of sound, in the file
    int frameSamples = 0;
    std::int64_t cut = 0; // samples left out before the first given
};

FrameMap framesOf (const juce::File& file)
{
    FrameMap map;
    const auto decoder = plainDecoder (file);
    if (decoder == nullptr)
        return map;

    // The encoder's delay, as its info frame gives it, and libmpg123's own
    // synthesis delay of 529 samples, which a gapless decode leaves out too;
    // a file with no info frame (-1) is decoded whole.
    long delay = -1;
    mpg123_getstate (decoder.get(), MPG123_ENC_DELAY, &delay, nullptr);
    map.cut = delay >= 0 ? delay + 529 : 0;
    map.frameSamples = mpg123_spf (decoder.get());

    for (bool atFirst = true;; atFirst = false) // opening read the first frame
    {
        if (! atFirst)
            if (const auto result = mpg123_framebyframe_next (decoder.get()); result != MPG123_OK && result != MPG123_NEW_FORMAT)
                return map;
        mpg123_frameinfo info {};
        mpg123_info (decoder.get(), &info);
        map.starts.push_back ((std::int64_t) mpg123_framepos (decoder.get()));
        map.ends.push_back (map.starts.back() + info.framesize);
    }
}

/** An ID3v2.4 tag of 128 bytes (its size in 7-bit bytes). */
juce::MemoryBlock smallId3Tag()
{
    juce::MemoryBlock tag (10 + 128, true);
    const unsigned char header[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0x01, 0x00 };
    tag.copyFrom (header, 0, sizeof header);
    return tag;
}

/** A damaged copy of an intact file. */
struct Damaged
{
    juce::MemoryBlock bytes;
    std::vector<std::int64_t> spoiled; // frames whose header was spoiled, in order
    std::int64_t length = -1;          // the samples it must give: -1 for the intact file's length
};

/** The intact file with the headers of these frames zeroed. */
Damaged withHeadersZeroed (const juce::MemoryBlock& intact, const FrameMap& map, std::vector<std::int64_t> frames)
{
    Damaged d { intact, std::move (frames) };
    for (const auto frame : d.spoiled)
        std::fill_n (static_cast<char*> (d.bytes.getData()) + map.starts[(size_t) frame], 4, 0);
    return d;
}

/** The header of the file's first frame of sound with the highest bit rate
    (index 14): a frame of the stream's format longer than any of its own. */
juce::MemoryBlock longestHeader (const juce::MemoryBlock& intact, const FrameMap& map)
{
    juce::MemoryBlock header (static_cast<const char*> (intact.getData()) + map.starts[0], 4);
    header[2] = (char) ((header[2] & 0x0f) | 0xe0);
    return header;
}

/** Every `step`th frame from `first` on. */
std::vector<std::int64_t> everyFrame (const FrameMap& map, std::int64_t first, std::int64_t step)
{
    std::vector<std::int64_t> frames;
    for (auto frame = first; frame < (std::int64_t) map.starts.size(); frame += step)
        frames.push_back (frame);
    return frames;
}

/** The intact file with `hole` put in after the frame in its middle. */
Damaged withHole (const juce::MemoryBlock& intact, const FrameMap& map, const juce::MemoryBlock& hole)
{
    const auto at = (size_t) map.ends[map.ends.size() / 2];
    Damaged d;
    d.bytes.append (intact.getData(), at);
    d.bytes.append (hole.getData(), hole.getSize());
    d.bytes.append (static_cast<const char*> (intact.getData()) + at, intact.getSize() - at);
    return d;
}

juce::MemoryBlock randomBytes (size_t count, unsigned seed)
{
    std::mt19937 random (seed);
    juce::MemoryBlock bytes (count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (char) std::uniform_int_distribution<int> (0, 255) (random);
    return bytes;
}

/** A committed damaged copy: the frames whose headers differ from the
    intact file's are those spoiled. */
Damaged committed (const juce::MemoryBlock& intact, const FrameMap& map, const char* name)
{
    Damaged d;
    dataFile (name).loadFileAsData (d.bytes);
    if (d.bytes.getSize() == intact.getSize())
        for (size_t frame = 0; frame < map.starts.size(); ++frame)
            if (std::memcmp (static_cast<const char*> (d.bytes.getData()) + map.starts[frame],
                             static_cast<const char*> (intact.getData()) + map.starts[frame], 4) != 0)
                d.spoiled.push_back ((std::int64_t) frame);
    return d;
}
} // namespace

//==============================================================================
TEST (Mpg123AudioFormat, MP3IsReadByLibmpg123AndEveryOtherFormatByTheFramework)
{
    juce::AudioFormatManager formats;
    registerRecordingFormats (formats);

    int mp3Readers = 0;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        mp3Readers += formats.getKnownFormat (i)->canHandleFile (juce::File ("/x/a.mp3")) ? 1 : 0;
    EXPECT_EQ (mp3Readers, 1);
    EXPECT_NE (dynamic_cast<Mpg123AudioFormat*> (formats.findFormatForFileExtension ("mp3")), nullptr);

    for (const auto* extension : { "mp2", "mpa", "mpga" })
        EXPECT_NE (dynamic_cast<Mpg123AudioFormat*> (formats.findFormatForFileExtension (extension)), nullptr) << extension;
    for (const auto* extension : { "wav", "aiff", "flac", "ogg" })
        EXPECT_NE (formats.findFormatForFileExtension (extension), nullptr) << extension;
    EXPECT_NE (dynamic_cast<juce::WavAudioFormat*> (formats.getDefaultFormat()), nullptr);
}

TEST (Mpg123AudioFormat, AKnownSineComesBackAtItsLengthLevelFrequencyAndPlace)
{
    for (const auto& sine : sines())
    {
        SCOPED_TRACE (sine.file);
        const auto reader = openMp3 (dataFile (sine.file));
        ASSERT_NE (reader, nullptr);

        EXPECT_EQ (reader->getFormatName(), juce::String ("MP3 file"));
        EXPECT_EQ (reader->sampleRate, (double) sine.rate);
        EXPECT_EQ (reader->numChannels, (unsigned int) sine.levels.size());
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) sine.rate) << "the encoder's delay and padding left out";

        const auto all = readAll (*reader);
        const auto length = all.getNumSamples();
        // The first and last 20 ms are left out of the level figures: the
        // codec smears the sine's hard start and stop.
        const auto from = sine.rate / 50, to = length - sine.rate / 50;

        for (int c = 0; c < all.getNumChannels(); ++c)
        {
            SCOPED_TRACE (c);
            const auto* x = all.getReadPointer (c);
            const double amplitude = sine.levels[(size_t) c];

            // The encoder gives a lone sine back 0.3 to 0.45 dB low (its own
            // decoder reads the same); a codec's tolerance, not a fault.
            EXPECT_NEAR (decibels (rms (x, from, to) / (amplitude / std::sqrt (2.0))), -0.25, 0.25) << "level";
            EXPECT_NEAR (crossingFrequency (x, from, to, sine.rate), toneHz, 0.05) << "frequency";
            // One sample early or late would leave about -17 dB.
            EXPECT_LT (residualBesideSine (x, from, to, amplitude, sine.rate), -60.0)
                << "the decoded sine lies on the encoded one, sample for sample";
        }
    }
}

TEST (Mpg123AudioFormat, EveryReadGivesTheSamplesOfAReadStraightThroughBitForBit)
{
    // However a sample is reached (after jumps forward or back, reads of one
    // sample, reads across frames, a reader that starts part way), it is the
    // sample a read from the start gives: not one bit differs, and no read
    // allocates.
    for (const auto& file : mp3Files())
    {
        SCOPED_TRACE (file);
        expectEveryReadPatternGivesTheStraightRead (dataFile (file));
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST (Mpg123AudioFormat, AFileOfAnotherEncodersInfoFrameOpensAtTheLengthEncoded)
{
    // ffmpeg writes an info frame of its own around LAME's library: its delay
    // and padding are cut as the command-line encoder's are, leaving exactly
    // the 5 s that were encoded.
    struct Case
    {
        const char* file;
        juce::int64 length;
    };
    const Case cases[] = {
        { "speech-by-ffmpeg-lame-48k-stereo.mp3", 5 * 48000 },
        { "speech-by-ffmpeg-lame-44k1-mono-vbr.mp3", 5 * 44100 },
    };

    for (const auto& c : cases)
    {
        const auto reader = openMp3 (dataFile (c.file));
        ASSERT_NE (reader, nullptr) << c.file;
        EXPECT_EQ (reader->lengthInSamples, c.length) << c.file;
    }
}

TEST (Mpg123AudioFormat, AReadStraightThroughIsWhatLibmpg123GivesDecodingWithoutStopping)
{
    // The length is what a player built on libmpg123 gives: the encoder's
    // delay cut also when the file is cut short, the frames past those the
    // info frame counts given whole. The reader decodes the stream in spans, each by a decoder
    // opened afresh with a lead of frames before it. The lead reaches back far
    // enough that a span begins as a decode that never stopped has it, even
    // where the frames take their data from furthest back (the files at the
    // lowest rates, free format at 8 kbit/s), and the samples line up with
    // it. The decoder adds its
    // synthesis terms in a turn that a decode that never stopped has come
    // to otherwise, so the last bits may differ by its rounding, no further:
    // a lead too short leaves 1e-6 to 0.2 at a span's start, a sample out of
    // place about the signal itself.
    for (const auto* file : mp3Files())
    {
        SCOPED_TRACE (file);
        const auto reader = openMp3 (dataFile (file));
        ASSERT_NE (reader, nullptr);
        expectReadsAsDecoded (*reader, dataFile (file));
    }
}

TEST (Mpg123AudioFormat, DamagedCopiesReadAsTheIntactFileWithEveryOtherFrameInItsPlace)
{
    // Copies of intact files damaged as downloads and disks damage them, each
    // compared with libmpg123 decoding the intact file: a frame whose header
    // is spoiled, and the frame after it (whose first samples overlap its
    // last), may read otherwise; every other frame reads as the intact
    // decode has it in its own place, to the rounding of the decoder's
    // synthesis turn, and the copy gives as many samples. A hole of junk or
    // a frame of another format gives no samples of its own. Each copy also
    // reads the same in every read pattern.
    constexpr float rounding = 2.5e-7f; // as in the read straight through above
    TempFolder folder;

    // The frame of sound of a 48 kHz file, to lay between a 44.1 kHz file's frames.
    juce::MemoryBlock foreign;
    {
        juce::MemoryBlock sine;
        dataFile ("sine-1k-48k-mono.mp3").loadFileAsData (sine);
        const auto map = framesOf (dataFile ("sine-1k-48k-mono.mp3"));
        ASSERT_GT (map.starts.size(), 2u);
        foreign.append (static_cast<const char*> (sine.getData()) + map.starts[1], (size_t) (map.ends[1] - map.starts[1]));
    }

    struct Case
    {
        const char* what;
        const char* intact;
        Damaged (*make) (const juce::MemoryBlock& intact, const FrameMap& map, const juce::MemoryBlock& foreign);
    };
    using B = const juce::MemoryBlock&;
    using M = const FrameMap&;
    const Case cases[] = {
        { "frame 123's header zeroed", "speech-44k1-stereo-v2.mp3", [] (B b, M m, B) { return withHeadersZeroed (b, m, { 123 }); } },
        { "a header zeroed at every third frame", "speech-44k1-stereo-v2.mp3",
          [] (B b, M m, B) { return withHeadersZeroed (b, m, everyFrame (m, 2, 3)); } },
        { "the headers of frames 60 and 62 zeroed, the frame between them whole", "speech-44k1-stereo-v2.mp3",
          [] (B b, M m, B) { return withHeadersZeroed (b, m, { 60, 62 }); } },
        { "a header zeroed at every ninth frame", "speech-44k1-mono-vbr.mp3",
          [] (B b, M m, B) { return withHeadersZeroed (b, m, everyFrame (m, 4, 9)); } },
        { "a hole of 1 KB of random bytes", "speech-44k1-stereo-v2.mp3", [] (B b, M m, B) { return withHole (b, m, randomBytes (1024, 1)); } },
        { "a hole of 5 KB of random bytes", "speech-44k1-mono-cbr.mp3", [] (B b, M m, B) { return withHole (b, m, randomBytes (5000, 5)); } },
        { "a hole of 20 KB of zeros", "speech-44k1-mono-cbr.mp3",
          [] (B b, M m, B) { return withHole (b, m, juce::MemoryBlock (20000, true)); } },
        { "a hole of 300 random bytes that start with a header of the stream's, longer than its frames",
          "speech-44k1-mono-cbr.mp3", [] (B b, M m, B)
          {
              auto hole = randomBytes (300, 3);
              hole.copyFrom (longestHeader (b, m).getData(), 0, 4);
              return withHole (b, m, hole);
          } },
        { "frame 100's bit rate raised, which makes it look longer than it is", "speech-44k1-mono-cbr.mp3", [] (B b, M m, B)
          {
              Damaged d { b, { 100 } };
              d.bytes.copyFrom (longestHeader (b, m).getData(), (size_t) m.starts[100], 4);
              return d;
          } },
        { "frames 100 and 102 zeroed and frame 101's bit rate lowered (shorter than it is) between them", "speech-44k1-mono-cbr.mp3",
          [] (B b, M m, B)
          {
              auto d = withHeadersZeroed (b, m, { 100, 102 });
              d.spoiled = { 100, 101, 102 };
              auto& rate = d.bytes[(size_t) m.starts[101] + 2];
              rate = (char) ((rate & 0x0f) | ((((rate >> 4) & 0x0f) - 1) << 4));
              return d;
          } },
        { "frame 50's channel mode flipped from joint stereo to mono", "speech-44k1-stereo-v2.mp3", [] (B b, M m, B)
          {
              Damaged d { b, { 50 } };
              d.bytes[(size_t) m.starts[50] + 3] = (char) (d.bytes[(size_t) m.starts[50] + 3] | 0xc0);
              return d;
          } },
        { "frames 20 to 179 of a constant rate zeroed", "speech-by-shine-44k1-stereo.mp3", [] (B b, M m, B)
          {
              Damaged d { b, {} };
              for (std::int64_t frame = 20; frame < 180; ++frame)
                  d.spoiled.push_back (frame);
              std::fill (static_cast<char*> (d.bytes.getData()) + m.starts[20], static_cast<char*> (d.bytes.getData()) + m.ends[179], 0);
              return d;
          } },
        { "a frame of 48 kHz after each frame", "speech-44k1-mono-cbr.mp3", [] (B b, M m, B foreignFrame)
          {
              Damaged d;
              d.bytes.append (b.getData(), (size_t) m.starts[0]);
              for (size_t f = 0; f < m.starts.size(); ++f)
              {
                  d.bytes.append (static_cast<const char*> (b.getData()) + m.starts[f], (size_t) (m.ends[f] - m.starts[f]));
                  d.bytes.append (foreignFrame.getData(), foreignFrame.getSize());
              }
              return d;
          } },
        { "the info frame and one frame of sound", "sine-1k-44k1-mono.mp3", [] (B b, M m, B)
          {
              Damaged d;
              d.bytes.append (b.getData(), (size_t) m.ends[0]);
              d.length = m.frameSamples - m.cut; // what is left of that frame after the delay
              return d;
          } },
        // Files other encoders wrote: ffmpeg's info frame at a variable rate,
        // shine with no info frame, ffmpeg's layer II.
        { "a header zeroed at every ninth frame of ffmpeg's LAME", "speech-by-ffmpeg-lame-44k1-mono-vbr.mp3",
          [] (B b, M m, B) { return withHeadersZeroed (b, m, everyFrame (m, 4, 9)); } },
        { "a hole of 1 KB of random bytes in shine's", "speech-by-shine-44k1-stereo.mp3",
          [] (B b, M m, B) { return withHole (b, m, randomBytes (1024, 2)); } },
        { "a header zeroed at every seventh frame of layer II", "speech-by-ffmpeg-mp2-48k-stereo.mp3",
          [] (B b, M m, B) { return withHeadersZeroed (b, m, everyFrame (m, 3, 7)); } },
        // The committed copies of speech-mp3.py.
        { "one frame's bit rate zeroed", "speech-32k-mono-clip.mp3", [] (B b, M m, B) { return committed (b, m, "speech-32k-mono-badheader.mp3"); } },
        { "5 % of the frames' bit rates zeroed", "speech-32k-mono-clip.mp3",
          [] (B b, M m, B) { return committed (b, m, "speech-32k-mono-damaged.mp3"); } },
        { "junk after every 50th frame", "speech-32k-mono-clip.mp3", [] (B b, M m, B) { return committed (b, m, "speech-32k-mono-junk.mp3"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock intact;
        dataFile (c.intact).loadFileAsData (intact);
        const auto map = framesOf (dataFile (c.intact));
        ASSERT_GT (map.starts.size(), 20u);
        const auto damaged = c.make (intact, map, foreign);
        const auto file = folder / (juce::String (c.what).replace (" ", "-") + ".mp3");
        ASSERT_TRUE (file.replaceWithData (damaged.bytes.getData(), damaged.bytes.getSize()));

        const auto plain = decodedWithoutStopping (dataFile (c.intact));
        const auto reader = openMp3 (file);
        ASSERT_NE (reader, nullptr);
        const auto all = readAll (*reader);
        const auto channels = all.getNumChannels();
        const auto intactLength = (std::int64_t) plain.size() / channels;
        EXPECT_EQ (reader->lengthInSamples, damaged.length >= 0 ? damaged.length : intactLength);
        if (reader->lengthInSamples > intactLength)
            continue;

        // Frame by frame, which differ from the intact decode, and how loud
        // the spoiled ones are.
        const auto mayDiffer = [&] (std::int64_t frame)
        {
            return std::any_of (damaged.spoiled.begin(), damaged.spoiled.end(),
                                [frame] (std::int64_t s) { return frame == s || frame == s + 1; });
        };
        float loudest = 0.0f, loudestSpoiled = 0.0f;
        std::vector<std::int64_t> outOfPlace;
        for (int i = 0; i < all.getNumSamples(); ++i)
        {
            const auto frame = (i + map.cut) / map.frameSamples;
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto x = all.getSample (ch, i), y = plain[(size_t) (i * channels + ch)];
                loudest = std::max (loudest, std::abs (y));
                if (mayDiffer (frame))
                    loudestSpoiled = std::max (loudestSpoiled, std::abs (x));
                else if (! (std::abs (x - y) <= rounding) && (outOfPlace.empty() || outOfPlace.back() != frame))
                    outOfPlace.push_back (frame);
            }
        }
        EXPECT_GT (loudest, 0.01f) << "the samples compared hold sound";
        EXPECT_LE (loudestSpoiled, loudest) << "a spoiled frame reads no louder than the intact file";
        EXPECT_TRUE (outOfPlace.empty()) << outOfPlace.size() << " frames differ from the intact decode, the first "
                                         << (outOfPlace.empty() ? -1 : outOfPlace.front()) << " of "
                                         << map.starts.size();

        expectEveryReadPatternGivesTheStraightRead (file);
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST (Mpg123AudioFormat, HostileOrDamagedFilesAreRefusedOrReadAsWhatTheyHold)
{
    TempFolder folder;
    const auto mono48 = dataFile ("sine-1k-48k-mono.mp3");
    const auto mono44 = dataFile ("sine-1k-44k1-mono.mp3");
    const auto stereo48 = dataFile ("sine-1k-48k-stereo.mp3");
    // mono48 is the encoder's info frame and 43 frames of 1152 samples, each
    // 288 bytes long (96 kbit/s at 48 kHz: 144 * 96000 / 48000 bytes).
    constexpr int frameBytes = 288, frameSamples = 1152;
    constexpr std::int64_t refused = -1;

    juce::MemoryBlock noise;
    noiseFile (folder / "noise.mp3", 65536, 46).loadFileAsData (noise);

    juce::MemoryBlock text;
    for (int i = 0; i < 2000; ++i)
        text.append ("not a sound at all\n", 19);

    // A tag header (ID3v2.4) declaring 2^28 - 1 bytes of tag, and a real
    // one of 128 bytes (sizes in 7-bit bytes).
    const unsigned char hugeTagHeader[] = { 'I', 'D', '3', 4, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f };
    const juce::MemoryBlock hugeTag (hugeTagHeader, sizeof hugeTagHeader);
    const auto smallTag = smallId3Tag();

    struct Case
    {
        const char* what;
        juce::File file;
        std::int64_t length;    // refused: no reader
        int sameFrom = -1;   // when 0 or more: from this sample on, what is read is mono48's samples
    };

    const Case cases[] = {
        { "an empty file", joined (folder / "empty.mp3", {}), refused },
        { "64 KB of noise", folder / "noise.mp3", refused },
        { "text", joined (folder / "text.mp3", {}, text), refused },
        { "2 MB of zeros", joined (folder / "zeros.mp3", {}, juce::MemoryBlock (2 << 20, true)), refused },
        { "4 GB of nothing (a sparse file)", sparseFile (folder / "sparse.mp3", 4ull << 30), refused },
        { "a tag declaring 256 MB and nothing else", joined (folder / "tag.mp3", {}, hugeTag), refused },
        { "the encoder's info frame without a frame of sound", cutShort (mono48, folder / "info.mp3", frameBytes), refused },
        { "a tag before the sound", joined (folder / "tagged.mp3", { mono48 }, smallTag), 48000, 0 },
        { "38 KB of text before the sound", joined (folder / "text first.mp3", { mono48 }, text), 48000, 0 },
        { "600 bytes of noise between two frames",
          joined (folder / "damaged.mp3", { cutShort (mono48, folder / "head.mp3", 22 * frameBytes),
                                            joined (folder / "noise600.mp3", {}, juce::MemoryBlock (noise.getData(), 600)),
                                            tail (mono48, folder / "tail.mp3", 22 * frameBytes) }),
          48000, 30000 },
        // Cut short, the stream ends before the encoder's padding: a player
        // still cuts its delay (576 samples, and the decoder's 529) and gives
        // every whole frame after it.
        { "cut after 21 frames", cutShort (mono48, folder / "half.mp3", 22 * frameBytes), 21 * frameSamples - 1105, 0 },
        { "cut inside the 22nd frame", cutShort (mono48, folder / "half+.mp3", 22 * frameBytes + 100), 21 * frameSamples - 1105, 0 },
        // The stream is the format that holds the most time; the shorter
        // one after it is left out.
        { "a 48 kHz stream followed by a shorter 44.1 kHz one",
          joined (folder / "rates.mp3", { mono48, cutShort (mono44, folder / "half44.mp3", 6000) }), 48000, 0 },
        { "a mono stream followed by a stereo one", joined (folder / "layouts.mp3", { mono48, stereo48 }), 48000, 0 },
    };

    const auto reference = openMp3 (mono48);
    ASSERT_NE (reference, nullptr);
    const auto expected = readAll (*reference);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reader = openMp3 (c.file);

        if (c.length == refused)
        {
            EXPECT_EQ (reader, nullptr);
            continue;
        }

        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.length);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->numChannels, 1u);

        const auto all = readAll (*reader);
        if (c.sameFrom >= 0)
        {
            for (int i = c.sameFrom; i < all.getNumSamples(); ++i)
                ASSERT_NEAR (all.getSample (0, i), expected.getSample (0, i), 1.0e-6f) << i;
        }
        else
        {
            // The sine from after the encoder's delay (576 + 529 samples) to the end.
            const auto level = all.getRMSLevel (0, 1200, all.getNumSamples() - 1200);
            EXPECT_NEAR (decibels (level / (0.5 / std::sqrt (2.0))), -0.25, 0.25);
        }
    }
}

namespace
{
/** The first `seconds` of a recording of the test data, written anew by the
    framework's writer of `format` at `bits` bits. */
juce::File rewritten (const char* source, juce::AudioFormat& format, int bits, double seconds, const juce::File& target)
{
    const std::unique_ptr<juce::AudioFormatReader> in (testFormats().createReaderFor (dataFile (source)));
    auto out = std::make_unique<juce::FileOutputStream> (target);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        in != nullptr ? format.createWriterFor (out.get(), in->sampleRate, in->numChannels, bits, {}, 0) : nullptr);
    if (writer != nullptr)
    {
        out.release();
        writer->writeFromAudioReader (*in, 0, (juce::int64) (seconds * in->sampleRate));
    }
    return target;
}

/** A copy of `file` under another name. */
juce::File copiedAs (const juce::File& file, const juce::File& target)
{
    file.copyFileTo (target);
    return target;
}

/** A copy of an MP3 file with every frame but the first `kept` and the
    last `keptAtEnd` zeroed. */
juce::File zeroedBetween (const juce::File& file, size_t kept, size_t keptAtEnd, const juce::File& target)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto map = framesOf (file);
    if (map.starts.size() > kept + keptAtEnd)
        std::fill (static_cast<char*> (bytes.getData()) + map.starts[kept],
                   static_cast<char*> (bytes.getData()) + map.starts[map.starts.size() - keptAtEnd], 0);
    target.replaceWithData (bytes.getData(), bytes.getSize());
    return target;
}

/** `seconds` of 16-bit mono near-silence at 48 kHz with no header: a
    dither of one step up or down in one sample of `sparse`, whose bytes
    hold FF FF 00 00 (a layer I header in free format) here and there. */
juce::File dither (double seconds, int sparse, const juce::File& target)
{
    std::mt19937 random (17);
    std::vector<std::int16_t> samples ((size_t) (seconds * 48000));
    for (auto& sample : samples)
    {
        const auto draw = std::uniform_int_distribution<int> (0, sparse - 1) (random);
        sample = (std::int16_t) (draw == 0 ? -1 : draw == 1 ? 1 : 0);
    }
    target.replaceWithData (samples.data(), samples.size() * sizeof (std::int16_t));
    return target;
}

/** A copy of an MP3 file with `junkBytes` of bytes that can't start a
    header (none is 0xFF) put in before frame `atFrame`: a hole of damage. */
juce::File withJunkBefore (const juce::File& file, size_t atFrame, size_t junkBytes, const juce::File& target)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto at = (size_t) framesOf (file).starts.at (atFrame);
    std::mt19937 random (23);
    std::vector<char> junk (junkBytes);
    for (auto& byte : junk)
        byte = (char) std::uniform_int_distribution<int> (0, 0xfe) (random);
    juce::MemoryBlock damaged (bytes.getData(), at);
    damaged.append (junk.data(), junk.size());
    damaged.append (static_cast<const char*> (bytes.getData()) + at, bytes.getSize() - at);
    target.replaceWithData (damaged.getData(), damaged.getSize());
    return target;
}

/** `count` frames of `frame`'s bytes end to end, as a new file. */
juce::File repeatedFrame (std::initializer_list<unsigned char> frame, int frameBytes, int count, const juce::File& target)
{
    juce::MemoryBlock one (frame.begin(), frame.size());
    one.setSize ((size_t) frameBytes, true);
    juce::MemoryBlock all;
    for (int i = 0; i < count; ++i)
        all.append (one.getData(), one.getSize());
    target.replaceWithData (all.getData(), all.getSize());
    return target;
}
} // namespace

TEST (Mpg123AudioFormat, AFileOpensAsWhatItHoldsInTheFormatHoldingTheMostTime)
{
    // Whatever its name, a file opens as what it holds, each compared with a
    // reader independent of the opening: a WAV, AIFF or FLAC file named .mp3
    // as the framework's reader of its format reads it (the 16-bit speech
    // has near-silence whose bytes look like layer I headers); an MPEG
    // stream as libmpg123 decodes the stream that holds the most time. What
    // only looks like frames is refused.
    TempFolder folder;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const auto speech16 = rewritten ("speech-48k-mono.wav", wav, 16, 6.0, folder / "speech16.wav");
    const auto stereoV2 = dataFile ("speech-44k1-stereo-v2.mp3");
    const auto monoCbr = dataFile ("speech-44k1-mono-cbr.mp3");
    const auto smallTag = smallId3Tag();

    struct Case
    {
        const char* what;
        juce::File file;
        juce::AudioFormat* format = nullptr; // with sameAs: read as this format's reader reads it
        juce::File sameAs;
        juce::File decodedAs = {};           // otherwise: read as libmpg123 decodes this; neither: refused
    };
    const Case cases[] = {
        { "a 16-bit WAV named .mp3", copiedAs (speech16, folder / "speech16.mp3"), &wav, speech16 },
        { "a 24-bit WAV named .mp3",
          copiedAs (rewritten ("speech-44k1-stereo-16bit.wav", wav, 24, 3.0, folder / "speech24.wav"), folder / "speech24.mp3"), &wav,
          folder / "speech24.wav" },
        { "an AIFF file named .mp3",
          copiedAs (rewritten ("speech-48k-mono.wav", aiff, 16, 3.0, folder / "speech.aiff"), folder / "speech-aiff.mp3"), &aiff,
          folder / "speech.aiff" },
        { "a FLAC file named .mp3",
          copiedAs (rewritten ("speech-44k1-stereo-16bit.wav", flac, 16, 3.0, folder / "speech.flac"), folder / "speech-flac.mp3"), &flac,
          folder / "speech.flac" },
        { "a FLAC file after an ID3v2 tag, named .mp3", joined (folder / "tagged-flac.mp3", { folder / "speech.flac" }, smallTag), &flac,
          folder / "tagged-flac.mp3" },
        { "an MP3 named .wav", copiedAs (monoCbr, folder / "speech-mp3.wav"), nullptr, {}, monoCbr },
        { "a 1 s 48 kHz mono stream in front of a 3.5 s 44.1 kHz stereo one",
          joined (folder / "intro.mp3", { dataFile ("sine-1k-48k-mono.mp3"), stereoV2 }), nullptr, {}, stereoV2 },
        { "two made-up 72-byte MPEG-2.5 frames in front",
          joined (folder / "made-up first.mp3", { repeatedFrame ({ 0xff, 0xe3, 0x18, 0xc0 }, 72, 2, folder / "two.mp3"), monoCbr }), nullptr,
          {}, monoCbr },
        { "shine's file (its info frame pads nothing) joined to LAME's",
          joined (folder / "shine+lame.mp3", { dataFile ("speech-by-shine-44k1-stereo.mp3"), stereoV2 }), nullptr, {},
          folder / "shine+lame.mp3" },
        { "a variable-rate stream with a hole of junk twice its length in the middle",
          withJunkBefore (dataFile ("speech-48k-mono-vbr.mp3"), 100, 110000, folder / "hole.mp3"), nullptr, {},
          dataFile ("speech-48k-mono-vbr.mp3") },
        { "near-silence dithered in one sample of 40, with no header", dither (4.0, 40, folder / "dither.mp3"), nullptr, {} },
        { "a constant-rate stream with all but its first two and last two frames zeroed",
          zeroedBetween (dataFile ("speech-by-shine-44k1-stereo.mp3"), 2, 2, folder / "zeroed.mp3"), nullptr, {} },
        { "64 KB of 8-byte layer I frames in free format", repeatedFrame ({ 0xff, 0xff, 0x00, 0x00 }, 8, 8192, folder / "tiny.mp3"), nullptr,
          {} },
    };

    const auto check = [] (const Case& c)
    {
        const auto reader = openRecordingFile (testFormats(), c.file);
        if (c.format == nullptr && c.decodedAs == juce::File())
        {
            EXPECT_EQ (reader, nullptr) << "opened as " << (reader != nullptr ? reader->lengthInSamples : 0) << " samples";
            return;
        }
        ASSERT_NE (reader, nullptr);

        if (c.decodedAs != juce::File())
        {
            expectReadsAsDecoded (*reader, c.decodedAs);
            return;
        }

        const std::unique_ptr<juce::AudioFormatReader> reference (c.format->createReaderFor (c.sameAs.createInputStream().release(), true));
        ASSERT_NE (reference, nullptr);
        EXPECT_EQ (reader->getFormatName(), reference->getFormatName());
        ASSERT_EQ (reader->lengthInSamples, reference->lengthInSamples);
        EXPECT_EQ (reader->sampleRate, reference->sampleRate);
        ASSERT_EQ (reader->numChannels, reference->numChannels);
        const auto all = readAll (*reader), expected = readAll (*reference);
        for (int ch = 0; ch < all.getNumChannels(); ++ch)
            for (int i = 0; i < all.getNumSamples(); ++i)
                ASSERT_EQ (all.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        check (c);
    }
}

namespace
{
/** Runs Debian's ffmpeg, quietly, overwriting what it writes; true when it
    made `made`. */
bool byFfmpeg (const juce::StringArray& arguments, const juce::File& made)
{
    juce::StringArray command { "/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y" };
    command.addArray (arguments);
    made.deleteFile();
    runProgram (command);
    return made.getSize() > 0;
}

/** What ffmpeg decodes of a file, as 32-bit float samples, interleaved. */
std::vector<float> decodedByFfmpeg (const juce::File& file, const juce::File& scratch)
{
    std::vector<float> samples;
    juce::MemoryBlock bytes;
    if (byFfmpeg ({ "-i", file.getFullPathName(), "-f", "f32le", scratch.getFullPathName() }, scratch))
        scratch.loadFileAsData (bytes);
    samples.resize (bytes.getSize() / sizeof (float));
    std::memcpy (samples.data(), bytes.getData(), samples.size() * sizeof (float));
    return samples;
}

/** `lead`, then the bytes of `file` from `from` on, as a new file. */
juce::File behind (const juce::MemoryBlock& lead, const juce::File& file, const juce::File& target, size_t from = 0)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    juce::MemoryBlock made (lead);
    made.append (static_cast<const char*> (bytes.getData()) + from, bytes.getSize() - std::min (from, bytes.getSize()));
    target.replaceWithData (made.getData(), made.getSize());
    return target;
}

/** An APEv2 tag of two items, with its header and footer. */
juce::MemoryBlock apeTag()
{
    juce::MemoryOutputStream items;
    for (const auto& [key, value] : { std::pair { "Title", "Speech" }, std::pair { "Artist", "Me" } })
    {
        items.writeInt ((int) std::strlen (value));
        items.writeInt (0);
        items.write (key, std::strlen (key) + 1);
        items.write (value, std::strlen (value));
    }
    juce::MemoryOutputStream tag;
    const auto headerOrFooter = [&] (std::uint32_t flags)
    {
        tag.write ("APETAGEX", 8);
        for (const auto value : { 2000u, (std::uint32_t) items.getDataSize() + 32, 2u, flags, 0u, 0u })
            tag.writeInt ((int) value);
    };
    headerOrFooter (0xa0000000u);
    tag << items.getMemoryBlock();
    headerOrFooter (0x80000000u);
    return tag.getMemoryBlock();
}

/** A copy of an MP3 file with the headers of these frames of sound zeroed. */
juce::File withHeadersZeroedAt (const juce::File& file, const std::vector<std::int64_t>& frames, const juce::File& target)
{
    juce::MemoryBlock intact;
    file.loadFileAsData (intact);
    const auto damaged = withHeadersZeroed (intact, framesOf (file), frames);
    target.replaceWithData (damaged.bytes.getData(), damaged.bytes.getSize());
    return target;
}

/** An ID3v1 tag, as a tagger puts it at a file's end: "TAG", title,
    artist, album, year, comment and genre in 128 bytes. */
juce::MemoryBlock id3v1Tag()
{
    juce::MemoryBlock tag (128, true);
    tag.copyFrom ("TAG", 0, 3);
    tag.copyFrom ("Talk", 3, 4);
    tag.copyFrom ("Me", 33, 2);
    tag.copyFrom ("2024", 93, 4);
    tag[127] = 12;
    return tag;
}

/** A copy of a WAV file whose header was never finished: its RIFF and data sizes left at 0. */
juce::File unfinished (const juce::File& wav, const juce::File& target)
{
    juce::MemoryBlock bytes;
    wav.loadFileAsData (bytes);
    const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (const auto data = text.find ("data", 12); data != std::string_view::npos && data + 8 <= text.size())
    {
        std::fill_n (static_cast<char*> (bytes.getData()) + 4, 4, 0);
        std::fill_n (static_cast<char*> (bytes.getData()) + data + 4, 4, 0);
    }
    target.replaceWithData (bytes.getData(), bytes.getSize());
    return target;
}

/** Expects the reader to give what libmpg123 gives decoding `intact`
    without stopping, but in the frames whose headers were spoiled and in
    the frame after each: a spoiled frame is silent in its place, and the
    frame after it plays its own sound, which differs from the intact
    decode only where it overlaps the silent one (its first part) and must
    match it in its last samples. */
void expectReadsAsIntactBesideSpoiledFrames (juce::AudioFormatReader& reader, const juce::File& intact,
                                             const std::vector<std::int64_t>& spoiled)
{
    // The samples at the end of a frame that its own granules alone make.
    constexpr int ownSamples = 128;
    constexpr float rounding = 2.5e-7f, ownRounding = 1.0e-5f;
    const auto all = readAll (reader);
    const auto plain = decodedWithoutStopping (intact);
    const auto map = framesOf (intact);
    const auto channels = all.getNumChannels();
    ASSERT_EQ ((size_t) all.getNumSamples() * (size_t) channels, plain.size());

    const auto isSpoiled = [&] (std::int64_t f) { return std::find (spoiled.begin(), spoiled.end(), f) != spoiled.end(); };
    std::int64_t wrong = 0, firstWrong = -1, ownFrames = 0;
    double ownEnergy = 0.0;
    for (int i = 0; i < all.getNumSamples(); ++i)
    {
        const auto frame = (i + map.cut) / map.frameSamples;
        const auto inFrame = (i + map.cut) % map.frameSamples;
        const auto afterSpoiled = ! isSpoiled (frame) && isSpoiled (frame - 1);
        if (isSpoiled (frame) || (afterSpoiled && inFrame < map.frameSamples - ownSamples))
            continue;
        ownFrames += afterSpoiled && inFrame == map.frameSamples - 1 ? 1 : 0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto x = all.getSample (ch, i), y = plain[(size_t) (i * channels + ch)];
            ownEnergy += afterSpoiled ? (double) y * y : 0.0;
            if (! (std::abs (x - y) <= (afterSpoiled ? ownRounding : rounding)) && wrong++ == 0)
                firstWrong = i;
        }
    }
    EXPECT_EQ (wrong, 0) << "the first at sample " << firstWrong << ", frame " << (firstWrong + map.cut) / map.frameSamples;
    EXPECT_GT (ownFrames, 0) << "frames after spoiled ones were compared";
    EXPECT_GT (ownEnergy, 0.01) << "and hold sound";
}
} // namespace

TEST (Mpg123AudioFormat, AFileIsReadAsTheAudioItHoldsOrRefusedAsAnyOtherKindOfFile)
{
    // Files as a user's disk holds them, made here by ffmpeg (an independent
    // reader of all of them) or from the test data: each opens as ffmpeg
    // decodes it, sample for sample to its decoder's rounding, or as
    // libmpg123 decodes the MP3 it holds, or is refused: a picture or a
    // program is no recording whatever its name, an MPEG program stream
    // isn't read as raw frames, a container gives its audio, the intact
    // frames of a damaged stream all play wherever it was cut, and a frame
    // or two are a recording only in a file named as MPEG audio (a lone
    // frame in free format in none).
    TempFolder folder;
    const auto speech = dataFile ("speech-48k-mono.wav");
    const auto mp3 = dataFile ("speech-44k1-mono-cbr.mp3");
    const auto scratch = folder / "decoded.f32";

    // A 15 s 128 kbit/s LAME file: its frames of one length, with no bit rate to tell a lost one by.
    const auto cbr = folder / "cbr128.mp3";
    ASSERT_TRUE (byFfmpeg ({ "-i", dataFile ("speech-44k1-stereo-16bit.wav").getFullPathName(), "-t", "15", "-c:a", "libmp3lame",
                             "-b:a", "128k", cbr.getFullPathName() },
                           cbr));
    const auto cbrFrames = framesOf (cbr);
    std::vector<std::int64_t> everyOther;
    for (std::int64_t frame = 1; frame + 1 < (std::int64_t) cbrFrames.starts.size(); frame += 2)
        everyOther.push_back (frame);

    // The same damage through the last frame, then the file's end as tools
    // leave it: an ID3v1 tag after the last frame, or the file cut short
    // inside it. The intact file the same way is what libmpg123 decodes.
    std::vector<std::int64_t> everyOtherToTheEnd;
    for (auto frame = (std::int64_t) cbrFrames.starts.size() - 1; frame >= 1; frame -= 2)
        everyOtherToTheEnd.push_back (frame);
    const auto spoiledToTheEnd = withHeadersZeroedAt (cbr, everyOtherToTheEnd, folder / "every other to the end.mp3");
    const auto tag = folder / "id3v1.tag";
    const auto id3v1 = id3v1Tag();
    tag.replaceWithData (id3v1.getData(), id3v1.getSize());
    constexpr int cutBytes = 200;

    // The file with every other header spoiled (cut short below, as an
    // interrupted copy leaves it, at places over its last four frames:
    // inside the header and inside the data of each, spoiled or intact).
    const auto everyOtherSpoiled = withHeadersZeroedAt (cbr, everyOther, folder / "every other.mp3");

    // Every other header spoiled but the last two frames', then more junk
    // than the recording holds: its intact frames, each between two lost
    // ones, are no lone frames made up of bytes of another kind.
    std::vector<std::int64_t> everyOtherButTheLastTwo;
    for (std::int64_t frame = 1; frame + 2 < (std::int64_t) cbrFrames.starts.size(); frame += 2)
        everyOtherButTheLastTwo.push_back (frame);
    const auto longJunk = folder / "junk.bin";
    {
        const auto junk = randomBytes ((size_t) cbr.getSize() * 3 / 2, 2);
        longJunk.replaceWithData (junk.getData(), junk.getSize());
    }
    const auto junkAfterEveryOther = joined (folder / "every other then long junk.mp3",
                                             { withHeadersZeroedAt (cbr, everyOtherButTheLastTwo, folder / "every other but two.mp3"), longJunk });
    const auto wholeLength = (std::int64_t) decodedWithoutStopping (cbr).size() / 2;

    // Frames 100 to 159 with every other header spoiled, and a hole of junk
    // after the last of them, before frame 160.
    std::vector<std::int64_t> spoiledBeforeJunk;
    for (std::int64_t frame = 100; frame < 160; frame += 2)
        spoiledBeforeJunk.push_back (frame);
    const auto junkAfterSpoiled = folder / "every other then junk.mp3";
    {
        juce::MemoryBlock damaged;
        withHeadersZeroedAt (cbr, spoiledBeforeJunk, folder / "every other in the middle.mp3").loadFileAsData (damaged);
        const auto at = (size_t) cbrFrames.starts.at (160);
        juce::MemoryBlock bytes (damaged.getData(), at);
        const auto junk = randomBytes (3000, 1);
        bytes.append (junk.getData(), junk.getSize());
        bytes.append (static_cast<const char*> (damaged.getData()) + at, damaged.getSize() - at);
        junkAfterSpoiled.replaceWithData (bytes.getData(), bytes.getSize());
    }

    // A grey picture whose pixels (E4 E4 E4 FF) read as layer II headers,
    // each frame's length landing on the next.
    const auto picture = folder / "grey.bmp";
    ASSERT_TRUE (byFfmpeg ({ "-f", "lavfi", "-i", "color=c=0xE4E4E4:s=640x480", "-frames:v", "1", "-pix_fmt", "bgra",
                             picture.getFullPathName() },
                           picture));
    // A Windows icon of the same pixels, as BMP rows.
    const auto icon = folder / "grey-icon.mp3";
    ASSERT_TRUE (byFfmpeg ({ "-f", "lavfi", "-i", "color=c=0xE4E4E4:s=256x256", "-frames:v", "1", "-c:v", "bmp", "-pix_fmt", "bgra", "-f",
                             "ico", icon.getFullPathName() },
                           icon));
    // A program with a sound inside it: this test's own start, and an MP3.
    juce::MemoryBlock program;
    juce::File ("/proc/self/exe").loadFileAsData (program);
    program.setSize (4096);

    // Four seconds of the speech, as ffmpeg writes them with these options.
    const auto made = [&] (const char* name, const juce::StringArray& options)
    {
        const auto file = folder / name;
        juce::StringArray arguments { "-i", speech.getFullPathName(), "-t", "4" };
        arguments.addArray (options);
        arguments.add (file.getFullPathName());
        EXPECT_TRUE (byFfmpeg (arguments, file)) << name;
        return file;
    };
    const auto mp3InWav = made ("mp3-in.wav", { "-c:a", "libmp3lame", "-b:a", "64k", "-f", "wav" });
    const auto programStream = made ("stream.mp3", { "-c:a", "mp2", "-b:a", "128k", "-f", "mpeg" });
    const auto plainWav = made ("plain.wav", {});
    // Real MP3s of two and three frames of sound (and LAME's info frame).
    const auto twoFrames = made ("two frames.mp3", { "-af", "atrim=end_sample=1000", "-c:a", "libmp3lame", "-b:a", "128k" });
    const auto threeFrames = made ("three frames.mp3", { "-af", "atrim=end_sample=2000", "-c:a", "libmp3lame", "-b:a", "128k" });

    // Copies of the system's time-zone tables: in one, the types after the
    // last transition (02 01 02 01 ...) make a layer I header in free format
    // (FF FF 02 01) at the end of each of the table's two copies, one lone
    // frame; in the other, two layer I frames in a row.
    const auto damascus = dataFile ("zoneinfo-asia-damascus");
    const auto accra = dataFile ("zoneinfo-right-africa-accra");

    // A part of a translation catalogue (gettext's .mo) whose bytes here and
    // there look like layer I headers of several rates, among runs that no
    // frame fits: frames that seem intact among lost ones, as no stream of
    // one rate would hold them.
    const auto catalogue = dataFile ("gettext-catalogue-part");

    // A lone frame in free format: one of 8 kbit/s speech and the header of
    // the next, which gives its length.
    juce::MemoryBlock loneFreeFrame;
    {
        const auto free8 = dataFile ("speech-32k-mono-free8.mp3");
        const auto map = framesOf (free8);
        ASSERT_GT (map.starts.size(), 11u);
        juce::MemoryBlock bytes;
        free8.loadFileAsData (bytes);
        loneFreeFrame.append (static_cast<const char*> (bytes.getData()) + map.starts[10], (size_t) (map.starts[11] + 4 - map.starts[10]));
    }
    const auto smallTag = smallId3Tag();
    juce::MemoryBlock paddedTag (smallTag);
    paddedTag.setSize (smallTag.getSize() + 1000, true);

    enum class Reading
    {
        refused,
        asFfmpeg,     // as ffmpeg decodes the file, to `tolerance`
        asLibmpg123,  // as libmpg123 decodes `reference` (the MP3 it holds)
        asIntact      // as libmpg123 decodes `reference`, the intact file, with `spoiled` frames silent
    };
    struct Case
    {
        juce::String what;
        juce::File file;
        Reading reading;
        juce::File reference = {};
        float tolerance = 0.0f;
        std::vector<std::int64_t> spoiled = {};
        std::int64_t framesCut = 0; // of a file cut short: the frames of the whole file the cut took bytes from
    };
    std::vector<Case> cases {
        { "a grey 32-bit bitmap named .mp3", copiedAs (picture, folder / "grey.mp3"), Reading::refused },
        { "a program with a sound inside it, named .mp3", behind (program, mp3, folder / "program.mp3"), Reading::refused },
        { "a grey Windows icon named .mp3", icon, Reading::refused },
        { "layer II in an MPEG program stream, named .mp3", programStream, Reading::refused },
        { "the same behind 4 zero bytes", behind (juce::MemoryBlock (4, true), programStream, folder / "stream after zeros.mp3"),
          Reading::refused },
        { "the same missing its first byte", behind ({}, programStream, folder / "stream less a byte.mp3", 1), Reading::refused },
        { "a DVD's program stream cut 5,000 bytes in, named .mp3",
          behind ({}, made ("dvd.vob", { "-c:a", "mp2", "-b:a", "128k", "-f", "vob" }), folder / "dvd cut.mp3", 5000), Reading::refused },
        { "MP3 in a WAV file (format 0x55)", mp3InWav, Reading::asFfmpeg, {}, 1.0e-6f },
        { "the same named .mp3", copiedAs (mp3InWav, folder / "mp3-in-wav.mp3"), Reading::asFfmpeg, {}, 1.0e-6f },
        { "layer II in a WAV file (format 0x50)", made ("mp2-in.wav", { "-c:a", "mp2", "-b:a", "64k", "-f", "wav" }), Reading::asFfmpeg, {},
          1.0e-4f },
        { "an ID3v2 tag before a WAV file", behind (smallTag, plainWav, folder / "tagged.wav"), Reading::asFfmpeg },
        { "an ID3v2 tag before an AIFF file", behind (smallTag, made ("plain.aiff", {}), folder / "tagged.aiff"), Reading::asFfmpeg },
        { "an ID3v2 tag and 1,000 zeros of padding before a FLAC file", behind (paddedTag, made ("plain.flac", {}), folder / "padded.flac"),
          Reading::asFfmpeg },
        { "MP3 in a WAV file whose header was never finished (its sizes 0)", unfinished (mp3InWav, folder / "mp3-in-unfinished.wav"),
          Reading::asFfmpeg, {}, 1.0e-6f },
        { "a WAV file whose header was never finished", unfinished (plainWav, folder / "unfinished.wav"), Reading::asFfmpeg },
        { "4 KB of zeros before an MP3, named .wav", behind (juce::MemoryBlock (4096, true), mp3, folder / "zeros.wav"),
          Reading::asLibmpg123, mp3 },
        { "3 KB of junk before an MP3, named .mp2", behind (randomBytes (3000, 9), mp3, folder / "junk.mp2"), Reading::asLibmpg123, mp3 },
        { "the same named .mpga", behind (randomBytes (3000, 9), mp3, folder / "junk.mpga"), Reading::asLibmpg123, mp3 },
        { "the same with no extension", behind (randomBytes (3000, 9), mp3, folder / "junk"), Reading::asLibmpg123, mp3 },
        { "an APE tag before an MP3, named .mpa", behind (apeTag(), mp3, folder / "ape.mpa"), Reading::asLibmpg123, mp3 },
        { "a 128 kbit/s file with the headers of frames 99, 101 and 103 spoiled",
          withHeadersZeroedAt (cbr, { 99, 101, 103 }, folder / "spoiled around.mp3"), Reading::asIntact, cbr, 0.0f, { 99, 101, 103 } },
        { "a 128 kbit/s file with every other header spoiled", everyOtherSpoiled,
          Reading::asIntact, cbr, 0.0f, everyOther },
        { "every other header spoiled through the last frame, an ID3v1 tag after it",
          joined (folder / "every other tagged.mp3", { spoiledToTheEnd, tag }), Reading::asIntact,
          joined (folder / "cbr128 tagged.mp3", { cbr, tag }), 0.0f, everyOtherToTheEnd },
        { "every other header spoiled through the last frame, cut short inside it",
          cutShort (spoiledToTheEnd, folder / "every other cut.mp3", spoiledToTheEnd.getSize() - cutBytes), Reading::asIntact,
          cutShort (cbr, folder / "cbr128 cut.mp3", cbr.getSize() - cutBytes), 0.0f, everyOtherToTheEnd },
        { "frames 100 to 159 with every other header spoiled, then 3,000 bytes of junk", junkAfterSpoiled, Reading::asIntact, cbr, 0.0f,
          spoiledBeforeJunk },
        { "every other header spoiled but the last two, then junk longer than the rest", junkAfterEveryOther, Reading::asIntact, cbr,
          0.0f, everyOtherButTheLastTwo },
        { "two frames of sound, named .mp3", twoFrames, Reading::asLibmpg123, twoFrames },
        { "three frames of sound, named .mp3", threeFrames, Reading::asLibmpg123, threeFrames },
        { "the three named .wav", copiedAs (threeFrames, folder / "three frames.wav"), Reading::asLibmpg123, threeFrames },
        { "the two named .wav", copiedAs (twoFrames, folder / "two frames.wav"), Reading::refused },
        { "the two with no extension", copiedAs (twoFrames, folder / "two frames"), Reading::refused },
        { "two frames of MP3 in a WAV file",
          made ("two frames in.wav", { "-af", "atrim=end_sample=1000", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "wav" }),
          Reading::asFfmpeg, {}, 1.0e-6f },
        { "a time-zone table named .wav", copiedAs (damascus, folder / "damascus.wav"), Reading::refused },
        { "the same with no extension", copiedAs (damascus, folder / "damascus"), Reading::refused },
        { "another named .wav", copiedAs (accra, folder / "accra.wav"), Reading::refused },
        { "the same named .mp3", copiedAs (accra, folder / "accra.mp3"), Reading::refused },
        { "the first without its mark, named .wav", behind ({}, damascus, folder / "damascus unmarked.wav", 4), Reading::refused },
        { "the same named .mp3", behind ({}, damascus, folder / "damascus unmarked.mp3", 4), Reading::refused },
        { "the other without its mark, with no extension", behind ({}, accra, folder / "accra unmarked", 4), Reading::refused },
        { "a part of a translation catalogue named .wav", copiedAs (catalogue, folder / "catalogue.wav"), Reading::refused },
        { "the same with no extension", copiedAs (catalogue, folder / "catalogue"), Reading::refused },
        { "the same named .mp3", copiedAs (catalogue, folder / "catalogue.mp3"), Reading::refused },
        { "a lone frame in free format, named .mp3", joined (folder / "lone free.mp3", {}, loneFreeFrame), Reading::refused },
        { "the same named .mp2", joined (folder / "lone free.mp2", {}, loneFreeFrame), Reading::refused },
        { "the same named .wav", joined (folder / "lone free.wav", {}, loneFreeFrame), Reading::refused },
        { "the same with no extension", joined (folder / "lone free", {}, loneFreeFrame), Reading::refused },
    };
    for (auto frame = cbrFrames.starts.size() - 4; frame < cbrFrames.starts.size(); ++frame)
        for (const std::int64_t into : { 2, 100 })
        {
            const auto at = cbrFrames.starts[frame] + into;
            cases.push_back ({ "every other header spoiled, cut " + juce::String (into) + " bytes into frame " + juce::String ((int) frame),
                               cutShort (everyOtherSpoiled, folder / ("every other cut at " + juce::String (at) + ".mp3"), at),
                               Reading::asIntact, cutShort (cbr, folder / ("cbr128 cut at " + juce::String (at) + ".mp3"), at), 0.0f,
                               everyOther, (std::int64_t) (cbrFrames.starts.size() - frame) });
        }

    const auto check = [&] (const Case& c)
    {
        const auto reader = openRecordingFile (testFormats(), c.file);
        if (c.reading == Reading::refused)
        {
            EXPECT_EQ (reader, nullptr) << "opened as " << (reader != nullptr ? reader->lengthInSamples : 0) << " samples";
            return;
        }
        ASSERT_NE (reader, nullptr);

        if (c.reading == Reading::asLibmpg123)
        {
            expectReadsAsDecoded (*reader, c.reference);
            return;
        }
        if (c.reading == Reading::asIntact)
        {
            expectReadsAsIntactBesideSpoiledFrames (*reader, c.reference, c.spoiled);
            // Cut short, no longer than the whole, and shorter by no more
            // than the frames the cut reached and three more.
            if (c.framesCut > 0)
            {
                EXPECT_LE (reader->lengthInSamples, wholeLength);
                EXPECT_GE (reader->lengthInSamples, wholeLength - (c.framesCut + 3) * cbrFrames.frameSamples);
            }
            return;
        }

        const auto expected = decodedByFfmpeg (c.file, scratch);
        const auto all = readAll (*reader);
        const auto channels = all.getNumChannels();
        ASSERT_EQ ((size_t) all.getNumSamples() * (size_t) channels, expected.size()) << "ffmpeg's length";
        float furthest = 0.0f;
        for (int i = 0; i < all.getNumSamples(); ++i)
            for (int ch = 0; ch < channels; ++ch)
                furthest = std::max (furthest, std::abs (all.getSample (ch, i) - expected[(size_t) (i * channels + ch)]));
        EXPECT_LE (furthest, c.tolerance);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        check (c);
    }
}

//==============================================================================
TEST (RecordingFormats, FlacAndOggVorbisReadTheSameWhateverTheOrderOfReads)
{
    // The other compressed formats a recording may come in, read by the
    // framework, are held to the same: a sample reads the same after any
    // jumps and from any reader. They are written here by the framework's
    // own writers from the speech recordings.
    TempFolder folder;
    juce::AudioFormatManager& formats = testFormats();

    struct Case
    {
        const char* source;
        const char* extension;
        int quality;
    };
    const Case cases[] = {
        { "speech-48k-mono.wav", ".flac", 5 },
        { "speech-44k1-stereo-16bit.wav", ".flac", 5 },
        { "speech-48k-mono.wav", ".ogg", 4 },
        { "speech-44k1-stereo-16bit.wav", ".ogg", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.source) + " as " + c.extension);
        const auto made = folder / (juce::File (c.source).getFileNameWithoutExtension() + c.extension);
        {
            const std::unique_ptr<juce::AudioFormatReader> in (formats.createReaderFor (dataFile (c.source)));
            ASSERT_NE (in, nullptr);
            auto* format = formats.findFormatForFileExtension (c.extension);
            auto out = std::make_unique<juce::FileOutputStream> (made);
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (out.get(), in->sampleRate, in->numChannels, 16, {}, c.quality));
            ASSERT_NE (writer, nullptr);
            out.release();
            // Six seconds are enough for many blocks and pages.
            ASSERT_TRUE (writer->writeFromAudioReader (*in, 0, (juce::int64) (6 * in->sampleRate)));
        }

        const std::unique_ptr<juce::AudioFormatReader> straight (openRecordingFile (formats, made));
        ASSERT_NE (straight, nullptr);
        const auto expected = readAll (*straight);
        for (const auto& pattern : readPatterns())
        {
            SCOPED_TRACE (pattern.name);
            for (const auto& run : pattern.make (expected.getNumSamples(), 1152))
            {
                const std::unique_ptr<juce::AudioFormatReader> reader (openRecordingFile (formats, made));
                ASSERT_NE (reader, nullptr);
                expectReadsGive (*reader, run, expected, false); // the framework's readers may allocate
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}
