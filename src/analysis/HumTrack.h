#pragma once

#include "analysis/RecordingReader.h"
#include "model/IntervalSet.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    The mains hum of a recording, modelled for every channel, harmonic and
    moment: measured every 0.1 s wherever the recording pauses, smoothed, and
    bridged under the speech in between (amplitude linearly, phase along a
    cubic that meets the measured frequency drift at both ends).

    Frame k stands for the recording around position k x hop. Its value V is the
    harmonic's complex amplitude referred to position 0: the harmonic reads
    2 Re(V exp(i w_h n)) at position n, a cosine of amplitude 2|V|. A harmonic
    found not to be a steady tone holds zeros throughout.

    Made once by trackHum() and then shared read-only by the hum removal stage
    and the hum chart (about 9 MB per stereo hour). A default-made track is
    the empty one a stopped tracking returns.
*/
struct HumTrack
{
    double sampleRate = 48000.0;        /**< The recording's rate, Hz. */
    double fundamentalHz = 0.0;         /**< The fundamental the track was measured for, Hz. */
    std::int32_t hop = 4800;            /**< Samples from one frame to the next (0.1 s, at least 16). */
    std::int32_t channels = 0;          /**< Channels measured. */
    std::int32_t harmonics = 0;         /**< Harmonics tracked: those below 0.45 x sampleRate, at most 16. */
    std::int64_t frameCount = 0;        /**< length / hop + 2. */

    /** channels x harmonics x frameCount values: channel c, harmonic h (from 1),
        frame k at (c x harmonics + h - 1) x frameCount + k. */
    std::vector<std::complex<float>> values;

    /** harmonics x hop values: exp(i n w_h) at (h - 1) x hop + n, w_h = 2 pi h fundamentalHz / sampleRate. */
    std::vector<std::complex<double>> kernel;

    /** The values of one channel and harmonic (from 1), frameCount of them. */
    const std::complex<float>* valuesOf (std::int32_t channel, std::int32_t harmonic) const noexcept
    {
        return values.data() + ((std::size_t) channel * (std::size_t) harmonics + (std::size_t) harmonic - 1)
                                   * (std::size_t) frameCount;
    }
};

/** One measurement of a harmonic: its complex amplitude in a frame. */
struct HarmonicMeasurement
{
    std::int64_t frame = 0;
    double re = 0.0;
    double im = 0.0;
};

//==============================================================================
/** Most harmonics a track follows. */
constexpr std::int32_t humTrackMaxHarmonics = 16;

/** Samples between the track's frames at a sample rate: 0.1 s, at least 16. */
std::int32_t humTrackHop (double sampleRate) noexcept;

/** Measures the hum at a fundamental in the pauses and models it over the
    whole recording, for every channel and for the harmonics below
    0.45 x sampleRate (at most 16).

    @param reader         reads all channels of the recording; called once per chunk of up to 50 frames
    @param channels       the recording's channel count (below 1 counts as 1)
    @param length         the recording's length in samples
    @param sampleRate     Hz
    @param fundamentalHz  the mains frequency to follow, Hz
    @param pauses         [start, end) ranges to measure in, increasing (collectHumPauses)
    @param stop           asked once per chunk; true returns the empty track
*/
HumTrack trackHum (const RecordingReader& reader, std::int32_t channels, std::int64_t length, double sampleRate,
                   double fundamentalHz, const std::vector<Interval>& pauses, const StopQuery& stop);

/** Fills one harmonic's frames from its measurements: smoothed where measured,
    bridged between measured runs, carried on before the first and after the
    last; all zeros when there is none or the harmonic is not a steady tone.

    @param measurements  the measured frames of one channel and harmonic, in increasing frame order
    @param out           receives frameCount values
    @param frameCount    frames to fill
*/
void interpolateHarmonicTrack (const std::vector<HarmonicMeasurement>& measurements, std::complex<float>* out,
                               std::int64_t frameCount);

/** Adds the modelled hum to a block: dest[j] += gain x hum(start + j).
    Real-time safe: no allocation, no lock; any number of threads at once.

    @param track      the hum track
    @param channel    the channel to render (clamped to the last); below 0, the average of all channels
    @param harmonics  harmonics wanted (the track's own count caps it)
    @param start      recording position of dest[0]; may be negative
    @param count      samples to add
    @param dest       count samples to add to
    @param gain       factor on the hum (-1 subtracts it)
*/
void renderHumTrack (const HumTrack& track, std::int32_t channel, std::int32_t harmonics, std::int64_t start,
                     std::int32_t count, float* dest, float gain) noexcept;

} // namespace vellora
