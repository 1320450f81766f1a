// Exports rendered in parts, a stretch per part on several threads, against
// the same export rendered in one run from the start, with the repair tools
// at work: every stage of the chain must give the same samples at a position
// however it got there.

#include "render/ExportRenderer.h"

#include "RenderTestSupport.h"
#include "SpectralTestSupport.h"
#include "render/PartStretches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <set>

using namespace vellora::test;

namespace
{
constexpr std::int64_t block = ExportRenderer::blockFrames;
constexpr std::int64_t length = 4 * block + 5000;
constexpr int parts = 3;

/** Noise with speech-like swings of level: loud and quiet stretches of 50 to
    400 ms, now and then a silence, and a 50 Hz hum underneath. */
std::shared_ptr<const Channels> swingingNoise (int channels, double rate)
{
    auto audio = std::make_shared<Channels> (*randomAudio (channels, length, 31));
    std::mt19937 random (5);
    std::uniform_int_distribution<int> stretch ((int) (0.05 * rate), (int) (0.4 * rate));
    std::uniform_real_distribution<float> level (0.0f, 1.0f);
    for (std::int64_t at = 0; at < length;)
    {
        const auto n = stretch (random);
        const auto l = level (random);
        const auto gain = l < 0.1f ? 0.0f : l < 0.5f ? 0.02f : 0.6f * l;
        for (std::int64_t i = at; i < std::min<std::int64_t> (length, at + n); ++i)
            for (int c = 0; c < channels; ++c)
                (*audio)[(std::size_t) c][(std::size_t) i] = gain * (*audio)[(std::size_t) c][(std::size_t) i]
                    + 0.01f * (float) std::sin (6.283185307179586 * 50.0 * (double) i / rate + c);
        at += n;
    }
    return audio;
}

/** Positions around which marks are set: across the blocks' edges and near the ends. */
std::vector<std::int64_t> markedPositions()
{
    return { 700, block - 900, 2 * block - 40, 2 * block + 20000, 3 * block - 2500, 4 * block + 100, length - 3000 };
}

std::shared_ptr<const vellora::GainEventMap> eventMap (float bandHz, bool upper, std::int64_t shift)
{
    auto map = std::make_shared<vellora::GainEventMap>();
    map->hop = 480;
    map->bandHz = bandHz;
    map->upperBand = upper;
    map->reductionDb.assign ((std::size_t) (length / map->hop + 1), 0.0f);
    for (const auto at : markedPositions())
    {
        const auto from = std::max<std::int64_t> (0, at + shift), to = std::min (length, from + 4800);
        for (auto k = from / map->hop; k <= (to - 1) / map->hop; ++k)
            map->reductionDb[(std::size_t) k] = 9.0f;
        map->events.push_back ({ from, to });
    }
    return map;
}

void noiseAndReverb (RenderSettings& s, double rate, int channels)
{
    s.cleanupFeatures = spectralFeatures (length, rate, channels, 1.0f, true);
    s.clean[cleanNoise].On = true;
    s.clean[cleanNoise].A = 10.0f;
    s.clean[cleanReverb].On = true;
    s.clean[cleanReverb].A = 60.0f;
    s.clean[cleanReverb].B = 0.8f;
}

void clicksDeEssAndEvents (RenderSettings& s, double, int channels)
{
    std::vector<vellora::ClickCandidate> clicks;
    for (const auto at : markedPositions())
        clicks.push_back (flatClick (at, 40, 0.25f, channels));
    s.clickMap = markEveryClick (std::move (clicks));
    s.clean[cleanClicks].On = true;

    auto sibilants = std::make_shared<vellora::SibilanceMap>();
    sibilants->blockSize = 480;
    sibilants->values.assign ((std::size_t) (length / 480 + 1), 0.0f);
    for (const auto at : markedPositions())
    {
        const auto from = std::max<std::int64_t> (0, at - 1000);
        for (auto b = from / 480; b < from / 480 + 6 && b < (std::int64_t) sibilants->values.size(); ++b)
            sibilants->values[(std::size_t) b] = 9.0f;
        sibilants->stretches.push_back ({ from, std::min (length, from + 6 * 480) });
    }
    s.sibilanceMap = sibilants;
    s.sibilance.on = true;

    s.plosiveMap = eventMap (170.0f, false, 3000);
    s.consonantMap = eventMap (4000.0f, true, -6000);
    s.breathMap = eventMap (0.0f, false, 9000);
    s.clean[cleanPlosives].On = s.clean[cleanConsonants].On = s.clean[cleanBreaths].On = true;
}

void humRemoval (RenderSettings& s, double rate, int channels)
{
    auto track = std::make_shared<vellora::HumTrack>();
    track->sampleRate = rate;
    track->fundamentalHz = 50.0;
    track->hop = 480;
    track->channels = channels;
    track->harmonics = 4;
    track->frameCount = length / track->hop + 2;
    for (int c = 0; c < channels; ++c)
        for (int h = 1; h <= track->harmonics; ++h)
            for (std::int64_t f = 0; f < track->frameCount; ++f)
                track->values.push_back (std::polar (0.005f / (float) h, 0.001f * (float) f + (float) c));
    for (int h = 1; h <= track->harmonics; ++h)
        for (int n = 0; n < track->hop; ++n)
            track->kernel.push_back (std::polar (1.0, n * 6.283185307179586 * h * 50.0 / rate));
    s.humTrack = track;
    s.hum.on = true;
    s.hum.mainsHz = 50.0;
    s.hum.harmonics = 4;
}

void compressorWithLookAhead (RenderSettings& s, double, int)
{
    auto& c = s.clean[cleanCompressor];
    c.On = true;
    c.Manual = true;
    // Threshold, ratio, knee, attack, release, output, dry/wet, look-ahead,
    // RMS, auto make-up, expansion, log envelope.
    const float values[] = { -30.0f, 4.0f, 6.0f, 5.0f, 300.0f, 0.0f, 100.0f, 5.0f, 1.0f, 0.0f, 0.0f, 1.0f };
    std::copy (std::begin (values), std::end (values), c.Values.begin());
}

/** The compressor at its slowest: a 2,000 ms release on the log envelope,
    which looks 24 s back, far beyond the recording's start from anywhere in it. */
void slowestCompressor (RenderSettings& s, double, int)
{
    auto& c = s.clean[cleanCompressor];
    c.On = true;
    c.Manual = true;
    const float values[] = { -30.0f, 4.0f, 6.0f, 5.0f, 2000.0f, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f };
    std::copy (std::begin (values), std::end (values), c.Values.begin());
}

void noiseAndSlowestCompressor (RenderSettings& s, double rate, int channels)
{
    s.cleanupFeatures = spectralFeatures (length, rate, channels, 1.0f, true);
    s.clean[cleanNoise].On = true;
    s.clean[cleanNoise].A = 10.0f;
    slowestCompressor (s, rate, channels);
}

void loudnessGain (RenderSettings& s, double, int)
{
    auto curve = std::make_shared<vellora::LoudnessCurve>();
    curve->samplesPerBlock = 4800;
    for (std::int64_t b = 0; b <= length / curve->samplesPerBlock; ++b)
    {
        curve->gain.push_back (0.5f + 0.4f * (float) std::sin (0.3 * (double) b));
        curve->gainDb.push_back (20.0f * std::log10 (curve->gain.back()));
    }
    s.loudnessCurve = curve;
    s.loudness.on = true;
}

void everything (RenderSettings& s, double rate, int channels)
{
    for (const auto& tool : { noiseAndReverb, clicksDeEssAndEvents, humRemoval, compressorWithLookAhead, loudnessGain })
        tool (s, rate, channels);
}

/** The export rendered in one run from the start. */
Channels inOrder (const std::shared_ptr<const Channels>& audio, double rate, const EditPlan& plan,
                  const RenderSettings& settings, const ExportOptions& options)
{
    auto reader = makeReader (audio, rate);
    ExportRenderer renderer (*reader, plan, settings, options);
    Channels out ((std::size_t) renderer.outputChannels());
    while (const auto n = renderer.renderNextBlock())
        for (std::size_t c = 0; c < out.size(); ++c)
            out[c].insert (out[c].end(), renderer.getOutput()[c], renderer.getOutput()[c] + n);
    return out;
}

/** An export rendered in parts, and where its parts' stretches start on the timeline. */
struct Parted
{
    Channels audio;
    std::set<std::int64_t> stretchStarts;
};

/** The export rendered in parts whatever their look-back costs, its parts
    starting `shortfall` frames later than their reach asks. */
Parted inParts (const std::shared_ptr<const Channels>& audio, double rate, const EditPlan& plan,
                const RenderSettings& settings, const ExportOptions& options, std::int64_t shortfall)
{
    auto reader = makeReader (audio, rate);
    ExportRenderer renderer (*reader, plan, settings, options);
    renderer.shortenReachForTests (shortfall);
    renderer.renderInParts ([&] { return makeReader (audio, rate); }, parts, std::numeric_limits<double>::infinity());
    EXPECT_EQ (renderer.numParts(), parts);

    Parted out;
    out.audio.assign ((std::size_t) renderer.outputChannels(), std::vector<float> ((std::size_t) renderer.expectedLength()));
    std::mutex lock;
    std::set<int> started;
    const auto visit = [&] (int part, std::int64_t start, const float* const* b, std::int32_t n)
    {
        EXPECT_LE (start + n, renderer.expectedLength());
        for (std::size_t c = 0; c < out.audio.size(); ++c)
            std::copy (b[c], b[c] + n, out.audio[c].begin() + start);
        const std::lock_guard<std::mutex> hold (lock);
        if (started.insert (part).second)
            out.stretchStarts.insert (start);
        return true;
    };
    EXPECT_EQ (renderer.visitParts (visit, {}), ExportRenderer::HandOver::all);
    return out;
}

/** The first frame at which two renders differ, or -1. */
std::int64_t firstDifference (const Channels& a, const Channels& b)
{
    if (a.size() != b.size())
        return 0;
    for (std::size_t c = 0; c < a.size(); ++c)
    {
        if (a[c].size() != b[c].size())
            return 0;
        if (std::memcmp (a[c].data(), b[c].data(), sizeof (float) * a[c].size()) != 0)
            for (std::size_t i = 0; i < a[c].size(); ++i)
                if (std::memcmp (&a[c][i], &b[c][i], sizeof (float)) != 0)
                    return (std::int64_t) i;
    }
    return -1;
}
} // namespace

TEST (ExportRendererParts, EveryChainRenderedInPartsIsTheExportRenderedInOrder)
{
    using Tools = void (*) (RenderSettings&, double, int);
    enum Layout
    {
        whole,        // the recording as it is
        cuts,         // cuts that fall inside blocks and one right at a block's edge
        cutsOnBlocks, // a crossfade across every block's edge, so across every stretch's start
    };
    struct Case
    {
        const char* name;
        Tools tools;
        int channels;
        double rate;
        Layout layout;
        ExportOptions options;
    };
    const Case cases[] {
        { "noise and de-reverb, stereo 48 kHz, cuts", noiseAndReverb, 2, 48000.0, cuts, { 0.0, 24, 0, 0.0f } },
        { "noise and de-reverb, mono 44.1 kHz", noiseAndReverb, 1, 44100.0, whole, { 0.0, 32, 0, 0.0f } },
        { "clicks, de-esser, gain events, stereo 44.1 kHz, cuts", clicksDeEssAndEvents, 2, 44100.0, cuts, { 0.0, 24, 0, 0.0f } },
        { "clicks, de-esser, gain events, mono 48 kHz", clicksDeEssAndEvents, 1, 48000.0, whole, { 0.0, 24, 0, 0.0f } },
        { "hum removal, stereo 48 kHz, cuts, to mono", humRemoval, 2, 48000.0, cuts, { 0.0, 24, 1, 0.0f } },
        { "hum removal, mono 44.1 kHz", humRemoval, 1, 44100.0, whole, { 0.0, 32, 0, 0.0f } },
        { "compressor with look-ahead, mono 48 kHz, cuts", compressorWithLookAhead, 1, 48000.0, cuts, { 0.0, 24, 0, 0.0f } },
        { "compressor with look-ahead, stereo 44.1 kHz", compressorWithLookAhead, 2, 44100.0, whole, { 0.0, 24, 0, 0.0f } },
        { "slowest compressor and noise, stereo 48 kHz", noiseAndSlowestCompressor, 2, 48000.0, whole, { 0.0, 24, 0, 0.0f } },
        { "slowest compressor and noise, mono 44.1 kHz, cuts on the stretches' edges", noiseAndSlowestCompressor, 1, 44100.0, cutsOnBlocks, { 0.0, 32, 0, 0.0f } },
        { "loudness gain, stereo 48 kHz, cuts, panned", loudnessGain, 2, 48000.0, cuts, { 0.0, 24, 2, 0.4f } },
        { "all of them, stereo 48 kHz, cuts", everything, 2, 48000.0, cuts, { 0.0, 24, 0, 0.0f } },
        { "all of them, mono 44.1 kHz", everything, 1, 44100.0, whole, { 0.0, 24, 0, 0.0f } },
        { "all of them, stereo 48 kHz, cuts on the stretches' edges", everything, 2, 48000.0, cutsOnBlocks, { 0.0, 24, 0, 0.0f } },
        { "all of them, stereo 44.1 kHz, cuts, to 48 kHz", everything, 2, 44100.0, cuts, { 48000.0, 24, 0, 0.0f } },
        { "all of them, mono 48 kHz, to 44.1 kHz", everything, 1, 48000.0, whole, { 44100.0, 32, 0, 0.0f } },
        { "slowest compressor and noise, stereo 48 kHz, cuts on the stretches' edges, to 44.1 kHz", noiseAndSlowestCompressor, 2, 48000.0, cutsOnBlocks, { 44100.0, 32, 0, 0.0f } },
    };

    // Kept sections whose 480-frame crossfades straddle the edited timeline's
    // block edges: each section after the first starts 240 frames before an
    // edge, so wherever the stretches are cut on whole blocks, a cut lies across.
    const std::vector<Interval> keptOnBlocks { { 0, block + 240 }, { block + 5000, 2 * block + 5480 },
                                               { 2 * block + 9000, 3 * block + 9480 }, { 3 * block + 13000, length } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto audio = swingingNoise (c.channels, c.rate);
        RenderSettings settings;
        c.tools (settings, c.rate, c.channels);
        const auto plan = c.layout == cuts ? buildEditMap ({ { 0, block - 3000 }, { block + 7000, 2 * block }, { 2 * block + 480, 3 * block + 9000 },
                                                             { 3 * block + 30000, length } },
                                                           length, 480, cutLayout)
                        : c.layout == cutsOnBlocks ? buildEditMap (keptOnBlocks, length, 480, cutLayout)
                                                   : buildEditMap ({ { 0, length } }, length, 0, muteLayout, {}, 0);

        const auto expected = inOrder (audio, c.rate, plan, settings, c.options);
        ASSERT_NE (firstDifference (expected, inOrder (audio, c.rate, plan, RenderSettings(), c.options)), -1)
            << "the tools change nothing";
        const auto parted = inParts (audio, c.rate, plan, settings, c.options, 0);
        EXPECT_EQ (firstDifference (parted.audio, expected), -1);

        // Every stretch after the first starts inside a crossfade, between two kept sections.
        if (c.layout == cutsOnBlocks)
        {
            auto reader = makeReader (audio, c.rate);
            const ExportRenderer renderer (*reader, plan, settings, c.options);
            ASSERT_EQ (parted.stretchStarts.size(), (std::size_t) parts);
            for (const auto start : parted.stretchStarts)
            {
                const auto inCrossfade = [&] (const EditSection& s)
                {
                    return s.fadeIn > 0 && renderer.exportFrameAt (s.outputStart) < start
                        && start < renderer.exportFrameAt (s.outputStart + s.fadeIn);
                };
                EXPECT_TRUE (start == 0 || std::any_of (plan.sections.begin() + 1, plan.sections.end(), inCrossfade))
                    << "a stretch starts at " << start << ", not inside a cut";
            }
        }

        // Parts that start further back than they need give the same samples.
        EXPECT_EQ (firstDifference (inParts (audio, c.rate, plan, settings, c.options, -3000).audio, expected), -1);

        // Every stage works each sample out from the input around it, so the
        // chain needs nothing before a part; the rate converter's filter
        // does, and one frame fewer changes the first frame of a part.
        auto reader = makeReader (audio, c.rate);
        const ExportRenderer renderer (*reader, plan, settings, c.options);
        const auto reach = renderer.partReach();
        ASSERT_TRUE (reach.has_value());
        if (! renderer.isResampling())
        {
            EXPECT_EQ (*reach, 0);
            continue;
        }
        const auto wrong = firstDifference (inParts (audio, c.rate, plan, settings, c.options, 1).audio, expected);
        EXPECT_NE (wrong, 0);
        EXPECT_EQ (parted.stretchStarts.count (wrong), 1u)
            << "a part that starts one frame too late changes " << wrong << ", not the first frame of a stretch";
    }
}

TEST (ExportRendererParts, ADitheredExportStaysInOneRun)
{
    const auto audio = swingingNoise (2, 48000.0);
    RenderSettings settings;
    everything (settings, 48000.0, 2);
    auto reader = makeReader (audio, 48000.0);
    ExportRenderer renderer (*reader, buildEditMap ({ { 0, length } }, length, 0, muteLayout, {}, 0), settings,
                             { 0.0, 16, 0, 0.0f });
    EXPECT_FALSE (renderer.partReach().has_value());
    renderer.renderInParts ([&] { return makeReader (audio, 48000.0); }, parts);
    EXPECT_FALSE (renderer.isRenderedInParts());
}

TEST (ExportRendererParts, ALookBackLongerThanThePartsCanWinBackStaysInOneRun)
{
    // The slowest compressor reads 24,074 steps of 48 frames back after a
    // jump: 24,001 for the release to rise 30 dB at a quarter of 10 dB per
    // 2,000 ms, 61 for the 5 ms attack to fall as far, 10 for the RMS window
    // and the 2 steps around the block. Against this recording's 5.6 s no
    // part could win that back.
    const auto audio = swingingNoise (2, 48000.0);
    RenderSettings settings;
    slowestCompressor (settings, 48000.0, 2);
    const auto plan = buildEditMap ({ { 0, length } }, length, 0, muteLayout, {}, 0);
    auto reader = makeReader (audio, 48000.0);
    ExportRenderer renderer (*reader, plan, settings, { 0.0, 24, 0, 0.0f });
    EXPECT_EQ (renderer.partReach(), PartReach (0));
    EXPECT_EQ (renderer.lookBack(), 24074 * 48);
    renderer.renderInParts ([&] { return makeReader (audio, 48000.0); }, parts);
    EXPECT_FALSE (renderer.isRenderedInParts());
    EXPECT_EQ (renderer.numParts(), 1);
}
