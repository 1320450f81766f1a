/*
 * Splits off one band of the input with a linear-phase Kaiser low-pass and turns that band down
 * wherever the shared gain event map asks, reading its input through stageInput so that each
 * output sample can see half a filter on either side. The constructor picks the event margins and
 * the fade length, designs the taps, padded with zeros to whole granules, and calls prepare().
 * process() cuts a call into pieces no longer than blockCapacity. processPiece() fills the
 * per-sample gain and listen-window buffers and then runs the filter only on batches that need it.
 */
#include "render/GainEventStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kaiserBeta = 5.65;
constexpr double kaiserLengthFactor = 3.62;  // taps x width / rate for about 60 dB at this beta
constexpr double narrowestTransitionHz = 5.0;
constexpr double pi = 3.14159265358979323846;

// Largest piece processed at once when prepare() was not called.
constexpr std::int32_t defaultBlock = 4096;

/** The modified Bessel function of the first kind, order 0, from its power series. */
double besselI0 (double x)
{
    // Sums ((x/2)^k / k!)^2: each pass multiplies term by half / k, which turns (x/2)^(k-1)/(k-1)!
    // into (x/2)^k/k!.
    double sum = 0.0, term = 1.0;
    const double half = x / 2.0;
    for (int k = 0; k < 50; ++k)
    {
        if (k > 0)
            term *= half / k;
        sum += term * term;
    }
    return sum;
}
} // namespace

std::vector<float> designKaiserLowPass (double fs, double fc, double tw)
{
    if (! std::isfinite (tw) || tw < narrowestTransitionHz)
        tw = narrowestTransitionHz;

    // The OR with 1 makes the length odd, so the taps have a centre. For example, at 48 kHz with a
    // 100 Hz cutoff the width is max(50, 20) = 50 Hz, which gives ceil(3475.2) = 3476 and then
    // 3477 taps, with m = 1738.
    const auto n = (std::int32_t) std::ceil (fs * kaiserLengthFactor / tw) | 1;
    const auto m = n / 2;
    const double w = fc / fs;
    const double i0Beta = besselI0 (kaiserBeta);

    std::vector<double> h ((std::size_t) n);
    double sum = 0.0;
    for (std::int32_t i = -m; i <= m; ++i)
    {
        // Dividing by m + 1 rather than m keeps r below 1, so the outermost taps keep a small
        // nonzero window.
        const double r = (double) i / (double) (m + 1);
        const double window = besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / i0Beta;
        const double x = 2.0 * pi * w * i;
        const double sinc = i == 0 ? 2.0 * w : 2.0 * w * std::sin (x) / x;
        h[(std::size_t) (i + m)] = sinc * window;
        sum += sinc * window;
    }

    // Each tap is divided by the sum, so the taps add up to 1 and the response is unity at 0 Hz.
    std::vector<float> taps ((std::size_t) n);
    for (std::size_t i = 0; i < h.size(); ++i)
        taps[i] = (float) (h[i] / sum);
    return taps;
}

//==============================================================================
GainEventStage::GainEventStage (BlockReader in, double sampleRate, std::int32_t numChannels, std::int64_t sourceLength,
                                std::shared_ptr<const vellora::GainEventMap> eventMap, bool isEnabled, bool isListened)
    : input (in),
      stageInput (in, std::max<std::int32_t> (numChannels, 1), sourceLength),
      map (std::move (eventMap)),
      channels (std::max<std::int32_t> (numChannels, 1)),
      enabled (isEnabled),
      listen (isListened),
      dot (TapDotProduct::forThisProcessor())
{
    // With no map, or an empty event list, the stage stays inactive even when enabled. process()
    // then only copies the input, or writes silence while listened to.
    active = (enabled || listen) && map != nullptr && ! map->events.empty();
    listenActive = active && listen;

    const auto fs = sampleRate;
    const float bandHz = map != nullptr ? map->bandHz : 0.0f;
    const bool upper = map != nullptr && map->upperBand;
    // A band below the frequency gets 20 ms before and 60 ms after each event, 960 and 2880
    // samples at 48 kHz. A band above it gets 5 ms and 10 ms, and the whole signal gets 10 ms and
    // 10 ms.
    if (bandHz > 0.0f && ! upper)
    {
        pre = std::lround (0.02 * fs);
        post = std::lround (0.06 * fs);
    }
    else
    {
        pre = std::lround ((upper ? 0.005 : 0.01) * fs);
        post = std::lround (0.01 * fs);
    }
    // The fade is at most 10 ms and never longer than either margin, and at least 1 sample so the
    // window division never divides by zero. For a plosive at 48 kHz it is min(480, 960, 2880) =
    // 480.
    ramp = std::max<std::int64_t> (std::min ({ (std::int64_t) std::lround (0.01 * fs), pre, post }), 1);

    if (active && bandHz > 0.0f)
    {
        const double f = bandHz;
        taps = designKaiserLowPass (fs, f, upper ? 0.4 * f : std::max (0.5 * f, 20.0));
        half = (std::int32_t) taps.size() / 2;
        const auto granules = ((std::int32_t) taps.size() + TapDotProduct::granule - 1) / TapDotProduct::granule;
        // The padding taps are zeros, so the dot product can read whole granules without changing
        // the sum.
        paddedTaps.assign ((std::size_t) (granules * TapDotProduct::granule), 0.0f);
        std::copy (taps.begin(), taps.end(), paddedTaps.begin());
    }

    pieceOutputs.resize ((std::size_t) channels);
    if (active)
        prepare (defaultBlock);
}

std::int32_t GainEventStage::readSlack() const noexcept
{
    // The dot product reads whole granules of taps, four frames at a time.
    return (std::int32_t) (paddedTaps.size() - taps.size()) + TapDotProduct::batch;
}

void GainEventStage::prepare (std::int32_t maxBlockFrames)
{
    if (! active)
        return;

    // The capacity only grows, so a later call with a smaller block keeps the buffers that earlier
    // blocks need.
    blockCapacity = std::max (blockCapacity, std::max (maxBlockFrames, 1));
    stageInput.prepare ((std::int64_t) blockCapacity + 2 * half + readSlack());
    // Gains are sized one batch larger than a piece, so a partial last batch does not run past the
    // buffer.
    gains.assign ((std::size_t) blockCapacity + TapDotProduct::batch, 1.0f);
    windows.assign ((std::size_t) blockCapacity, 1.0f);
}

float GainEventStage::gainAt (std::int64_t p) const noexcept
{
    if (map == nullptr || map->reductionDb.empty())
        return 1.0f;

    const auto& r = map->reductionDb;
    const double blockLength = std::max (map->hop, 1);
    // Frame k's centre lies at (k + 0.5) x hop. With hop 512, position 1024 gives t ≈ 1.50,
    // halfway between frames 1 and 2: 6 dB and 0 dB there give about 3 dB, a gain of about 0.708.
    const double t = ((double) p + 0.5) / blockLength - 0.5;
    const auto k = (std::int64_t) std::floor (t);
    const auto reductionOf = [&] (std::int64_t i) { return i >= 0 && i < (std::int64_t) r.size() ? r[(std::size_t) i] : 0.0f; };
    const float r0 = reductionOf (k), r1 = reductionOf (k + 1);
    // Frames outside the table count as no reduction. Returning exactly 1 here lets processPiece
    // leave those samples as they came in.
    if (r0 <= 0.0f && r1 <= 0.0f)
        return 1.0f;

    const double db = r0 + (r1 - r0) * (t - (double) k);
    return (float) std::pow (10.0, -db / 20.0);
}

float GainEventStage::listenWindowAt (std::int64_t p, std::size_t& next) const noexcept
{
    // `next` is the first event whose start lies after p + pre; it only moves
    // forward as p does.
    const auto& events = map->events;
    // This relies on the events being sorted by start, and it advances only over events whose
    // start is at or before p + pre.
    while (next < events.size() && events[next].first <= p + pre)
        ++next;

    float window = 0.0f;
    // Only the last two events that have begun by p + pre are checked, and where their margins
    // overlap the larger window wins.
    for (std::size_t back = 1; back <= 2 && back <= next; ++back)
    {
        const auto [start, end] = events[next - back];
        if (p >= start - pre && p < end + post)
        {
            // The window rises from 1/ramp at start - pre to 1 after ramp samples, and falls to
            // 1/ramp at the last sample before end + post.
            const auto reach = std::min ({ ramp, end + post - p, p + pre - start + 1 });
            window = std::max (window, (float) reach / (float) ramp);
        }
    }
    return window;
}

void GainEventStage::process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t numChannels)
{
    const auto m = std::min (channels, numChannels);
    if (count <= 0 || m <= 0)
        return;

    if (! active)
    {
        input (start, count, output, m);
        if (listen)
            for (std::int32_t c = 0; c < m; ++c)
                std::memset (output[c], 0, sizeof (float) * (std::size_t) count);
        return;
    }

    for (std::int32_t done = 0; done < count;)
    {
        // Splitting the call keeps every piece within the buffers reserved by prepare().
        const auto piece = std::min (count - done, blockCapacity);
        for (std::int32_t c = 0; c < m; ++c)
            pieceOutputs[(std::size_t) c] = output[c] + done;
        processPiece (start + done, piece, pieceOutputs.data(), m);
        done += piece;
    }
}

void GainEventStage::processPiece (std::int64_t s, std::int32_t count, float* const* output, std::int32_t m)
{
    // The read spans half a filter on either side of the piece, plus readSlack() more. That slack
    // covers the zero padding and the batch of four rows, which can start past count on a partial
    // last batch.
    const auto* in = stageInput.read (s - half, s + count + half + readSlack());

    // The gain of the band, and while listened to the window around the events.
    bool anyReduction = false;
    for (std::int32_t i = 0; i < count; ++i)
    {
        gains[(std::size_t) i] = gainAt (s + i);
        anyReduction = anyReduction || gains[(std::size_t) i] < 1.0f;
    }

    if (listenActive)
    {
        const auto& events = map->events;
        // Finds the same starting event that listenWindowAt's forward scan would reach, without
        // scanning from the first event.
        auto next = (std::size_t) (std::upper_bound (events.begin(), events.end(), s + pre,
                                                     [] (std::int64_t v, const std::pair<std::int64_t, std::int64_t>& e) {
                                                         return v < e.first;
                                                     })
                                   - events.begin());
        for (std::int32_t i = 0; i < count; ++i)
        {
            const auto w = listenWindowAt (s + i, next);
            windows[(std::size_t) i] = w;
            // When listened to with the tool off, or outside every window, the gain goes back to
            // 1, so events play as recorded.
            if (! enabled || w <= 0.0f)
                gains[(std::size_t) i] = 1.0f;
        }
        // Recomputed because the gains just reset to 1 may have been the only reductions.
        anyReduction = false;
        for (std::int32_t i = 0; i < count && ! anyReduction; ++i)
            anyReduction = gains[(std::size_t) i] < 1.0f;
    }

    for (std::int32_t c = 0; c < m; ++c)
    {
        const float* x = in[c] + half;  // x[i] is the input at s + i
        float* out = output[c];
        // The input is copied first, so every sample whose gain is 1 passes bit for bit.
        std::memcpy (out, x, sizeof (float) * (std::size_t) count);

        if (anyReduction)
        {
            const bool upper = map->upperBand;
            const float* tapRows[TapDotProduct::batch];
            std::fill (std::begin (tapRows), std::end (tapRows), paddedTaps.data());
            const auto tapCount = (std::int32_t) paddedTaps.size();

            for (std::int32_t i = 0; i < count; i += TapDotProduct::batch)
            {
                const auto n = std::min<std::int32_t> (TapDotProduct::batch, count - i);
                bool needed = false;
                for (std::int32_t j = 0; j < n; ++j)
                    needed = needed || gains[(std::size_t) (i + j)] < 1.0f;
                if (! needed)
                    continue;

                float lows[TapDotProduct::batch] = {};
                if (! taps.empty())
                {
                    // in[c] + i + j is the first input sample of output i + j's window
                    const float* rows[TapDotProduct::batch] = { in[c] + i, in[c] + i + 1, in[c] + i + 2, in[c] + i + 3 };
                    // rows[j] starts half taps before output i + j, so lows[j] is the low-passed
                    // input centred there.
                    dot.one (tapRows, rows, tapCount, lows);
                }

                for (std::int32_t j = 0; j < n; ++j)
                {
                    const auto g = gains[(std::size_t) (i + j)];
                    if (g >= 1.0f)
                        continue;
                    const float v = x[i + j];
                    // An upper band is the input minus its low part; without taps, the band is the
                    // whole sample.
                    const float band = taps.empty() ? v : (upper ? v - lows[j] : lows[j]);
                    // Removes a share 1 - g of the band. For the whole signal this equals v x g.
                    out[i + j] = v - (1.0f - g) * band;
                }
            }
        }

        if (listenActive)
            for (std::int32_t i = 0; i < count; ++i)
                out[i] *= std::min (windows[(std::size_t) i], 1.0f);
    }
}
