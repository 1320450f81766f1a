#pragma once

#include "analysis/HumScan.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace vellora
{
//==============================================================================
/**
    Whether a recording carries mains hum, and how: the exact fundamental (near
    50 or 60 Hz), how far each harmonic stands out of the room noise and how
    loud it is, which harmonics really are there, and the other steady tones
    that stand out of the pauses' spectrum. Made by scanHum() from a hum scan;
    a plain value.
*/
struct HumFinding
{
    bool found = false;                       /**< Mains hum was found. */
    double fundamentalHz = 60.0;              /**< The measured fundamental: 50 or 60 plus the measured offset, Hz. */
    std::vector<float> harmonicAboveNoiseDb;  /**< Per harmonic 1, 2, ...: how far it stands above the local noise, dB. */
    std::vector<std::int32_t> foundHarmonics; /**< Numbers of the harmonics that passed, increasing; empty when not found. */
    std::int32_t highestHarmonic = 0;         /**< The last of foundHarmonics, 0 when none. */
    float strongestAboveNoiseDb = 0.0f;       /**< Largest harmonicAboveNoiseDb among those that passed, dB. */
    std::vector<float> harmonicLevelDb;       /**< Per harmonic: its peak amplitude in dBFS; -100 when not measured. */
    float roomNoiseDb = -100.0f;              /**< Level of the quiet part of the excerpts (100 ms blocks), dB. */
    float strongestLevelDb = -100.0f;         /**< Largest harmonicLevelDb among those that passed, dBFS. */
    bool inPauses = true;                     /**< The scan measured in the pauses. */
    std::vector<double> toneHz;               /**< Other steady tones, Hz to 0.01, at most 6, strongest first. */
    std::vector<float> toneLevelDb;           /**< Per tone: its level in the scan's spectrum, dB. */
    std::vector<float> toneProminenceDb;      /**< Per tone: how far it stands above its neighbourhood's median, dB. */
};

/** A narrow single-frequency analysis of excerpts: one complex value per 100 ms
    window (50 ms apart), with the phase referred to the recording's position 0,
    so that a steady sine A cos(w n + phi) at the series frequency gives
    (A/2) exp(i phi) in every window.
*/
struct HarmonicSeries
{
    std::vector<std::complex<double>> values; /**< One per window. */
    std::vector<double> timesSec;             /**< Per window: its centre, s. */
    std::vector<bool> continues;              /**< Per window: false for the first window of an excerpt. */
    double noiseRef = 1.0;                    /**< The noise reference (measureSeriesNoise). */
};

//==============================================================================
/** Decides whether the scan's excerpts carry mains hum and measures it, then
    lists the other steady tones of its spectrum. Reads only the scan; any thread.
*/
HumFinding scanHum (const HumScan& scan);

/** The series of a scan's excerpts at a frequency, Hz. */
HarmonicSeries buildHarmonicSeries (const HumScan& scan, double frequencyHz);

/** The series of some excerpts at a frequency, Hz (excerpts shorter than a window add nothing). */
HarmonicSeries buildHarmonicSeries (const std::vector<const HumScan::Excerpt*>& excerpts, double sampleRate,
                                    double frequencyHz);

/** The power of a series at its frequency plus an offset in Hz (the series'
    values joined coherently over time); 0 for an empty series.
*/
double dftPowerAt (const HarmonicSeries& series, double offsetHz);

/** Sets the series' noise reference: the median power over offsets of -2.5 to
    +2.5 Hz.
*/
void measureSeriesNoise (HarmonicSeries& series);

/** Appends to the finding's three tone lists the steady tones of the scan's
    spectrum that are not mains harmonics: local peaks between 70 Hz and about
    1300 Hz standing at least 8 dB above their neighbourhood and at least at
    the floor; at most 6, strongest first, none closer than 45 Hz to another.

    @param floorDb  the lowest level a tone may have, dB
*/
void listSteadyTones (const HumScan& scan, HumFinding& finding, float floorDb);

} // namespace vellora
