#include "analysis/CleanupFeaturesPass.h"

#include "analysis/BiquadSection.h"
#include "analysis/BlockStatistics.h"
#include "analysis/ClickCandidates.h"
#include "analysis/LevelPercentile.h"
#include "analysis/PitchTracker.h"
#include "analysis/RoomEcho.h"
#include "analysis/Sse2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vellora
{
namespace
{
constexpr int framesPerRead = 100;            // a read block is 100 frames (one second at a 10 ms hop), fewer when wide
constexpr double largeTransformAboveHz = 60000.0;
constexpr float belowLoudDb = 20.0f;          // pitch points and formants count within this of the loud level
constexpr std::size_t fewestPitchPoints = 20, fewestFormants = 30;

enum class Kind
{
    lowPass,
    highPass
};

/** The two sections of a fourth-order Butterworth filter. */
std::array<BiquadSection, 2> fourthOrder (Kind kind, double rate, double cutoff)
{
    std::array<BiquadSection, 2> f;
    const auto design = kind == Kind::lowPass ? designButterworthLowPass : designButterworthSection;
    design (f[0], rate, cutoff, butterworthQ1);
    design (f[1], rate, cutoff, butterworthQ2);
    return f;
}

/** A fourth-order filter on one signal. */
struct FourthOrder
{
    std::array<BiquadSection, 2> sections;

    float process (float x) noexcept { return sections[1].process (sections[0].process (x)); }
};

//==============================================================================
/** Four independent biquad sections side by side, each on its own input;
    every lane computes exactly what BiquadSection::process computes, in
    float, with the same operations in the same order.
*/
struct SectionLanes
{
    alignas (16) float b0[4] { 1, 1, 1, 1 }, b1[4] {}, b2[4] {}, a1[4] {}, a2[4] {}, s1[4] {}, s2[4] {};

    void setLane (int lane, const BiquadSection& s) noexcept
    {
        b0[lane] = s.b0;
        b1[lane] = s.b1;
        b2[lane] = s.b2;
        a1[lane] = s.a1;
        a2[lane] = s.a2;
    }

    /** y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y, lane by lane. */
    void process (const float* x, float* y) noexcept
    {
#if VELLORA_HAS_SSE2
        const auto in = _mm_load_ps (x);
        const auto out = _mm_add_ps (_mm_mul_ps (_mm_load_ps (b0), in), _mm_load_ps (s1));
        _mm_store_ps (s1, _mm_add_ps (_mm_sub_ps (_mm_mul_ps (_mm_load_ps (b1), in), _mm_mul_ps (_mm_load_ps (a1), out)),
                                      _mm_load_ps (s2)));
        _mm_store_ps (s2, _mm_sub_ps (_mm_mul_ps (_mm_load_ps (b2), in), _mm_mul_ps (_mm_load_ps (a2), out)));
        _mm_store_ps (y, out);
#else
        for (int l = 0; l < 4; ++l)
        {
            const float out = b0[l] * x[l] + s1[l];
            s1[l] = b1[l] * x[l] - a1[l] * out + s2[l];
            s2[l] = b2[l] * x[l] - a2[l] * out;
            y[l] = out;
        }
#endif
    }
};

/** The frame levels, in the order they are appended to the record. */
enum Band
{
    below90,
    band90To500,
    above2k,
    level,
    above5k,
    below50,
    bandCount
};

/**
    The band filters of every channel. Per channel one pair of lane groups
    runs the low-passes at 90 and 50 Hz and the high-passes at 90 and
    2000 Hz on the sample; per two channels another pair runs the high-pass
    at min(5000 Hz, 0.4 x rate) on the sample and the low-pass at 500 Hz on
    the 90 Hz high-pass.
*/
class FilterBank
{
public:
    FilterBank (int channelCount, double rate)
        : channels (channelCount),
          first ((size_t) channelCount),
          second ((size_t) channelCount),
          pairFirst ((size_t) (channelCount + 1) / 2),
          pairSecond ((size_t) (channelCount + 1) / 2),
          outputs ((size_t) channelCount)
    {
        const auto lp90 = fourthOrder (Kind::lowPass, rate, 90.0);
        const auto lp50 = fourthOrder (Kind::lowPass, rate, 50.0);
        const auto hp90 = fourthOrder (Kind::highPass, rate, 90.0);
        const auto hp2k = fourthOrder (Kind::highPass, rate, 2000.0);
        const auto hp5k = fourthOrder (Kind::highPass, rate, std::min (0.4 * rate, 5000.0));
        const auto lp500 = fourthOrder (Kind::lowPass, rate, 500.0);

        for (int c = 0; c < channels; ++c)
        {
            auto* groups = &first[(size_t) c];
            for (int stage = 0; stage < 2; ++stage, groups = &second[(size_t) c])
            {
                groups->setLane (0, lp90[(size_t) stage]);
                groups->setLane (1, lp50[(size_t) stage]);
                groups->setLane (2, hp90[(size_t) stage]);
                groups->setLane (3, hp2k[(size_t) stage]);
            }
        }
        for (int c = 0; c < channels; ++c)
        {
            const auto pair = (size_t) (c / 2);
            const auto lane = 2 * (c % 2);
            for (int stage = 0; stage < 2; ++stage)
            {
                auto& groups = stage == 0 ? pairFirst[pair] : pairSecond[pair];
                groups.setLane (lane, hp5k[(size_t) stage]);
                groups.setLane (lane + 1, lp500[(size_t) stage]);
            }
        }
    }

    /** Runs one sample frame through every band of every channel and adds
        the squares to the band sums, channel after channel.
    */
    void add (const float* frame, std::array<double, bandCount>& sums) noexcept
    {
        alignas (16) float in[4], mid[4], pairIn[4] {}, pairMid[4], pairOut[4];

        for (int c = 0; c < channels; ++c)
        {
            in[0] = in[1] = in[2] = in[3] = frame[c];
            first[(size_t) c].process (in, mid);
            second[(size_t) c].process (mid, outputs[(size_t) c].data());
        }

        for (int c = 0; c < channels; c += 2)
        {
            pairIn[0] = frame[c];
            pairIn[1] = outputs[(size_t) c][2];
            if (c + 1 < channels)
            {
                pairIn[2] = frame[c + 1];
                pairIn[3] = outputs[(size_t) c + 1][2];
            }
            pairFirst[(size_t) c / 2].process (pairIn, pairMid);
            pairSecond[(size_t) c / 2].process (pairMid, pairOut);
            outputs[(size_t) c][4] = pairOut[0];
            outputs[(size_t) c][5] = pairOut[1];
            if (c + 1 < channels)
            {
                outputs[(size_t) c + 1][4] = pairOut[2];
                outputs[(size_t) c + 1][5] = pairOut[3];
            }
        }

        const auto square = [] (float v) { return (double) v * (double) v; };
        for (int c = 0; c < channels; ++c)
        {
            const auto& o = outputs[(size_t) c];
            sums[below90] += square (o[0]);
            sums[band90To500] += square (o[5]);
            sums[above2k] += square (o[3]);
            sums[level] += square (frame[c]);
            sums[above5k] += square (o[4]);
            sums[below50] += square (o[1]);
        }
    }

private:
    int channels;
    std::vector<SectionLanes> first, second, pairFirst, pairSecond;
    // Per channel: below 90, below 50, above 90, above 2k, above 5k, 90 to 500 Hz.
    struct alignas (16) BandOutputs
    {
        float v[8] {};
        float& operator[] (size_t i) noexcept { return v[i]; }
        const float& operator[] (size_t i) const noexcept { return v[i]; }
        float* data() noexcept { return v; }
    };
    std::vector<BandOutputs> outputs;
};

float frameDb (double sum, std::int64_t samples)
{
    const auto rms = (float) std::sqrt (sum / (double) std::max<std::int64_t> (1, samples));
    return rms > 1e-5f ? 20.0f * std::log10 (rms) : -100.0f;
}

/** The channel mean of one sample frame, as float. */
float channelMean (const float* frame, int channels) noexcept
{
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c)
        sum += frame[c];
    return sum / (float) channels;
}

//==============================================================================
/** The level side of the pass: the band levels per frame and the click
    detection.
*/
class LevelSide
{
public:
    LevelSide (CleanupFeatures& recordToFill, int channelCount)
        : record (recordToFill),
          channels (channelCount),
          bank (channelCount, recordToFill.sampleRate),
          clickFilter { fourthOrder (Kind::highPass, recordToFill.sampleRate, 1500.0) },
          clicks (recordToFill.sampleRate)
    {
        const auto frames = (size_t) record.frameCount();
        for (auto* v : { &record.below90Db, &record.band90To500Db, &record.above2kDb, &record.levelDb,
                         &record.above5kDb, &record.below50Db })
            v->reserve (frames);
    }

    /** Feeds n frames, interleaved (frame after frame, channel after channel). */
    void feed (const float* frames, std::int64_t n)
    {
        for (std::int64_t i = 0; i < n; ++i, frames += channels)
        {
            bank.add (frames, sums);
            clicks.push (clickFilter.process (channelMean (frames, channels)));

            if (++frameSamples == record.hop)
                closeFrame();
        }
        clicks.scanCompleteWindows();
    }

    /** Closes the last, partial frame and scans the last click windows. */
    void finish()
    {
        if (frameSamples > 0)
            closeFrame();
        clicks.scanRemainingWindows();
    }

    std::vector<ClickDetection> takeDetections() { return clicks.takeDetections(); }

private:
    void closeFrame()
    {
        const auto samples = frameSamples * (std::int64_t) channels;
        record.below90Db.push_back (frameDb (sums[below90], samples));
        record.band90To500Db.push_back (frameDb (sums[band90To500], samples));
        record.above2kDb.push_back (frameDb (sums[above2k], samples));
        record.levelDb.push_back (frameDb (sums[level], samples));
        record.above5kDb.push_back (frameDb (sums[above5k], samples));
        record.below50Db.push_back (frameDb (sums[below50], samples));
        sums.fill (0.0);
        frameSamples = 0;
    }

    CleanupFeatures& record;
    int channels;
    FilterBank bank;
    FourthOrder clickFilter;
    ClickDetector clicks;
    std::array<double, bandCount> sums {};
    std::int64_t frameSamples = 0;
};

/** The voice side of the pass: pitch, voicing and the low spectrum per
    frame, the spectrum blocks for the noise profile, the speech spectrum
    and the formants.
*/
class VoiceSide
{
public:
    VoiceSide (CleanupFeatures& recordToFill, int channelCount)
        : record (recordToFill),
          channels (channelCount),
          pitchFilter { fourthOrder (Kind::lowPass, recordToFill.sampleRate, 1200.0) },
          pitch (recordToFill.sampleRate),
          blocks (channelCount, recordToFill.sampleRate, recordToFill.fftSize),
          blockBuffers ((size_t) channelCount, std::vector<float> ((size_t) recordToFill.fftSize, 0.0f))
    {
        for (auto& buffer : blockBuffers)
            blockPointers.push_back (buffer.data());

        record.lowSpectrumBins = pitch.lowSpectrumBins();
        record.lowSpectrumBinHz = pitch.lowSpectrumBinHz();

        const auto frames = (size_t) record.frameCount();
        record.voicing.reserve (frames);
        record.pitchHz.reserve (frames);
        record.lowSpectrum.reserve (frames * (size_t) std::max (0, record.lowSpectrumBins));
    }

    /** Feeds n frames, interleaved. */
    void feed (const float* frames, std::int64_t n)
    {
        const auto fftSize = record.fftSize;
        for (std::int64_t i = 0; i < n; ++i, frames += channels)
        {
            for (int c = 0; c < channels; ++c)
                blockBuffers[(size_t) c][(size_t) blockPosition] = frames[c];

            pitch.push (pitchFilter.process (channelMean (frames, channels)));

            if (++frameSamples == record.hop)
                closeFrame();

            if (++blockPosition == fftSize)
            {
                const auto lastVoicing = record.voicing.empty() ? 0.0f : record.voicing.back();
                blocks.processBlock (blockPointers.data(), pitch.currentPitch(), lastVoicing);
                blockPosition = 0;
            }
        }
    }

    /** Closes the last, partial frame and moves each low spectrum to the
        frame it is centred on.
    */
    void finish()
    {
        if (frameSamples > 0)
            closeFrame();
        pitch.recentreLowSpectrum (record.lowSpectrum, (std::int64_t) record.voicing.size(), record.hop);
    }

    const std::vector<PitchPoint>& getPitchPoints() const noexcept { return pitchPoints; }
    const BlockStatistics& getBlocks() const noexcept { return blocks; }

private:
    void closeFrame()
    {
        const auto frame = (std::int32_t) record.voicing.size();
        record.voicing.push_back (pitch.analysePitchFrame (frame, pitchPoints));
        record.pitchHz.push_back (pitch.currentPitch());
        pitch.appendLowSpectrum (record.lowSpectrum);
        frameSamples = 0;
    }

    CleanupFeatures& record;
    int channels;
    FourthOrder pitchFilter;
    PitchTracker pitch;
    BlockStatistics blocks;
    std::vector<PitchPoint> pitchPoints;
    std::int64_t frameSamples = 0;
    std::vector<std::vector<float>> blockBuffers;
    std::vector<const float*> blockPointers;
    int blockPosition = 0;
};

//==============================================================================
/** Runs one piece of work at a time on a thread of its own, for the calling
    thread to wait on; the two never touch the same data meanwhile.
*/
class HelperThread
{
public:
    HelperThread() : thread ([this] { loop(); }) {}

    ~HelperThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quitting = true;
        }
        changed.notify_all();
        thread.join();
    }

    void start (std::function<void()> work)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            pending = std::move (work);
        }
        changed.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return pending == nullptr; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            changed.wait (lock, [this] { return quitting || pending != nullptr; });
            if (pending == nullptr)
                return;
            lock.unlock();
            pending();
            lock.lock();
            pending = nullptr;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> pending;
    bool quitting = false;
    std::thread thread;
};

/** The medians of the confident pitch points and of the formant
    measurements of the loud part of the recording.
*/
void fillVoiceMedians (CleanupFeatures& record, const std::vector<PitchPoint>& points,
                       const std::vector<FormantMeasurement>& measurements)
{
    const auto countsFrom = record.loudLevelDb - belowLoudDb;

    std::vector<float> pitches;
    for (const auto& point : points)
        if (point.frame >= 0 && (size_t) point.frame < record.levelDb.size()
            && record.levelDb[(size_t) point.frame] >= countsFrom)
            pitches.push_back (point.pitchHz);
    if (pitches.size() >= fewestPitchPoints)
        record.medianPitchHz = levelPercentile (std::move (pitches), 0.5);

    std::array<std::vector<float>, 4> formants;
    for (const auto& m : measurements)
        if (m.levelDb >= countsFrom)
            for (size_t k = 0; k < 4; ++k)
                formants[k].push_back (m.formantHz[k]);
    if (formants[0].size() < fewestFormants)
        return;

    // The spacing that puts the four formants nearest to odd multiples of half of it.
    double weighted = 0.0, weights = 0.0;
    for (size_t k = 0; k < 4; ++k)
    {
        record.formantHz[k] = levelPercentile (std::move (formants[k]), 0.5);
        weighted += ((double) k + 0.5) * record.formantHz[k];
        weights += ((double) k + 0.5) * ((double) k + 0.5);
    }
    record.formantSpacingHz = (float) (weighted / weights);
}
} // namespace

std::shared_ptr<const CleanupFeatures> computeCleanupFeatures (const RecordingReader& reader, std::int32_t channels,
                                                               std::int64_t length, double sampleRate, std::int32_t hop,
                                                               const StopQuery& stopRequested, int helperThreads)
{
    // Once told to stop the pass stays stopped, also when the room-echo model
    // heard it and gave up with an empty model.
    bool stopped = false;
    const StopQuery stop = [&]
    {
        stopped = stopped || (stopRequested != nullptr && stopRequested());
        return stopped;
    };

    auto record = std::make_shared<CleanupFeatures>();
    record->sampleRate = sampleRate;
    record->channels = std::max (1, channels);
    record->hop = std::max (1, hop);
    record->length = std::max<std::int64_t> (0, length);
    record->fftSize = sampleRate > largeTransformAboveHz ? 4096 : 2048;
    channels = record->channels;

    LevelSide levels (*record, channels);
    VoiceSide voice (*record, channels);

    // The two sides share nothing while a block is fed, so with a helper the
    // voice side runs beside the level side.
    std::unique_ptr<HelperThread> helper;
    if (helperThreads > 0)
        helper = std::make_unique<HelperThread>();

    const auto blockFrames = std::min (readBlockFrames ((std::int64_t) record->hop * framesPerRead, channels),
                                       std::max<std::int64_t> (1, record->length));
    std::vector<std::vector<float>> input ((size_t) channels, std::vector<float> ((size_t) blockFrames));
    std::vector<float> interleaved ((size_t) (blockFrames * channels));
    std::vector<float*> pointers;
    for (auto& channel : input)
        pointers.push_back (channel.data());

    for (std::int64_t pos = 0; pos < record->length; pos += blockFrames)
    {
        if (stop())
            return nullptr;

        // Cleared first, so what a failed read leaves behind is silence; and
        // what is not a number counts as silence too.
        const auto n = std::min (record->length - pos, blockFrames);
        for (auto& channel : input)
            std::fill_n (channel.begin(), n, 0.0f);
        if (reader != nullptr)
            reader (pos, (std::int32_t) n, pointers.data(), channels);

        for (int c = 0; c < channels; ++c)
            for (std::int64_t i = 0; i < n; ++i)
            {
                const auto x = input[(size_t) c][(size_t) i];
                interleaved[(size_t) (i * channels + c)] = std::isfinite (x) ? x : 0.0f;
            }

        if (helper != nullptr)
        {
            helper->start ([&voice, &interleaved, n] { voice.feed (interleaved.data(), n); });
            levels.feed (interleaved.data(), n);
            helper->wait();
        }
        else
        {
            levels.feed (interleaved.data(), n);
            voice.feed (interleaved.data(), n);
        }
    }
    helper.reset();

    levels.finish();
    voice.finish();

    record->quietLevelDb = levelPercentile (record->levelDb, 0.1);
    record->loudLevelDb = levelPercentile (record->levelDb, 0.95);
    fillVoiceMedians (*record, voice.getPitchPoints(), voice.getBlocks().formantMeasurements());
    voice.getBlocks().fillSpectra (*record);

    if (! findClickCandidates (levels.takeDetections(), reader, channels, record->length, record->sampleRate,
                               stop, record->clickCandidates, helperThreads))
        return nullptr;

    record->roomEcho = learnRoomEcho (reader, channels, record->length, *record, stop);

    if (stop())
        return nullptr;
    return record;
}

} // namespace vellora
