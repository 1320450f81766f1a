#pragma once

#include "model/EditPlan.h"
#include "model/IntervalSet.h"
#include "model/PauseDetection.h"
#include "model/PauseParams.h"
#include "model/SpeechMask.h"
#include "model/WaveformData.h"

#include <cstdint>
#include <memory>
#include <vector>

//==============================================================================
/**
    The edit of the open recording and the step that brings it up to date.

    It holds what the edit is made from (the block levels of the first
    analysis, the pause parameters, the Pauses switch, the user's hand edits
    and the bleed marks) and what it makes of them: the pause detection, the
    copy of it that listening uses, the speech mask and the edit plans for
    playback and export. Whatever the window must do in turn (recompute the
    loudness, redraw the waveform, rebuild playback, rewrite the info line) it
    asks of its Host, so all of the edit's rules live here and run without a
    window.

    Message thread only. The speech mask it hands out is shared read-only
    with other threads and replaced, never changed. The WaveformData it makes
    borrows vectors held here and by the owner of the block levels; they stay
    unchanged until the next updateEdit hands the view a new record.

    Not copyable or movable: the waveform record points into it.
*/
class EditUpdate
{
public:
    //==============================================================================
    /** What the edit update needs from the window that owns it. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The saved file's output mode: 1 cuts the pauses out, 2 keeps the
            length and mutes them ("Mute pauses (same length)").
        */
        virtual int getOutputMode() const = 0;

        /** True when the playing source depends on the edit: Edited, Cuts, a
            play-only list or pause-only listening.
        */
        virtual bool playbackFollowsEdit() const = 0;

        /** True when the de-esser is on (its map follows the edit). */
        virtual bool isDeEsserOn() const = 0;

        /** True when a tool that works in the pauses (noise, reverb, the
            hum's extra tones) or its headphones are on, so that the sound
            depends on the speech mask.
        */
        virtual bool isSpeechMaskInUse() const = 0;

        /** The leveler's gains in dB per level block as they are applied;
            empty unless loudness control is in force.
        */
        virtual std::shared_ptr<const std::vector<float>> getAppliedLevelerGains() const = 0;

        /** The leveler's gains while they are only compared (the loudness
            panel's Compare toggle is on); else empty.
        */
        virtual std::shared_ptr<const std::vector<float>> getComparedLevelerGains() const = 0;

        /** The edit changed: recompute the loudness results from it and
            rebuild the sibilance map. Called before the waveform is handed its
            new record, so the leveler's gains above are already the new ones.
        */
        virtual void refreshLoudnessAndSibilance() = 0;

        /** Asks for a playback rebuild once things are quiet: sets the
            rebuild-requested flag and the time of the last change to now.
        */
        virtual void requestPlaybackRebuild() = 0;

        /** Hands the waveform view its new record. */
        virtual void showWaveform (const WaveformData& data) = 0;

        /** Rewrites the info line (it counts the cuts of the current edit). */
        virtual void refreshInfoLine() = 0;
    };

    //==============================================================================
    /** The user's hand edits: what they kept and removed themselves. */
    struct HandEdits
    {
        std::vector<std::int64_t> keptPoints; /**< Positions whose whole pause is kept, samples. */
        IntervalSet keepRanges;               /**< Stretches kept from being cut. */
        IntervalSet removeRanges;             /**< Stretches cut whatever their level. */

        bool operator== (const HandEdits&) const = default;
    };

    //==============================================================================
    /** Creates an empty edit (nothing analysed) that reports to the host. The
        host must outlive it.
    */
    explicit EditUpdate (Host& host);

    //==============================================================================
    /** Starts the edit of a newly opened recording: nothing analysed, no
        levels, no hand edits, no bleed marks, the Pauses switch on, no mask.
        The pause parameters are kept.

        @param sampleRate  the recording's rate in Hz
        @param length      the recording's length in samples
    */
    void recordingOpened (double sampleRate, std::int64_t length);

    /** Takes the block levels of the finished first analysis; the edit is live
        from now on. Does not update the edit: call updateEdit once the
        threshold is set.

        @param levels       high-passed block peak levels in dB, one per level block
        @param samplePeaks  sample peak of each level block in dB
        @param blockSize    samples per level block, at least 1

        Both vectors are borrowed: they must stay alive and unchanged until the
        next recordingOpened or analysisFinished.
    */
    void analysisFinished (const std::vector<float>& levels,
                           const std::vector<float>& samplePeaks,
                           std::int32_t blockSize);

    /** True once the first analysis of the open recording was taken. */
    bool isAnalysed() const noexcept { return analysed; }

    /** The open recording's rate in Hz. */
    double getSampleRate() const noexcept { return sampleRate; }

    /** The open recording's length in samples. */
    std::int64_t getLength() const noexcept { return length; }

    /** Samples per level block (480 until the first analysis is taken). */
    std::int32_t getBlockSize() const noexcept { return blockSize; }

    //==============================================================================
    /** Sets the pause parameters the next updateEdit uses. */
    void setPauseParams (const PauseParams& newParams) { params = newParams; }

    /** The current pause parameters. */
    const PauseParams& getPauseParams() const noexcept { return params; }

    /** Turns the Pauses switch off (true) or on; the saved file then keeps
        or loses its cuts from the next updateEdit on.
    */
    void setBypass (bool shouldBypass) noexcept { bypass = shouldBypass; }

    /** True when the Pauses switch is off. */
    bool isBypassed() const noexcept { return bypass; }

    /** The user's hand edits, to change before the next updateEdit. Every
        call counts as a change: it moves the generation on.
    */
    HandEdits& changeHandEdits() noexcept
    {
        ++handEditsGeneration;
        return handEdits;
    }

    /** The user's hand edits. */
    const HandEdits& getHandEdits() const noexcept { return handEdits; }

    /** A number that changes whenever the hand edits may have changed (each
        changeHandEdits() call and each newly opened recording), so that
        checks run often can notice a change without comparing the lists.
    */
    std::uint64_t getHandEditsGeneration() const noexcept { return handEditsGeneration; }

    /** Takes the stretches where only the other speaker leaks in. When the
        first analysis is in, removal is on and there are marks, the blocks
        lying wholly inside a mark count as silence for the edit (the
        bleed-adjusted levels); otherwise the analyser's levels are used.
        Rebuilds the speech mask.

        @param marks        stretches [start, end) in samples, in order
        @param removeBleed  the bleed tool's Remove switch
        @returns true when the levels the edit works on changed; the caller
                 then calls updateEdit.
    */
    bool setBleedMarks (std::vector<Interval> marks, bool removeBleed);

    //==============================================================================
    /** Reruns pause detection and hands the result on: refreshes the speech
        mask, the loudness and sibilance results (through the host), asks for a
        playback rebuild where the sound depends on the edit, and gives the
        waveform its new record. Always rewrites the info line; before the
        first analysis that is all it does.

        With the Pauses switch off, the saved file's edit keeps everything
        (no cuts), while the listening copy keeps the cuts the parameters
        make, so Edited still skips the pauses.
    */
    void updateEdit();

    /** Rebuilds the speech mask from the analyser's levels, the threshold and
        the bleed marks. An unchanged mask keeps its shared vector; a changed
        one is a new vector, and asks for a playback rebuild when the sound
        depends on it. Before the first analysis the mask is empty.
    */
    void updateSpeechMask();

    /** Builds an edit plan of the current edit.

        @param applyEdit     false gives the recording unedited
        @param forListening  true for playback: always the cut layout, and the
                             pauses are skipped even with the Pauses switch off;
                             false for the saved file and its measurements: the
                             Pauses switch and the output mode are followed
        @returns the plan; the identity plan (one section covering the
                 recording, none when it is empty) when applyEdit is false,
                 nothing is analysed, or the Pauses switch is off for the
                 saved file.
    */
    EditPlan makeEditPlan (bool applyEdit, bool forListening) const;

    /** The block levels the edit works on: the bleed-adjusted levels when
        there are any, else the analyser's levels (empty before the analysis).
    */
    const std::vector<float>& activeBlockLevels() const noexcept;

    /** What each of blockCount level blocks is to the loudness measurement:
        blockPlays where a kept section of the current edit touches it, else
        blockSilent when the output mode mutes the pauses, else blockLeftOut.
    */
    std::vector<std::uint8_t> loudnessBlockMask (std::size_t blockCount) const;

    /** The waveform view's record of the current edit. Before the first
        analysis it has no levels or lists, only the length and rate.
    */
    WaveformData makeWaveformData() const;

    //==============================================================================
    /** The current pause detection (what the saved file cuts). */
    const PauseDetection& getDetection() const noexcept { return detection; }

    /** The cuts as detected, before the Pauses switch was applied. */
    const std::vector<Interval>& getListeningCuts() const noexcept { return listeningCuts; }

    /** The kept sections as detected, before the Pauses switch was applied. */
    const std::vector<Interval>& getListeningSections() const noexcept { return listeningSections; }

    /** The current speech mask, shared read-only; null before the analysis. */
    const SpeechMask& getSpeechMask() const noexcept { return speechMask; }

    /** The bleed-adjusted block levels; empty unless bleed removal has marks. */
    const std::vector<float>& getBleedAdjustedLevels() const noexcept { return bleedAdjustedLevels; }

private:
    Host& host;

    bool analysed = false;
    double sampleRate = 48000.0;
    std::int64_t length = 0;

    const std::vector<float>* levels = nullptr;      // borrowed from the level analysis
    const std::vector<float>* samplePeaks = nullptr; // borrowed from the level analysis
    std::int32_t blockSize = 480;

    std::vector<Interval> bleedMarks;
    std::vector<float> bleedAdjustedLevels;

    PauseParams params;
    bool bypass = false;
    HandEdits handEdits;
    std::uint64_t handEditsGeneration = 0;

    PauseDetection detection;
    std::vector<Interval> listeningCuts;
    std::vector<Interval> listeningSections;

    SpeechMask speechMask;

    EditUpdate (const EditUpdate&) = delete;
    EditUpdate& operator= (const EditUpdate&) = delete;
};

/** The fade at the start and end of the edited recording, in ms: half the
    padding but at least 10 ms, and never longer than the fade between cuts
    (effectiveFadeMs). A negative or undefined padding counts as 0.
*/
float edgeFadeMs (const PauseParams& params);
