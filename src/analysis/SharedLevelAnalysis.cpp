#include "analysis/SharedLevelAnalysis.h"

#include "analysis/Sse2.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace vellora
{
namespace
{
constexpr int reach = TruePeakMeter::lookAhead;    // samples the meter looks at on either side of a candidate
constexpr int silenceAfter = reach + 1;            // the silence that follows the last sample held
constexpr std::int64_t truePeakRunBlocks = 16;     // level blocks per piece of the true-peak search
constexpr std::int64_t closingRunBlocks = 32;      // level blocks closed per piece

/** The level analysis measures a damaged sample (NaN or infinite) as silence. */
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= FLT_MAX ? x : 0.0f;
}

/** The per-block reference of the true-peak search, over the analyser's noted peaks,
    which are already long enough for every position examined. */
struct NotedPeaks
{
    float* peaks;
    std::int64_t blockSize;
    float get (std::int64_t position) const noexcept { return peaks[position / blockSize]; }
    void note (std::int64_t position, float peak) noexcept
    {
        float& noted = peaks[position / blockSize];
        noted = std::max (noted, peak);
    }
};
} // namespace

SharedLevelAnalysis::SharedLevelAnalysis (LevelAnalyzer& prepared, ShareOut share)
    : analyser (prepared),
      shareOut (std::move (share)),
      channels (static_cast<int> (prepared.filters.size())),
      pairs ((channels + 1) / 2),
      blockSize (prepared.blockSize),
      origin (-reach)
{
    // Before the first sample the meter sees silence, as its rings start with zeros.
    samples.assign (static_cast<std::size_t> (channels), std::vector<float> (static_cast<std::size_t> (reach + silenceAfter), 0.0f));
    singles.resize (static_cast<std::size_t> (pairs));
    kSquares.resize (static_cast<std::size_t> (pairs));
    samplePointers.resize (static_cast<std::size_t> (channels));
    for (int c = 0; c < channels; ++c)
        samplePointers[static_cast<std::size_t> (c)] = samples[static_cast<std::size_t> (c)].data();
}

//==============================================================================
void SharedLevelAnalysis::makeRoom (int n)
{
    const std::int64_t keepFrom = std::min (closed, examined - reach);
    const auto drop = indexOf (keepFrom);
    const auto kept = indexOf (end) - drop;
    const auto needed = kept + static_cast<std::size_t> (n) + silenceAfter;

    for (auto& channel : samples)
    {
        std::memmove (channel.data(), channel.data() + drop, sizeof (float) * kept);
        if (channel.size() < needed)
            channel.resize (needed);
    }
    for (int p = 0; p < pairs; ++p)
    {
        auto& s = singles[static_cast<std::size_t> (p)];
        auto& k = kSquares[static_cast<std::size_t> (p)];
        if (drop > 0 && kept > 0)
        {
            std::memmove (s.data(), s.data() + 4 * drop, sizeof (float) * 4 * kept);
            std::memmove (k.data(), k.data() + 2 * drop, sizeof (double) * 2 * kept);
        }
        if (s.size() < 4 * needed)
        {
            s.resize (4 * needed);
            k.resize (2 * needed);
        }
    }
    origin = keepFrom;
    for (int c = 0; c < channels; ++c)
        samplePointers[static_cast<std::size_t> (c)] = samples[static_cast<std::size_t> (c)].data();
}

void SharedLevelAnalysis::process (const float* const* channelData, int numSamples)
{
    if (numSamples <= 0)
        return;

    makeRoom (numSamples);
    const auto at = indexOf (end);
    for (int c = 0; c < channels; ++c)
    {
        float* dest = samples[static_cast<std::size_t> (c)].data() + at;
        const float* from = channelData[c];
        for (int i = 0; i < numSamples; ++i)
            dest[i] = finiteOrZero (from[i]);
        std::fill_n (dest + numSamples, silenceAfter, 0.0f);
    }

    const auto fedFrom = end;
    end += numSamples;

    // First the filters and the true-peak search (up to where the meter can see
    // far enough ahead), all at the same time.
    tasks.clear();
    for (int p = 0; p < pairs; ++p)
    {
        tasks.push_back ({ Task::singles, p, fedFrom, end });
        tasks.push_back ({ Task::doubles, p, fedFrom, end });
    }
    const auto examinable = end - reach;
    if (examinable > examined)
    {
        const auto blocksNeeded = static_cast<std::size_t> ((examinable - 1) / blockSize + 1);
        if (analyser.linearTruePeaks.size() < blocksNeeded)
            analyser.linearTruePeaks.resize (blocksNeeded, 0.0f);
        for (auto from = examined; from < examinable;)
        {
            const auto to = std::min (examinable, (from / blockSize + truePeakRunBlocks) * blockSize);
            tasks.push_back ({ Task::truePeaks, 0, from, to });
            from = to;
        }
        examined = examinable;
    }
    runTasks();

    // Then every level block whose samples are all filtered.
    const auto firstBlock = closed / blockSize;
    const auto endBlock = end / blockSize;
    if (endBlock > firstBlock)
    {
        for (auto* v : { &analyser.levels, &analyser.samplePeaks, &analyser.rms, &analyser.highRms, &analyser.blockLoudness })
            v->resize (static_cast<std::size_t> (endBlock));
        tasks.clear();
        for (auto b = firstBlock; b < endBlock; b += closingRunBlocks)
            tasks.push_back ({ Task::blocks, 0, b, std::min (endBlock, b + closingRunBlocks) });
        runTasks();
        closed = endBlock * blockSize;
    }
}

void SharedLevelAnalysis::finish()
{
    if (end > closed)
    {
        const auto index = static_cast<std::size_t> (closed / blockSize);
        for (auto* v : { &analyser.levels, &analyser.samplePeaks, &analyser.rms, &analyser.highRms, &analyser.blockLoudness })
            v->resize (index + 1);
        closeBlock (index, closed, static_cast<int> (end - closed));
        closed = end;
    }

    // The last samples, with the silence held behind them.
    if (end > examined)
    {
        const auto blocksNeeded = static_cast<std::size_t> ((end - 1) / blockSize + 1);
        if (analyser.linearTruePeaks.size() < blocksNeeded)
            analyser.linearTruePeaks.resize (blocksNeeded, 0.0f);
        examineTruePeaks (examined, end);
        examined = end;
    }

    analyser.fillTruePeaks();
    samples.clear();
    singles.clear();
    kSquares.clear();
}

//==============================================================================
void SharedLevelAnalysis::runTasks()
{
    const auto work = [this] (int i) { run (tasks[static_cast<std::size_t> (i)]); };
    if (shareOut != nullptr && tasks.size() > 1)
        shareOut (static_cast<int> (tasks.size()), work);
    else
        for (int i = 0; i < static_cast<int> (tasks.size()); ++i)
            work (i);
}

void SharedLevelAnalysis::run (const Task& task) noexcept
{
    switch (task.kind)
    {
        case Task::singles: filterSingles (task.pair, task.from, task.to); break;
        case Task::doubles: filterDoubles (task.pair, task.from, task.to); break;
        case Task::truePeaks: examineTruePeaks (task.from, task.to); break;
        case Task::blocks: closeBlocks (task.from, task.to); break;
    }
}

//==============================================================================
// The filters do, lane by lane, what the analyser does sample by sample: the
// same operations in the same order, so the same bits.

void SharedLevelAnalysis::filterSingles (int pair, std::int64_t from, std::int64_t to) noexcept
{
    const int c0 = 2 * pair;
    const bool hasSecond = c0 + 1 < channels;
    const float* x0 = samples[static_cast<std::size_t> (c0)].data() + indexOf (from);
    const float* x1 = hasSecond ? samples[static_cast<std::size_t> (c0 + 1)].data() + indexOf (from) : nullptr;
    float* out = singles[static_cast<std::size_t> (pair)].data() + 4 * indexOf (from);
    const auto n = static_cast<std::size_t> (to - from);

    // Lanes: the cutoff high-pass of both channels, then the 4.5 kHz high-pass of both.
    BiquadSection idle;
    BiquadSection* lanes[2][4];
    for (int stage = 0; stage < 2; ++stage)
        for (int c = 0; c < 2; ++c)
        {
            const bool real = c == 0 || hasSecond;
            auto& f = analyser.filters[static_cast<std::size_t> (c0 + c * real)];
            lanes[stage][c] = real ? &f.cutoff[stage] : &idle;
            lanes[stage][2 + c] = real ? &f.high[stage] : &idle;
        }

#if VELLORA_HAS_SSE2
    struct Stage
    {
        __m128 b0, b1, b2, a1, a2, s1, s2;
    } hp[2];
    for (int stage = 0; stage < 2; ++stage)
    {
        const auto& l = lanes[stage];
        hp[stage] = { _mm_setr_ps (l[0]->b0, l[1]->b0, l[2]->b0, l[3]->b0), _mm_setr_ps (l[0]->b1, l[1]->b1, l[2]->b1, l[3]->b1),
                      _mm_setr_ps (l[0]->b2, l[1]->b2, l[2]->b2, l[3]->b2), _mm_setr_ps (l[0]->a1, l[1]->a1, l[2]->a1, l[3]->a1),
                      _mm_setr_ps (l[0]->a2, l[1]->a2, l[2]->a2, l[3]->a2), _mm_setr_ps (l[0]->s1, l[1]->s1, l[2]->s1, l[3]->s1),
                      _mm_setr_ps (l[0]->s2, l[1]->s2, l[2]->s2, l[3]->s2) };
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        const float a = x0[i], b = hasSecond ? x1[i] : 0.0f;
        __m128 v = _mm_setr_ps (a, b, a, b);
        for (auto& st : hp)
        {
            const __m128 y = _mm_add_ps (_mm_mul_ps (st.b0, v), st.s1);
            st.s1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (st.b1, v), _mm_mul_ps (st.a1, y)), st.s2);
            st.s2 = _mm_sub_ps (_mm_mul_ps (st.b2, v), _mm_mul_ps (st.a2, y));
            v = y;
        }
        _mm_storeu_ps (out + 4 * i, v);
    }
    for (int stage = 0; stage < 2; ++stage)
    {
        alignas (16) float s1[4], s2[4];
        _mm_store_ps (s1, hp[stage].s1);
        _mm_store_ps (s2, hp[stage].s2);
        for (int l = 0; l < 4; ++l)
        {
            lanes[stage][l]->s1 = s1[l];
            lanes[stage][l]->s2 = s2[l];
        }
    }
#else
    for (std::size_t i = 0; i < n; ++i)
    {
        const float x[4] = { x0[i], hasSecond ? x1[i] : 0.0f, x0[i], hasSecond ? x1[i] : 0.0f };
        for (int l = 0; l < 4; ++l)
            out[4 * i + l] = lanes[1][l]->process (lanes[0][l]->process (x[l]));
    }
#endif
}

void SharedLevelAnalysis::filterDoubles (int pair, std::int64_t from, std::int64_t to) noexcept
{
    const int c0 = 2 * pair;
    const bool hasSecond = c0 + 1 < channels;
    const float* x0 = samples[static_cast<std::size_t> (c0)].data() + indexOf (from);
    const float* x1 = hasSecond ? samples[static_cast<std::size_t> (c0 + 1)].data() + indexOf (from) : nullptr;
    double* out = kSquares[static_cast<std::size_t> (pair)].data() + 2 * indexOf (from);
    const auto n = static_cast<std::size_t> (to - from);

    LevelAnalyzer::DoubleSection idle;
    LevelAnalyzer::DoubleSection* lanes[2][2];
    for (int stage = 0; stage < 2; ++stage)
    {
        lanes[stage][0] = &analyser.filters[static_cast<std::size_t> (c0)].kWeight[stage];
        lanes[stage][1] = hasSecond ? &analyser.filters[static_cast<std::size_t> (c0 + 1)].kWeight[stage] : &idle;
    }

#if VELLORA_HAS_SSE2
    struct Stage
    {
        __m128d b0, b1, b2, a1, a2, s1, s2;
    } kw[2];
    for (int stage = 0; stage < 2; ++stage)
    {
        const auto& l = lanes[stage];
        kw[stage] = { _mm_setr_pd (l[0]->b0, l[1]->b0), _mm_setr_pd (l[0]->b1, l[1]->b1), _mm_setr_pd (l[0]->b2, l[1]->b2),
                      _mm_setr_pd (l[0]->a1, l[1]->a1), _mm_setr_pd (l[0]->a2, l[1]->a2), _mm_setr_pd (l[0]->s1, l[1]->s1),
                      _mm_setr_pd (l[0]->s2, l[1]->s2) };
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        __m128d k = _mm_setr_pd (x0[i], hasSecond ? x1[i] : 0.0f);
        for (auto& st : kw)
        {
            const __m128d y = _mm_add_pd (_mm_mul_pd (st.b0, k), st.s1);
            st.s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (st.b1, k), _mm_mul_pd (st.a1, y)), st.s2);
            st.s2 = _mm_sub_pd (_mm_mul_pd (st.b2, k), _mm_mul_pd (st.a2, y));
            k = y;
        }
        _mm_storeu_pd (out + 2 * i, _mm_mul_pd (k, k));
    }
    for (int stage = 0; stage < 2; ++stage)
    {
        alignas (16) double s1[2], s2[2];
        _mm_store_pd (s1, kw[stage].s1);
        _mm_store_pd (s2, kw[stage].s2);
        for (int l = 0; l < 2; ++l)
        {
            lanes[stage][l]->s1 = s1[l];
            lanes[stage][l]->s2 = s2[l];
        }
    }
#else
    for (std::size_t i = 0; i < n; ++i)
    {
        const double x[2] = { x0[i], hasSecond ? x1[i] : 0.0f };
        for (int l = 0; l < 2; ++l)
        {
            const double k = lanes[1][l]->process (lanes[0][l]->process (x[l]));
            out[2 * i + l] = k * k;
        }
    }
#endif
}

//==============================================================================
void SharedLevelAnalysis::examineTruePeaks (std::int64_t from, std::int64_t to) noexcept
{
    NotedPeaks reference { analyser.linearTruePeaks.data(), blockSize };
    analyser.meter.examineHeld (samplePointers.data(), channels, origin, from, to, end, reference);
}

void SharedLevelAnalysis::closeBlocks (std::int64_t firstBlock, std::int64_t endBlock) noexcept
{
    for (auto b = firstBlock; b < endBlock; ++b)
        closeBlock (static_cast<std::size_t> (b), b * blockSize, blockSize);
}

void SharedLevelAnalysis::closeBlock (std::size_t index, std::int64_t start, int n) noexcept
{
    // Channel after channel within each sample: the order in which the analyser's sums grow.
    float raw = 0.0f, highPassed = 0.0f;
    double sumH = 0.0, sumU = 0.0, sumK = 0.0;
    const auto first = indexOf (start);
    if (pairs == 1)
    {
        // Mono and stereo: one pair, its lanes read straight.
        const float* filtered = singles[0].data();
        const double* squares = kSquares[0].data();
        const float* x0 = samples[0].data();
        const float* x1 = channels > 1 ? samples[1].data() : nullptr;
        for (std::size_t i = first; i < first + static_cast<std::size_t> (n); ++i)
        {
            const float* f = filtered + 4 * i;
            raw = std::max (raw, std::abs (x0[i]));
            highPassed = std::max (highPassed, std::abs (f[0]));
            sumH += static_cast<double> (f[0]) * f[0];
            sumU += static_cast<double> (f[2]) * f[2];
            sumK += squares[2 * i];
            if (x1 != nullptr)
            {
                raw = std::max (raw, std::abs (x1[i]));
                highPassed = std::max (highPassed, std::abs (f[1]));
                sumH += static_cast<double> (f[1]) * f[1];
                sumU += static_cast<double> (f[3]) * f[3];
                sumK += squares[2 * i + 1];
            }
        }
        analyser.storeBlock (index, channels, n, raw, highPassed, sumH, sumU, sumK);
        return;
    }

    for (std::size_t i = first; i < first + static_cast<std::size_t> (n); ++i)
    {
        for (int p = 0; p < pairs; ++p)
        {
            const float* filtered = singles[static_cast<std::size_t> (p)].data() + 4 * i;
            const double* squares = kSquares[static_cast<std::size_t> (p)].data() + 2 * i;
            for (int l = 0; l < 2 && 2 * p + l < channels; ++l)
            {
                const float x = samples[static_cast<std::size_t> (2 * p + l)][i];
                const float h = filtered[l], u = filtered[2 + l];
                raw = std::max (raw, std::abs (x));
                highPassed = std::max (highPassed, std::abs (h));
                sumH += static_cast<double> (h) * h;
                sumU += static_cast<double> (u) * u;
                sumK += squares[l];
            }
        }
    }
    analyser.storeBlock (index, channels, n, raw, highPassed, sumH, sumU, sumK);
}
} // namespace vellora
