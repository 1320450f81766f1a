#include "analysis/SibilanceFeatures.h"

#include "analysis/BiquadSection.h"
#include "analysis/LevelAnalyzer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vellora
{
namespace
{
constexpr std::int64_t blocksPerChunk = 100;
constexpr float quietestLevel = 1e-5f; // at or below this a block reads as silence

/** A damaged sample (NaN or infinite) is measured as silence. */
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= FLT_MAX ? x : 0.0f;
}

/** The block's level as the level analysis writes it: the RMS rounded to
    float first, then its logarithm in float.
*/
float blockLevel (double sum, std::int64_t count, int channels) noexcept
{
    const auto rms = static_cast<float> (std::sqrt (sum / (double) std::max<std::int64_t> (1, count * channels)));
    return rms > quietestLevel ? 20.0f * std::log10 (rms) : LevelAnalyzer::silenceDb;
}
} // namespace

SibilanceFeatures computeSibilanceFeatures (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                            double sampleRate, std::int32_t blockSize, double aboveHz,
                                            const StopQuery& stop)
{
    // Without a block size no block would ever close.
    if (blockSize < 1)
        return {};

    const int c = std::max (1, channels);
    const std::int64_t block = blockSize;
    const auto chunk = block * blocksPerChunk;

    struct Filter
    {
        BiquadSection first, second;
    };
    std::vector<Filter> filters ((size_t) c);
    for (auto& f : filters)
    {
        designButterworthSection (f.first, sampleRate, aboveHz, butterworthQ1);
        designButterworthSection (f.second, sampleRate, aboveHz, butterworthQ2);
    }

    SibilanceFeatures levels;
    if (length > 0)
        levels.reserve ((size_t) ((length + block - 1) / block));

    std::vector<std::vector<float>> buffers ((size_t) c, std::vector<float> ((size_t) std::min (chunk, std::max<std::int64_t> (length, 1))));
    std::vector<float*> pointers ((size_t) c);
    for (size_t ch = 0; ch < buffers.size(); ++ch)
        pointers[ch] = buffers[ch].data();

    double sum = 0.0;
    std::int64_t count = 0;

    for (std::int64_t position = 0; position < length; position += chunk)
    {
        if (stop && stop())
            return {};

        const auto n = (std::int32_t) std::min (chunk, length - position);
        reader (position, n, pointers.data(), c);

        for (std::int32_t i = 0; i < n; ++i)
        {
            // Channel by channel, in the order the level analysis adds them up.
            for (int ch = 0; ch < c; ++ch)
            {
                auto& f = filters[(size_t) ch];
                const float u = f.second.process (f.first.process (finiteOrZero (pointers[(size_t) ch][i])));
                sum += static_cast<double> (u) * u;
            }

            if (++count >= block)
            {
                levels.push_back (blockLevel (sum, count, c));
                sum = 0.0;
                count = 0;
            }
        }
    }

    if (count > 0)
        levels.push_back (blockLevel (sum, count, c));
    return levels;
}

} // namespace vellora
