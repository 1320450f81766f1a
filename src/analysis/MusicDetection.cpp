/*
 * Finds a music bed by reading the recording once as mono hops, turning each pair of hops into a
 * windowed spectrum and keeping the last 2·reach+1 spectra in a ring. Analysis runs reach frames
 * ahead of the frame being judged, so the pause frames around it already sit in PauseFrameSearch
 * and in the ring. Each judged frame takes the median spectrum of its most alike pause frames,
 * turns it into per-bin music shares and stores their band means as bytes. Pause frames add paired
 * music and total levels. At the end a per-bin level histogram gives the noise floor, the verdict
 * is taken, and the values are cleared unless music was found.
 */
#include "analysis/MusicDetection.h"

#include "analysis/BinMedian.h"
#include "analysis/HannWindow.h"
#include "analysis/LevelPercentile.h"
#include "analysis/PauseFrameSearch.h"
#include "analysis/RealFft.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellora
{
namespace
{
// Sample rates above this use 4096-sample frames instead of 2048.
constexpr double highRate = 60000.0;
// How far on each side of a frame its alike pause frames are looked for.
constexpr double searchSeconds = 30.0;
constexpr int energyBands = 16;
// The top band edge is the lower of 0.45 × rate and 8 kHz, e.g. 7200 Hz at 16 kHz.
constexpr double energyLowHz = 80.0, energyTopHz = 8000.0, energyTopShare = 0.45;
// A frame with fewer alike pause frames than this keeps all its values at 0.
constexpr int fewestAlike = 5;
// The energy arrays are handed straight to PauseFrameSearch, and at most mostAlike rows go to
// medianAcrossRows, which must fit within medianRowsMost.
static_assert (PauseFrameSearch::bands == energyBands && PauseFrameSearch::mostAlike <= medianRowsMost);
// One-dB cells: cell = floor(dB) + 160, clamped to 0..199.
constexpr int histogramCells = 200, histogramOffsetDb = 160;
constexpr int stopEvery = 256;
constexpr std::size_t fewestPauseFrames = 50;
constexpr double aboveFloorDb = 3.0, explainedWithinDb = 3.0, musicAboveFloorDb = 1.0;
// Added to each bin's floor cell when it is turned back into a level: half a cell plus
// hannPowerDb.
constexpr double floorPercentile = 0.1, floorCellCentre = 0.5, hannPowerDb = 7.0;

/** The frames of the recording as the pass sees them: mono, one hop of
    samples at a time, so each sample is read once.
*/
class MonoBlocks
{
public:
    // Channel counts below 1 become 1, and each channel gets its own hop-sized buffer for the
    // reader to fill.
    MonoBlocks (const RecordingReader& r, std::int32_t c, std::int64_t len, std::int32_t hopSamples)
        : reader (r), channels (std::max<std::int32_t> (c, 1)), length (len), hop (hopSamples),
          buffers ((std::size_t) channels, std::vector<float> ((std::size_t) hop)),
          pointers ((std::size_t) channels)
    {
        for (std::size_t i = 0; i < buffers.size(); ++i)
            pointers[i] = buffers[i].data();
    }

    /** Block j = samples [j hop, (j + 1) hop), silence outside the recording. */
    void read (std::int64_t j, float* mono)
    {
        // Zero first so anything past the recording's end, or a block before sample 0, stays
        // silent.
        std::fill (mono, mono + hop, 0.0f);
        const auto from = std::max<std::int64_t> (j * hop, 0);
        // The last block is read only up to length, and the rest of it stays zero.
        const auto to = std::min (length, (j + 1) * hop);
        if (from >= to)
            return;
        const auto count = (std::int32_t) (to - from);
        reader (from, count, pointers.data(), channels);
        // Counted as frames times channels, which the stop cadence in detectMusic measures
        // against.
        samplesRead += (std::int64_t) count * channels;
        const auto offset = from - j * hop;
        // Channels are averaged, not summed, so mono level does not grow with the channel count.
        const auto scale = 1.0f / (float) channels;
        for (std::int32_t i = 0; i < count; ++i)
        {
            float sum = 0.0f;
            for (std::int32_t c = 0; c < channels; ++c)
                sum += buffers[(std::size_t) c][(std::size_t) i];
            mono[offset + i] = sum * scale;
        }
    }

    /** Samples (frames times channels) read so far. */
    std::int64_t getSamplesRead() const noexcept { return samplesRead; }

private:
    const RecordingReader& reader;
    std::int32_t channels;
    std::int64_t length;
    std::int32_t hop;
    std::vector<std::vector<float>> buffers;
    std::vector<float*> pointers;
    std::int64_t samplesRead = 0;
};
} // namespace

// Bins at or below the estimate give 1 because rise is 0. With magnitude 2 and estimate 1, a = 1
// and rise = 2, so 1 / (1 + 4) = 0.2. A zero magnitude gives 0.
float musicShareOf (float magnitude, float estimate) noexcept
{
    const auto a = std::min (magnitude, estimate);
    const auto rise = 2.0f * (magnitude - a);
    // The max keeps a zero magnitude from dividing 0 by 0.
    return a * a / std::max (1e-20f, a * a + rise * rise);
}

std::shared_ptr<const MusicMap> detectMusic (const RecordingReader& reader, std::int32_t channels, std::int64_t length,
                                             double sampleRate, const std::vector<std::uint8_t>& labels,
                                             std::int32_t maskBlock, const StopQuery& stop)
{
    // Rates that are not finite or not positive fall back to 48 kHz.
    const auto rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    auto map = std::make_shared<MusicMap>();
    const auto n = rate > highRate ? 4096 : 2048;
    const auto hop = n / 2;
    const auto bins = n / 2 + 1;
    map->fftSize = n;
    map->hop = hop;
    // One frame per hop plus one, e.g. 48000 samples at hop 1024 give 46 + 1 = 47 frames, the last
    // centred on sample 47104.
    map->frames = (std::int32_t) (std::max<std::int64_t> (length, 0) / hop + 1);
    map->bandCentres = MusicMap::bandCentresFor (n);
    const auto frames = (std::int64_t) map->frames;
    const auto bands = (std::size_t) map->numBands();
    // Zero from the start, so frames skipped for too few alike pauses read as no music.
    map->values.assign ((std::size_t) frames * bands, 0);

    // At 48 kHz with hop 1024, reach is round(1406.25) = 1406 frames and apart is round(46.875) =
    // 47 frames.
    const auto reach = std::max<std::int64_t> (std::llround (searchSeconds * rate / hop), 1);
    const auto ringRows = (std::size_t) (2 * reach + 1);
    const auto apart = std::max<std::int64_t> (std::llround (rate / hop), 1);
    const auto block = std::max<std::int32_t> (maskBlock, 1);

    // The 16 energy bands frames are compared by, 80 Hz to 8 kHz.
    std::array<std::int32_t, energyBands + 1> edges {};
    const auto top = std::min (energyTopShare * rate, energyTopHz);
    for (int i = 0; i <= energyBands; ++i)
    {
        const auto hz = energyLowHz * std::pow (top / energyLowHz, (double) i / energyBands);
        // Log-spaced edges turned into bins and clamped to 1..n/2, e.g. 80 Hz at 48 kHz with n =
        // 2048 gives bin round(3.41) = 3.
        edges[(std::size_t) i] = std::clamp ((std::int32_t) std::lround (hz * n / rate), 1, n / 2);
    }

    // The bins each band's value is the mean over.
    std::vector<std::int32_t> bandFirst (bands), bandLast (bands);
    const auto& centres = map->bandCentres;
    for (std::size_t l = 0; l < bands; ++l)
    {
        // Band l covers the bins between the midpoints to its neighbouring centres. One-bin-apart
        // centres such as 5 give ceil(4.5)..floor(5.5), which is bin 5 alone.
        const double lower = l == 0 ? centres[l] : 0.5 * (centres[l - 1] + centres[l]);
        const double upper = l + 1 == bands ? centres[l] : 0.5 * (centres[l] + centres[l + 1]);
        auto from = std::clamp ((std::int32_t) std::ceil (lower), 0, bins - 1);
        auto to = std::clamp ((std::int32_t) std::floor (upper), 0, bins - 1);
        // When no whole bin lies between the midpoints, the band takes the bin nearest its centre.
        if (std::ceil (lower) > std::floor (upper))
            from = to = std::clamp ((std::int32_t) std::lround (centres[l]), 0, bins - 1);
        bandFirst[l] = from;
        bandLast[l] = to;
    }

    RealFft transform (n);
    const auto window = makeHannWindow (n, false);
    MonoBlocks blocks (reader, channels, length, hop);
    std::vector<float> frame ((std::size_t) n), previous ((std::size_t) hop, 0.0f), re ((std::size_t) bins),
        im ((std::size_t) bins);
    // Row f mod ringRows holds frame f's magnitudes. Frames f − reach to f + reach fall on
    // distinct rows, so nothing needed is overwritten.
    std::vector<float> ring (ringRows * (std::size_t) bins);
    std::vector<std::array<float, energyBands>> energy ((std::size_t) frames);

    // Frame f is a pause when the label of its centre says so.
    std::vector<bool> pause ((std::size_t) frames, false);
    for (std::int64_t f = 0; f < frames; ++f)
    {
        // The label is found from the frame's centre sample. Frames whose label lies past the end
        // of labels are not pauses.
        const auto label = (f * hop) / block;
        pause[(std::size_t) f] = label < (std::int64_t) labels.size() && labels[(std::size_t) label] == 0;
    }
    PauseFrameSearch search (pause);
    // Cell after cell, bin after bin: neighbouring bins of a frame mostly fall
    // in the same or nearby cells, so their counts sit close together.
    std::vector<std::int32_t> histogram ((std::size_t) bins * histogramCells, 0);
    // counted is the number of non-silent frames in the histogram. analysedUpTo is the last frame
    // analysed.
    std::int64_t counted = 0, analysedUpTo = -1;

    const auto analyse = [&] (std::int64_t f)
    {
        // Frame f spans blocks f - 1 and f.
        std::copy (previous.begin(), previous.end(), frame.begin());
        blocks.read (f, frame.data() + hop);
        std::copy (frame.begin() + hop, frame.end(), previous.begin());
        transform.forwardWindowed (frame.data(), window.data(), re.data(), im.data());

        float* magnitudes = ring.data() + (std::size_t) (f % (std::int64_t) ringRows) * (std::size_t) bins;
        double total = 0.0;
        for (std::int32_t k = 0; k < bins; ++k)
        {
            const auto power = re[(std::size_t) k] * re[(std::size_t) k] + im[(std::size_t) k] * im[(std::size_t) k];
            magnitudes[k] = std::sqrt (power);
            total += power;
        }
        // Near-silent frames stay out of the histogram so zero padding does not drag the floor
        // down.
        if (total > 1e-12)
        {
            ++counted;
            for (std::int32_t k = 0; k < bins; ++k)
            {
                // E.g. a magnitude of 1e-3 is −60 dB and lands in cell 100.
                const auto cell = std::clamp ((int) std::floor (20.0f * std::log10 (magnitudes[k] + 1e-12f)) + histogramOffsetDb,
                                              0, histogramCells - 1);
                ++histogram[(std::size_t) cell * (std::size_t) bins + (std::size_t) k];
            }
        }

        auto& e = energy[(std::size_t) f];
        double sum = 0.0;
        for (int b = 0; b < energyBands; ++b)
        {
            const auto from = edges[(std::size_t) b];
            // Each band spans at least one bin even when two edges round to the same bin.
            const auto to = std::max (edges[(std::size_t) b] + 1, edges[(std::size_t) b + 1]);
            double band = 0.0;
            for (auto k = from; k < to && k < bins; ++k)
                band += (double) magnitudes[k] * magnitudes[k];
            e[(std::size_t) b] = (float) std::sqrt (band);
            sum += band;
        }
        // Bands are scaled to unit length so the search's dot products compare spectral shape, not
        // level. An all-silent frame is left at zero.
        if (sum > 1e-18)
        {
            const auto scale = (float) (1.0 / std::sqrt (sum));
            for (auto& v : e)
                v *= scale;
        }
        // The search ignores the call unless f is the next pause frame it expects.
        search.add (f, e);
    };

    std::vector<float> musicLevels, totalLevels;
    std::array<std::int64_t, PauseFrameSearch::mostAlike> alike {};
    const float* alikeRows[PauseFrameSearch::mostAlike] {};
    std::vector<float> median ((std::size_t) bins), mask ((std::size_t) bins);

    // Asked every so many frames, and sooner when a wide recording's frames have read much.
    std::int64_t readWhenAsked = 0;
    for (std::int64_t f = 0; f < frames; ++f)
    {
        // Also asked when the samples read since the last ask reach samplesPerRead, which bounds
        // the wait on recordings with many channels.
        if (f % stopEvery == 0 || blocks.getSamplesRead() - readWhenAsked >= samplesPerRead)
        {
            readWhenAsked = blocks.getSamplesRead();
            if (stop && stop())
                return nullptr;
        }

        // Keeps analysis reach frames ahead, so every pause frame up to f + reach is already
        // searchable and still in the ring.
        for (const auto upTo = std::min (f + reach, frames - 1); analysedUpTo < upTo;)
            analyse (++analysedUpTo);

        // The pause frames that sound most like this one, at least a second away.
        const auto found = search.findMostAlike (f, energy[(std::size_t) f], std::max<std::int64_t> (0, f - reach),
                                                 std::min (f + reach, frames - 1), apart, alike);
        // Skipping also means a pause frame without enough alike neighbours adds no levels to the
        // verdict.
        if (found < fewestAlike)
            continue;

        // Their median spectrum is what plays behind this frame.
        for (int j = 0; j < found; ++j)
            alikeRows[j] = ring.data() + (std::size_t) (alike[(std::size_t) j] % (std::int64_t) ringRows) * (std::size_t) bins;
        medianAcrossRows (alikeRows, found, bins, median.data());
        const float* x = ring.data() + (std::size_t) (f % (std::int64_t) ringRows) * (std::size_t) bins;

        double musicPower = 0.0, totalPower = 0.0;
        for (std::int32_t k = 0; k < bins; ++k)
        {
            const auto share = musicShareOf (x[k], median[(std::size_t) k]);
            mask[(std::size_t) k] = share;
            // The share is applied to the magnitude, so share² × x² is the power the estimate
            // accounts for.
            musicPower += (double) share * share * x[k] * x[k];
            totalPower += (double) x[k] * x[k];
        }

        auto* values = map->values.data() + (std::size_t) f * bands;
        for (std::size_t l = 0; l < bands; ++l)
        {
            double sum = 0.0;
            for (auto k = bandFirst[l]; k <= bandLast[l]; ++k)
                sum += mask[(std::size_t) k];
            // E.g. a mean share of 0.5 is stored as lround(127.5) = 128.
            const auto mean = sum / (double) (bandLast[l] - bandFirst[l] + 1);
            values[l] = (std::uint8_t) std::lround (255.0 * std::clamp (mean, 0.0, 1.0));
        }

        // Only pause frames add levels, pushed in pairs so musicLevels[i] and totalLevels[i]
        // belong to the same frame.
        if (pause[(std::size_t) f])
        {
            musicLevels.push_back ((float) (10.0 * std::log10 (musicPower + 1e-20)));
            totalLevels.push_back ((float) (10.0 * std::log10 (totalPower + 1e-20)));
        }
    }

    // The noise floor: the 10th percentile of each bin's level.
    if (counted == 0)
        map->floorDb = -100.0f;
    else
    {
        // The 10th-percentile cell is the first whose running count reaches counted / 10 (at least
        // 1), e.g. 9 of 95 frames.
        const auto need = std::max<std::int64_t> (1, counted / 10);
        double sum = 0.0;
        for (std::int32_t k = 0; k < bins; ++k)
        {
            std::int64_t cumulative = 0;
            int cell = histogramCells;
            for (int c = 0; c < histogramCells; ++c)
            {
                cumulative += histogram[(std::size_t) c * (std::size_t) bins + (std::size_t) k];
                if (cumulative >= need)
                {
                    cell = c;
                    break;
                }
            }
            // Cell c maps to c − 160 + 0.5 + 7 dB, e.g. cell 100 gives −52.5 dB. Per-bin floors
            // are summed as powers.
            sum += std::pow (10.0, (cell - histogramOffsetDb + floorCellCentre + hannPowerDb) / 10.0);
        }
        map->floorDb = (float) (10.0 * std::log10 (sum + 1e-20));
    }

    // The verdict: a music level above the floor that explains most of the louder pauses.
    if (musicLevels.size() >= fewestPauseFrames)
    {
        // The music level is the median over the pause frames that found enough alike neighbours.
        map->musicDb = levelPercentile (musicLevels, 0.5);
        std::size_t louder = 0, explained = 0;
        for (std::size_t i = 0; i < totalLevels.size(); ++i)
            if (totalLevels[i] > map->floorDb + aboveFloorDb)
            {
                // Only pauses more than 3 dB above the floor are judged. One counts as explained
                // when its music level is within 3 dB of its total.
                ++louder;
                if (musicLevels[i] > totalLevels[i] - explainedWithinDb)
                    ++explained;
            }
        map->musicShare = louder >= 1 ? (float) explained / (float) louder : 0.0f;
        // All three must hold. The integer half means 101 pause levels need at least 50 louder
        // ones.
        map->found = map->musicDb > map->floorDb + musicAboveFloorDb && louder >= totalLevels.size() / 2
                  && map->musicShare >= 0.5f;
    }

    // A map without music reads 0 everywhere, as MusicMap promises.
    if (! map->found)
        std::fill (map->values.begin(), map->values.end(), 0);
    return map;
}

} // namespace vellora
