#pragma once

#include "model/IntervalSet.h"
#include "model/WaveformData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** The ruler's text for a tick: "m:ss" (or "h:mm:ss" from one hour on), with one
    decimal of the seconds ("m:ss.s") when the ticks are less than a second apart.

    The tick is given in whole milliseconds and rounded to the shown tenth before
    it is split into hours, minutes and seconds, so a tick never reads "0:60.0".

    @param milliseconds  the tick's time on the recording, 0 or more
    @param withTenths    true when the ruler's step is below one second
*/
juce::String formatRulerTime (std::int64_t milliseconds, bool withTenths);

/** One tick of the waveform's time ruler. */
struct RulerTick
{
    std::int64_t milliseconds = 0; /**< The tick's time, a whole multiple of the step. */
    double frame = 0.0;            /**< The tick's position on the recording, in frames. */
    juce::String label;            /**< Its text, from formatRulerTime(). */
};

/** The ruler's ticks over the visible frames: the first step in seconds from
    0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800 and 3600
    whose ticks lie at least 90 pixels apart (3600 when none does), from the last
    multiple of the step at or before the view's start up to the visible end.

    Ticks are counted in whole milliseconds, so their times never drift.

    @param viewStart       the first visible frame, 0 or more
    @param visibleEnd      the last visible frame
    @param framesPerPixel  the zoom, above 0
    @param sampleRate      the recording's rate in Hz; no ticks unless above 0
*/
std::vector<RulerTick> computeRulerTicks (double viewStart, double visibleEnd,
                                          double framesPerPixel, double sampleRate);

//==============================================================================
/**
    The large display of the open recording: one column per pixel of the 10 ms
    level blocks (green at or above the pause threshold, grey below), the
    stretches that will be cut, kept or removed, the mark lanes of the bleed,
    sibilance and repair tools, the draggable threshold line, a dB scale on the
    right, a time ruler at the bottom, the selection, the loop range and the
    playhead. Below the wave area sits its overview strip, under that the ruler.

    The view holds no project data of its own: it draws what setData() and the
    other setters gave it, changes only its own position, zoom and selection,
    and reports every other gesture through its callback members (an unset one
    is skipped). Its owner answers by calling the setters. It reads no audio and
    has no timer; everything runs on the message thread.

    Geometry, in pixels of a view W x H: the wave area lies at x 0, y 10, width
    max(0, W - 62), height max(0, H - overview height - 34); the dB scale takes
    the 62 pixels right of it; the overview strip ends 24 pixels above the bottom,
    and the bottom 24 pixels are the ruler.
*/
class WaveformView : public juce::Component
{
public:
    class Overview;

    /** Pixels right of the wave area that carry the dB scale. */
    static constexpr int scaleWidth = 62;
    /** Top edge of the wave area; the playhead's triangle sits above it. */
    static constexpr int waveTop = 10;
    /** Height of the time ruler at the bottom. */
    static constexpr int rulerHeight = 24;
    /** The overview strip's height limits and default, in pixels. */
    static constexpr int minOverviewHeight = 20, maxOverviewHeight = 160, defaultOverviewHeight = 44;
    /** The level scale: the top edge of the wave area is 0 dB, the bottom -80 dB. */
    static constexpr float topDb = 0.0f, bottomDb = -80.0f;
    /** Shown while no recording is open. */
    static constexpr const char* defaultStatusText = "Drop an audio file here, or use File > Open";

    WaveformView();
    ~WaveformView() override;

    //==============================================================================
    /** Called while a loop bar is dragged, with the new range in frames; the
        owner stores it back through setLoop().
    */
    std::function<void (std::int64_t start, std::int64_t end)> onLoopChanged;
    /** Called while the threshold line is dragged, with the new threshold in dB
        (-80 to 0, in steps of 0.1); the line moves once setData() brings it back.
    */
    std::function<void (float thresholdDb)> onThresholdChanged;
    /** Called when a threshold drag ends. */
    std::function<void()> onThresholdDragEnded;
    /** Called on a press in the wave area and while the playhead is dragged, with
        the frame under the mouse; the owner seeks there and calls setPlayhead().
    */
    std::function<void (std::int64_t frame)> onPlayheadMoved;
    /** Called on a double-click in the wave area, with the frame under the mouse:
        the owner keeps the pause there, or lets a kept or removed stretch go back.
    */
    std::function<void (std::int64_t frame)> onKeepPause;
    /** Called after a double-click on the threshold line has hidden it. */
    std::function<void()> onThresholdHidden;
    /** Called after every change of the overview strip's height. */
    std::function<void()> onOverviewResized;
    /** Called when a drag of the overview strip's top edge ends, with its height in pixels. */
    std::function<void (int height)> onOverviewHeightChanged;

    //==============================================================================
    /** Takes a new record to draw. When its length or sample rate differs from the
        previous record's, the whole recording is shown (view start 0, zoom to fit).
        The record's lists must stay alive and unchanged until the next call.
    */
    void setData (const WaveformData& newData);

    /** Replaces the leveler's gain layers (applied, and only shown); does nothing
        when both are the lists already held. Either may be empty.
    */
    void setGainLayers (std::shared_ptr<const std::vector<float>> appliedGains,
                        std::shared_ptr<const std::vector<float>> comparedGains);

    /** Adds (true) or leaves out (false) the gain layers in the drawn levels [true]. */
    void setShowGain (bool shouldShowGain);

    /** The dB (0 or negative) by which the repairs that are on turn each level
        block down, added to every drawn level; empty when none does.
    */
    void setReductionLayer (std::vector<float> reductionDb);

    /** The bleed marks, drawn along the top, in frames. */
    void setBleedMarks (std::vector<Interval> marks);

    /** The bleed marks shown now; empty when none. */
    const std::vector<Interval>& getBleedMarks() const noexcept { return bleedMarks; }

    /** The sibilance marks shown now; empty when none. */
    const std::vector<Interval>& getSibilanceMarks() const noexcept { return sibilanceMarks; }

    /** The sibilance marks, drawn along the bottom.

        @param marks       the marked stretches in frames
        @param peaksShown  true to draw each mark as a bar of its reduction
        @param peaksDb     the reduction in dB of each mark, in the marks' order
    */
    void setSibilanceMarks (std::vector<Interval> marks, bool peaksShown, std::vector<float> peaksDb);

    /** The marks of the repair tool in front, drawn along the bottom.

        @param marks         the marked stretches in frames
        @param beingFixed    true while the tool is on
        @param reductionsDb  the reduction in dB of each mark; when present each
                             mark is drawn as a bar of its reduction
    */
    void setToolMarks (std::vector<Interval> marks, bool beingFixed, std::vector<float> reductionsDb);

    /** Moves the playhead.

        @param frame   the new playhead on the recording
        @param follow  true to keep the playhead in the middle of the view (unless
                       the user scrolled away; following resumes once the playhead
                       comes within two pixels of the view's centre)
    */
    void setPlayhead (std::int64_t frame, bool follow);

    /** The text shown centred while no levels exist, and at the top right while
        it begins with "Analys".
    */
    void setStatusText (const juce::String& text);

    /** Shows or hides the threshold line; hiding it also ends a threshold drag. */
    void setShowThreshold (bool shouldShow);

    /** The loop range in frames, shown by two bars and filled while on (on counts
        only while start is below end).
    */
    void setLoop (std::int64_t start, std::int64_t end, bool on);

    /** Clears the dragged selection. */
    void clearSelection();

    /** Sets the overview strip's height, clamped to 20..160 pixels, and calls
        onOverviewResized when it changed.
    */
    void setOverviewHeight (int height);

    /** Moves and zooms the view (both clamped to the view's limits) and stops it
        following the playhead.

        @param newViewStart       the frame at the left edge of the wave area
        @param newFramesPerPixel  the zoom
    */
    void setView (double newViewStart, double newFramesPerPixel);

    /** Stops (true) or resumes (false) following the playhead. */
    void setUserScrolled (bool scrolledAway);

    /** Keeps the zoom between one eighth of a level block per pixel (at least 1
        frame) and the whole recording, and the view start within the recording;
        repaints the overview strip.
    */
    void clampView();

    //==============================================================================
    /** The record last given to setData(). */
    const WaveformData& getData() const noexcept { return data; }
    /** The playhead, in frames. */
    std::int64_t getPlayhead() const noexcept { return playhead; }
    /** The dragged selection in frames; there is one while start is below end. */
    std::int64_t getSelectionStart() const noexcept { return selectionStart; }
    /** @see getSelectionStart */
    std::int64_t getSelectionEnd() const noexcept { return selectionEnd; }
    /** The loop range in frames as shown. */
    std::int64_t getLoopStart() const noexcept { return loopStart; }
    /** @see getLoopStart */
    std::int64_t getLoopEnd() const noexcept { return loopEnd; }
    /** True while the loop range is filled (on, with start below end). */
    bool isLoopOn() const noexcept { return loopOn; }
    /** The frame at the left edge of the wave area. */
    double getViewStart() const noexcept { return viewStart; }
    /** The zoom, in frames per pixel. */
    double getFramesPerPixel() const noexcept { return framesPerPixel; }
    /** True while the view stays where the user put it instead of following the playhead. */
    bool isUserScrolled() const noexcept { return userScrolled; }
    /** The overview strip's height in pixels. */
    int getOverviewHeight() const noexcept { return overviewHeight; }
    /** True while the threshold line is shown. */
    bool isThresholdShown() const noexcept { return showThreshold; }
    /** The status text. */
    const juce::String& getStatusText() const noexcept { return statusText; }
    /** The dB per level block by which the repairs that are on turn it down; empty when none does. */
    const std::vector<float>& getReductionLayer() const noexcept { return reductionLayer; }
    /** The front repair tool's reduction per mark, dB, as last set; empty when its marks have none. */
    const std::vector<float>& getToolMarkReductions() const noexcept { return toolReductions; }
    /** The overview strip. */
    Overview& getOverview() noexcept { return *overview; }

    /** The last visible frame: min(view start + wave width x frames per pixel, length). */
    double getVisibleEnd() const noexcept;

    //==============================================================================
    /** Width of the wave area: max(0, width - 62). */
    int getWaveWidth() const noexcept;
    /** Height of the wave area: max(0, height - overview height - 34). */
    int getWaveHeight() const noexcept;
    /** The wave area's bottom edge, 10 + its height. */
    int getWaveBottom() const noexcept { return waveTop + getWaveHeight(); }

    /** The x of a frame in the wave area (fractional; may lie outside it). */
    float frameToX (double frame) const noexcept;
    /** The frame at an x of the wave area, not clamped. */
    double xToFrame (float x) const noexcept;
    /** The y of a level: 0 dB on the wave area's top edge, -80 dB (and below) on
        its bottom edge, linear in dB between them.
    */
    float levelToY (float db) const noexcept;
    /** The threshold for a y of a threshold drag, -80 to 0 dB. It puts 0 dB four
        pixels below the top edge, so the dragged line is drawn a little above the
        pointer near the top and under it at the bottom.
    */
    float yToLevel (float y) const noexcept;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** @internal */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    /** Which lane a row of marks is drawn in, and how. */
    struct MarkLane
    {
        juce::uint32 colour;
        float alpha;
        bool alongTop;
        bool peaksMode;
        const std::vector<float>* values;
    };

    bool hasLevels() const noexcept;
    double fitWidth() const noexcept;
    juce::Rectangle<float> waveColumn (float x0, float x1) const noexcept;
    std::int64_t frameUnder (float x) const noexcept;
    bool isInWaveArea (juce::Point<float>) const noexcept;
    bool isNearPlayhead (juce::Point<float>) const noexcept;
    bool isNearThresholdLine (juce::Point<float>) const noexcept;
    int hitTestLoopEdge (juce::Point<float>) const noexcept;
    void updateMouseCursor (juce::Point<float>);
    void layoutOverview();

    void paintDbScale (juce::Graphics&) const;
    void paintEditOverlays (juce::Graphics&) const;
    void paintLevelColumns (juce::Graphics&) const;
    void paintRangeGainLabels (juce::Graphics&) const;
    void drawMarksLane (juce::Graphics&, const std::vector<Interval>& marks, const MarkLane& lane) const;
    void paintThresholdLine (juce::Graphics&) const;
    void paintRuler (juce::Graphics&) const;
    void paintSelectionAndLoop (juce::Graphics&) const;
    void paintPlayhead (juce::Graphics&) const;

    WaveformData data;
    std::vector<Interval> sibilanceMarks, bleedMarks, toolMarks;
    bool toolBeingFixed = false;
    bool sibilancePeaksShown = false;
    std::vector<float> sibilancePeaks, toolReductions, reductionLayer;
    bool showGain = true;
    bool showThreshold = true;
    juce::String statusText { defaultStatusText };
    std::unique_ptr<Overview> overview;
    double viewStart = 0.0;
    double framesPerPixel = 1.0;
    std::int64_t playhead = 0;
    bool userScrolled = false;
    std::int64_t selectionStart = 0, selectionEnd = 0;
    std::int64_t loopStart = 0, loopEnd = 0;
    bool loopOn = false;
    int overviewHeight = defaultOverviewHeight;

    // Counts the level lists the view has been given: it moves on whenever the
    // lists may hold another recording's levels, so the overview strip redraws
    // its picture even when the new lists sit at the same place.
    std::uint64_t levelsGeneration = 0;

    // The gesture in progress (at most one).
    bool thresholdDragging = false;
    bool panning = false;
    float panPressX = 0.0f;
    double panViewStart = 0.0;
    bool playheadDragging = false;
    int loopBarDragging = 0;
    bool selectionPending = false, selectionDragging = false;
    float selectionPressX = 0.0f;
    std::int64_t selectionPressFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};
