/*
 * Turns a bleed profile's per-block margins into sample ranges where only the other speaker's leak
 * is heard. Each block is judged this speaker's own or not. Dense runs of own blocks, widened,
 * become speech, and loud predicted leak, widened, becomes the other speaker; both markings go
 * through FrameMarks, so each widening costs two writes. Runs of the other speaker without speech
 * become sample stretches, and close stretches with no speech between them are merged.
 */
#include "analysis/BleedMap.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr double defaultSensitivity = 50.0;
// At the default sensitivity of 50 the own-block threshold is 50 x 0.12 + 4 = 10 dB.
constexpr double lowestMarginDb = 4.0, marginDbPerPercent = 0.12;   // 4 dB at 0 %, 16 dB at 100 %
constexpr double bandMarginExtraDb = 4.0;     // the third-best band must stand this much further out
constexpr double speechHalfSeconds = 0.025, speechNeedSeconds = 0.03;
constexpr double speechBeforeSeconds = 0.1, speechAfterSeconds = 0.2;
constexpr float otherSpeakerAboveFloorDb = 6.0f;
constexpr double otherBeforeSeconds = 0.03, otherAfterSeconds = 0.25;
constexpr double shortestStretchSeconds = 0.06;
constexpr double longestJoinedGapSeconds = 1.0;

// Durations become whole blocks by rounding: at 100 blocks a second, 0.025 s gives 3, because
// lround rounds halves away from zero.
std::int64_t frames (double seconds, double fps) { return std::lround (seconds * fps); }

/** Frames marked by ranges [from, to], both ends included, added through a running count. */
class FrameMarks
{
public:
    // The extra slot holds the decrement of a range that ends on the last frame.
    explicit FrameMarks (std::int64_t n) : starts ((std::size_t) n + 1, 0) {}

    // Expects 0 <= from <= to < n; overlapping ranges simply stack, and flags() counts any
    // positive total as marked.
    void mark (std::int64_t from, std::int64_t to)
    {
        ++starts[(std::size_t) from];
        --starts[(std::size_t) to + 1];
    }

    /** One flag per frame: marked by any range. */
    std::vector<std::uint8_t> flags() const
    {
        std::vector<std::uint8_t> out (starts.size() - 1);
        std::int64_t open = 0;
        for (std::size_t f = 0; f < out.size(); ++f)
        {
            open += starts[f];
            out[f] = open > 0 ? 1 : 0;
        }
        return out;
    }

private:
    std::vector<std::int32_t> starts;
};
} // namespace

BleedMap computeBleedMap (const BleedProfile& profile, std::int32_t samplesPerFrame, std::int64_t length,
                          double sampleRate, const BleedSettings& settings)
{
    BleedMap out;
    out.samplesPerFrame = samplesPerFrame;
    const auto n = (std::int64_t) profile.ownMarginDb.size();
    // Bad input, or a leak vector shorter than the margins, gives an empty map that still carries
    // samplesPerFrame.
    if (! profile.valid || n == 0 || samplesPerFrame < 1 || length <= 0 || ! (sampleRate > 0.0)
        || (std::int64_t) profile.leakAboveFloorDb.size() < n)
        return out;

    const auto bs = (std::int64_t) samplesPerFrame;
    const auto fps = sampleRate / (double) bs;
    const auto sensitivity = std::isnan (settings.sensitivity) ? defaultSensitivity : std::clamp ((double) settings.sensitivity, 0.0, 100.0);
    const auto threshold = sensitivity * marginDbPerPercent + lowestMarginDb;
    const auto useBands = (std::int64_t) profile.bandMarginDb.size() == n;

    // This speaker's own blocks, and how many there are before each.
    std::vector<std::int64_t> ownBefore ((std::size_t) n + 1, 0);
    for (std::int64_t f = 0; f < n; ++f)
    {
        // A block is own when the broad margin clears the threshold, or when the third-best band
        // margin clears it by a further 4 dB (14 dB at sensitivity 50).
        const auto own = profile.ownMarginDb[(std::size_t) f] >= threshold
                         || (useBands && profile.bandMarginDb[(std::size_t) f] >= threshold + bandMarginExtraDb);
        ownBefore[(std::size_t) f + 1] = ownBefore[(std::size_t) f] + (own ? 1 : 0);
    }

    // Speech: own blocks among enough others, with the start and tail of the word protected.
    const auto half = std::max<std::int64_t> (1, frames (speechHalfSeconds, fps));
    const auto need = std::max<std::int64_t> (2, frames (speechNeedSeconds, fps));
    const auto before = frames (speechBeforeSeconds, fps), after = frames (speechAfterSeconds, fps);
    FrameMarks speechMarks (n);
    for (std::int64_t f = 0; f < n; ++f)
    {
        // Only own blocks can start speech, and ownBefore gives the own blocks in [from, to] in
        // one subtraction. At 100 blocks a second, half and need are both 3, so 3 own blocks among
        // 7 mark 10 blocks before through 20 after.
        if (ownBefore[(std::size_t) f + 1] == ownBefore[(std::size_t) f])
            continue;
        const auto from = std::max<std::int64_t> (0, f - half), to = std::min (f + half, n - 1);
        if (ownBefore[(std::size_t) to + 1] - ownBefore[(std::size_t) from] >= need)
            speechMarks.mark (std::max<std::int64_t> (0, f - before), std::min (f + after, n - 1));
    }
    const auto speech = speechMarks.flags();

    // The other speaker: the leak well above the floor, its onset and its room tail.
    const auto otherBefore = frames (otherBeforeSeconds, fps), otherAfter = frames (otherAfterSeconds, fps);
    FrameMarks otherMarks (n);
    for (std::int64_t f = 0; f < n; ++f)
        if (profile.leakAboveFloorDb[(std::size_t) f] >= otherSpeakerAboveFloorDb)
            otherMarks.mark (std::max<std::int64_t> (0, f - otherBefore), std::min (f + otherAfter, n - 1));
    const auto other = otherMarks.flags();

    // Prefix counts of speech blocks, used to test the gap between two stretches for speech.
    std::vector<std::int64_t> speechBefore ((std::size_t) n + 1, 0);
    for (std::int64_t f = 0; f < n; ++f)
        speechBefore[(std::size_t) f + 1] = speechBefore[(std::size_t) f] + speech[(std::size_t) f];

    const auto shortest = frames (shortestStretchSeconds, fps);
    const auto longestGap = std::llround (sampleRate * longestJoinedGapSeconds);
    const auto toSample = [&] (std::int64_t frame) { return std::min (length, frame * bs); };

    for (std::int64_t f = 0; f < n;)
    {
        if (other[(std::size_t) f] == 0 || speech[(std::size_t) f] != 0)
        {
            ++f;
            continue;
        }
        auto e = f;
        while (e < n && other[(std::size_t) e] != 0 && speech[(std::size_t) e] == 0)
            ++e;
        const auto start = toSample (f), end = toSample (e);
        // Runs shorter than 60 ms are dropped and never join a neighbour. toSample clips both ends
        // at length, so a run lying past the end comes out empty and is dropped too.
        if (e - f >= shortest && start < end)
        {
            if (! out.stretches.empty())
            {
                auto& previous = out.stretches.back();
                // The previous end is turned back into a block to look for speech in between. At
                // 100 blocks a second, a stretch ending at block 200 and the next starting at
                // block 250 merge unless blocks 200 .. 249 hold speech.
                const auto gapFrom = std::min (previous.second / bs, n), gapTo = std::min (start / bs, n);
                const auto speechInGap = gapTo > gapFrom && speechBefore[(std::size_t) gapTo] > speechBefore[(std::size_t) gapFrom];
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
