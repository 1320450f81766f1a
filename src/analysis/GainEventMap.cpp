/*
 * Builds gain event maps from per-frame clean-up features for three tools: the low thumps of
 * plosives, the breaths between phrases, and the harsh consonant bursts above 2 kHz. Each compute
 * function starts a map of zero reductions with startMap and finds its events frame by frame from
 * the level, band and voicing vectors. It writes reductions by assignment or through raiseTo, then
 * passes the map to finish, which turns the frames into sample stretches. Null features give an
 * empty map with a 480-sample hop, and a talking level at or below -99 dB gives a map with no
 * reductions.
 */
#include "analysis/GainEventMap.h"

#include "analysis/VoiceType.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr std::int32_t defaultHop = 480;
constexpr float noLevel = -99.0f;       // a talking level at or below this means nothing was measured
constexpr float autoBandLimit = 50.5f;  // plosive band settings up to this are Auto

// Voice nearby: a frame this voiced and at most this far under the talking level.
constexpr float voicedFrame = 0.6f, voicedLevelBelowLoud = 25.0f;

/** The map every marker starts from: the features' hop, one zero per frame. */
std::shared_ptr<GainEventMap> startMap (const CleanupFeatures* features, float bandHz, bool upperBand,
                                        std::size_t frames)
{
    auto map = std::make_shared<GainEventMap>();
    // The hop is held at 1 or more, because reductionStretches multiplies frame indices by it.
    map->hop = features != nullptr ? std::max (features->hop, 1) : defaultHop;
    map->bandHz = bandHz;
    map->upperBand = upperBand;
    map->reductionDb.assign (frames, 0.0f);
    return map;
}

VoiceType voiceFor (const CleanupFeatures& f, std::int32_t picked)
{
    // A pick from voice::bass to voice::soprano is used as it is; any other value, such as 0 for
    // Auto, classifies the voice from the median pitch and the formant spacing.
    if (picked >= voice::bass && picked <= voice::soprano)
        return picked;
    return classifyVoiceType (f.medianPitchHz, f.formantSpacingHz).voiceType;
}

/** The element at index n / 2 after sorting: the upper one of an even count. */
float upperMedian (std::vector<float>& values)
{
    // nth_element reorders the caller's vector. For {3, 1, 2, 5} the element at index 2 after
    // sorting is 3.
    const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

bool voicedAt (const CleanupFeatures& f, std::size_t k)
{
    // The frame is voiced when its voicing is at least 0.6 and its level is no more than 25 dB
    // under the talking level. The caller must keep k inside both vectors.
    return f.voicing[k] >= voicedFrame && f.levelDb[k] >= f.loudLevelDb - voicedLevelBelowLoud;
}

/** Some frame in [from, to) is voiced speech; frames the vectors lack count as not. */
bool voiceWithin (const CleanupFeatures& f, std::int64_t from, std::int64_t to)
{
    // The range is clipped to the shorter of the two vectors and to frame 0.
    const auto n = (std::int64_t) std::min (f.voicing.size(), f.levelDb.size());
    for (auto k = std::max<std::int64_t> (from, 0); k < std::min (to, n); ++k)
        if (voicedAt (f, (std::size_t) k))
            return true;
    return false;
}

void raiseTo (std::vector<float>& r, std::int64_t k, float value)
{
    // Frames outside the map are ignored. A frame keeps the larger of its old and new values, so
    // when events overlap the stronger reduction stays.
    if (k >= 0 && k < (std::int64_t) r.size())
        r[(std::size_t) k] = std::max (r[(std::size_t) k], value);
}

std::shared_ptr<const GainEventMap> finish (std::shared_ptr<GainEventMap> map)
{
    map->events = reductionStretches (map->reductionDb, map->hop);
    return map;
}
} // namespace

//==============================================================================
std::vector<std::pair<std::int64_t, std::int64_t>> reductionStretches (const std::vector<float>& r, std::int32_t hop)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
    // Example with a 480-sample hop (half = 240): frames 2 to 4 (a = 2, b = 5) become samples
    // [719, 2641). A run that starts at frame 6 would begin at 2639, which is 2641 or less, so the
    // two merge.
    const std::int64_t h = std::max (hop, 1), half = h / 2;
    const auto n = (std::int64_t) r.size();

    for (std::int64_t a = 0; a < n;)
    {
        // The negated test also treats NaN as no reduction.
        if (! (r[(std::size_t) a] > 0.0f))
        {
            ++a;
            continue;
        }

        auto b = a + 1;
        while (b < n && r[(std::size_t) b] > 0.0f)
            ++b;

        const auto start = std::max<std::int64_t> (0, a * h - half - 1);
        const auto end = b * h + half + 1;
        if (! stretches.empty() && start <= stretches.back().second)
            stretches.back().second = std::max (stretches.back().second, end);
        else
            stretches.emplace_back (start, end);

        a = b;
    }

    return stretches;
}

float plosiveLowRatioDb (const CleanupFeatures& f, std::int32_t frame, float pitchHz)
{
    constexpr float none = -100.0f;
    const auto bins = (std::size_t) std::max (f.lowSpectrumBins, 0);
    const auto frames = f.below50Db.size();
    if (bins == 0 || f.lowSpectrum.size() < bins * frames || frame < 0)
        return none;

    // Example at a 120 Hz pitch: the low band is 20 to 70 Hz (0.7 x 120 = 84 is capped at 70) and
    // the voice band is 102 to 138 Hz. A 70 Hz pitch gives 20 to 49 Hz and 75 to 80.5 Hz.
    const float x = std::clamp (pitchHz, 70.0f, 260.0f);
    const float lowFrom = 20.0f, lowTo = std::min (70.0f, 0.7f * x);
    const float voiceFrom = std::max (75.0f, 0.85f * x), voiceTo = std::min (295.0f, 1.15f * x);

    float best = none;
    // Up to four frames from the given one are checked, and the largest ratio of the two mean
    // powers wins. The 1e-20 terms keep log10 away from zero. A frame whose bins miss either band
    // adds nothing, so bins that are too coarse return -100.
    const auto last = std::min<std::size_t> ((std::size_t) frame + 4, frames);
    for (auto k = (std::size_t) frame; k < last; ++k)
    {
        const float* spectrum = f.lowSpectrum.data() + k * bins;
        double low = 0.0, voice = 0.0;
        int lowBins = 0, voiceBins = 0;
        for (std::size_t j = 0; j < bins; ++j)
        {
            const float hz = (float) j * f.lowSpectrumBinHz;
            if (hz >= lowFrom && hz <= lowTo) { low += spectrum[j]; ++lowBins; }
            if (hz >= voiceFrom && hz <= voiceTo) { voice += spectrum[j]; ++voiceBins; }
        }

        if (lowBins > 0 && voiceBins > 0)
            best = std::max (best, (float) (10.0 * std::log10 ((low / lowBins + 1e-20) / (voice / voiceBins + 1e-20))));
    }

    return best;
}

std::shared_ptr<const GainEventMap> computePlosiveMap (std::shared_ptr<const CleanupFeatures> features,
                                                       const CleanToolSettings& settings, std::int32_t picked)
{
    if (features == nullptr)
        return startMap (nullptr, 0.0f, false, 0);

    const auto& f = *features;
    // A band setting above 50.5 Hz is used, clamped to 40 to 400 Hz; at or below it the band comes
    // from the voice's table.
    const float bandHz = settings.C > autoBandLimit
                           ? std::clamp (settings.C, 40.0f, 400.0f)
                           : plosiveBandByVoice[voiceTableIndex (voiceFor (f, picked))];
    auto map = startMap (&f, bandHz, false, f.below90Db.size());
    auto& r = map->reductionDb;

    const auto& low = f.below50Db;
    const auto n = (std::int64_t) low.size();
    if (n == 0 || f.loudLevelDb <= noLevel)
        return finish (map);

    const float s = std::clamp (settings.A, 0.0f, 100.0f);
    // Sensitivity lowers each test. At s = 0 a frame must rise 18 dB with a ratio of 3 dB; at s =
    // 100 it must rise 10 dB with a ratio of -3 dB. At s = 50 the floor is 13 dB under the talking
    // level, unless the other two bounds are higher.
    const float riseNeeded = 18.0f - 0.08f * s;
    const float ratioNeeded = 3.0f - 0.06f * s;
    const float floorDb = std::max ({ f.quietLevelDb + 15.0f, -70.0f, f.loudLevelDb - (6.0f + 0.14f * s) });
    const float reduction = std::max (settings.B, 0.0f);

    const bool haveBands = f.below90Db.size() >= (std::size_t) n && f.band90To500Db.size() >= (std::size_t) n;
    std::vector<float> window;
    window.reserve (26);

    // Starting at frame 5 leaves at least one frame in the base window [i - 30, i - 4). That
    // window skips the four frames just before i, so the onset's own rise does not lift the base.
    for (std::int64_t i = 5; i < n;)
    {
        const float level = low[(std::size_t) i];
        if (level < floorDb)
        {
            ++i;
            continue;
        }

        window.assign (low.begin() + std::max<std::int64_t> (0, i - 30), low.begin() + (i - 4));
        const float base = upperMedian (window);
        if (level - base < riseNeeded)
        {
            ++i;
            continue;
        }

        // The onset: back over up to four frames that still rise out of the base.
        auto o = i;
        for (int step = 0; step < 4; ++step)
            if (o > 0 && low[(std::size_t) o] > low[(std::size_t) (o - 1)] && low[(std::size_t) (o - 1)] > base + 3.0f)
                --o;
            else
                break;

        // The end: where the thump has fallen 12 dB under its running peak.
        const auto limit = std::min (o + 20, n);
        auto peak = i;
        auto e = i + 1;
        for (auto k = i; k < limit; ++k)
        {
            if (low[(std::size_t) k] > low[(std::size_t) peak])
                peak = k;
            if (low[(std::size_t) k] < low[(std::size_t) peak] - 12.0f)
                break;
            e = k + 1;
        }

        float pitch = 0.0f;
        // The nearest frame with a pitch within 20 frames of the onset is used, and the later side
        // is tried first at each distance. If none has a pitch, the median pitch is used, or 120
        // Hz when there is none.
        for (std::int64_t d = 0; d <= 20 && pitch <= 0.0f; ++d)
            for (auto k : { o + d, o - d })
                if (pitch <= 0.0f && k >= 0 && k < (std::int64_t) f.pitchHz.size() && f.pitchHz[(std::size_t) k] > 0.0f)
                    pitch = f.pitchHz[(std::size_t) k];
        if (pitch <= 0.0f)
            pitch = f.medianPitchHz > 0.0f ? f.medianPitchHz : 120.0f;

        const float ratio = plosiveLowRatioDb (f, (std::int32_t) o, pitch);
        const bool voiceAfter = voiceWithin (f, o, std::min (o + 25, n));

        // The event is kept when it lasts at most 15 frames, stands out under the pitch, has voice
        // within the next 25 frames, and the band vectors cover the detection frames.
        if (e - o <= 15 && ratio >= ratioNeeded && voiceAfter && haveBands)
        {
            for (auto k = o; k < e; ++k)
            {
                // how far the sound below 90 Hz stands out over the voice band
                const float x = f.below90Db[(std::size_t) k] - f.band90To500Db[(std::size_t) k] + 9.0f;
                // Example with a 12 dB reduction: below90Db -30 and band -35 give x = 14, clamped
                // to 12. If x were 2, the floor of reduction / 2 gives 6.
                raiseTo (r, k, std::max (reduction / 2.0f, std::clamp (x, 0.0f, reduction)));
            }
        }

        // Scanning resumes one frame past the event, so no frame of it starts a second event.
        i = e + 1;
    }

    return finish (map);
}

//==============================================================================
std::vector<std::pair<std::int32_t, std::int32_t>> flaggedRuns (const std::vector<bool>& flags,
                                                                std::int32_t shortest, std::int32_t longest)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> runs;
    const auto n = (std::int32_t) flags.size();

    for (std::int32_t i = 0; i < n;)
    {
        if (! flags[(std::size_t) i])
        {
            ++i;
            continue;
        }

        auto end = i + 1;
        int clearInARow = 0;
        // A run goes on through up to two clear flags, and the third clear flag in a row ends it.
        // end stays one past the last set flag, so 1 1 0 0 1 0 0 0 gives [0, 5).
        for (auto k = i + 1; k < n; ++k)
        {
            if (flags[(std::size_t) k])
            {
                clearInARow = 0;
                end = k + 1;
            }
            else if (++clearInARow == 3)
            {
                break;
            }
        }

        if (end - i >= shortest && end - i <= longest)
            runs.emplace_back (i, end);
        // A run outside the length bounds is dropped but is still skipped, so its frames are not
        // scanned again.
        i = end;
    }

    return runs;
}

std::shared_ptr<const GainEventMap> computeBreathMap (std::shared_ptr<const CleanupFeatures> features,
                                                      const CleanToolSettings& settings)
{
    if (features == nullptr)
        return startMap (nullptr, 0.0f, false, 0);

    const auto& f = *features;
    const auto n = f.levelDb.size();
    auto map = startMap (&f, 0.0f, false, n);
    if (f.loudLevelDb <= noLevel)
        return finish (map);

    const float s = std::clamp (settings.A, 0.0f, 100.0f);
    const float floorDb = std::max (f.quietLevelDb + 4.0f, f.loudLevelDb - 50.0f);
    const float voicingLimit = 0.38f + 0.0014f * s;
    const bool haveBands = f.above2kDb.size() >= n && f.band90To500Db.size() >= n;
    const bool haveHiss = f.above5kDb.size() == n;
    const bool haveVoicing = f.voicing.size() == n;

    std::vector<bool> flags (n, false);
    // Without the above-2 kHz and 90-500 Hz vectors no frame is flagged, and the map stays at
    // zero.
    for (std::size_t k = 0; k < n && haveBands; ++k)
    {
        const float level = f.levelDb[k];
        // A breath sits between the floor and a ceiling 14 dB under the talking level. At s = 100
        // the ceiling rises to 8 dB under it.
        if (level >= f.loudLevelDb - 14.0f + 0.06f * s || level <= floorDb)
            continue;

        const float airy = f.above2kDb[k] - f.band90To500Db[k];
        if (airy <= 2.0f - 0.08f * s)
            continue;

        if (haveHiss)
        {
            // hiss-like: a sibilant rather than a breath
            const float d = f.above5kDb[k] - f.above2kDb[k];
            // When the power above 5 kHz is within 3 dB of the power above 2 kHz, or within 4 dB
            // in a very airy frame, the frame is treated as a sibilant.
            if (d > -3.0f || (d > -4.0f && airy > 10.0f))
                continue;
        }

        if (haveVoicing && f.voicing[k] >= 0.45f + 0.002f * s)
            continue;

        flags[k] = true;
    }

    // Between about 150 ms and 1 s.
    const auto fps = (std::int32_t) std::lround (f.sampleRate / std::max (f.hop, 1));
    auto runs = flaggedRuns (flags, std::max (2, fps * 15 / 100), fps);

    if (haveVoicing)
    {
        const auto sn = (std::int64_t) n;
        std::erase_if (runs, [&] (const std::pair<std::int32_t, std::int32_t>& run) {
            const auto [a, b] = run;
            float sum = 0.0f;
            for (auto k = a; k < b; ++k)
                sum += f.voicing[(std::size_t) k];
            // Runs whose mean voicing is above 0.38 at s = 0, or above 0.52 at s = 100, are
            // removed.
            if (sum / (float) std::max (1, b - a) > voicingLimit)
                return true;

            // Voice right before and right after: breath-like sound inside a
            // word, not a breath between phrases. A run at either end of the
            // recording is kept; a side whose frames run out before five were
            // looked at counts as having no voice.
            if (a < 2 || (std::int64_t) b + 1 >= sn)
                return false;
            bool before = false, after = false;
            // Each side checks five frames and skips the one right next to the run: a - 2 down to
            // a - 6, and b + 1 up to b + 5.
            for (std::int64_t k = a - 2; k >= 0 && k > a - 7 && ! before; --k)
                before = voicedAt (f, (std::size_t) k);
            for (std::int64_t k = b + 1; k < sn && k < b + 6 && ! after; ++k)
                after = voicedAt (f, (std::size_t) k);
            return before && after;
        });
    }

    const float reduction = std::clamp (settings.B, 0.0f, 18.0f);
    if (! (reduction > 0.0f))
        return finish (map);

    auto& r = map->reductionDb;
    for (const auto& [a, b] : runs)
    {
        // Frames of a run are set to the full reduction. The frame on each side is raised to half
        // of it, which softens the edges.
        for (auto k = a; k < b; ++k)
            r[(std::size_t) k] = reduction;
        raiseTo (r, (std::int64_t) a - 1, reduction / 2.0f);
        raiseTo (r, b, reduction / 2.0f);
    }

    return finish (map);
}

//==============================================================================
std::vector<ConsonantBurst> findConsonantBursts (const CleanupFeatures& f)
{
    std::vector<ConsonantBurst> bursts;
    const auto& high = f.above2kDb;
    const auto n = (std::int64_t) high.size();
    if (n < 10 || f.band90To500Db.size() != high.size() || f.levelDb.size() != high.size() || f.loudLevelDb <= noLevel)
        return bursts;

    const bool haveVoicing = f.voicing.size() == high.size();
    const bool haveHiss = f.above5kDb.size() == high.size();

    // Starting at frame 6 gives each candidate six earlier frames to compare with. Stopping before
    // the last frame leaves room for the extension below.
    for (std::int64_t i = 6; i < n - 1;)
    {
        const float h = high[(std::size_t) i];
        if (h < f.loudLevelDb - 30.0f || h < f.quietLevelDb + 12.0f)
        {
            ++i;
            continue;
        }

        float m = h;
        for (auto k = i - 6; k < i; ++k)
            m = std::min (m, high[(std::size_t) k]);
        // A candidate must rise at least 12 dB over the quietest of the six frames before it and 6
        // dB over the frame just before it. It must be no more than 3 dB under the 90-500 Hz band
        // and clearly unvoiced.
        if (h - m < 12.0f || h - high[(std::size_t) (i - 1)] < 6.0f || h - f.band90To500Db[(std::size_t) i] < -3.0f
            || (haveVoicing && f.voicing[(std::size_t) i] >= 0.65f))
        {
            ++i;
            continue;
        }

        auto e = i;
        float peak = h;
        // The burst grows while the next frame stays within 8 dB of its running peak, to at most
        // six frames. A burst that reaches six frames is then dropped as too long.
        while (e + 1 < n && e + 1 < i + 6 && high[(std::size_t) (e + 1)] >= peak - 8.0f)
        {
            ++e;
            peak = std::max (peak, high[(std::size_t) e]);
        }

        const auto start = i;
        // The scan moves past the burst before the checks that follow, so a rejected burst is not
        // scanned again.
        i = e + 1;

        if (e - start + 1 > 5)
            continue;

        if (haveHiss)
        {
            int hissy = 0;
            for (auto k = start; k <= e; ++k)
                if (f.above5kDb[(std::size_t) k] - high[(std::size_t) k] > -3.0f)
                    ++hissy;
            // Four or more frames close to the 5 kHz level mark the burst as a sibilant.
            if (hissy >= 4)
                continue;
        }

        // Without a voicing vector of matching length no burst is kept; with one, voice must lie
        // within 25 frames on either side.
        if (! (haveVoicing && voiceWithin (f, start - 25, e + 26)))
            continue;

        // The reference is the loudest voiced frame among the 20 after the burst, or the talking
        // level when none of them is voiced.
        float reference = -100.0f;
        for (auto k = e + 1; k < std::min (e + 21, n); ++k)
            if (voicedAt (f, (std::size_t) k))
                reference = std::max (reference, f.levelDb[(std::size_t) k]);
        if (reference <= noLevel)
            reference = f.loudLevelDb;

        bursts.push_back ({ (std::int32_t) start, (std::int32_t) (e + 1), peak, peak - reference });
    }

    return bursts;
}

std::shared_ptr<const GainEventMap> computeConsonantMap (std::shared_ptr<const CleanupFeatures> features,
                                                         const CleanToolSettings& settings, std::int32_t picked)
{
    if (features == nullptr)
        return startMap (nullptr, 0.0f, false, 0);

    const auto& f = *features;
    const auto n = (std::int64_t) f.above2kDb.size();
    auto map = startMap (&f, consonantBandByVoice[voiceTableIndex (voiceFor (f, picked))], true, (std::size_t) n);

    const auto bursts = findConsonantBursts (f);
    if (bursts.empty())
        return finish (map);

    float reference = -12.0f;
    // With eight or more bursts the threshold follows the recording's upper median prominence;
    // with fewer, a fixed -12 dB is used.
    if (bursts.size() >= 8)
    {
        std::vector<float> prominences;
        prominences.reserve (bursts.size());
        for (const auto& b : bursts)
            prominences.push_back (b.prominenceDb);
        reference = upperMedian (prominences);
    }

    const float s = std::clamp (settings.A, 0.0f, 100.0f);
    const float reduction = std::clamp (settings.B, 0.0f, 20.0f);
    if (! (reduction > 0.0f))
        return finish (map);

    // Half the reduction for a burst that only just counts, all of it from
    // 6 dB above the line.
    const float line = reference + 9.0f - 0.12f * s;
    auto& r = map->reductionDb;
    for (const auto& b : bursts)
    {
        const float t = b.prominenceDb;
        if (t <= line || t < -20.0f)
            continue;

        // Example with a 10 dB reduction: a burst 3 dB over the line gets 10 x (0.25 + 0.5) = 7.5
        // dB. At 6 dB or more over the line it gets the full 10 dB.
        const float amount = reduction * std::clamp ((t - line) / 12.0f + 0.5f, 0.5f, 1.0f);
        for (auto k = b.start; k < b.end; ++k)
            raiseTo (r, k, amount);
        raiseTo (r, (std::int64_t) b.start - 1, amount / 2.0f);
        raiseTo (r, b.end, amount / 2.0f);
    }

    return finish (map);
}

} // namespace vellora
