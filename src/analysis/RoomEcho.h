#pragma once

#include "analysis/CleanupFeatures.h"
#include "analysis/RecordingReader.h"

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace vellora
{
/** Taps per bin of the room-echo model. */
inline constexpr int roomEchoTaps = 10;
/** Frames between a spectrum and the first earlier one that predicts its echo. */
inline constexpr int roomEchoDelay = 3;

using ComplexMatrix10 = std::array<std::array<std::complex<double>, roomEchoTaps>, roomEchoTaps>;
using ComplexVector10 = std::array<std::complex<double>, roomEchoTaps>;

/** Solves matrix x = rhs by Gaussian elimination with partial pivoting (the
    largest magnitude in the column; the first of equal ones).

    @param matrix  the system; destroyed
    @param rhs     the right-hand side; receives the solution on success
    @returns false when a pivot's magnitude is below 1e-30 (rhs is then undefined)
*/
bool solveComplexSystem (ComplexMatrix10& matrix, ComplexVector10& rhs) noexcept;

/** Learns how the room's late reverberation follows from the sound a little
    earlier: for every channel and frequency bin, 10 complex taps that predict
    a short-time spectrum from those 3 to 12 frames (of a quarter transform)
    before it, by weighted least squares, reweighted three times.

    Only up to 40 of the recording's busiest seconds are read again: seconds in
    which at least a fifth of the frames reach max(loudLevelDb - 12,
    quietLevelDb + 12) dB, the 40 with the most such frames (earlier ones win
    ties), taken in time order.

    Reads `fftSize`, `hop`, `sampleRate`, `levelDb`, `quietLevelDb` and
    `loudLevelDb` of the record. Samples that are not finite are read as 0.
    Memory stays bounded whatever the length: at most 40 seconds of audio and
    one channel's spectra of them.

    @param reader         reads the recording
    @param channels       channels to model, at least 1
    @param length         the recording's length in sample frames
    @param record         the clean-up record as filled so far
    @param stopRequested  asked after every second analysed (per channel) and every 64 bins
    @returns per channel, (fftSize / 2 + 1) x 10 taps, bin after bin (bin 0 is
             all zero); empty when fewer than two seconds qualify or when
             stopRequested answered true
*/
std::vector<std::vector<std::complex<float>>> learnRoomEcho (const RecordingReader& reader, std::int32_t channels,
                                                             std::int64_t length, const CleanupFeatures& record,
                                                             const StopQuery& stopRequested);

/** The seconds that `learnRoomEcho` reads, in time order: those with at least a
    fifth of their frames at or above the threshold, at most the 40 with the
    most such frames (earlier seconds win ties). */
std::vector<std::int64_t> chooseRoomEchoSeconds (const CleanupFeatures& record);

} // namespace vellora
