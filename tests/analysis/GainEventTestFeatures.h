// Hand-built clean-up features for the plosive, breath and consonant tests,
// where each rule's edge can be placed exactly.

#pragma once

#include "analysis/GainEventMap.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vellora::test
{
inline constexpr int hop = 480;

/** Features of n frames of quiet room at 48 kHz: talking level -20 dB, room -60 dB. */
inline CleanupFeatures quietFrames (int n)
{
    CleanupFeatures f;
    f.sampleRate = 48000.0;
    f.hop = hop;
    f.length = (std::int64_t) n * hop;
    for (auto* v : { &f.below90Db, &f.band90To500Db, &f.above2kDb, &f.levelDb, &f.above5kDb, &f.below50Db })
        v->assign ((std::size_t) n, -60.0f);
    f.below50Db.assign ((std::size_t) n, -70.0f);
    f.voicing.assign ((std::size_t) n, 0.0f);
    f.pitchHz.assign ((std::size_t) n, 0.0f);
    f.quietLevelDb = -60.0f;
    f.loudLevelDb = -20.0f;
    return f;
}

/** Voiced talking at the talking level over frames [a, b). */
inline void voiced (CleanupFeatures& f, int a, int b, float level = -20.0f)
{
    for (int k = a; k < b; ++k)
    {
        f.levelDb[(std::size_t) k] = level;
        f.voicing[(std::size_t) k] = 0.9f;
        f.pitchHz[(std::size_t) k] = 120.0f;
        f.band90To500Db[(std::size_t) k] = -20.0f;
    }
}

inline CleanToolSettings block (float a, float b, float c = 50.0f)
{
    CleanToolSettings s;
    s.A = a;
    s.B = b;
    s.C = c;
    return s;
}

inline std::shared_ptr<const CleanupFeatures> share (const CleanupFeatures& f)
{
    return std::make_shared<const CleanupFeatures> (f);
}

using Stretches = std::vector<std::pair<std::int64_t, std::int64_t>>;

/** Stretch of frames [a, b) as reductionStretches widens it. */
inline std::pair<std::int64_t, std::int64_t> framesAsSamples (int a, int b)
{
    return { std::max (0, a * hop - hop / 2 - 1), (std::int64_t) b * hop + hop / 2 + 1 };
}

//==============================================================================
/** A plosive into features with a low spectrum: a thump below 50 Hz over
    frames [at, at + frames), the power under the voice's pitch well over the
    pitch band, and voiced talking from five frames after its start. */
inline void addThump (CleanupFeatures& f, int at, int frames)
{
    for (int k = at; k < at + frames; ++k)
    {
        f.below50Db[(std::size_t) k] = -30.0f;
        f.below90Db[(std::size_t) k] = -30.0f;
        f.band90To500Db[(std::size_t) k] = -40.0f;
        for (int j = 2; j <= 7; ++j)
            f.lowSpectrum[(std::size_t) (k * 32 + j)] = 1.0f;  // 20 to 70 Hz
    }
    voiced (f, at + 5, at + 30);
}

inline CleanupFeatures withThump (int at, int frames)
{
    auto f = quietFrames (120);
    f.lowSpectrumBins = 32;
    f.lowSpectrumBinHz = 10.0f;
    f.lowSpectrum.assign (32 * 120, 1.0e-6f);
    addThump (f, at, frames);
    return f;
}

/** Consonant bursts one frame long at -25 dB above 2 kHz, each followed by
    voiced talking whose level sets the burst's prominence. */
inline CleanupFeatures withBursts (const std::vector<float>& prominences)
{
    const int spacing = 40;
    auto f = quietFrames (20 + spacing * (int) prominences.size());
    for (size_t b = 0; b < prominences.size(); ++b)
    {
        const int at = 20 + spacing * (int) b;
        f.above2kDb[(std::size_t) at] = -25.0f;
        f.band90To500Db[(std::size_t) at] = -40.0f;
        voiced (f, at + 2, at + 12, -25.0f - prominences[b]);
    }
    return f;
}

/** A breath: airy, unvoiced sound at -40 dB over frames [a, b). */
inline void breath (CleanupFeatures& f, int a, int b)
{
    for (int k = a; k < b; ++k)
    {
        f.levelDb[(std::size_t) k] = -40.0f;
        f.above2kDb[(std::size_t) k] = -40.0f;
        f.band90To500Db[(std::size_t) k] = -50.0f;
        f.above5kDb[(std::size_t) k] = -50.0f;
        f.voicing[(std::size_t) k] = 0.1f;
    }
}

} // namespace vellora::test
