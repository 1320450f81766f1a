#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace vellora
{
/** A frame whose pitch was found with confidence (voicing at least 0.8). */
struct PitchPoint
{
    std::int32_t frame = 0; /**< Index of the frame whose end the pitch was measured at. */
    float pitchHz = 0.0f;   /**< The pitch, Hz. */
};

//==============================================================================
/**
    Follows the voice's pitch and keeps a low-frequency spectrum per frame, from
    the channel mean low-passed at 1200 Hz (the pitch signal) and decimated to
    about 8 kHz.

    The clean-up pass feeds every sample of the pitch signal to `push`; at each
    frame close it calls `analysePitchFrame` and then `appendLowSpectrum`, and
    after the last frame `recentreLowSpectrum`. The block statistics read
    `currentPitch` to decide whether a block is voiced.

    The constructor allocates; `push` and `analysePitchFrame` do not.
    One thread at a time.
*/
class PitchTracker
{
public:
    /** Sets up the decimation, the pitch window, the lag range and the low
        spectrum for a sample rate (Hz, above 0). */
    explicit PitchTracker (double sampleRate);

    PitchTracker (const PitchTracker&) = delete;
    PitchTracker& operator= (const PitchTracker&) = delete;

    /** Feeds the next sample of the pitch signal. Every `decimation`-th sample
        (the first kept is the decimation-th) goes into both rings; a sample that
        is not finite goes in as 0. */
    void push (float sample) noexcept
    {
        if (decimationCounter != decimationFactor - 1)
        {
            ++decimationCounter;
            return;
        }
        decimationCounter = 0;
        const float kept = (sample - sample == 0.0f) ? sample : 0.0f; // false for NaN and infinity
        pitchRing[static_cast<std::size_t> (pitchWrite)] = kept;
        pitchWrite = pitchWrite + 1 == static_cast<int> (pitchRing.size()) ? 0 : pitchWrite + 1;
        lowRing[static_cast<std::size_t> (lowWrite)] = kept;
        lowWrite = lowWrite + 1 == static_cast<int> (lowRing.size()) ? 0 : lowWrite + 1;
    }

    /** Measures the pitch over the last 32 ms of the pitch signal (at a frame's end).

        Finds the lag of the best normalised autocorrelation between about 70 and
        400 Hz, prefers a third or a half of that lag when it correlates at least
        0.9 times as well (so the voice is not heard an octave low), and sets the
        current pitch: rate / lag when the voicing is at least 0.6, else 0.

        @param frameIndex        the frame being closed
        @param confidentPoints   receives (frameIndex, pitch) when the voicing is at least 0.8
        @returns the voicing, 0 to 1: the best normalised autocorrelation
    */
    float analysePitchFrame (std::int32_t frameIndex, std::vector<PitchPoint>& confidentPoints);

    /** Pitch found by the last `analysePitchFrame`, Hz; 0 when that frame was not voiced. */
    float currentPitch() const noexcept { return pitch; }

    /** Appends `lowSpectrumBins()` powers |X|^2 of the Hann-windowed spectrum of
        the newest `lowSpectrumSize()` decimated samples (the spectrum of a frame,
        seen from its end). Allocates only when the vector grows. */
    void appendLowSpectrum (std::vector<float>& lowSpectrum);

    /** Moves every frame's low spectrum to the frame it is centred on: the window
        ends at its frame's end, so each spectrum lags by half a window. Frame f
        takes the spectrum of frame min(f + shift, frames - 1). Does nothing unless
        the vector holds exactly frames x `lowSpectrumBins()` values.
        @param hop  frame hop in samples of the recording */
    void recentreLowSpectrum (std::vector<float>& lowSpectrum, std::int64_t frames, std::int32_t hop) const;

    /** Frames by which `recentreLowSpectrum` moves the spectra for a frame hop. */
    std::int64_t recentreShift (std::int32_t hop) const noexcept;

    //==============================================================================
    int decimation() const noexcept { return decimationFactor; }      /**< Samples per kept sample, at least 1. */
    double pitchRate() const noexcept { return rate; }                /**< Rate of the kept samples, Hz. */
    int windowLength() const noexcept { return window; }              /**< Pitch window, kept samples (32 ms). */
    int minLag() const noexcept { return lowestLag; }                 /**< Shortest period searched (about 400 Hz). */
    int maxLag() const noexcept { return highestLag; }                /**< Longest period searched (about 70 Hz). */
    int lowSpectrumSize() const noexcept { return static_cast<int> (lowRing.size()); } /**< Transform size. */
    int lowSpectrumBins() const noexcept { return lowBins; }          /**< Bins kept per frame (just above 300 Hz). */
    float lowSpectrumBinHz() const noexcept { return lowBinHz; }      /**< Width of one low-spectrum bin, Hz. */

private:
    double sampleRate;
    int decimationFactor = 1;
    double rate = 8000.0;
    int window = 256, lowestLag = 20, highestLag = 115;
    int lowBins = 0;
    float lowBinHz = 0.0f;

    int decimationCounter = 0;
    std::vector<float> pitchRing, lowRing;
    int pitchWrite = 0, lowWrite = 0;
    float pitch = 0.0f;

    std::vector<double> recent;       // the pitch ring newest first, padded with zeros
    std::vector<double> correlations; // one per lag from lowestLag
    std::vector<float> lowWindow;
    std::vector<std::complex<float>> lowBuffer;
};

} // namespace vellora
