#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

//==============================================================================
/**
    Reads MP3 files (and the older MPEG audio layers 1 and 2 under the same
    name, or named .mp2, .mpa or .mpga) through libmpg123, a decoder made to
    take whatever a download holds.

    Its readers behave like any other: 32-bit float samples, the sample rate
    and channel count (1 or 2) of the stream, the length in
    samples known exactly when the reader is made, and sample-accurate reads
    from any position. The recording is what a player built on libmpg123
    gives decoding the file from start to end, with the encoder's delay and
    padding cut where its info frame gives them (the delay also in a file
    cut short), and frames past those the info frame counts (a second file
    joined on, say) given whole. Every frame header is walked once when the
    reader is made (see Mp3FrameWalk). The stream is the format that holds
    the most time in the file (a short part at another rate or channel
    count in front, made-up frames before it, don't hide it); junk, holes of
    any length and frames in other formats (junk that looks like a frame of
    another kind, a second file at another rate) are left out, and a frame
    whose header was spoiled (a lone frame of another format among the
    stream's included) keeps its place as a frame of silence, so that every
    other frame plays in its own place. A frame the decoder can't decode
    reads as silence in its own place too. A stream whose frames are mostly
    made up (bytes of another kind that look like headers) gives no reader,
    nor does a lone frame in free format, nor, in a file whose name doesn't
    say it holds MPEG audio, a stream with no three frames of sound in a
    row: a frame or two are what the bytes of many other kinds of file look
    like here and there.

    A sample reads the same, bit for bit, whatever was read before it and
    wherever a read begins, in every reader of the file, damaged files too:
    an export rendered in parts, and the check that reads it back in its own
    order, see the samples a read straight through sees. For that the stream
    is decoded in spans of at least 128 frames (3 s at 44.1 kHz), each by a
    decoder opened afresh at its own lead of frames, which forgets all it
    decoded before; what goes wrong in a span stays in it. What a span
    decoded is kept, for the last two spans read (two places an export's
    crossfades read, two playheads), so going back within them costs
    nothing. (libmpg123 adds the terms of its synthesis filter in an order
    that turns with every 32 samples it makes, so the last bits of a sample
    depend on how many it made before: a seek doesn't reset that, only
    opening does.)

    What a reader keeps: where each frame starts (8 bytes a frame, 1.1 MB an
    hour at 44.1 kHz) and the samples of two spans (2.4 MB for stereo at
    44.1 kHz), both set up when it is made; tags are skipped, not read into
    memory. A file that holds no decodable frame gives no reader.

    There is no writer. Readers read on one thread at a time, like the
    framework's, and allocate nothing while reading.
*/
class Mpg123AudioFormat final : public juce::AudioFormat
{
public:
    Mpg123AudioFormat();
    ~Mpg123AudioFormat() override;

    /** The rates an MPEG audio stream can have, 8 to 48 kHz. */
    juce::Array<int> getPossibleSampleRates() override;

    /** Empty: nothing is written in this format. */
    juce::Array<int> getPossibleBitDepths() override;

    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** A reader of the stream, or null when it holds no MPEG audio this can
        decode (the stream is then deleted only if deleteStreamIfOpeningFails).
        The stream is taken for a file named as MPEG audio, as the framework
        picks this format by a file's extension.
    */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    /** The same, for a stream whose file may not be named as MPEG audio:
        unless namedAsMpegAudio (its extension is one of this format's, or
        its container says it holds MPEG audio), the stream needs three
        frames of sound in a row to open.
    */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails,
                                              bool namedAsMpegAudio);

    /** Always null: there is no writer. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo,
                                              double sampleRateToUse,
                                              unsigned int numberOfChannels,
                                              int bitsPerSample,
                                              const juce::StringPairArray& metadataValues,
                                              int qualityOptionIndex) override;

    using juce::AudioFormat::createWriterFor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mpg123AudioFormat)
};
