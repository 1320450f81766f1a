#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    Finds, for a frame of the recording, the pause frames around it whose
    band energies look most like its own: the music detection takes the
    median of their spectra as what plays behind the voice.

    Each frame is described by 16 band energies scaled to unit length, and
    two frames are as alike as the dot product of theirs. The pause frames'
    energies are kept band after band, so that the products with all the
    candidates of a frame are worked out many at a time; the sums still run
    band by band in order, so every product is the one a plain loop gives.

    Allocates in the constructor only. Used by one thread.
*/
class PauseFrameSearch
{
public:
    static constexpr int bands = 16;      /**< Band energies per frame. */
    static constexpr int mostAlike = 10;  /**< Frames found at most. */

    /** @param pause  one flag per frame of the recording: true for a pause frame */
    explicit PauseFrameSearch (const std::vector<bool>& pause);

    /** Keeps a frame's energies; frames come in increasing order, and only
        pause frames are kept (others are ignored).
    */
    void add (std::int64_t frame, const std::array<float, bands>& energy) noexcept;

    /** The pause frames kept so far within [from, to] and at least `apart`
        frames away from `frame` whose energies have the largest dot products
        with `energy`, most alike first; of equal products the earlier frame
        comes first and the later one is left out when there are too many.

        @param alike  receives up to mostAlike frame indices
        @returns      how many were found
    */
    int findMostAlike (std::int64_t frame, const std::array<float, bands>& energy, std::int64_t from, std::int64_t to,
                       std::int64_t apart, std::array<std::int64_t, mostAlike>& alike) noexcept;

private:
    std::vector<std::int64_t> pauseFrames;  // increasing
    std::size_t kept = 0;                   // pause frames whose energies are in
    std::vector<float> energies;            // band after band, one value per pause frame
    std::vector<float> products;            // one per candidate
};

} // namespace vellora
