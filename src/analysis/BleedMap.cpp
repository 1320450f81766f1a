#include "analysis/BleedMap.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr double defaultSensitivity = 50.0;
constexpr double lowestMarginDb = 4.0, marginDbPerPercent = 0.12;   // 4 dB at 0 %, 16 dB at 100 %
constexpr double bandMarginExtraDb = 4.0;     // the third-best band must stand this much further out
constexpr double speechHalfSeconds = 0.025, speechNeedSeconds = 0.03;
constexpr double speechBeforeSeconds = 0.1, speechAfterSeconds = 0.2;
constexpr float otherSpeakerAboveFloorDb = 6.0f;
constexpr double otherBeforeSeconds = 0.03, otherAfterSeconds = 0.25;
constexpr double shortestStretchSeconds = 0.06;
constexpr double longestJoinedGapSeconds = 1.0;

std::int64_t frames (double seconds, double fps) { return std::lround (seconds * fps); }

/** Flags frames of ranges [from, to] given in increasing order of both ends,
    touching each frame once. */
class RangeFill
{
public:
    explicit RangeFill (std::vector<std::uint8_t>& frameFlags) : flags (frameFlags) {}

    void fill (std::int64_t from, std::int64_t to)
    {
        for (auto f = std::max (from, filledTo + 1); f <= to; ++f)
            flags[(std::size_t) f] = 1;
        filledTo = std::max (filledTo, to);
    }

private:
    std::vector<std::uint8_t>& flags;
    std::int64_t filledTo = -1;
};
} // namespace

BleedMap computeBleedMap (const BleedProfile& profile, std::int32_t samplesPerFrame, std::int64_t length,
                          double sampleRate, const BleedSettings& settings)
{
    BleedMap out;
    out.samplesPerFrame = samplesPerFrame;
    const auto n = (std::int64_t) profile.ownMarginDb.size();
    if (! profile.valid || n == 0 || samplesPerFrame < 1 || length <= 0 || ! (sampleRate > 0.0)
        || (std::int64_t) profile.leakAboveFloorDb.size() < n)
        return out;

    const auto bs = (std::int64_t) samplesPerFrame;
    const auto fps = sampleRate / (double) bs;
    const auto sensitivity = std::isnan (settings.sensitivity) ? defaultSensitivity : std::clamp ((double) settings.sensitivity, 0.0, 100.0);
    const auto threshold = sensitivity * marginDbPerPercent + lowestMarginDb;
    const auto useBands = (std::int64_t) profile.bandMarginDb.size() == n;

    // This speaker's own blocks: standing far enough above the predicted leak.
    const auto own = [&] (std::int64_t f)
    {
        return profile.ownMarginDb[(std::size_t) f] >= threshold
               || (useBands && profile.bandMarginDb[(std::size_t) f] >= threshold + bandMarginExtraDb);
    };

    // Speech: own blocks among enough others, with the start and tail of the word
    // protected. The own blocks around each block are counted as the window slides.
    const auto half = std::max<std::int64_t> (1, frames (speechHalfSeconds, fps));
    const auto need = std::max<std::int64_t> (2, frames (speechNeedSeconds, fps));
    const auto before = frames (speechBeforeSeconds, fps), after = frames (speechAfterSeconds, fps);
    std::vector<std::uint8_t> speech ((std::size_t) n, 0);
    {
        RangeFill marks (speech);
        std::int64_t ownAround = 0;
        for (std::int64_t f = 0; f <= std::min (half, n - 1); ++f)
            ownAround += own (f) ? 1 : 0;
        for (std::int64_t f = 0; f < n; ++f)
        {
            if (ownAround >= need && own (f))
                marks.fill (std::max<std::int64_t> (0, f - before), std::min (f + after, n - 1));
            if (f + half + 1 < n && own (f + half + 1))
                ++ownAround;
            if (f - half >= 0 && own (f - half))
                --ownAround;
        }
    }

    // The other speaker: the leak well above the floor, its onset and its room tail.
    const auto otherBefore = frames (otherBeforeSeconds, fps), otherAfter = frames (otherAfterSeconds, fps);
    std::vector<std::uint8_t> other ((std::size_t) n, 0);
    {
        RangeFill marks (other);
        for (std::int64_t f = 0; f < n; ++f)
            if (profile.leakAboveFloorDb[(std::size_t) f] >= otherSpeakerAboveFloorDb)
                marks.fill (std::max<std::int64_t> (0, f - otherBefore), std::min (f + otherAfter, n - 1));
    }

    // Runs of the other speaker without speech, long enough, joined to the
    // previous mark when close to it with no speech between.
    const auto shortest = frames (shortestStretchSeconds, fps);
    const auto longestGap = std::llround (sampleRate * longestJoinedGapSeconds);
    const auto toSample = [&] (std::int64_t frame) { return std::min (length, frame * bs); };
    std::int64_t lastSpeech = -1;   // the last speech frame before f

    for (std::int64_t f = 0; f < n;)
    {
        if (other[(std::size_t) f] == 0 || speech[(std::size_t) f] != 0)
        {
            if (speech[(std::size_t) f] != 0)
                lastSpeech = f;
            ++f;
            continue;
        }
        auto e = f;
        while (e < n && other[(std::size_t) e] != 0 && speech[(std::size_t) e] == 0)
            ++e;
        const auto start = toSample (f), end = toSample (e);
        if (e - f >= shortest && start < end)
        {
            if (! out.stretches.empty())
            {
                auto& previous = out.stretches.back();
                const auto speechInGap = lastSpeech >= previous.second / bs;
                if (start - previous.second <= longestGap && ! speechInGap)
                {
                    previous.second = end;
                    f = e;
                    continue;
                }
            }
            out.stretches.emplace_back (start, end);
        }
        f = e;
    }
    return out;
}

} // namespace vellora
