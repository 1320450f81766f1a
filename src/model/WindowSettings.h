#pragma once

#include "model/CleanToolSettings.h"
#include "model/LoudnessTargets.h"
#include "model/PauseModeTexts.h"
#include "model/SibilanceSettings.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

//==============================================================================
/** The keys of the settings file "Vellora.settings" (case-sensitive). */
namespace settingsKeys
{
inline constexpr const char* audioDevice = "audioDevice";             /**< XML: the audio device's state. */
inline constexpr const char* clockRemaining = "clockRemaining";       /**< bool: the clock shows the time left. */
inline constexpr const char* volumeDb = "volumeDb";                   /**< double dB, at most 0. */
inline constexpr const char* pan50 = "pan50";                         /**< double, -50 left to 50 right. */
inline constexpr const char* legacyPan = "pan";                       /**< double, the older pan key: twice pan50; read only. */
inline constexpr const char* outputMode = "outputMode";               /**< int: 1 cut pauses out, 2 mute them. */
inline constexpr const char* enhanceStrength = "enhanceStrength";     /**< double, percent. */
inline constexpr const char* deEssSensitivity = "deEssSensitivity";   /**< double, 0..100. */
inline constexpr const char* deEssMaxDb = "deEssMaxDb";               /**< double dB, 1..20. */
inline constexpr const char* deEssFromHz = "deEssFromHz";             /**< double Hz, 3000..9000. */
inline constexpr const char* bleedSensitivity = "bleedSensitivity";   /**< double, 0..100. */
inline constexpr const char* loudnessTargets = "loudnessTargets";     /**< XML element LoudnessTargets. */
inline constexpr const char* loudnessPresets = "loudnessPresets";     /**< XML: the user's loudness presets. */
inline constexpr const char* showColourKey = "showColourKey";         /**< bool. */
inline constexpr const char* hideInfo = "hideInfo";                   /**< bool: the info line is taken away. */
inline constexpr const char* infoLine = "infoLine";                   /**< bool: the info button is on. */
inline constexpr const char* overviewHeight = "overviewHeight";       /**< int pixels. */
inline constexpr const char* recentFiles = "recentFiles";             /**< text: the recent files, newest first. */
inline constexpr const char* recentFilesBytes = "recentFilesBytes";   /**< text: the escaped bytes of the recent files whose paths aren't UTF-8, one a line (see PathValue.h). */
inline constexpr const char* lastFolder = "lastFolder";               /**< text: a folder path. */
inline constexpr const char* lastFolderBytes = "lastFolderBytes";     /**< text: the escaped bytes of the last folder when its path isn't UTF-8. */
inline constexpr const char* saveRate = "saveRate";                   /**< int Hz: the export's rate; 0 the recording's. */
inline constexpr const char* bitDepth = "bitDepth";                   /**< int: the export's 16, 24 or 32 bits. */
inline constexpr const char* exportChannels = "exportChannels";       /**< int: 0 as recorded, 1 mono, 2 stereo. */
} // namespace settingsKeys

/** The key prefix of a clean tool's settings and session attributes: "clean"
    followed by the tool's stem ("cleanclicks" for tool 0); "clean" for an id
    outside 0..10. Its numbers A, B, C and its option flag are stored under the
    prefix followed by "A", "B", "C" and "Option".
*/
juce::String cleanToolKeyPrefix (int cleanToolId);

//==============================================================================
/**
    The preferences the main window reads from its settings file at start:
    every key with its default and its clamp applied.

    Values that are missing, or that are not finite numbers, take their
    defaults. A plain value, copied whole.
*/
struct WindowSettings
{
    bool clockRemaining = false;          /**< The clock shows the time left. */
    double volumeDb = 0.0;                /**< Playback volume, dB, at most 0 (the knob stops at -60). */
    double pan50 = 0.0;                   /**< Playback pan, -50 (left) to 50 (right). */
    std::int32_t outputMode = outputModeMute; /**< outputModeCut or outputModeMute. */
    double enhanceStrength = 100.0;       /**< Enhance's strength, percent. */
    SibilanceSettings sibilance;          /**< Off, with the stored sensitivity, maximum and start frequency. */
    double bleedSensitivity = 50.0;       /**< Bleed marking sensitivity, 0..100. */
    LoudnessTargets loudnessTargets;      /**< The delivery targets; loudness control off. */
    bool showColourKey = true;            /**< The waveform's colour key is shown. */
    bool hideInfo = false;                /**< The info line is taken away. */
    bool infoLine = true;                 /**< The info button is on. */
    int overviewHeight = 44;              /**< The overview strip's height, pixels (the view clamps it). */
    std::array<CleanToolSettings, numCleanTools> cleanTools; /**< Each tool's defaults with the stored A, B, C and option; all off. */

    WindowSettings();
};

/** Reads the window's preferences from the settings file.

    Numbers go through parseSettingsNumber, so a missing key and a value that
    is not a finite number both give the default. Then: "volumeDb" above 0
    reads as 0; "pan50" is clamped to -50..50, and when it is absent the older
    "pan" is halved and clamped instead; "outputMode" other than 1 reads as 2;
    the sibilance values are clamped to 0..100, 1..20 and 3000..9000; the bleed
    sensitivity to 0..100; a plosives C of exactly 200 reads as 50. No clean
    tool starts on, whatever the file holds.
*/
WindowSettings readWindowSettings (const juce::PropertySet& settings);

/** The loudness targets of a "loudnessTargets" element: each attribute with
    the current value of `targets` as its default, clamped ("integrated"
    -36..-10, "truePeak" -9..0, "shortTerm" -36..-5, "tolerance" 0.1..10,
    "strayDb" 0..12). The on flag and the leveler's limits are not read.
*/
LoudnessTargets readLoudnessTargets (const juce::XmlElement& element, LoudnessTargets targets);

/** Writes the stored loudness targets as attributes, in this order:
    "integrated", "truePeak", "shortTermOn", "momentary", "shortTerm",
    "tolerance", "evenOut", "gate", "tameStrays", "strayDb" (numbers as the
    framework writes doubles, flags as 0 and 1). The on flag and the leveler's
    limits are not stored. The "loudnessTargets" element and each stored
    loudness preset are written this way.
*/
void writeLoudnessTargets (juce::XmlElement& element, const LoudnessTargets& targets);
