#pragma once

#include "ui/WaveformView.h"

#include <cstdint>

//==============================================================================
/**
    The strip under the waveform that shows the whole recording in miniature,
    with a box around the part in view.

    Dragging the box moves along the recording; dragging one of its ends, or
    dragging the box up and down, zooms; a click outside it jumps there; a
    double-click shows the whole recording; dragging the strip's top edge makes
    it taller or shorter. The strip is a child of its WaveformView and works only
    through the view's state, setView() and setOverviewHeight().

    Positions map over the view's wave width, not the strip's own width, so the
    strip lines up with the wave area above it. The whole-recording picture is
    drawn once and kept until the strip's size, the levels or the threshold
    change. Message thread only.
*/
class WaveformView::Overview : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    /** Pixels at the top of the strip that start a resize drag. */
    static constexpr int resizeEdge = 5;
    /** The picture and the box sit this far below the strip's top. */
    static constexpr int pictureTop = 2;
    /** The box is never narrower than this, in pixels. */
    static constexpr float minBoxWidth = 6.0f;

    /** Builds the strip of a view; the view owns it and lays it out. */
    explicit Overview (WaveformView& owner);
    ~Overview() override;

    /** The box around the part in view: y 2, height h - 4, at least 6 pixels
        wide, its centre at least 3 pixels inside the wave width.
    */
    juce::Rectangle<float> getViewBox() const noexcept;

    /** What a point would grab: 1 the box's left end, 2 its right end, 3 the box
        itself, 0 nothing. The ends reach min(box width / 3, 6) pixels either way.
    */
    int hitTestViewBox (juce::Point<float> p) const noexcept;

    /** The cursor of a zoom drag: a magnifier with a plus (zoom in) or a minus. */
    static juce::MouseCursor makeZoomCursor (bool zoomIn);

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;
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
    enum DragMode
    {
        noDrag = 0,
        leftEnd = 1,
        rightEnd = 2,
        wholeBox = 3
    };

    double frameAt (float x) const noexcept;
    void renderImage();
    void updateCursor (juce::Point<float>);

    WaveformView& owner;
    int dragMode = noDrag;
    bool resizing = false;
    int heightAtPress = 0;
    double grabFraction = 0.5;
    double spanAtPress = 0.0;
    double anchor = 0.0;
    float pressY = 0.0f, lastX = 0.0f, lastY = 0.0f;
    int zoomDirection = 0;

    juce::Image picture;
    struct PictureKeys
    {
        std::uint64_t levelsGeneration = 0;
        const std::vector<float>* peaks = nullptr;
        std::size_t peakCount = 0, levelCount = 0;
        float threshold = 0.0f;
        bool operator== (const PictureKeys&) const noexcept;
    };
    PictureKeys pictureKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overview)
};
