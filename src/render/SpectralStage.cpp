/*
 * Runs one spectral stage of the render chain by short-time Fourier analysis and overlap-add.
 * Frames are N samples long (2048, or 4096 above 60 kHz) at a hop of N/4. Each frame's spectrum is
 * multiplied by one gain per bin, built from the noise reduction, the late-reverberation gain, the
 * EQ curve, the tone notches in the pauses and the music removal, then transformed back through a
 * synthesis window. The constructor decides which parts run and precomputes their tables.
 * prepare() sizes the input reader and the per-channel caches and may start helper threads.
 * process() reads the samples a block needs and lets each Channel pull its output frames through
 * the cached steps analysed, withCepstrum, dereverberated and outputFrame.
 */
#include "render/SpectralStage.h"

#include "analysis/HannWindow.h"
#include "analysis/RealFft.h"
#include "analysis/VectorDispatch.h"
#include "render/Dereverberation.h"
#include "render/PauseMasks.h"
#include "render/SpectralMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

using namespace vellora::spectral;

namespace
{
constexpr double highRate = 60000.0;
constexpr std::int32_t lowRateFrame = 2048, highRateFrame = 4096;
constexpr double reverbLagSeconds = 0.05;
constexpr double pauseRampSeconds = 0.05;
constexpr double highestPitchHz = 400.0, lowestPitchHz = 70.0;
constexpr float pitchPeakLeast = 0.15f;
constexpr std::int32_t ownCoefficients = 4;     // the spectral envelope keeps the frame's own gain
constexpr std::int32_t pitchHalfWidth = 3;      // quefrencies around the pitch that keep it too
constexpr std::int32_t smoothingReach = 4;      // the gain's fine structure is averaged over 2 x 4 + 1 frames
// The echo prediction uses the frames 3 to 12 hops back.
constexpr std::int32_t echoDelay = 3, echoTaps = 10;
constexpr float powerLeast = 1e-20f, logPowerOffset = 1e-12f;
constexpr float noiseFloorLeast = 1e-10f;        // 200 dB: no logarithm meets 0
constexpr double boxNeighbours = 1.0 / 9.0;

// Rounds toward negative infinity, because frame indices before the source's start are negative.
// For example, floorDiv(-5, 4) = -2, where plain division gives -1.
std::int64_t floorDiv (std::int64_t a, std::int64_t b) noexcept
{
    const auto q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

/** The weight of the cepstral smoothing of frame a + c. */
float smoothingWeight (std::int32_t c) noexcept
{
    // A raised cosine: c = 0 gives 1, ±1 about 0.905, ±2 0.655, ±3 0.345 and ±4 0.095. The nine
    // weights sum to 5.
    return (float) (0.5 + 0.5 * std::cos ((double) c * 3.141592653589793 / 5.0));
}

bool isLowCut (std::int32_t kind) noexcept
{
    return kind == EqBand::lowCut12 || kind == EqBand::lowCut6 || kind == EqBand::lowCut24 || kind == EqBand::lowCut48;
}

/** The voice shape's gain at a frequency: flat beyond the outer centres,
    linear in log frequency between them.
*/
double shapeGainAt (const ThirdOctaveArray& gains, double hz) noexcept
{
    if (hz <= thirdOctaveCentres.front())
        return gains.front();
    if (hz >= thirdOctaveCentres.back())
        return gains.back();
    std::size_t j = 0;
    // Stops at the first segment whose upper centre is at least hz, with j at most size - 2, so j
    // + 1 is always a valid centre.
    while (j + 2 < thirdOctaveCentres.size() && thirdOctaveCentres[j + 1] < hz)
        ++j;
    const auto lo = std::log2 ((double) thirdOctaveCentres[j]);
    const auto hi = std::log2 ((double) thirdOctaveCentres[j + 1]);
    // t is the position in log2 frequency between the two centres, from 0 to 1.
    const auto t = (std::log2 (hz) - lo) / (hi - lo);
    return gains[j] + (gains[j + 1] - gains[j]) * t;
}

/** Features that can serve the noise reduction at this frame size: a
    noise profile whose every row has a power per bin.
*/
bool hasNoiseProfile (const vellora::CleanupFeatures* f, std::int32_t frameSize) noexcept
{
    if (f == nullptr || f->fftSize != frameSize || f->noisePower.empty())
        return false;
    for (const auto& row : f->noisePower)
        if (row.size() != (std::size_t) (frameSize / 2 + 1))
            return false;
    return true;
}

bool hasEchoTaps (const vellora::CleanupFeatures* f, std::int32_t frameSize) noexcept
{
    if (f == nullptr || f->fftSize != frameSize || f->roomEcho.empty())
        return false;
    for (const auto& row : f->roomEcho)
        if (row.size() != (std::size_t) (frameSize / 2 + 1) * echoTaps)
            return false;
    return true;
}

/** A music map the stage can follow: music found, at this frame size, with
    increasing band edges and a value for every frame and band.
*/
bool fitsMusicMap (const vellora::MusicMap* map, std::int32_t frameSize) noexcept
{
    if (map == nullptr || ! map->found || map->fftSize != frameSize || map->bandCentres.size() < 2 || map->frames < 0)
        return false;
    for (std::size_t i = 1; i < map->bandCentres.size(); ++i)
        if (! (map->bandCentres[i] > map->bandCentres[i - 1]))
            return false;
    // Values are indexed per frame and band, so there must be at least frames × bands of them.
    return map->values.size() >= (std::size_t) map->frames * map->bandCentres.size();
}

/** The log of the noise gain (at least `floorGain`) and the log power of
    every bin, from the power p of the bins, their 3 x 3 cell sums `padded`
    (one clamped cell either side) and 1 / the noise power.
*/
VELLORA_ALWAYS_INLINE void binLogs (const float* padded, const float* p, const float* inverse, float floorGain,
                                    float* logGain, float* logPower, std::size_t k) noexcept
{
    for (std::size_t l = 0; l < k; ++l)
    {
        // Reads padded[l - 1] and padded[l + 1], so callers must fill one cell before the first
        // bin and one after the last.
        const float mean = ((padded[l - 1] + padded[l]) + padded[l + 1]) * (float) boxNeighbours;
        // The gain is raised to the floor before its logarithm, so the log never sees a value
        // below noiseFloor.
        logGain[l] = logOf (atLeast (logSpectralAmplitudeGain (p[l], mean, inverse[l]), floorGain));
        // The offset keeps the log finite for a bin of zero power.
        logPower[l] = logOf (p[l] + logPowerOffset);
    }
}

// The same inlined loop is compiled twice, plainly and for AVX2; runBinLogs picks one.
void binLogsPlain (const float* padded, const float* p, const float* inverse, float floorGain, float* logGain,
                   float* logPower, std::size_t k) noexcept
{
    binLogs (padded, p, inverse, floorGain, logGain, logPower, k);
}

#if VELLORA_VECTOR_DISPATCH
VELLORA_EXACT_TARGET ("avx2") void binLogsAvx2 (const float* padded, const float* p, const float* inverse,
                                                float floorGain, float* logGain, float* logPower, std::size_t k) noexcept
{
    binLogs (padded, p, inverse, floorGain, logGain, logPower, k);
}
#endif

using BinLogs = void (*) (const float*, const float*, const float*, float, float*, float*, std::size_t) noexcept;

// Chosen once, when the namespace's statics are initialised, from whether the processor has AVX2.
const BinLogs runBinLogs = []
{
#if VELLORA_VECTOR_DISPATCH
    if (vellora::cpuHasAvx2())
        return BinLogs (&binLogsAvx2);
#endif
    return BinLogs (&binLogsPlain);
}();
} // namespace

//==============================================================================
/**
    One channel's share of the stage: its frames, worked out and cached, and
    the working arrays to do it with. Channels never look at each other, so
    each can be worked out on a thread of its own and gives the same sound
    on any.
*/
class SpectralStage::Channel
{
public:
    Channel (const SpectralStage& owner, std::int32_t index, std::int32_t cacheCapacity);

    /** Writes [start, start + count) of this channel's output, from frames
        first to last, reading the input from `samples`, which starts at
        position samplesStart.
    */
    void render (std::int64_t start, std::int32_t count, std::int64_t first, std::int64_t last, const float* samples,
                 std::int64_t samplesStart, float* output) noexcept;

    std::size_t cacheBytes() const noexcept { return cache.bytesAllocated(); }

private:
    std::int32_t analysed (std::int64_t frame) noexcept;
    std::int32_t withCepstrum (std::int64_t frame) noexcept;
    std::int32_t dereverberated (std::int64_t frame) noexcept;
    std::int32_t outputFrame (std::int64_t frame) noexcept;
    void noiseGains (std::int64_t frame, std::int32_t slot) noexcept;
    void lateReverbGains (std::int64_t frame, float weight) noexcept;

    const SpectralStage& stage;
    const std::int32_t channel;
    vellora::RealFft transform;
    SpectralFrameCache cache;
    const float* input = nullptr;
    std::int64_t inputStart = 0;

    std::vector<float> gains;               // one gain per bin
    std::vector<float> padded;              // a sum over frames with 4 clamped bins either side
    std::vector<float> paddedLag;           // the same over the frames of the late reverberation
    std::vector<float> accumulator;         // the smoothed cepstrum
    std::vector<float> even;                // a real, even sequence of N values
    std::vector<float> evenRe, evenIm;      // its transform
    std::vector<float> logPower;            // the log power of a frame
    std::vector<float> smoothRe, smoothIm;  // the frame's processed spectrum
    std::vector<float> predictionRe, predictionIm;
    std::vector<float> musicShares;
};

//==============================================================================
/**
    The threads that work out the channels after the first while the calling
    thread works out the first: started when the stage is prepared, woken
    for every block and waited for before process() returns. Waking and
    waiting allocate nothing.
*/
class SpectralStage::Helpers
{
public:
    /** Starts the threads; throws std::system_error, with none left running, when the system refuses one. */
    Helpers (SpectralStage& owner, std::int32_t threads) : stage (owner), workers (threads + 1)
    {
        // If starting any thread throws, stop() joins those already running before the exception
        // leaves, so none outlives the object.
        try
        {
            for (std::int32_t t = 1; t <= threads; ++t)
                pool.emplace_back ([this, t] { work (t); });
        }
        catch (...)
        {
            stop();
            throw;
        }
    }

    ~Helpers() { stop(); }

    /** Works out the block on every channel: the calling thread takes
        channels 0, workers, 2 x workers ..., each helper its own share.
    */
    void render (const Block& block) noexcept
    {
        // job is written before the release increment of generation, which the helpers read with
        // acquire, so they see this block.
        job = block;
        // Reset before the helpers are woken, since each one adds 1 when done.
        finished.store (0, std::memory_order_relaxed);
        generation.fetch_add (1, std::memory_order_release);
        generation.notify_all();

        // The calling thread does share 0 while the helpers do theirs.
        renderShare (0);

        const auto helpers = (std::int32_t) pool.size();
        // wait() returns once finished differs from done; the loop runs until every helper has
        // counted itself.
        for (auto done = finished.load (std::memory_order_acquire); done < helpers;
             done = finished.load (std::memory_order_acquire))
            finished.wait (done, std::memory_order_acquire);
    }

private:
    void stop() noexcept
    {
        // Set before generation is bumped, so each woken helper sees it and returns instead of
        // rendering.
        quitting.store (true);
        generation.fetch_add (1, std::memory_order_release);
        generation.notify_all();
        for (auto& thread : pool)
            thread.join();
        pool.clear();
    }

    void work (std::int32_t share) noexcept
    {
        // The count the threads were started with: a block handed out before
        // this thread first runs is still seen as new.
        std::uint32_t seen = 0;
        for (;;)
        {
            // Returns at once when generation already differs from seen. Because seen starts at
            // the constructor's 0, a block posted before the thread first runs is still rendered.
            generation.wait (seen, std::memory_order_acquire);
            seen = generation.load (std::memory_order_acquire);
            if (quitting.load())
                return;
            renderShare (share);
            finished.fetch_add (1, std::memory_order_release);
            finished.notify_one();
        }
    }

    void renderShare (std::int32_t share) noexcept
    {
        // With 2 helpers (3 workers) and 5 channels, the caller takes channels 0 and 3, helper 1
        // takes 1 and 4, and helper 2 takes 2.
        for (auto c = share; c < job.channels; c += workers)
            stage.channels[(std::size_t) c]->render (job.start, job.count, job.first, job.last, job.samples[c],
                                                     job.samplesStart, job.output[c]);
    }

    SpectralStage& stage;
    const std::int32_t workers;
    Block job;
    std::atomic<std::uint32_t> generation { 0 };
    std::atomic<std::int32_t> finished { 0 };
    std::atomic<bool> quitting { false };
    std::vector<std::thread> pool;
};

//==============================================================================
SpectralStage::SpectralStage (BlockReader in, double rate, std::int32_t channels, std::int64_t sourceLength,
                              std::shared_ptr<const vellora::CleanupFeatures> cleanupFeatures,
                              SpectralSettings spectralSettings, bool listen)
    : passThrough (in),
      features (std::move (cleanupFeatures)),
      settings (std::move (spectralSettings)),
      eqListen (listen),
      numChannels (std::max<std::int32_t> (channels, 1)),
      sampleRate (std::isfinite (rate) && rate > 0.0 ? rate : 48000.0)
{
    frameSize = sampleRate > highRate ? highRateFrame : lowRateFrame;
    // At 48 kHz: N = 2048, hop 512 and 1025 bins.
    hop = frameSize / 4;
    bins = frameSize / 2 + 1;
    // The lag in frames, at least 1. At 48 kHz, 0.05 × 48000 / 512 = 4.69 rounds to 5.
    reverbLag = std::max<std::int32_t> ((std::int32_t) std::lround (reverbLagSeconds * sampleRate / hop), 1);

    // Step 1: the noise reduction needs a noise profile of this frame size;
    // a music map must fit too.
    const auto* f = features.get();
    // A noise profile of another frame size, or with a row of the wrong length, switches the noise
    // reduction off.
    if (settings.noiseOn && ! hasNoiseProfile (f, frameSize))
        settings.noiseOn = false;
    if (settings.musicMap != nullptr && ! fitsMusicMap (settings.musicMap.get(), frameSize))
        settings.musicMap.reset();

    // With no part running, the stage allocates nothing; process() then passes its input through,
    // or gives silence while an EQ tool is listened to.
    active = settings.noiseOn || settings.reverbOn || settings.eqOn || ! settings.toneNotches.empty()
          || settings.musicMap != nullptr;
    if (! active)
        return;

    input.emplace (in, numChannels, sourceLength);
    window = vellora::makeHannWindow (frameSize, true);
    synthesisWindow = window;
    const auto scale = 0.5f / (float) frameSize; // the overlap-add of w^2 at a hop of N/4 sums to 2
    for (auto& w : synthesisWindow)
        w *= scale;

    // A NaN amount gives 0; other values are clamped to [0, 100] % and scaled to [0, 1].
    const auto amount = std::isnan (settings.reverbAmount) ? 0.0f : std::clamp (settings.reverbAmount, 0.0f, 100.0f) / 100.0f;
    reverbAmount = amount;
    // For an amount of 0.4: over-subtraction 1.1, reverbFloor 10^(-7.2/20) ≈ 0.437,
    // predictionWeight 0.5 and predictionFloor 10^(-12/20) ≈ 0.251.
    overSubtraction = 1.5f * amount + 0.5f;
    reverbFloor = (float) std::pow (10.0, -18.0 * amount / 20.0);
    predictionWeight = std::min (1.25f * amount, 1.0f);
    predictionFloor = (float) std::pow (10.0, -30.0 * amount / 20.0);
    // The room time is held at 0.1 s or more.
    const auto room = settings.room > 0.1f ? (double) settings.room : 0.1;
    // A power decay of 60 dB over the room time, taken over the lag. At 48 kHz, lag 5 (0.0533 s)
    // and room 0.5 s give 10^(-0.64) ≈ 0.229.
    decay = (float) std::pow (10.0, -6.0 * ((double) reverbLag * hop / sampleRate) / room);

    // An amount of 0 or below leaves noiseFloor at its initial value. 10 dB gives 0.316, and the
    // floor never goes below 1e-10.
    if (settings.noiseAmount > 0.0f)
        noiseFloor = std::max ((float) std::pow (10.0, -(double) settings.noiseAmount / 20.0), noiseFloorLeast);
    logNoiseFloor = std::log (noiseFloor);

    // At 48 kHz the pitch search spans quefrencies 120 to 685. The top is capped at bins - 1 so it
    // stays within the cepstrum.
    lowestPitchQuefrency = (std::int32_t) std::floor (sampleRate / highestPitchHz);
    highestPitchQuefrency = std::min ((std::int32_t) std::floor (sampleRate / lowestPitchHz), bins - 1);

    const auto binHz = sampleRate / frameSize;

    // Step 4: where the de-reverberation works, and the learned echo.
    if (settings.reverbOn && f != nullptr)
    {
        tailWeights = reverbTailMask (*f, settings.room, settings.speechMask);
        echoModel = hasEchoTaps (f, frameSize);
        if (echoModel)
        {
            tapsRe.resize ((std::size_t) numChannels);
            tapsIm.resize ((std::size_t) numChannels);
            for (std::int32_t c = 0; c < numChannels; ++c)
            {
                // Channels beyond the learned rows reuse the last row.
                const auto& row = f->roomEcho[(std::size_t) std::min<std::int32_t> (c, (std::int32_t) f->roomEcho.size() - 1)];
                auto& re = tapsRe[(std::size_t) c];
                auto& im = tapsIm[(std::size_t) c];
                re.assign ((std::size_t) (echoTaps * bins), 0.0f);
                im.assign ((std::size_t) (echoTaps * bins), 0.0f);
                // Turns the taps to tap-major order, tap i of bin b at i × bins + b, so each tap
                // is one contiguous row of bins.
                for (std::int32_t b = 0; b < bins; ++b)
                    for (std::int32_t i = 0; i < echoTaps; ++i)
                    {
                        const auto tap = row[(std::size_t) (b * echoTaps + i)];
                        re[(std::size_t) (i * bins + b)] = tap.real();
                        im[(std::size_t) (i * bins + b)] = tap.imag();
                    }
            }
        }
    }

    // Step 5: the EQ curve.
    if (settings.eqOn)
    {
        eqGain.assign ((std::size_t) bins, 1.0f);
        const auto corner = (double) settings.shapeHighPassHz;
        for (std::int32_t k = 1; k < bins; ++k)
        {
            const auto hz = k * binHz;
            double sum = 0.0;
            for (const auto& band : settings.fixBands)
                sum += band.gainAt (hz);
            // The fix bands' sum is held at -200 dB or above before the voice shape's gain is
            // added.
            sum = std::max (sum, -200.0);
            auto g = std::pow (10.0, (sum + shapeGainAt (settings.shapeGainsDb, hz)) / 20.0);
            if (corner > 0.0)
            {
                const auto r = hz / corner;
                // A second-order high-pass magnitude r²/√(1 + r⁴). At the corner (r = 1) it gives
                // 1/√2, about -3 dB; at half the corner, 0.25/√1.0625 ≈ 0.243.
                g *= r * r / std::sqrt (1.0 + r * r * r * r);
            }
            eqGain[(std::size_t) k] = (float) g;
        }
        const auto cutsDc = corner > 0.0
                         || std::any_of (settings.fixBands.begin(), settings.fixBands.end(),
                                         [] (const EqBand& b) { return isLowCut (b.kind); });
        // DC is cut by any high-pass corner or low-cut band; otherwise it passes at 1, ignoring
        // the shape and the bells.
        eqGain[0] = cutsDc ? 0.0f : 1.0f;
    }

    // Step 6: the tone notches, in force in the pauses.
    if (! settings.toneNotches.empty() && f != nullptr)
    {
        notchGain.assign ((std::size_t) bins, 1.0f);
        for (std::int32_t k = 1; k < bins; ++k)
        {
            double sum = 0.0;
            for (const auto& band : settings.toneNotches)
                sum += band.gainAt (k * binHz);
            notchGain[(std::size_t) k] = (float) std::pow (10.0, std::max (sum, -200.0) / 20.0);
        }
        // One weight per feature frame, used to blend the notches in; outOfRange frames get no
        // notch in outputFrame().
        notchPauseWeights = pauseOnlyMask (*f, settings.speechMask, pauseRampSeconds);
    }

    // Step 7: the noise reduction pulls the gain to its floor in the pauses.
    if (settings.noiseOn)
    {
        noisePauseWeights = pauseOnlyMask (*f, settings.speechMask, pauseRampSeconds);
        inverseNoise.resize ((std::size_t) numChannels);
        for (std::int32_t c = 0; c < numChannels; ++c)
        {
            const auto& row = f->noisePower[(std::size_t) std::min<std::int32_t> (c, (std::int32_t) f->noisePower.size() - 1)];
            auto& inverse = inverseNoise[(std::size_t) c];
            inverse.resize ((std::size_t) bins);
            for (std::int32_t k = 0; k < bins; ++k)
                inverse[(std::size_t) k] = 1.0f / atLeast (row[(std::size_t) k], powerLeast);
        }
    }

    // Step 8: the music bands of each bin.
    if (settings.musicMap != nullptr)
    {
        const auto& edges = settings.musicMap->bandCentres;
        const auto lastBand = (std::int32_t) edges.size() - 1;
        musicBand.resize ((std::size_t) bins);
        musicFraction.resize ((std::size_t) bins);
        for (std::int32_t i = 0; i < bins; ++i)
        {
            // j counts the edges after the first that are at or below bin i. With edges {0, 10,
            // 30}: bin 5 gives j = 0 and fraction 0.5, bin 20 gives j = 1 and fraction 0.5, and
            // bin 40 gives j = 2, the last band, with fraction 0.
            const auto j = (std::int32_t) (std::upper_bound (edges.begin() + 1, edges.end(), (float) i) - (edges.begin() + 1));
            musicBand[(std::size_t) i] = j;
            musicFraction[(std::size_t) i] = j >= lastBand ? 0.0f
                : std::clamp (((float) i - edges[(std::size_t) j]) / (edges[(std::size_t) j + 1] - edges[(std::size_t) j]), 0.0f, 1.0f);
        }
    }
}

SpectralStage::~SpectralStage()
{
    // Reset first, so no helper thread is still rendering while the channels are destroyed.
    helpers.reset(); // its threads use the channels
}

//==============================================================================
void SpectralStage::prepare (std::int32_t maxBlockFrames, bool helperThreads)
{
    if (! active)
        return;
    ensurePrepared (std::max<std::int32_t> (maxBlockFrames, 1));

    const auto cores = (std::int32_t) std::thread::hardware_concurrency();
    // Channels capped by the cores, less the calling thread. Stereo on 8 cores gives 1 helper. A
    // hardware_concurrency() of 0 counts as 1 core, giving no helper.
    const auto threads = std::min (numChannels, std::max (cores, 1)) - 1;
    if (helperThreads && threads > 0 && helpers == nullptr)
    {
        try
        {
            helpers = std::make_unique<Helpers> (*this, threads);
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the calling thread works out every channel.
        }
    }
}

std::int64_t SpectralStage::lookBack() const noexcept
{
    return active ? (std::int64_t) frameSize + (std::int64_t) hop * (backFrames() + 1) : 0;
}

std::int32_t SpectralStage::backFrames() const noexcept
{
    // The noise smoothing reaches frame - 5 (the cepstrum of frame - 4 analyses frame - 5). The
    // late reverberation reaches frame - lag - 1, whose echo prediction analyses frame - lag - 13.
    return std::max (settings.noiseOn ? 5 : 1, settings.reverbOn ? reverbLag + 14 : 1);
}

std::int32_t SpectralStage::aheadFrames() const noexcept
{
    // The noise smoothing reaches frame + 5 and the reverberation frame + 1; one frame more is
    // read in each case.
    return settings.noiseOn ? 6 : 2;
}

void SpectralStage::ensurePrepared (std::int32_t blockFrames)
{
    const auto back = backFrames(), ahead = aheadFrames();
    input->prepare ((std::int64_t) blockFrames + 2 * frameSize + (std::int64_t) hop * (back + ahead + 3));
    preparedFrames = std::max (preparedFrames, blockFrames);
    // Channels and their caches are made only once; later calls only let the reader grow.
    if (! channels.empty())
        return;

    // Every frame an output frame needs lies within reach of it, so the
    // cache always holds them all; only sample rates far beyond any
    // recording's would need more room than the usual 161 frames.
    const auto reach = back + ahead + 8;
    for (std::int32_t c = 0; c < numChannels; ++c)
        channels.push_back (std::make_unique<Channel> (*this, c, std::max (cacheFrames, 2 * reach)));
}

SpectralStage::Channel::Channel (const SpectralStage& owner, std::int32_t index, std::int32_t cacheCapacity)
    : stage (owner), channel (index), transform (owner.frameSize)
{
    // One channel per cache; the de-reverberated and cepstrum fields exist only when those parts
    // run.
    cache.allocate ({ 1, stage.bins, stage.frameSize, stage.settings.reverbOn, stage.settings.noiseOn }, cacheCapacity);
    const auto k = (std::size_t) stage.bins, n = (std::size_t) stage.frameSize;
    gains.assign (k, 1.0f);
    // Room for 4 clamped bins either side of the spectrum.
    padded.assign (k + 2 * smoothingReach, 0.0f);
    paddedLag.assign (k + 2 * smoothingReach, 0.0f);
    accumulator.assign (k, 0.0f);
    even.assign (n, 0.0f);
    evenRe.assign (k, 0.0f);
    evenIm.assign (k, 0.0f);
    logPower.assign (k, 0.0f);
    smoothRe.assign (k, 0.0f);
    smoothIm.assign (k, 0.0f);
    predictionRe.assign (k, 0.0f);
    predictionIm.assign (k, 0.0f);
    musicShares.assign (stage.settings.musicMap != nullptr ? stage.settings.musicMap->bandCentres.size() : 0, 0.0f);
}

std::size_t SpectralStage::getCacheBytes() const noexcept
{
    std::size_t bytes = 0;
    for (const auto& c : channels)
        bytes += c->cacheBytes();
    return bytes;
}

//==============================================================================
std::int64_t SpectralStage::featureFrameOf (std::int64_t frame) const noexcept
{
    const auto featureHop = features != nullptr ? std::max<std::int32_t> (features->hop, 1) : 1;
    // The feature frame of this frame's centre sample. For example, frame 10, hop 512, N 2048 and
    // a feature hop of 256 give (5120 + 1024) / 256 = 24.
    return floorDiv (frame * hop + frameSize / 2, featureHop);
}

float SpectralStage::reverbWeightAt (std::int64_t frame) const noexcept
{
    if (tailWeights.empty() || features == nullptr)
        return 1.0f;
    const auto k = featureFrameOf (frame);
    // Without a mask the weight is 1; a frame outside the mask gets 0, which skips the
    // late-reverberation gain.
    return k >= 0 && k < (std::int64_t) tailWeights.size() ? tailWeights[(std::size_t) k] : 0.0f;
}

float SpectralStage::noisePauseWeightAt (std::int64_t frame) const noexcept
{
    const auto k = featureFrameOf (frame);
    // Frames outside the mask are weighted 0, so they are not pulled to the floor.
    return k >= 0 && k < (std::int64_t) noisePauseWeights.size() ? noisePauseWeights[(std::size_t) k] : 0.0f;
}

//==============================================================================
void SpectralStage::process (std::int64_t start, std::int32_t count, float* const* output, std::int32_t n)
{
    // Only channels present both in the stage and in the output are written.
    const auto m = std::min (numChannels, n);
    if (count <= 0 || m <= 0)
        return;

    if (! active)
    {
        if (eqListen)
            for (std::int32_t c = 0; c < m; ++c)
                std::memset (output[c], 0, sizeof (float) * (std::size_t) count);
        else
            passThrough (start, count, output, m);
        return;
    }

    // A block longer than any prepared for prepares the stage again first.
    if (channels.empty() || count > preparedFrames)
        ensurePrepared (std::max (count, preparedFrames));

    Block block;
    block.start = start;
    block.count = count;
    // first is the lowest frame still overlapping start, and last is the frame holding the block's
    // final sample. For start 0, count 512, N 2048 and hop 512, frames -3 to 0.
    block.first = floorDiv (start - frameSize, hop) + 1;
    block.last = floorDiv (start + count - 1, hop);
    // Starts backFrames() + 1 hops before the first frame, so every earlier frame the steps reach
    // lies in what was read.
    block.samplesStart = (std::int64_t) hop * (block.first - backFrames() - 1);
    // The read extends to where frame last + aheadFrames() ends, covering the look-ahead of the
    // noise smoothing.
    block.samples = input->read (block.samplesStart, (std::int64_t) hop * (block.last + aheadFrames()) + frameSize);
    block.output = output;
    block.channels = m;

    // With one channel, or no helpers, the calling thread renders every channel.
    if (helpers != nullptr && m > 1)
        helpers->render (block);
    else
        for (std::int32_t c = 0; c < m; ++c)
            channels[(std::size_t) c]->render (start, count, block.first, block.last, block.samples[c],
                                               block.samplesStart, output[c]);
}

void SpectralStage::Channel::render (std::int64_t start, std::int32_t count, std::int64_t first, std::int64_t last,
                                     const float* samples, std::int64_t samplesStart, float* output) noexcept
{
    input = samples;
    inputStart = samplesStart;
    // Cleared because each overlapping frame is added in.
    std::memset (output, 0, sizeof (float) * (std::size_t) count);

    const auto frameSize = stage.frameSize;
    for (auto a = first; a <= last; ++a)
    {
        const auto slot = outputFrame (a);
        const auto frameStart = a * stage.hop;
        const auto from = std::max (start, frameStart);
        // Only the part of the frame inside the block is added.
        const auto to = std::min (frameStart + frameSize, start + (std::int64_t) count);
        // Each output frame is already windowed and scaled, so a plain sum of the overlaps
        // reconstructs the signal.
        const float* src = cache.output (slot, 0) + (from - frameStart);
        float* dst = output + (from - start);
        for (std::int64_t i = 0; i < to - from; ++i)
            dst[i] += src[i];
    }
}

//==============================================================================
std::int32_t SpectralStage::Channel::analysed (std::int64_t frame) noexcept
{
    bool fresh = false;
    const auto slot = cache.find (frame, fresh);
    if (! fresh)
        return slot;

    // Indexed against inputStart; process() reads from far enough back that this offset is never
    // negative.
    const float* x = input + (frame * stage.hop - inputStart);
    float* re = cache.spectrumRe (slot, 0);
    float* im = cache.spectrumIm (slot, 0);
    float* power = cache.power (slot, 0);
    transform.forwardWindowed (x, stage.window.data(), re, im);
    for (std::int32_t k = 0; k < stage.bins; ++k)
        power[k] = re[k] * re[k] + im[k] * im[k];
    return slot;
}

std::int32_t SpectralStage::Channel::withCepstrum (std::int64_t frame) noexcept
{
    const auto slot = analysed (frame);
    if (cache.state (slot).cepstrumDone)
        return slot;

    // The neighbour frames are needed for the 3 × 3 cell sums.
    const auto before = analysed (frame - 1);
    const auto after = analysed (frame + 1);
    const auto k = (std::size_t) stage.bins, n = (std::size_t) stage.frameSize, half = n / 2;
    const auto floorGain = stage.noiseFloor;
    const auto scale = 1.0f / (float) stage.frameSize;

    // The mean power of the 3 x 3 cells around each bin, the bins clamped at the ends.
    const float* p0 = cache.power (before, 0);
    const float* p1 = cache.power (slot, 0);
    const float* p2 = cache.power (after, 0);
    // Offset by smoothingReach, so sums[-1] and sums[k] exist.
    float* sums = padded.data() + smoothingReach;
    for (std::size_t l = 0; l < k; ++l)
        sums[l] = (p0[l] + p1[l]) + p2[l];
    // The ends are clamped by repeating the outer bins.
    sums[-1] = sums[0];
    sums[k] = sums[k - 1];

    // The log-spectral-amplitude gain of each bin, and the log power.
    const float* inverse = stage.inverseNoise[(std::size_t) channel].data();
    // The log gain is written straight into the even buffer, which then becomes the sequence to
    // transform.
    float* logGain = even.data();
    runBinLogs (sums, p1, inverse, floorGain, logGain, logPower.data(), k);

    // Their cepstra: the transforms of the sequences made real and even.
    for (std::size_t l = 1; l < half; ++l)
        logGain[n - l] = logGain[l];
    transform.forward (logGain, evenRe.data(), evenIm.data());
    float* cepstrum = cache.cepstrum (slot, 0);
    for (std::size_t q = 0; q < k; ++q)
        cepstrum[q] = evenRe[q] * scale;

    // The log power goes through the same mirroring; only its real transform is used, for the
    // pitch.
    std::memcpy (even.data(), logPower.data(), sizeof (float) * k);
    for (std::size_t l = 1; l < half; ++l)
        even[n - l] = logPower[l];
    transform.forward (even.data(), evenRe.data(), evenIm.data());

    // The voice's pitch: the strongest peak of the power cepstrum between
    // 70 and 400 Hz, if it stands out.
    std::int32_t pitch = -1;
    float best = pitchPeakLeast;
    // At 48 kHz this scans quefrencies 120 to 685, that is 400 down to 70 Hz. The peak must exceed
    // 0.15; otherwise the pitch stays -1.
    for (auto q = stage.lowestPitchQuefrency; q <= stage.highestPitchQuefrency; ++q)
    {
        const auto value = evenRe[(std::size_t) q] * scale;
        if (value > best)
        {
            best = value;
            pitch = q;
        }
    }
    cache.pitchQuefrency (slot, 0) = pitch;

    cache.state (slot).cepstrumDone = true;
    return slot;
}

void SpectralStage::Channel::noiseGains (std::int64_t frame, std::int32_t slot) noexcept
{
    const auto k = (std::size_t) stage.bins, n = (std::size_t) stage.frameSize, half = n / 2;

    std::int32_t neighbours[2 * smoothingReach + 1];
    float weights[2 * smoothingReach + 1];
    float total = 0.0f;
    for (std::int32_t c = -smoothingReach; c <= smoothingReach; ++c)
    {
        // Neighbours span frame - 4 to frame + 4, each one analysing its own ±1 frames.
        neighbours[c + smoothingReach] = withCepstrum (frame + c);
        weights[c + smoothingReach] = smoothingWeight (c);
        total += weights[c + smoothingReach];
    }

    // The fine structure averaged over nine frames; the envelope and the
    // pitch harmonics keep the frame's own.
    float* acc = accumulator.data();
    std::fill (acc, acc + k, 0.0f);
    for (std::int32_t j = 0; j < 2 * smoothingReach + 1; ++j)
    {
        const float* cep = cache.cepstrum (neighbours[j], 0);
        const float w = weights[j];
        for (std::size_t q = 0; q < k; ++q)
            acc[q] += w * cep[q];
    }

    const float* own = cache.cepstrum (slot, 0);
    const auto pitch = cache.pitchQuefrency (slot, 0);
    float* sequence = even.data();
    for (std::size_t q = 0; q < k; ++q)
        sequence[q] = acc[q] / total;
    // Quefrencies 0 to 3 keep the frame's own values, the spectral envelope.
    for (std::int32_t q = 0; q < ownCoefficients; ++q)
        sequence[q] = own[q];
    if (pitch > 0)
        for (auto q = std::max (pitch - pitchHalfWidth + 1, 0); q <= std::min (pitch + pitchHalfWidth - 1, stage.bins - 1); ++q)
            sequence[q] = own[q];
    // Mirrored again; the forward transform turns the smoothed cepstrum back into a log gain per
    // bin. No 1/N is applied here, since the cepstrum was already scaled.
    for (std::size_t q = 1; q < half; ++q)
        sequence[n - q] = sequence[q];
    transform.forward (sequence, evenRe.data(), evenIm.data());

    float* g = gains.data();
    const float* logGain = evenRe.data();
    const auto floorGain = stage.noiseFloor;
    for (std::size_t l = 0; l < k; ++l)
        g[l] = atMost (atLeast (expOf (logGain[l]), floorGain), 1.0f);

    // In the pauses the gain goes to its floor.
    const auto pause = stage.noisePauseWeightAt (frame);
    if (pause >= 1.0f)
        std::fill (g, g + k, floorGain);
    else if (pause > 0.0f)
    {
        // A blend in the log domain, g^(1 - p) × floor^p. With p = 0.5, g = 1 and a floor of
        // 0.316, the gain becomes 0.562.
        const auto toward = pause * stage.logNoiseFloor;
        const auto keep = 1.0f - pause;
        for (std::size_t l = 0; l < k; ++l)
            g[l] = expOf (keep * logOf (g[l]) + toward);
    }
}

std::int32_t SpectralStage::Channel::dereverberated (std::int64_t frame) noexcept
{
    const auto slot = analysed (frame);
    if (cache.state (slot).dereverbDone)
        return slot;

    const auto k = (std::size_t) stage.bins;
    const auto weight = stage.reverbWeightAt (frame);
    // Prediction needs the learned echo taps and a nonzero tail weight.
    const auto predict = stage.echoModel && weight > 0.0f;

    std::int32_t earlier[echoTaps] {};
    if (predict)
        for (std::int32_t i = 0; i < echoTaps; ++i)
            earlier[i] = analysed (frame - echoDelay - i);

    const float* xr = cache.spectrumRe (slot, 0);
    const float* xi = cache.spectrumIm (slot, 0);
    float* yr = cache.reverbRe (slot, 0);
    float* yi = cache.reverbIm (slot, 0);
    float* yp = cache.reverbPower (slot, 0);
    // Starts as a copy, so without a prediction the de-reverberated fields equal the plain
    // spectrum and its power.
    std::memcpy (yr, xr, sizeof (float) * k);
    std::memcpy (yi, xi, sizeof (float) * k);
    std::memcpy (yp, cache.power (slot, 0), sizeof (float) * k);
    if (predict)
    {
        // What the room echo of the frames 3 to 12 hops back adds now.
        float* pr = predictionRe.data();
        float* pi = predictionIm.data();
        std::fill (pr, pr + k, 0.0f);
        std::fill (pi, pi + k, 0.0f);
        const auto& tr = stage.tapsRe[(std::size_t) channel];
        const auto& ti = stage.tapsIm[(std::size_t) channel];
        for (std::int32_t i = 0; i < echoTaps; ++i)
            addEchoTap (tr.data() + (std::size_t) i * k, ti.data() + (std::size_t) i * k,
                        cache.spectrumRe (earlier[i], 0), cache.spectrumIm (earlier[i], 0), pr, pi, k);

        // Taken away, never making a bin louder, never below the floor.
        subtractEchoes (xr, xi, pr, pi, weight * stage.predictionWeight, stage.predictionFloor, yr, yi, yp, k);
    }

    cache.state (slot).dereverbDone = true;
    return slot;
}

void SpectralStage::Channel::lateReverbGains (std::int64_t frame, float weight) noexcept
{
    const auto lagFrames = stage.reverbLag;
    // The frame with its two neighbours, and the two frames one lag before.
    const auto now0 = dereverberated (frame - 1);
    const auto now1 = dereverberated (frame);
    const auto now2 = dereverberated (frame + 1);
    const auto lag0 = dereverberated (frame - lagFrames - 1);
    const auto lag1 = dereverberated (frame - lagFrames);

    const auto k = (std::size_t) stage.bins;
    const auto strength = weight * stage.overSubtraction * stage.decay;
    // Held at 0.05 or more. A decay of 0.229 gives 0.771.
    const auto fallReach = std::max (1.0f - stage.decay, 0.05f);

    float* now = padded.data() + smoothingReach;
    float* lag = paddedLag.data() + smoothingReach;
    const float* a0 = cache.reverbPower (now0, 0);
    const float* a1 = cache.reverbPower (now1, 0);
    const float* a2 = cache.reverbPower (now2, 0);
    const float* b0 = cache.reverbPower (lag0, 0);
    const float* b1 = cache.reverbPower (lag1, 0);
    for (std::size_t l = 0; l < k; ++l)
    {
        // Three frames are summed now and two at the lag.
        now[l] = (a0[l] + a1[l]) + a2[l];
        lag[l] = b0[l] + b1[l];
    }
    // Four clamped bins either side, so the neighbour sums can reach beyond both ends of the
    // spectrum.
    for (std::int32_t j = 1; j <= smoothingReach; ++j)
    {
        now[-j] = now[0];
        now[k - 1 + (std::size_t) j] = now[k - 1];
        lag[-j] = lag[0];
        lag[k - 1 + (std::size_t) j] = lag[k - 1];
    }

    applyLateReverbGains (now, lag, k, strength, fallReach, stage.reverbFloor, gains.data());
}

std::int32_t SpectralStage::Channel::outputFrame (std::int64_t frame) noexcept
{
    const auto slot = analysed (frame);
    if (cache.state (slot).outputDone)
        return slot;

    const auto k = (std::size_t) stage.bins;
    const auto& settings = stage.settings;

    // The gains start from the noise gains, or from 1 when the noise reduction is off.
    if (settings.noiseOn)
        noiseGains (frame, slot);
    else
        std::fill (gains.begin(), gains.end(), 1.0f);

    if (settings.reverbOn)
    {
        analysed (frame - 1);
        analysed (frame + 1);
        // Runs even when the weight is 0, so the de-reverberated spectrum used below always
        // exists.
        dereverberated (frame);
        const auto weight = stage.reverbWeightAt (frame);
        // A weight of 0 leaves the late-reverberation gain out.
        if (weight > 0.0f)
            lateReverbGains (frame, weight);
    }

    float notchWeight = 0.0f;
    if (! stage.notchGain.empty())
    {
        const auto at = stage.featureFrameOf (frame);
        if (at >= 0 && at < (std::int64_t) stage.notchPauseWeights.size())
            notchWeight = stage.notchPauseWeights[(std::size_t) at];
    }

    float* g = gains.data();
    if (settings.eqOn)
        for (std::size_t l = 0; l < k; ++l)
            g[l] *= stage.eqGain[l];
    if (notchWeight > 0.0f)
        for (std::size_t l = 0; l < k; ++l)
            g[l] *= (stage.notchGain[l] - 1.0f) * notchWeight + 1.0f;
    if (settings.musicMap != nullptr)
    {
        // The music shares are taken at the frame's centre sample.
        settings.musicMap->valuesAt (frame * stage.hop + stage.frameSize / 2, musicShares.data());
        const auto lastBand = (std::int32_t) musicShares.size() - 1;
        for (std::size_t l = 0; l < k; ++l)
        {
            const auto j = stage.musicBand[l];
            const auto v = musicShares[(std::size_t) j];
            const auto next = musicShares[(std::size_t) std::min (j + 1, lastBand)];
            // The share is interpolated between band j and the next, and taken away. With v = 0.2,
            // next = 0.6 and fraction 0.5, the share is 0.4, so the gain is multiplied by 0.6.
            g[l] *= 1.0f - (v + (next - v) * stage.musicFraction[l]);
        }
    }

    // Smoothed across bins, applied to the (de-reverberated) spectrum.
    const float* xr = settings.reverbOn ? cache.reverbRe (slot, 0) : cache.spectrumRe (slot, 0);
    const float* xi = settings.reverbOn ? cache.reverbIm (slot, 0) : cache.spectrumIm (slot, 0);
    float* yr = smoothRe.data();
    float* yi = smoothIm.data();
    for (std::size_t l = 0; l < k; ++l)
    {
        // Weights ¼, ½, ¼ with the end bins repeated, so bin 0 gets 0.75 g0 + 0.25 g1.
        const float below = g[l == 0 ? 0 : l - 1];
        const float above = g[l + 1 == k ? l : l + 1];
        const float smooth = (0.25f * below + 0.5f * g[l]) + 0.25f * above;
        yr[l] = smooth * xr[l];
        yi[l] = smooth * xi[l];
    }

    // Listening to an EQ tool plays what it takes out or adds.
    if (stage.eqListen)
    {
        const float* sr = cache.spectrumRe (slot, 0);
        const float* si = cache.spectrumIm (slot, 0);
        for (std::size_t l = 0; l < k; ++l)
        {
            // The plain spectrum minus the processed one: what the stage takes out, or the
            // negative of what it adds.
            yr[l] = sr[l] - yr[l];
            yi[l] = si[l] - yi[l];
        }
    }

    // The synthesis window already holds the overlap-add scale, so the cached frame can be summed
    // as it is.
    transform.inverseWindowed (yr, yi, stage.synthesisWindow.data(), cache.output (slot, 0));

    cache.state (slot).outputDone = true;
    return slot;
}
