#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    One suspected click, with the repair that would remove it.

    The candidate owns its replacement samples. Positions are sample frames of
    the recording.
*/
struct ClickCandidate
{
    std::int64_t position = 0;      /**< First sample frame of the stretch that the repair replaces. */
    std::int32_t width = 0;         /**< Number of sample frames replaced. */
    float score = 0.0f;             /**< How far the strongest prediction-error peak stands above the
                                         robust error scale (at least 5 for a candidate). */
    std::int32_t strongSamples = 0; /**< Replaced samples where the removed difference (largest over the
                                         channels) reaches at least half its peak. */
    float sharpness = 0.0f;         /**< 0 to 1: second-difference energy of the removed difference over
                                         16 times its energy (1 = pure alternation at half the rate). */
    float highFraction = 0.0f;      /**< 0 to 1: share of the removed difference's energy at or above 3 kHz. */
    float spanBrightness = 0.0f;    /**< The same second-difference ratio over the unrepaired stretch. */
    float contextBrightness = 0.0f; /**< Mean of that ratio over up to 20 ms (at most 1024 samples)
                                         before and after the stretch. */
    float peakOverContextDb = 99.0f; /**< Peak removed amplitude over the RMS of the unrepaired 20 ms
                                          (at most 1024 samples) before the stretch, dB; 99 when there
                                          is no usable context. */
    std::vector<std::vector<float>> replacement; /**< One vector per channel, `width` samples each:
                                                      what replaces [position, position + width). */
};

//==============================================================================
/**
    Everything the detect-and-repair tools need to know about a recording,
    gathered in one pass over it: per-frame band levels, the pitch track with a
    low spectrum per frame, the click candidates with their repairs, the noise
    profile and speech spectrum, the voice's median pitch and formants, two
    level percentiles and the room-echo model.

    A frame is `hop` sample frames: frame k covers [k x hop, (k + 1) x hop), and
    there are ceil(length / hop) frames (the last may be partial). A frame level
    is 20 log10 of the RMS over every channel and sample of the frame, -100 dB
    when that RMS is not above 1e-5.

    Built once on the analysis thread, then shared read-only through a pointer
    to const; nobody changes it afterwards. After the pass every per-frame
    vector holds one value per frame, `lowSpectrum` holds frames x
    `lowSpectrumBins` values, and each inner vector of `noisePower` and
    `roomEcho` has the size its comment gives.

    Names used elsewhere for these fields: the frame list and the full level
    are `levelDb`; the low band is `below90Db` and the consonant band
    `above2kDb`; the pitch track is `pitchHz`; the learned noise floor is
    `noisePower` (empty = none) and its level `quietLevelDb`; the talking
    reference level is `loudLevelDb`; the room's power spectrum is `noisePower`
    averaged over the channels, and the voice's long-term spectrum is
    `speechPower`.
*/
struct CleanupFeatures
{
    double sampleRate = 48000.0;  /**< Sample rate of the recording, Hz. */
    std::int32_t channels = 1;    /**< Channel count, at least 1. */
    std::int32_t hop = 480;       /**< Frame hop in samples, at least 1 (the level-block size). */
    std::int64_t length = 0;      /**< Length of the recording in sample frames. */

    std::vector<float> below90Db;     /**< Frame dB low-passed at 90 Hz (4th-order Butterworth). */
    std::vector<float> band90To500Db; /**< Frame dB high-passed at 90 Hz, then low-passed at 500 Hz. */
    std::vector<float> above2kDb;     /**< Frame dB high-passed at 2 kHz. */
    std::vector<float> levelDb;       /**< Frame dB of the unfiltered signal. */
    std::vector<float> above5kDb;     /**< Frame dB high-passed at min(5 kHz, 0.4 x sampleRate). */
    std::vector<float> voicing;       /**< 0 to 1: best normalised autocorrelation of the last 32 ms. */
    std::vector<float> below50Db;     /**< Frame dB low-passed at 50 Hz. */
    std::vector<float> pitchHz;       /**< Pitch at the frame's end, Hz; 0 when not voiced. */

    std::vector<float> lowSpectrum;     /**< Per frame, `lowSpectrumBins` linear powers of about 0.12 s
                                             of the decimated pitch signal centred on the frame. */
    std::int32_t lowSpectrumBins = 0;   /**< Bins per frame in `lowSpectrum` (reaching just above 300 Hz). */
    float lowSpectrumBinHz = 0.0f;      /**< Width of one `lowSpectrum` bin, Hz. */

    std::vector<ClickCandidate> clickCandidates; /**< Ascending by the start of the cluster they came from. */

    std::int32_t fftSize = 2048;                 /**< 2048, or 4096 above 60 kHz. */
    std::vector<std::vector<float>> noisePower;  /**< Per channel, fftSize / 2 + 1 mean powers of the
                                                      quietest blocks; empty when none was learned. */
    std::vector<float> speechPower;              /**< fftSize / 2 + 1 mean powers (channels averaged) of
                                                      the loudest blocks; empty when not measured. */
    std::vector<float> speechDb;                 /**< fftSize / 2 + 1 means of 10 log10(power + 1e-20)
                                                      over the same blocks; empty when not measured. */

    float medianPitchHz = 0.0f;                  /**< 0 when under 20 confident pitch frames were found. */
    float formantSpacingHz = 0.0f;               /**< 0 when under 30 formant measurements were found. */
    std::array<float, 4> formantHz { 0.0f, 0.0f, 0.0f, 0.0f }; /**< Median first to fourth formant, Hz. */
    float quietLevelDb = -100.0f;                /**< 10th percentile of `levelDb`. */
    float loudLevelDb = -100.0f;                 /**< 95th percentile of `levelDb`. */

    /** Per channel, (fftSize / 2 + 1) x 10 complex taps predicting the late
        reverberation, bin after bin; bin 0 is zero. Empty when no model was learned. */
    std::vector<std::vector<std::complex<float>>> roomEcho;

    /** Transform size of the noise profile, the speech spectrum and the room-echo
        model for a sample rate: 2048, or 4096 above 60 kHz. */
    static std::int32_t fftSizeFor (double sampleRate) noexcept { return sampleRate > 60000.0 ? 4096 : 2048; }

    /** Number of frames for a length and hop: ceil(length / hop), 0 for no length. */
    static std::int64_t frameCountFor (std::int64_t length, std::int32_t hop) noexcept
    {
        const std::int64_t step = hop < 1 ? 1 : hop;
        return length <= 0 ? 0 : (length + step - 1) / step;
    }

    /** This record's number of frames. */
    std::int64_t frameCount() const noexcept { return frameCountFor (length, hop); }
};

} // namespace vellora
