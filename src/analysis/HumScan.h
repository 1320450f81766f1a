#pragma once

#include "analysis/RecordingReader.h"
#include "model/IntervalSet.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vellora
{
/** How the hum scan reads the recording: called as (start, count, destination),
    it fills count samples from `start` on with the mono mix of the recording
    (the average of all channels). Positions past the end read as zeros.
*/
using MonoReader = std::function<void (std::int64_t start, std::int32_t count, float* destination)>;

//==============================================================================
/**
    What the hum detection and the hum chart work on, gathered in one pass over
    the recording: up to 60 analysis frames inside the pauses, their averaged
    power spectrum up to about 1300 Hz, and up to a minute of audio excerpts
    from the pauses. When the recording has too few pauses the frames or the
    excerpts come from the whole recording instead, and `inPauses` says so.

    Made once by buildHumScan() and then shared read-only; it keeps its audio
    so that later measurements need not read the file again (at 48 kHz at
    most about 31 MB).
*/
struct HumScan
{
    /** One analysis window with up to a second of the audio before it. */
    struct Frame
    {
        std::vector<float> samples;     /**< Mono samples from readStart on: windowOffset + fftSize of them. */
        std::int32_t windowOffset = 0;  /**< Where the window starts in samples: the pre-roll's length. */
        std::int64_t readStart = 0;     /**< Recording position of samples[0]. */

        /** Recording position of the window's first sample. */
        std::int64_t windowStart() const noexcept { return readStart + windowOffset; }
    };

    /** One stretch of a pause (or the start of the recording). */
    struct Excerpt
    {
        std::int64_t start = 0;         /**< Recording position of samples[0]. */
        std::vector<float> samples;     /**< Mono samples. */
    };

    double sampleRate = 0.0;            /**< The recording's rate, Hz. */
    std::int32_t fftSize = 1024;        /**< Samples per analysis window (humScanFftSize). */
    double binHz = 0.0;                 /**< sampleRate / fftSize: the spectrum's bin spacing, Hz. */
    bool inPauses = true;               /**< Both frames and excerpts came from pauses. */
    std::vector<Frame> frames;          /**< At most 60, in increasing position. */
    std::vector<float> spectrum;        /**< Power per bin in dB (a full-scale sine reads 0), bin k at k x binHz, up to about 1300 Hz. */
    std::vector<Excerpt> excerpts;      /**< Together at most 60 s, in increasing position. */
};

//==============================================================================
/** Most frames a scan keeps. */
constexpr std::int32_t humScanMaxFrames = 60;

/** The analysis window length for a sample rate: the smallest power of two that
    is at least 0.6 s of samples and at least 1024 (32768 at 48 kHz).
*/
std::int32_t humScanFftSize (double sampleRate) noexcept;

/** Reads the frames and excerpts the hum detection needs and measures their
    spectrum.

    @param reader      the recording's mono mix
    @param length      the recording's length in samples
    @param sampleRate  Hz
    @param pauses      where nobody speaks, [start, end) sample ranges (the pause list's cuts)
    @param stop        asked before each frame and each excerpt; true keeps what was read so far
    @returns the scan; always whole and consistent, also when stopped
*/
HumScan buildHumScan (const MonoReader& reader, std::int64_t length, double sampleRate,
                      const std::vector<Interval>& pauses, const StopQuery& stop);

/** The pauses the hum tracking measures in: every run of level blocks below the
    threshold, 30 ms taken off each end, kept when at least 0.2 s remains.

    @param levels       dB per level block (the first analysis's levels); NaN counts as loud
    @param blockSize    samples per level block
    @param thresholdDb  the pause threshold
    @param length       the recording's length in samples (a run at the end is cut there)
    @param sampleRate   Hz
    @returns [start, end) sample ranges, increasing and disjoint
*/
std::vector<Interval> collectHumPauses (const std::vector<float>& levels, std::int32_t blockSize, float thresholdDb,
                                        std::int64_t length, double sampleRate);

} // namespace vellora
