#pragma once

#include "analysis/HumTrack.h"
#include "analysis/LoudnessCurve.h"
#include "model/BleedSettings.h"
#include "model/CleanToolSettings.h"
#include "model/HumSettings.h"
#include "model/LoudnessTargets.h"
#include "model/SibilanceSettings.h"
#include "model/SpeechMask.h"
#include "analysis/CleanupFeatures.h"
#include "analysis/ClickMap.h"
#include "analysis/GainEventMap.h"
#include "analysis/MusicMap.h"
#include "analysis/SibilanceMap.h"
#include "render/CompressorMeter.h"

#include <array>
#include <memory>

//==============================================================================
/**
    A snapshot of everything that decides how a sound is processed: every
    repair tool's settings, the shared analysis results they act on, the
    speech mask and the three gains of the output mix.

    The main window fills one before each playback rebuild, each measurement
    of the processed sound and each export; every RenderChain is built from
    one of these and a listen target. It is a plain value: copies travel to
    the read-ahead, export and job threads, and the analysis records it holds
    are shared read-only, so a copy shares them and never duplicates them.

    Besides its fields it answers whether a stage, or the whole chain, would
    change a sample, and whether two snapshots sound the same. Each answer is
    worked out from the fields on every call; only the statistics of the
    speech levels, which the compressor and the tone shaping read, are kept
    per clean-up record, since a long recording holds millions of frames.

    The analysis records of the repair tools (bleed and the gain-event
    maps, music map) join this record together with the
    analyses that make them; until a record is here its stage has nothing to
    act on, and the queries answer as for a missing record.
*/
struct RenderSettings
{
    //==============================================================================
    HumSettings hum;                  /**< Hum removal: on, mains frequency, harmonics, other tones. */

    /** The hum as tracked for one mains frequency; null until a tracking is in. */
    std::shared_ptr<const vellora::HumTrack> humTrack;

    SibilanceSettings sibilance;      /**< De-esser settings; the stage reads `on` and `aboveHz`. */

    /** The marked sibilants and their reductions; null when absent. */
    std::shared_ptr<const vellora::SibilanceMap> sibilanceMap;

    BleedSettings bleed;              /**< Bleed mute settings. */
    LoudnessTargets loudness;         /**< Loudness targets; `on` switches the loudness gain stage. */

    /** The leveler's gain curve; null when absent. */
    std::shared_ptr<const vellora::LoudnessCurve> loudnessCurve;

    /** One block per clean tool id (CleanToolId); every block at the plain
        defaults (off, A 50, B 0, C 0, no option, not manual).
    */
    std::array<CleanToolSettings, numCleanTools> clean {};

    /** The clean-up analysis of the recording; null until it is in. */
    std::shared_ptr<const vellora::CleanupFeatures> cleanupFeatures;

    /** The marked clicks that the click repair splices over; null when none were marked. */
    std::shared_ptr<const vellora::ClickMap> clickMap;

    /** The marked plosives, breaths and harsh consonants; null until made. */
    std::shared_ptr<const vellora::GainEventMap> plosiveMap, breathMap, consonantMap;

    SpeechMask speechMask;            /**< One byte per level block, 1 while talking; null when absent. */

    /** The table the compressor stage fills for its display; null when nobody
        watches. It never changes the sound, so no comparison looks at it.
    */
    std::shared_ptr<vellora::CompressorMeter> compressorMeter;

    float voiceGain = 1.0f;           /**< Output mix: gain of the processed sound. */
    float backgroundGain = 0.0f;      /**< Output mix: gain of what the repairs took out. */
    float musicGain = 1.0f;           /**< Output mix: gain of what the music separation took out. */

    /** The music detection's result that drives the separation; null when absent. */
    std::shared_ptr<const vellora::MusicMap> musicMap;

    //==============================================================================
    /** The defaults with the hum removal set to the given settings (all four
        fields); the rest is for the caller to overwrite.
    */
    static RenderSettings fromHumSettings (const HumSettings& humSettings);

    /** A copy with loudness control off (and without its leveler curve): the
        sound the loudness measurement of the processed result listens to.
    */
    RenderSettings copyWithoutLoudness() const;

    //==============================================================================
    /** Loudness control would change the sound: it is on and the leveler
        curve is held with at least one gain.
    */
    bool loudnessActive() const noexcept;

    /** Hum removal would change the sound: it is on with at least one
        harmonic and a hum track made for this mains frequency is held.
    */
    bool humActive() const noexcept;

    /** Noise reduction would work: clean block 2 on, with its option set, or
        with a measured noise floor and an amount above 0.
    */
    bool noiseActive() const noexcept;

    /** De-reverberation would work: clean block 3 on with an amount above 0. */
    bool reverbActive() const noexcept;

    /** The voice-shaping EQ of clean block 5 would work: the block is on and
        its curve (compareWithReferenceSpectrum) changes the sound.
    */
    bool eqShapeActive() const noexcept;

    /** The compressor of clean block 6 would work: the block is on and its
        parameters (compressorParamsFor) are on.
    */
    bool compressorActive() const noexcept;

    /** The tone shaping of clean block 7 would work: the block is on and its
        parameters (toneParamsFor) are on.
    */
    bool toneActive() const noexcept;

    /** The EQ fixes of clean block 8 would work: the block is on and
        recommendEq puts a band in force that changes the sound.
    */
    bool eqFixesActive() const noexcept;

    /** The boxiness cut of clean block 9 would work: the block is on and a
        resonance between boxinessLowHz and boxinessHighHz gets a cut.
    */
    bool boxinessActive() const noexcept;

    /** Where the boxiness cut looks for resonances, and how many it cuts. */
    static constexpr double boxinessLowHz = 250.0, boxinessHighHz = 1000.0;
    static constexpr int boxinessCount = 2;

    /** Any of the voice tools (eq shape, compressor, tone, EQ fixes, boxiness) would work. */
    bool voiceToolsActive() const noexcept;

    /** Any repair would work: a marked-event tool with marks, noise,
        reverb or a voice tool.
    */
    bool repairsActive() const noexcept;

    /** The music separation would work: a music map with music found, and
        either the music gain is not 1 or a voice tool works.
    */
    bool separationActive() const noexcept;

    /** The output mix would change the sound: the voice gain is not 1, or the
        background gain is not 0 while something is taken out, or the
        separation works. Gains compare exactly; a NaN differs from everything.
    */
    bool mixChangesAudio() const noexcept;

    /** Some stage of the chain would change a sample. False means the chain's
        output equals the recording sample for sample.
    */
    bool changesAudio() const noexcept;

    /** True when chains built from this snapshot and the other one produce
        the same sound, judged by what reaches the chain: the same stages work,
        with equal settings where they matter and the very same shared
        records. Settings of stages that do not work are not compared.
    */
    bool rendersSameAs (const RenderSettings& other) const noexcept;

private:
    /** The de-esser would work: it is on and the sibilance map holds at least one marked sibilant. */
    bool deEsserActive() const noexcept;

    /** Click repair would work: clean block 0 on with at least one marked click. */
    bool clickRepairActive() const noexcept;

    /** The plosive, breath or consonant stage would turn something down: its
        block is on and its map holds at least one event.
    */
    bool plosivesActive() const noexcept;
    bool breathsActive() const noexcept;
    bool consonantsActive() const noexcept;

    /** A repair or removal takes something out of the sound, which the
        background gain of the output mix would bring back.
    */
    bool takesSomethingOut() const noexcept;
};
