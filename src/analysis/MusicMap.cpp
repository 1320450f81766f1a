/*
 * Reads the music map back at any sample position and gives the band layout that both detection
 * and reading share.
 */
#include "analysis/MusicMap.h"

#include <algorithm>
#include <cmath>

namespace vellora
{
namespace
{
constexpr int binsOnePerBand = 48;
constexpr double bandsPerOctave = 16.0;
} // namespace

void MusicMap::valuesAt (std::int64_t position, float* shares) const noexcept
{
    const auto bands = (std::size_t) numBands();
    const auto hopSamples = std::max<std::int32_t> (hop, 1);
    // Never reads past values even when it holds fewer frames than `frames` says. With no bands,
    // nothing is written.
    const auto frameCount = std::min<std::int64_t> (frames, (std::int64_t) (bands == 0 ? 0 : values.size() / bands));
    if (bands == 0)
        return;
    if (frameCount <= 0)
    {
        std::fill (shares, shares + bands, 0.0f);
        return;
    }

    // E.g. hop 1024 and position 1536 give t = 1.5, the mean of frames 1 and 2. Negative positions
    // hold frame 0.
    const auto t = std::clamp ((double) position / (double) hopSamples, 0.0, (double) (frameCount - 1));
    const auto l = (std::int64_t) std::floor (t);
    const auto l2 = std::min (l + 1, frameCount - 1);
    const auto f = t - (double) l;
    const auto* a = values.data() + (std::size_t) l * bands;
    const auto* b = values.data() + (std::size_t) l2 * bands;
    for (std::size_t i = 0; i < bands; ++i)
        shares[i] = (float) (((double) a[i] * (1.0 - f) + (double) b[i] * f) / 255.0);
}

// For n = 2048 there are 1025 bins: centres 0..47, then j = 1..70 while 48·2^(j/16) < 1024, then
// 1024, so 119 bands.
std::vector<float> MusicMap::bandCentresFor (std::int32_t fftSize)
{
    const auto bins = std::max (fftSize / 2 + 1, 1);
    const auto last = (double) (bins - 1);
    std::vector<float> centres;
    for (int i = 0; i < std::min (binsOnePerBand, bins); ++i)
        centres.push_back ((float) i);
    for (int j = 1;; ++j)
    {
        const auto x = binsOnePerBand * std::pow (2.0, j / bandsPerOctave);
        // Written as a negated test so that a NaN also ends the loop.
        if (! (x < last))
            break;
        centres.push_back ((float) std::min (x, last));
    }
    // The last bin is added unless the first loop already reached it, as for tiny sizes like
    // fftSize 2.
    if (centres.empty() || centres.back() != (float) last)
        centres.push_back ((float) last);
    return centres;
}

} // namespace vellora
