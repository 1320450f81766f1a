/*
 * Mixes in place: the main reader fills the output, then each sample is rebuilt from it and from
 * the source and tap differences, pulling only the inputs whose gain is nonzero. The constructor
 * folds the separation flag and the listen mode into the three gains once. prepare() reserves
 * scratch room so that the per-block resize in process() stays within it.
 */
#include "render/OutputMixer.h"

#include <algorithm>

// Only reserves capacity; the pointer table is filled by resize(). A negative frame count reserves
// nothing.
void OutputMixer::Scratch::prepare (std::int32_t numChannels, std::int32_t frames)
{
    channels.resize ((size_t) numChannels);
    pointers.resize ((size_t) numChannels);
    for (auto& channel : channels)
        channel.reserve ((size_t) std::max<std::int32_t> (frames, 0));
}

void OutputMixer::Scratch::resize (std::int32_t numChannels, std::int32_t frames)
{
    channels.resize ((size_t) numChannels);
    pointers.resize ((size_t) numChannels);
    for (size_t c = 0; c < channels.size(); ++c)
    {
        // Zeroing each block gives an unread input silence; the pointer is taken again because
        // data() can move when a block outgrows the reservation.
        channels[c].assign ((size_t) frames, 0.0f);
        pointers[c] = channels[c].data();
    }
}

OutputMixer::OutputMixer (BlockReader mainReader, BlockReader sourceReader, BlockReader tapAReader,
                          BlockReader tapBReader, std::int32_t channels, float voiceGain,
                          float backgroundGain, float musicGain, bool separation, Mode mode)
    : main (mainReader), source (sourceReader), tapA (tapAReader), tapB (tapBReader),
      numChannels (std::max<std::int32_t> (channels, 1)),
      voice (voiceGain), background (backgroundGain), music (separation ? musicGain : 0.0f)
{
    // The listen modes override the gains; backgroundOnly yields source - tap A at gain 1.
    if (mode == backgroundOnly)
    {
        voice = 0.0f;
        background = 1.0f;
        music = 0.0f;
    }
    else if (mode == musicOnly)
    {
        voice = 0.0f;
        background = 0.0f;
        music = separation ? 1.0f : 0.0f;
    }
}

void OutputMixer::prepare (std::int32_t maxBlockFrames)
{
    for (auto* scratch : { &sourceScratch, &tapAScratch, &tapBScratch })
        scratch->prepare (numChannels, maxBlockFrames);
}

void OutputMixer::process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numOutputChannels)
{
    // Clamps to both channel counts: a 2-channel mixer feeding 1 output channel mixes only channel
    // 0.
    const auto m = std::min (numChannels, numOutputChannels);
    if (count <= 0 || m <= 0)
        return;

    main (start, count, output, m);

    // With the gains 1, 0 and 0, the output is left as main wrote it and no other input is pulled.
    if (isNeutral())
        return;

    for (auto* scratch : { &sourceScratch, &tapAScratch, &tapBScratch })
        scratch->resize (m, count);

    if (background != 0.0f)
        source (start, count, sourceScratch.pointers.data(), m);
    // Tap A enters both difference terms, so either gain needs it.
    if (background != 0.0f || music != 0.0f)
        tapA (start, count, tapAScratch.pointers.data(), m);
    if (music != 0.0f)
        tapB (start, count, tapBScratch.pointers.data(), m);

    for (std::int32_t c = 0; c < m; ++c)
    {
        auto* out = output[c];
        const auto* s = sourceScratch.pointers[(size_t) c];
        const auto* a = tapAScratch.pointers[(size_t) c];
        const auto* b = tapBScratch.pointers[(size_t) c];
        for (std::int32_t i = 0; i < count; ++i)
        {
            // With voice 1 and background 0.5, main 0.3, source 0.4 and tap A 0.2 give 0.3 + 0.1 =
            // 0.4.
            auto y = out[i] * voice;
            if (background != 0.0f)
                y += (s[i] - a[i]) * background;
            if (music != 0.0f)
                y += (a[i] - b[i]) * music;
            out[i] = y;
        }
    }
}
