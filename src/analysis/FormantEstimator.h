#pragma once

#include <array>
#include <vector>

namespace vellora
{
/** The formants measured on one voiced block. */
struct FormantMeasurement
{
    float levelDb = 0.0f;                             /**< The block's level, dB. */
    std::array<float, 4> formantHz { 0.0f, 0.0f, 0.0f, 0.0f }; /**< First to fourth formant, Hz. */
};

//==============================================================================
/**
    Finds the first four formants of a voice in a power spectrum: the peaks of
    an order-12 all-pole envelope fitted to the pre-emphasised spectrum from
    0 to 5 kHz (or to the spectrum's top, when it ends lower).

    Made once for a spectrum size (it holds the cosine tables), then used for
    every block of that size; `estimate` allocates nothing and may be called
    from several threads at once.
*/
class FormantEstimator
{
public:
    /** @param binCount    bins in the spectra to be measured (bin 0 at 0 Hz)
        @param binWidthHz  width of one bin, Hz, above 0 */
    FormantEstimator (int binCount, double binWidthHz);

    /** Measures one spectrum.
        @param power     binCount linear powers
        @param formants  receives F1 to F4 in Hz when a result is returned
        @returns the formant spacing in Hz, the least-squares fit of F1 to F4 to
                 odd multiples of half a spacing; 0 when the spectrum is too short,
                 has no energy, fewer than four formants show or F1 lies outside
                 200 to 1100 Hz (the formants are then left as they were) */
    float estimate (const double* power, std::array<float, 4>& formants) const;

    /** Top of the measured band, Hz: 5000 when the spectrum reaches that far
        (nearly; the bins below it count), else the top of its last bin. */
    double bandTopHz() const noexcept { return bandTop; }

private:
    static constexpr int order = 12;

    int bins = 0;                     // K: spectrum bins that take part
    double bandTop = 5000.0;
    std::vector<double> weights;      // (order + 1) x bins: cos(j pi i / K) x pre-emphasis(i)
    std::vector<double> envelopeCos;  // points x order: cos(k w) of each envelope point
    std::vector<double> envelopeSin;  // points x order: sin(k w)
    int points = 0;
};

/** Measures the formants of one power spectrum; see `FormantEstimator::estimate`.
    Builds the tables each time: use a `FormantEstimator` for many spectra.
    @returns the formant spacing in Hz, or 0 when there is no usable result */
float estimateFormants (const double* power, int binCount, double binWidthHz, std::array<float, 4>& formants);

} // namespace vellora
