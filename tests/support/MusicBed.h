#pragma once

// A recording with a music bed under speech: bursts of a buzzing voice with
// real pauses between them, over chords that change every 1.5 s, and the
// speech labels that go with it.

#include <cmath>
#include <cstdint>
#include <vector>

namespace vellora::test
{
struct MusicUnderSpeech
{
    std::vector<float> bed;                // the music alone
    std::vector<float> mixed;              // the voice over the music
    std::vector<std::uint8_t> labels;      // one per 480 samples: 1 while the voice talks
    static constexpr std::int32_t labelBlock = 480;
};

/** `seconds` at 48 kHz: a voice of 0.6 s bursts every 1.5 s at about -12 dBFS
    RMS, over chords at `bedDbfs` RMS (silence when bedDbfs is -inf or below -200).
*/
inline MusicUnderSpeech musicUnderSpeech (double seconds, double bedDbfs)
{
    constexpr double rate = 48000.0, pi = 3.141592653589793;
    const auto n = (std::size_t) (seconds * rate);
    MusicUnderSpeech m;
    m.bed.assign (n, 0.0f);
    m.mixed.assign (n, 0.0f);
    m.labels.assign (n / MusicUnderSpeech::labelBlock + 1, 0);

    // Four chords of three notes, 1.5 s each, each note with a soft second harmonic.
    const double chords[4][3] = { { 261.63, 329.63, 392.00 }, { 349.23, 440.00, 523.25 },
                                  { 392.00, 493.88, 587.33 }, { 220.00, 261.63, 329.63 } };
    const auto chordLength = (std::size_t) (1.5 * rate);
    const auto bedAmplitude = bedDbfs > -200.0 ? std::pow (10.0, bedDbfs / 20.0) * std::sqrt (2.0 / 3.0) / 1.1 : 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& chord = chords[(i / chordLength) % 4];
        double v = 0.0;
        for (const auto hz : chord)
            v += std::sin (2.0 * pi * hz * (double) i / rate) + 0.45 * std::sin (4.0 * pi * hz * (double) i / rate);
        m.bed[i] = (float) (bedAmplitude * v);
    }

    // The voice: a 140 Hz buzz with a slow vibrato, through a smooth envelope,
    // 0.6 s out of every 1.5 s, starting 0.3 s into each chord.
    const auto burst = (std::size_t) (0.6 * rate), start = (std::size_t) (0.3 * rate);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto inCycle = i % chordLength;
        phase += 2.0 * pi * (140.0 + 12.0 * std::sin (2.0 * pi * 3.0 * (double) i / rate)) / rate;
        double voice = 0.0;
        if (inCycle >= start && inCycle < start + burst)
        {
            const auto t = (double) (inCycle - start) / (double) burst;
            const auto envelope = std::sin (pi * t);
            for (int h = 1; h <= 20; ++h)
                voice += std::sin ((double) h * phase) / (double) h;
            voice *= 0.25 * envelope;
            m.labels[i / MusicUnderSpeech::labelBlock] = 1;
        }
        m.mixed[i] = (float) voice + m.bed[i];
    }
    return m;
}
} // namespace vellora::test
