#pragma once

#include "analysis/ClickMap.h"
#include "model/EditPlan.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vellora::test
{
/** Audio in memory, one vector per channel. */
using Channels = std::vector<std::vector<float>>;

/** Channel buffers with their table of pointers, filled with a marker value. */
struct Block
{
    Channels data;
    std::vector<float*> pointers;

    Block (int channels, int frames, float fill = -7.0f)
        : data ((size_t) channels, std::vector<float> ((size_t) frames, fill))
    {
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }
};

/** A format reader over audio in memory; it reads float data like a float WAV. */
class MemoryFormatReader final : public juce::AudioFormatReader
{
public:
    MemoryFormatReader (std::shared_ptr<const Channels> audio, double rate);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::shared_ptr<const Channels> audio;
};

/** A reader of the audio, for building sources. */
std::unique_ptr<juce::AudioFormatReader> makeReader (std::shared_ptr<const Channels> audio, double rate);

/** Noise in [-0.9, 0.9] in every channel, repeatable by seed. */
std::shared_ptr<const Channels> randomAudio (int numChannels, std::int64_t length, unsigned seed = 1);

/** Each sample holds its own position + 1 (times the channel number + 1), so
    a rendered sample tells where it came from.
*/
std::shared_ptr<const Channels> rampAudio (int numChannels, std::int64_t length);

/** A plain block reader over audio in memory: silence outside it. */
struct MemorySource
{
    std::shared_ptr<const Channels> audio;
    int reads = 0;

    void operator() (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels);
};

/** An edit of `length` samples that cuts [l/4, l/4 + l/8) and [l/2, l/2 + l/10),
    with 480-sample crossfades: the cut layout.
*/
EditPlan plainEdit (std::int64_t length);

/** Writes the channels as a 32-bit float WAV file. */
void writeFloatWav (const juce::File& file, const Channels& audio, double rate);

/** Writes the channels as a WAV file of 16 or 24 integer bits or 32-bit
    float; integer samples are rounded by the framework's writer.
*/
void writeWav (const juce::File& file, const Channels& audio, double rate, int bitsPerSample);

/** A click candidate at a stretch whose replacement holds `value` in every
    sample of each of its `channels` vectors.
*/
vellora::ClickCandidate flatClick (std::int64_t position, std::int32_t width, float value, int channels = 1);

/** A click map that marks every one of the candidates, over features that
    hold just them.
*/
std::shared_ptr<const vellora::ClickMap> markEveryClick (std::vector<vellora::ClickCandidate> candidates);

/** A reader of a WAV file made by writeFloatWav. */
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file);
} // namespace vellora::test
