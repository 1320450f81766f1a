#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

//==============================================================================
/**
    Reads MP3 files (and the older MPEG audio layers 1 and 2 under the same
    name) through libmpg123, a decoder made to take whatever a download holds.

    Its readers behave like any other: 32-bit float samples, the sample rate
    and channel count (1 or 2) of the stream's first frame, the length in
    samples known exactly when the reader is made (every frame header is read
    twice: once counting the frames that give samples, once indexing every
    frame for seeking), and sample-accurate reads
    from any position. The encoder's delay and padding are left out when the
    stream says how long they are (the encoder's info frame), so the samples
    line up with what was encoded.

    A sample reads the same, bit for bit, whatever was read before it and
    wherever a read begins, in every reader of the file: an export rendered
    in parts, and the check that reads it back in its own order, see the
    samples a read straight through sees. For that the stream is decoded in
    spans of at least 128 frames (3 s at 44.1 kHz), each by the decoder
    opened afresh, which forgets all it decoded before; a read that does not
    go on from the last one decodes from the start of its span, half a span
    on average. (libmpg123 adds the terms of its synthesis filter in an
    order that turns with every 32 samples it makes, so the last bits of a
    sample depend on how many it made before: a seek doesn't reset that,
    only opening does.)

    What a file can make the decoder keep is bounded: tags are skipped, not
    read into memory; the seek index has a fixed size; junk between frames is
    searched for the next frame only so far. A stream that changes its sample
    rate or channel count part way ends there (what follows reads as silence).
    A file that holds no decodable frame gives no reader.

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
    */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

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
