#pragma once

#include <cstdint>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    What the music detection found: whether a steady music bed plays under
    the voice, and per frame and band how much of the sound that bed explains.

    Frame f is centred on sample f x hop; the bands are centred on the FFT
    bins in `bandCentres` (one band per bin up to bin 47, then sixteen per
    octave up to the last bin). Made once by detectMusic() and then shared
    read-only.
*/
struct MusicMap
{
    bool found = false;          /**< Music was found; when false every value is 0. */
    bool reservedA = false;      /**< Not set by the detection. */
    bool reservedB = false;      /**< Not set by the detection. */
    bool reservedC = false;      /**< Not set by the detection. */
    std::int32_t fftSize = 2048; /**< 2048, or 4096 above 60 kHz. */
    std::int32_t hop = 1024;     /**< Frame hop in samples: fftSize / 2. */
    std::int32_t frames = 0;     /**< Number of frames: length / hop + 1. */
    std::vector<float> bandCentres;    /**< Centre of each band, in FFT bins, increasing. */
    std::vector<std::uint8_t> values;  /**< frames x bands, frame after frame: the music share of the
                                            band, 0 to 255 for 0 to 1. */
    float musicDb = -200.0f;     /**< Median music level over the pause frames, dB. */
    float floorDb = -200.0f;     /**< Noise floor, dB. */
    float musicShare = 0.0f;     /**< Share of the louder pause frames the music explains, 0 to 1. */

    /** Number of bands. */
    std::int32_t numBands() const noexcept { return (std::int32_t) bandCentres.size(); }

    /** The music share of every band at a sample position, interpolated
        linearly between the frames around it and held at the first and last
        frame; all 0 when the map has no frames or no bands. Allocates nothing.

        @param position  sample position on the recording's timeline
        @param shares    receives numBands() values, 0 to 1
    */
    void valuesAt (std::int64_t position, float* shares) const noexcept;

    /** The band centres for a transform size: bins 0 to 47, then 48 x 2^(j/16)
        for j = 1, 2, ... below the last bin, then the last bin.
    */
    static std::vector<float> bandCentresFor (std::int32_t fftSize);
};

} // namespace vellora
