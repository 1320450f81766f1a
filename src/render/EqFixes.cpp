/*
 * Works out EQ corrections for a voice recording from its analysed spectrum. recommendEq picks a
 * voice type (picked, classified, or a baritone fallback) and copies that type's frequency
 * regions. It then compares the voice's third-octave levels with typical speech through the
 * comparison helpers, and uses findResonance's FFT-bin peak search for boxiness and harsh, to size
 * and place eleven fix bands. The B mask chooses which fixes become the applied bands, unless
 * Manual is set, in which case manualEqBands supplies them instead. No state is kept beyond the
 * constant tables.
 */
#include "render/EqFixes.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
using Regions = std::array<float, 16>;

// r0, r1 rumble; r2, r3 mud; r4, r5 boxiness; r6, r7 nasal; r8, r9 harsh;
// r10, r11 presence; r12 crisp centre; r13, r14 sibilance; r15 air centre.
constexpr std::array<Regions, 7> voiceRegions { {
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 75, 90, 180, 350, 300, 450, 700, 1300, 2000, 4000, 2000, 4000, 5500, 4500, 8000, 10000 },
    { 80, 100, 200, 400, 300, 500, 700, 1400, 2000, 4200, 2500, 4500, 6000, 5000, 8000, 10000 },
    { 90, 110, 220, 400, 320, 500, 750, 1500, 2500, 4500, 2500, 5000, 6000, 5000, 8500, 10000 },
    { 100, 130, 250, 450, 350, 550, 750, 1500, 2500, 4500, 3000, 5500, 6500, 5500, 9000, 11000 },
    { 110, 140, 300, 550, 380, 600, 800, 1500, 3000, 4500, 4000, 6000, 7000, 6000, 9500, 11000 },
    { 120, 150, 300, 600, 400, 650, 800, 1500, 3000, 4500, 4000, 6500, 7500, 6500, 10000, 12000 },
} };

// Indexed by a picked voice type; the Auto entry is never read here, since Auto goes through
// classification instead.
constexpr std::array<float, 7> typicalPitchByVoice { 0.0f, 90.0f, 110.0f, 140.0f, 175.0f, 205.0f, 240.0f };

/** Typical speech levels at the third-octave centres, for the lower voices
    (types 1 to 3) or the higher ones; only the six bands under 200 Hz differ.
*/
ThirdOctaveArray referenceSpeechLevels (bool lowVoice)
{
    ThirdOctaveArray levels { 0, 0, 0, 0, 0, 0, 60.2f, 60.3f, 59.0f, 62.1f, 62.1f, 60.5f, 56.8f,
                              53.7f, 53.0f, 52.0f, 48.7f, 48.1f, 46.8f, 45.6f, 44.5f, 44.3f, 43.7f, 43.4f, 41.3f, 38.0f };
    static constexpr std::array<float, 6> lowerBands { 40.0f, 45.0f, 50.0f, 54.4f, 57.7f, 56.8f };
    static constexpr std::array<float, 6> higherBands { 25.0f, 30.0f, 34.0f, 37.5f, 40.1f, 53.4f };
    // Overwrites the six leading zeros with the group's low-band levels; the rest of the row is
    // shared by both groups.
    std::copy_n ((lowVoice ? lowerBands : higherBands).begin(), 6, levels.begin());
    return levels;
}

constexpr double halfOctave = 0.5;
constexpr double resonanceProminenceDb = 3.0;
constexpr double largestResonanceCutDb = 6.0, smallestResonanceCutDb = 0.25;
constexpr double lowestResonanceQ = 2.0, highestResonanceQ = 6.0;
constexpr std::size_t fewestBins = 4;
constexpr float activeGainDb = 0.05f;
constexpr double maskValues = 1 << EqFixes::numFixes; // the lowest eleven bits

bool hasResonanceSpectrum (const vellora::CleanupFeatures* features) noexcept
{
    // A positive rate and FFT size keep binHz finite, and at least four bins leave room for the
    // search range and its neighbours.
    return features != nullptr && features->speechDb.size() >= fewestBins && features->sampleRate > 0.0
        && features->fftSize > 0;
}

template <typename Visit>
void forBands (double lo, double hi, Visit&& visit)
{
    // Visits, in ascending index order, every band whose centre lies in [lo, hi]; a range holding
    // no centre visits nothing.
    for (int i = 0; i < numThirdOctaves; ++i)
    {
        const double centre = thirdOctaveCentres[(size_t) i];
        if (centre >= lo && centre <= hi)
            visit ((size_t) i, centre);
    }
}

EqBand band (double hz, double q, double gainDb, std::int32_t kind)
{
    return { (float) hz, (float) q, (float) gainDb, kind };
}
} // namespace

//==============================================================================
vellora::VoiceType voiceTypeOf (float value) noexcept
{
    if (! std::isfinite (value))
        return vellora::voice::automatic;

    // Only the last decimal digit selects the type: 23.4 rounds to 23 and gives 3. A negative
    // value leaves a negative remainder (-7 gives -7), which the clamp turns into 0, Auto; digits
    // 7 to 9 clamp to 6.
    const auto digit = std::fmod (std::round ((double) value), 10.0);
    return (vellora::VoiceType) std::clamp (digit, 0.0, 6.0);
}

std::vector<EqBand> manualEqBands (const std::array<float, CleanToolSettings::numValues>& values)
{
    std::vector<EqBand> bands;
    for (size_t i = 0; i < (size_t) EqFixes::numFixes; ++i)
    {
        const auto code = values[4 * i];
        if (! std::isfinite (code))
            continue;
        // Clamping before lround keeps huge codes from overflowing the conversion; -1 and 12, the
        // clamped extremes, fall outside the band kinds and are skipped.
        const auto kind = (std::int32_t) std::lround (std::clamp (code, -1.0f, 12.0f));
        if (kind < EqBand::bell || kind > EqBand::highCut48)
            continue;

        EqBand b;
        b.kind = kind;
        b.frequencyHz = std::clamp (values[4 * i + 1], 20.0f, 20000.0f);
        b.q = std::clamp (values[4 * i + 2], 0.1f, 30.0f);
        // Each group is read as kind, frequency, Q and gain at offsets 0 to 3; cut kinds take no
        // gain, so it is forced to 0.
        b.gainDb = EqBand::isCut (kind) ? 0.0f : std::clamp (values[4 * i + 3], -18.0f, 18.0f);
        bands.push_back (b);
    }
    return bands;
}

//==============================================================================
double bandPower (const ThirdOctaveArray& a, double lo, double hi)
{
    double sum = 0.0;
    // Levels are turned from dB into linear power before summing, so louder bands dominate; 0 when
    // no band counts.
    forBands (lo, hi, [&] (size_t i, double) { sum += std::pow (10.0, a[i] / 10.0); });
    return sum;
}

double meanDeviation (const ThirdOctaveArray& a, const ThirdOctaveArray& b, double lo, double hi)
{
    double sum = 0.0;
    int count = 0;
    forBands (lo, hi, [&] (size_t i, double) { sum += (double) a[i] - b[i]; ++count; });
    // Taking the count as at least 1 makes an empty range give 0 instead of dividing by zero.
    return sum / std::max (1, count);
}

double relativeDeviation (const ThirdOctaveArray& a, const ThirdOctaveArray& b, double lo, double hi, double base)
{
    double sum = 0.0;
    int count = 0;
    forBands (lo, hi, [&] (size_t i, double) { sum += ((double) a[i] - b[i]) - base; ++count; });
    return count > 0 ? sum / count : 0.0;
}

double deviationCentroid (const ThirdOctaveArray& a, const ThirdOctaveArray& b, double lo, double hi, double base,
                          double scale, double fallback)
{
    double weights = 0.0, weightedLog = 0.0;
    forBands (lo, hi, [&] (size_t i, double centre) {
        // Only bands above base weigh in, in proportion to their excess; a scale of -1 instead
        // weights the bands lying below base, as the presence fix uses.
        const double w = std::max (0.0, (((double) a[i] - b[i]) - base) * scale);
        weights += w;
        weightedLog += w * std::log2 (centre);
    });
    // The weighted mean of log2(centre) is raised back to Hz, a geometric centre: equal weights at
    // 1 kHz and 4 kHz give 2 kHz.
    return weights > 0.0 ? std::pow (2.0, weightedLog / weights) : fallback;
}

double minimumDeviation (const ThirdOctaveArray& a, const ThirdOctaveArray& b, double lo, double hi)
{
    double smallest = 200.0;
    bool any = false;
    forBands (lo, hi, [&] (size_t i, double) {
        const double d = (double) a[i] - b[i];
        // The first band replaces the 200 start value outright, so 200 comes back only when no
        // centre falls in range.
        smallest = any ? std::min (smallest, d) : d;
        any = true;
    });
    return smallest;
}

//==============================================================================
EqFixes findResonance (const vellora::CleanupFeatures* features, const CleanToolSettings& block, double lowHz,
                       double highHz, std::int32_t maxCount)
{
    EqFixes result;
    if (! hasResonanceSpectrum (features))
        return result;

    // Width of one FFT bin: 48 kHz over 4096 gives about 11.7 Hz.
    const double binHz = features->sampleRate / features->fftSize;
    const auto& s = features->speechDb;
    const auto n = (std::int64_t) s.size();
    // Scoring reaches an octave below lowHz and above highHz, so a peak's 3 dB stretch can be
    // followed past the search range; the outermost bins are not scored.
    const auto b0 = std::max<std::int64_t> (2, (std::int64_t) std::floor (0.5 * lowHz / binHz));
    const auto b1 = std::min<std::int64_t> ((std::int64_t) std::ceil (2.0 * highHz / binHz), n - 2);
    if (b1 < b0)
        return result;

    // How far each bin stands out of the octave around it.
    std::vector<double> prominence ((size_t) (b1 - b0 + 1));
    const auto p = [&] (std::int64_t bin) -> double& { return prominence[(size_t) (bin - b0)]; };
    for (auto g = b0; g <= b1; ++g)
    {
        // The averaging octave runs from g/√2 to g·√2, so for g = 100 it covers bins 70 to 142,
        // kept within bin 1 and the last bin; the prominence is the bin's level less that mean.
        const auto from = std::max<std::int64_t> (1, (std::int64_t) std::floor ((double) g / std::sqrt (2.0)));
        const auto to = std::min<std::int64_t> ((std::int64_t) std::ceil ((double) g * std::sqrt (2.0)), n - 1);
        double sum = 0.0;
        for (auto k = from; k <= to; ++k)
            sum += s[(size_t) k];
        p (g) = s[(size_t) g] - sum / (double) (to - from + 1);
    }

    std::vector<std::int64_t> candidates;
    // Candidates stay one bin inside the scored range so p(k - 1) and p(k + 1) exist; >= on the
    // left and > on the right pick the last bin of a flat top.
    const auto first = std::max<std::int64_t> (b0 + 1, (std::int64_t) std::ceil (lowHz / binHz));
    const auto last = std::min<std::int64_t> ((std::int64_t) std::floor (highHz / binHz), b1 - 1);
    for (auto k = first; k <= last; ++k)
        if (p (k) >= resonanceProminenceDb && p (k) >= p (k - 1) && p (k) > p (k + 1))
            candidates.push_back (k);
    // Most prominent first; stable_sort keeps equal ones in ascending frequency.
    std::stable_sort (candidates.begin(), candidates.end(), [&] (auto a, auto b) { return p (a) > p (b); });

    const double amount = std::clamp ((double) block.A, 0.0, 100.0) / 100.0;
    const double narrowest = std::pow (2.0, 1.0 / 16.0) - std::pow (2.0, -1.0 / 16.0); // about an eighth of an octave
    std::vector<std::int64_t> accepted;

    for (const auto k : candidates)
    {
        if ((std::int32_t) accepted.size() >= maxCount)
            break;

        // Only accepted peaks block their neighbours; a peak skipped as too narrow does not stop a
        // nearby one.
        if (std::any_of (accepted.begin(), accepted.end(),
                         [&] (auto j) { return std::abs (std::log2 ((double) k / (double) j)) < halfOctave; }))
            continue;

        // The stretch around the peak that stays within 3 dB of it.
        const double floorDb = p (k) - resonanceProminenceDb;
        auto bottom = k, top = k;
        // Both walks stop at the scored range's ends, so a wide peak near them is measured
        // shorter.
        while (bottom > b0 && p (bottom - 1) > floorDb)
            --bottom;
        while (top < b1 && p (top + 1) > floorDb)
            ++top;

        const double width = std::max ((double) (top - bottom + 1) * binHz, binHz);
        const double f = (double) k * binHz;
        // Peaks narrower than about 8.7 % of their frequency are dropped: at 1 kHz the stretch
        // must span about 87 Hz.
        if (width < narrowest * f)
            continue;

        accepted.push_back (k);
        // The first accepted peak is the most prominent, and it sets found even when its cut turns
        // out below the smallest size.
        if (accepted.size() == 1)
        {
            result.found = true;
            result.frequencyHz = (float) f;
            result.excessDb = (float) p (k);
        }

        // The prominence is scaled by the Amount and capped at 6 dB: 8 dB at 50 % gives a 4 dB
        // cut, and cuts under 0.25 dB add no band. Q is frequency over width, kept to 2 .. 6: 1
        // kHz over 200 Hz gives 5.
        const double depth = std::min (p (k) * amount, largestResonanceCutDb);
        if (depth >= smallestResonanceCutDb)
            result.bands.push_back (band (f, std::clamp (f / width, lowestResonanceQ, highestResonanceQ), -depth,
                                          EqBand::gaussian));
    }

    // active follows the bands rather than found, since a found peak may yield no cut.
    result.active = ! result.bands.empty();
    return result;
}

//==============================================================================
EqFixes recommendEq (const vellora::CleanupFeatures* features, const CleanToolSettings& block)
{
    EqFixes fixes;
    const bool hasSpectrum = hasVoiceSpectrum (features);

    // The voice type, how sure it is, and the pitch the low fixes follow.
    const auto picked = voiceTypeOf (block.C);
    // A picked voice takes its typical pitch; Auto with a spectrum uses the classifier and the
    // measured median pitch; with no spectrum the baritone regions are used and pitch 0 leaves the
    // low fixes at their region defaults.
    fixes.autoVoice = picked == vellora::voice::automatic;
    if (! fixes.autoVoice)
    {
        fixes.voiceType = picked;
        fixes.voiceClear = true;
        fixes.pitchHz = typicalPitchByVoice[(size_t) picked];
    }
    else if (hasSpectrum)
    {
        const auto verdict = vellora::classifyVoiceType (features->medianPitchHz, features->formantSpacingHz);
        fixes.voiceType = verdict.voiceType;
        fixes.voiceClear = verdict.clear;
        fixes.pitchHz = features->medianPitchHz;
    }
    else
    {
        fixes.voiceType = vellora::voice::baritone;
        fixes.voiceClear = false;
        fixes.pitchHz = 0.0f;
    }
    fixes.lowVoice = fixes.voiceType < vellora::voice::alto;
    const auto& regions = voiceRegions[vellora::voiceTableIndex (fixes.voiceType)];
    std::copy (regions.begin(), regions.end(), fixes.regionHz.begin());
    const auto r = [&] (int i) { return (double) fixes.regionHz[(size_t) i]; };

    const auto reference = referenceSpeechLevels (fixes.lowVoice);
    ThirdOctaveArray voice {};
    // Without a spectrum voice stays all zeros; rel and cen never read it then, and set marks no
    // fix found.
    if (hasSpectrum)
        voice = thirdOctaveLevels (features->speechPower, features->sampleRate, features->fftSize);
    const auto noise = noiseThirdOctaveLevels (features);

    // Low mids against clarity, compared with typical speech.
    if (hasSpectrum)
    {
        const auto ratioDb = [] (const ThirdOctaveArray& levels) {
            // Low-mid power over clarity power in dB; the 1e-30 floor keeps an empty clarity sum
            // from dividing by zero.
            return 10.0 * std::log10 (bandPower (levels, 200, 500) / std::max (bandPower (levels, 1000, 4000), 1e-30));
        };
        // Muddy means the voice's ratio beats typical speech by more than 3 dB, and found needs
        // 0.5 dB past that: ratios of 4 and 0 dB give an excess of 1 dB, found.
        fixes.excessDb = (float) (ratioDb (voice) - ratioDb (reference) - 3.0);
        fixes.found = fixes.excessDb >= 0.5f;
    }

    // Mean deviations over broad spans serve as baselines, so each region is judged by how far it
    // stands from the voice's overall level against the reference, not by absolute loudness.
    const double dRef = meanDeviation (voice, reference, 1000, 4000);
    const double dBox = meanDeviation (voice, reference, 300, 1000);
    const double dMid = meanDeviation (voice, reference, 250, 4000);
    const double amount = std::clamp ((double) block.A, 0.0, 100.0) / 100.0;

    // Without a spectrum every measure is 0 and every centre its fallback.
    const auto rel = [&] (double lo, double hi, double base) {
        return hasSpectrum ? relativeDeviation (voice, reference, lo, hi, base) : 0.0;
    };
    const auto cen = [&] (double lo, double hi, double base, double scale, double fallback) {
        return hasSpectrum ? deviationCentroid (voice, reference, lo, hi, base, scale, fallback) : fallback;
    };
    const auto cut = [&] (double depth) { return -depth * amount; };
    const auto boost = [&] (double height) { return height * amount; };

    // Sized to the fix count so set can index by id; every one of the eleven is set below.
    fixes.fixBands.assign (EqFixes::numFixes, band (1000.0, 1.0, 0.0, EqBand::gaussian));
    fixes.fixFound.assign (EqFixes::numFixes, false);
    auto set = [&] (EqFixes::Fix id, double hz, double q, double gainDb, std::int32_t kind, bool needed) {
        fixes.fixBands[(size_t) id] = band (hz, q, gainDb, kind);
        // A fix counts as found only with a spectrum.
        fixes.fixFound[(size_t) id] = hasSpectrum && needed;
    };

    // Rumble: a low cut under the voice's pitch.
    {
        // Three quarters of the pitch, kept inside r0 .. r1: a 120 Hz pitch in 90 .. 110 Hz
        // regions gives 90 Hz. With no pitch, r0.
        const double hz = fixes.pitchHz > 0.0f ? std::clamp (0.75 * fixes.pitchHz, r (0), r (1)) : r (0);
        set (EqFixes::rumble, hz, 0.707, 0.0, EqBand::lowCut12, true);
    }

    // Mud.
    {
        const double d = rel (r (2), r (3), dRef) - 3.0;
        // Two dB plus half the excess past 3 dB, kept to 2 .. 4: a region 6 dB over the baseline
        // gives d = 3 and a 3.5 dB cut before the Amount.
        const double depth = std::clamp (std::max (d, 0.0) * 0.5 + 2.0, 2.0, 4.0);
        set (EqFixes::mud, cen (r (2), r (3), dRef, 1.0, std::sqrt (r (2) * r (3))), 0.8, cut (depth), EqBand::bell,
             d > 0.0 || fixes.found);
    }

    // Boxiness, drawn to a resonance in its region when one stands out.
    {
        double d = rel (r (4), r (5), dRef) - 3.0;
        double hz = cen (r (4), r (5), dRef, 1.0, std::sqrt (r (4) * r (5)));
        double q = 1.5;
        if (hasSpectrum)
        {
            auto full = block;
            full.A = 100.0f;
            // Amount is forced to 100 so the resonance's band and Q survive any Amount; the peak
            // is used only when it lies from r4 to 100 Hz past r5.
            const auto resonance = findResonance (features, full, 250.0, 1000.0, 2);
            if (resonance.found && resonance.frequencyHz >= r (4) && resonance.frequencyHz < r (5) + 100.0)
            {
                hz = resonance.frequencyHz;
                d = std::max ((double) resonance.excessDb - 3.0, d);
                if (! resonance.bands.empty())
                    q = std::max ((double) resonance.bands.front().q, 1.5);
            }
        }
        const double depth = std::clamp (std::max (d, 0.0) * 0.5 + 2.0, 2.0, 3.0);
        set (EqFixes::boxiness, hz, q, cut (depth), EqBand::bell, d > 0.0);
    }

    // Nasal.
    {
        // Judged against the wide 250 Hz .. 4 kHz baseline with a 2 dB threshold; with no weight
        // the centre falls back to 750 Hz.
        const double d = rel (r (6), r (7), dMid) - 2.0;
        const double depth = std::clamp (std::max (d, 0.0) * 0.5 + 2.0, 2.0, 3.0);
        set (EqFixes::nasal, cen (r (6), r (7), dMid, 1.0, 750.0), 2.5, cut (depth), EqBand::bell, d > 0.0);
    }

    // Presence: a lift where the voice lies under the reference.
    {
        // Negated so a positive d is a deficit; 2 dB of it is tolerated and each dB beyond adds a
        // quarter dB: a 6 dB deficit gives the 3 dB cap.
        const double d = -rel (r (10), r (11), dBox);
        fixes.presenceDeficitDb = (float) d;
        const double height = std::clamp (std::max (d - 2.0, 0.0) * 0.25 + 2.0, 2.0, 3.0);
        // Scale -1 weights the bands lying under the baseline; the clamp keeps the centre inside
        // the region.
        const double hz = std::clamp (cen (r (10), r (11), dBox, -1.0, std::sqrt (r (10) * r (11))), r (10), r (11));
        set (EqFixes::presence, hz, 0.7, boost (height), EqBand::bell, d > 2.0);
    }

    // Crisp.
    {
        // A window from r12/1.25 to r12 × 1.25 around the crisp centre; its lift runs 1 .. 2 dB.
        const double d = -rel (r (12) / 1.25, r (12) * 1.25, dBox);
        const double height = std::clamp (std::max (d - 2.0, 0.0) * 0.25 + 1.0, 1.0, 2.0);
        set (EqFixes::crisp, r (12), 1.0, boost (height), EqBand::bell, d > 2.0);
    }

    // Air, only where the top stands well clear of the room noise.
    {
        const double d = -rel (r (15) / 1.4, r (15) * 1.25, dBox);
        // The voice must clear the noise by 15 dB in every band from 8 to 12.5 kHz; otherwise the
        // air band stays flat and is not found.
        const bool quietTop = minimumDeviation (voice, noise, 8000, 12500) >= 15.0;
        const double height = quietTop ? std::clamp (std::max (d - 2.0, 0.0) * 0.25 + 2.0, 2.0, 3.0) : 0.0;
        // Found needs a 3 dB deficit, although the lift already grows past 2 dB.
        set (EqFixes::air, r (15), 0.7, boost (height), EqBand::bell, quietTop && d > 3.0);
    }

    // Sibilance.
    {
        const double d = rel (r (13), r (14), dBox);
        const double depth = std::clamp (std::max (d, 0.0) * 0.5 + 2.0, 2.0, 4.0);
        const double hz = std::clamp (cen (r (13), r (14), dBox, 1.0, std::sqrt (r (13) * r (14))), r (13), r (14));
        // The chosen sibilance centre is stored as the last region entry.
        fixes.regionHz[16] = (float) hz;
        set (EqFixes::sibilance, hz, 2.0, cut (depth), EqBand::bell, d > 3.0);
    }

    // Consonants.
    {
        const double d = rel (2500.0, 5000.0, dBox);
        const double depth = std::clamp (std::max (d - 3.0, 0.0) * 0.5 + 2.0, 2.0, 3.0);
        // Unlike the other fixes, these bounds are fixed at 2.5 .. 5 kHz for every voice type.
        const double hz = std::clamp (cen (2500.0, 5000.0, dBox, 1.0, 3500.0), 2500.0, 5000.0);
        set (EqFixes::consonants, hz, 1.5, cut (depth), EqBand::bell, d > 3.0);
    }

    // Plosives: a low shelf just above the rumble cut; never found, only chosen.
    {
        // 1.3 × pitch, kept between 20 Hz past r1 and 10 Hz below r2: pitch 120 with r1 110 and r2
        // 220 gives 156 Hz. The max keeps the lower bound from passing the upper, as std::clamp
        // requires, when r2 sits close to r1.
        const double hz = fixes.pitchHz > 0.0f
                            ? std::clamp (1.3 * fixes.pitchHz, r (1) + 20.0, std::max (r (2) - 10.0, r (1) + 20.0))
                            : r (1) + 40.0;
        // Always 4 dB before the Amount and never found, so only an explicit mask applies it.
        set (EqFixes::plosives, hz, 0.707, cut (4.0), EqBand::lowShelf, false);
    }

    // Harsh: the most prominent resonance of the harsh region.
    {
        // Defaults when no resonance is found: 3650 Hz held inside the region, Q 4, and prominence
        // 0, which is not found.
        double hz = std::clamp (3650.0, r (8), r (9)), q = 4.0, prominence = 0.0;
        if (hasSpectrum)
        {
            auto full = block;
            full.A = 100.0f;
            const auto resonance = findResonance (features, full, r (8), r (9), 1);
            if (resonance.found)
            {
                hz = resonance.frequencyHz;
                prominence = resonance.excessDb;
                if (! resonance.bands.empty())
                    q = std::max ((double) resonance.bands.front().q, 3.0);
            }
        }
        const double depth = std::clamp (std::max (prominence - 3.0, 0.0) * 0.5 + 2.0, 2.0, 3.0);
        // findResonance accepts only peaks of 3 dB or more, so this is found exactly when a
        // resonance was.
        set (EqFixes::harsh, hz, q, cut (depth), EqBand::bell, prominence >= 3.0);
    }

    // The fixes in force: the recommended ones leave sibilance, consonants
    // and plosives to their own tools.
    if (block.B < 0.0f)
    {
        for (const auto id : { EqFixes::rumble, EqFixes::mud, EqFixes::boxiness, EqFixes::nasal, EqFixes::presence,
                               EqFixes::crisp, EqFixes::air, EqFixes::harsh })
            if (fixes.fixFound[(size_t) id])
                fixes.mask |= 1 << id;
    }
    else if (std::isfinite (block.B))
    {
        // An explicit B is rounded and reduced modulo 2048, keeping the eleven fix bits: 5 applies
        // rumble and boxiness. A NaN or infinite B leaves the mask 0.
        fixes.mask = (std::int32_t) std::fmod (std::round ((double) block.B), maskValues);
    }

    if (block.Manual)
    {
        // Hand-set bands replace the fixes outright and apply even without a spectrum.
        fixes.appliedBands = manualEqBands (block.Values);
    }
    else if (hasSpectrum)
    {
        // Masked fixes go in fixOrder's sequence, not by id; without a spectrum none are applied.
        for (const auto id : fixOrder)
            if ((fixes.mask >> id) & 1)
                fixes.appliedBands.push_back (fixes.fixBands[(size_t) id]);
    }
    fixes.bands = fixes.appliedBands;

    float deepest = 0.0f;
    for (const auto& b : fixes.bands)
    {
        // Cut kinds always count as active; other bands only with at least 0.05 dB of gain.
        if (EqBand::isCut (b.kind) || std::abs (b.gainDb) >= activeGainDb)
            fixes.active = true;
        // frequencyHz ends at the most negative gain among non-cut bands and stays 0 when none is
        // negative.
        if (! EqBand::isCut (b.kind) && b.gainDb < deepest)
        {
            deepest = b.gainDb;
            fixes.frequencyHz = b.frequencyHz;
        }
    }
    return fixes;
}
