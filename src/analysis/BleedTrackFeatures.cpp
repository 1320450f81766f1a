#include "analysis/BleedTrackFeatures.h"

#include "analysis/HannWindow.h"
#include "analysis/RealFft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vellora
{
namespace
{
constexpr std::int64_t monoBlockFrames = 65536;   // frames read at a time (fewer when wide), and how far back samples are kept
constexpr std::int32_t framesPerStopQuery = 1024;  // of a mono track; fewer per channel
constexpr double lowestBandHz = 150.0, highestBandHz = 8000.0;
constexpr double largeFrameAboveHz = 60000.0;
constexpr double powerFloor = 1e-20;

/** The first FFT bin of each band, and the end of the last band. */
std::array<int, BleedTrackFeatures::bands + 1> bandEdges (int n, double sampleRate)
{
    std::array<int, BleedTrackFeatures::bands + 1> edges {};
    for (int b = 0; b <= BleedTrackFeatures::bands; ++b)
    {
        const auto hz = lowestBandHz * std::pow (highestBandHz / lowestBandHz, (double) b / BleedTrackFeatures::bands);
        edges[(std::size_t) b] = std::clamp ((int) std::lround (hz * n / sampleRate), 1, n / 2);
        if (b > 0)
            edges[(std::size_t) b] = std::max (edges[(std::size_t) b], edges[(std::size_t) b - 1] + 1);
    }
    return edges;
}

/** The mean of a track's channels, read ahead in blocks as the frames need it
    and dropped behind them, so that only about two blocks are ever held. A
    wide track is read fewer frames at a time, so what is read at once stays
    within a read's worth of samples. */
class MonoWindowReader
{
public:
    MonoWindowReader (const RecordingReader& r, std::int32_t numChannels, std::int64_t trackLength)
        : reader (r), channels (numChannels), length (trackLength),
          scratchFrames (readBlockFrames (monoBlockFrames, numChannels)),
          scratch ((std::size_t) numChannels, std::vector<float> ((std::size_t) scratchFrames))
    {
        for (auto& s : scratch)
            pointers.push_back (s.data());
    }

    /** Copies samples [from, from + n) into out, 0 outside the track. */
    void copy (std::int64_t from, int n, float* out)
    {
        while (bufferStart + (std::int64_t) buffer.size() < std::min (from + n, length))
            readBlock();

        if (from - bufferStart > monoBlockFrames)
        {
            const auto drop = std::min<std::int64_t> (from - bufferStart, (std::int64_t) buffer.size());
            buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) drop);
            bufferStart += drop;
        }

        const auto bufferEnd = bufferStart + (std::int64_t) buffer.size();
        for (int i = 0; i < n; ++i)
        {
            const auto p = from + i;
            out[i] = p >= bufferStart && p < bufferEnd ? buffer[(std::size_t) (p - bufferStart)] : 0.0f;
        }
    }

private:
    void readBlock()
    {
        const auto at = bufferStart + (std::int64_t) buffer.size();
        const auto count = (std::int32_t) std::min (scratchFrames, length - at);
        reader (at, count, pointers.data(), channels);

        const auto scale = 1.0f / (float) channels;
        const auto old = buffer.size();
        buffer.resize (old + (std::size_t) count);
        for (std::int32_t i = 0; i < count; ++i)
        {
            float sum = 0.0f;
            for (const auto& s : scratch)
                sum += std::isfinite (s[(std::size_t) i]) ? s[(std::size_t) i] : 0.0f;
            buffer[old + (std::size_t) i] = sum * scale;
        }
    }

    const RecordingReader& reader;
    std::int32_t channels;
    std::int64_t length;
    std::int64_t scratchFrames;
    std::vector<std::vector<float>> scratch;
    std::vector<float*> pointers;
    std::vector<float> buffer;
    std::int64_t bufferStart = 0;
};
} // namespace

BleedTrackFeatures bleedTrackFeatures (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                       double sampleRate, double framePeriod, const StopQuery& stop)
{
    BleedTrackFeatures out;
    out.framePeriod = framePeriod;
    if (length <= 0 || ! (sampleRate > 0.0) || ! (framePeriod > 0.0) || ! std::isfinite (framePeriod))
        return out;

    const auto frames = std::floor ((double) length / sampleRate / framePeriod);
    out.frameCount = (std::int32_t) std::min (frames, (double) std::numeric_limits<std::int32_t>::max() / BleedTrackFeatures::bands);
    out.bandLevels.assign ((std::size_t) out.frameCount * BleedTrackFeatures::bands, BleedTrackFeatures::notMeasuredDb);
    if (out.frameCount <= 0)
        return out;

    const int n = sampleRate > largeFrameAboveHz ? 2048 : 1024;
    const auto window = makeHannWindow (n, false);
    double windowPower = 0.0;
    for (auto w : window)
        windowPower += (double) w * w;
    const auto scale = 2.0 / ((double) n * windowPower);
    const auto edges = bandEdges (n, sampleRate);

    RealFft transform (n);
    std::vector<float> samples ((std::size_t) n), re ((std::size_t) n / 2 + 1), im ((std::size_t) n / 2 + 1);
    MonoWindowReader mono (reader, std::max (1, channels), length);

    // Asked after as many samples read whatever the channel count: a wide
    // track's frames each read as much as many of a mono one's.
    const auto framesPerQuery = std::max (1, framesPerStopQuery / std::max (1, channels));
    for (std::int32_t f = 0; f < out.frameCount; ++f)
    {
        if (f % framesPerQuery == 0 && stop && stop())
            return out;

        const auto centre = std::llround ((f + 0.5) * framePeriod * sampleRate);
        mono.copy (centre - n / 2, n, samples.data());
        transform.forwardWindowed (samples.data(), window.data(), re.data(), im.data());

        auto* levels = out.bandLevels.data() + (std::size_t) f * BleedTrackFeatures::bands;
        for (int b = 0; b < BleedTrackFeatures::bands; ++b)
        {
            double power = 0.0;
            // Bands pushed past the last bin at very low rates hold nothing.
            for (int k = edges[(std::size_t) b]; k < std::min (edges[(std::size_t) b + 1], n / 2 + 1); ++k)
                power += (double) re[(std::size_t) k] * re[(std::size_t) k] + (double) im[(std::size_t) k] * im[(std::size_t) k];
            levels[b] = (float) (10.0 * std::log10 (power * scale + powerFloor));
        }
    }
    return out;
}

std::vector<float> sumBandLevels (const BleedTrackFeatures& features)
{
    std::vector<float> out ((std::size_t) features.frameCount);
    for (std::int32_t f = 0; f < features.frameCount; ++f)
    {
        const auto* levels = features.frame (f);
        double power = 0.0;
        for (int b = 0; b < BleedTrackFeatures::bands; ++b)
            power += std::pow (10.0, levels[b] / 10.0);
        out[(std::size_t) f] = (float) (10.0 * std::log10 (power + powerFloor));
    }
    return out;
}

float framePercentile (std::vector<float> values, double fraction)
{
    if (values.empty())
        return BleedTrackFeatures::notMeasuredDb;
    const auto last = (double) values.size() - 1.0;
    const auto position = fraction * last;
    const auto index = (std::size_t) (position > 0.0 ? std::min (position, last) : 0.0); // NaN reads as 0
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
    return values[index];
}

} // namespace vellora
