// Mouse gestures of the waveform view: seeking, selecting, panning, zooming,
// dragging the playhead, the loop bars and the threshold line, keeping a pause.

#include "ui/WaveformView.h"

#include <algorithm>
#include <cmath>

namespace
{
// A press grabs the playhead within this many pixels either side of its x; playheadGrabTop leaves
// out the component's top pixel row.
constexpr float playheadGrabPixels = 5.0f;
constexpr float playheadGrabTop = 1.0f;
// The threshold line grabs strictly closer than this vertically, at any x.
constexpr float thresholdGrabPixels = 6.0f;
// How far either side of a loop bar's x a press still grabs it.
constexpr float loopBarGrabPixels = 5.0f;
// The loop bars can be grabbed this far below the wave area too.
constexpr float loopBarGrabBelow = 20.0f;
// A press starts a selection once the mouse has moved further than this.
constexpr float selectionStartPixels = 3.0f;
// The loop never gets shorter than this many pixels while a bar is dragged.
constexpr double minLoopPixels = 4.0;
// One full wheel unit scrolls half a page, or zooms by 2^4.
constexpr double wheelPageFraction = 0.5;
// Example: a wheel deltaY of 0.25 multiplies framesPerPixel by 2^-1, zooming in twice.
constexpr double wheelZoomOctaves = 4.0;
// Dragged thresholds snap to 0.1 dB: -42.37 gives round(-423.7) = -424, that is -42.4.
constexpr float thresholdStepsPerDb = 10.0f;
} // namespace

//==============================================================================
bool WaveformView::isInWaveArea (juce::Point<float> p) const noexcept
{
    // A half-open box from x 0 to the wave width and from waveTop to the wave bottom; the dB
    // labels drawn right of the wave width and the area below the wave bottom fall outside it.
    return p.x >= 0.0f && p.x < (float) getWaveWidth() && p.y >= (float) waveTop && p.y < (float) getWaveBottom();
}

bool WaveformView::isNearPlayhead (juce::Point<float> p) const noexcept
{
    // The triangle above the wave area counts too.
    const float lowest = getWaveHeight() > 0 ? (float) getWaveBottom() : (float) waveTop;
    // False with nothing loaded. Vertically it reaches from y 1 down to the wave bottom, or only
    // to waveTop when the wave area has no height.
    return data.length != 0
        && std::abs (p.x - frameToX ((double) playhead)) <= playheadGrabPixels
        && p.y >= playheadGrabTop && p.y < lowest;
}

bool WaveformView::isNearThresholdLine (juce::Point<float> p) const noexcept
{
    // Only while the line is shown; x is not checked, so the whole width of the component counts.
    return showThreshold && std::abs (p.y - levelToY (data.threshold)) < thresholdGrabPixels;
}

// Returns 0 for nothing, 1 for the start bar and 2 for the end bar.
int WaveformView::hitTestLoopEdge (juce::Point<float> p) const noexcept
{
    // An empty or inverted loop has no bars to grab.
    if (loopStart >= loopEnd)
        return 0;
    // The area is measured from y 0 to the wave height plus 20 px, and from x 0 to the wave width.
    if (p.x < 0.0f || p.x >= (float) getWaveWidth() || p.y < 0.0f || p.y >= (float) getWaveHeight() + loopBarGrabBelow)
        return 0;
    const float toStart = std::abs (p.x - frameToX ((double) loopStart));
    const float toEnd = std::abs (p.x - frameToX ((double) loopEnd));
    if (std::min (toStart, toEnd) > loopBarGrabPixels)
        return 0;
    // On a tie, such as both bars on the same pixel when zoomed far out, the start bar is grabbed.
    return toStart <= toEnd ? 1 : 2;
}

void WaveformView::updateMouseCursor (juce::Point<float> p)
{
    // Checked in the order mouseDown uses for a left press: playhead, loop bar, then threshold
    // line.
    if (isNearPlayhead (p))
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (hitTestLoopEdge (p) != 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (isNearThresholdLine (p))
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

//==============================================================================
void WaveformView::mouseMove (const juce::MouseEvent& e)
{
    updateMouseCursor (e.position);
}

void WaveformView::mouseDown (const juce::MouseEvent& e)
{
    // With no recording, no gesture starts and none of the drag flags are set.
    if (data.length == 0)
        return;

    const auto p = e.position;
    const bool left = e.mods.isLeftButtonDown();

    if (left && isNearPlayhead (p))
    {
        // Each press sets at most one gesture flag; mouseDrag acts on it and mouseUp clears it.
        // userScrolled is cleared here as it is for a plain click below, while panning and wheel
        // scrolling set it.
        playheadDragging = true;
        userScrolled = false;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }

    // Loop bars react only to the left button, and are checked before the wave-area test because
    // they can be grabbed below it.
    if (left)
        if (const int bar = hitTestLoopEdge (p); bar != 0)
        {
            loopBarDragging = bar;
            return;
        }

    // Presses outside the wave area, such as on the ruler or the dB labels, start nothing further.
    if (! isInWaveArea (p))
        return;

    // The middle button pans even over the threshold line; the press x and viewStart are kept so
    // each drag works from the start of the pan, not from the last event.
    if (e.mods.isMiddleButtonDown())
    {
        panning = true;
        panPressX = p.x;
        panViewStart = viewStart;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }

    // Any button but the middle one drags the threshold line.
    if (isNearThresholdLine (p))
    {
        thresholdDragging = true;
        return;
    }

    // Otherwise the press seeks to the frame under it; only the left button also arms a selection,
    // so a right press just seeks.
    userScrolled = false;
    const auto frame = frameUnder (p.x);
    if (left)
    {
        selectionPending = true;
        selectionDragging = false;
        selectionPressX = p.x;
        selectionPressFrame = frame;
    }
    if (onPlayheadMoved)
        onPlayheadMoved (frame);
}

void WaveformView::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (panning)
    {
        userScrolled = true;
        // Offset from the press: moving 10 px right at 100 frames per pixel lowers viewStart by
        // 1000 frames, so the content follows the pointer.
        viewStart = panViewStart - (double) (p.x - panPressX) * framesPerPixel;
        clampView();
        repaint();
        return;
    }

    if (playheadDragging)
    {
        const auto frame = frameUnder (p.x);
        // Reported only when the frame differs from the current playhead, so movement within one
        // frame makes no calls.
        if (frame != playhead && onPlayheadMoved)
            onPlayheadMoved (frame);
        return;
    }

    if (loopBarDragging != 0)
    {
        // Four pixels' worth of frames, at least one: at 0.1 frames per pixel that is 1 frame, at
        // 250 it is 1000.
        const auto shortest = (std::int64_t) std::max (minLoopPixels * framesPerPixel, 1.0);
        const auto frame = frameUnder (p.x);
        auto start = loopStart, end = loopEnd;
        // The moved bar stops at least `shortest` frames from the other, so the bars cannot cross;
        // the proposed range goes only to onLoopChanged.
        if (loopBarDragging == 1)
            start = std::min (loopEnd - shortest, frame);
        else
            end = std::max (loopStart + shortest, frame);
        if (onLoopChanged)
            onLoopChanged (start, end);
        repaint();
        return;
    }

    if (selectionPending)
    {
        // The selection starts once the pointer has moved more than 3 px sideways, and then stays
        // active even if the pointer returns.
        if (selectionDragging || std::abs (p.x - selectionPressX) > selectionStartPixels)
        {
            selectionDragging = true;
            const auto frame = frameUnder (p.x);
            // Ordered so either drag direction gives start <= end.
            selectionStart = std::min (selectionPressFrame, frame);
            selectionEnd = std::max (selectionPressFrame, frame);
            repaint();
        }
        return;
    }

    if (thresholdDragging && onThresholdChanged)
        onThresholdChanged (std::round (yToLevel (p.y) * thresholdStepsPerDb) / thresholdStepsPerDb);
}

void WaveformView::mouseUp (const juce::MouseEvent& e)
{
    // Ending a pan, a playhead drag or a loop bar drag just clears the flags and puts back the
    // cursor for where the pointer now is.
    if (panning || playheadDragging || loopBarDragging != 0)
    {
        panning = playheadDragging = false;
        loopBarDragging = 0;
        updateMouseCursor (e.position);
        return;
    }

    if (selectionPending)
    {
        selectionPending = false;
        if (! selectionDragging)
            clearSelection(); // a plain click
        // After a drag the selection stays as drawn; only the pending flags are reset.
        selectionDragging = false;
        return;
    }

    if (thresholdDragging)
    {
        thresholdDragging = false;
        // Sent after the last onThresholdChanged of the drag.
        if (onThresholdDragEnded)
            onThresholdDragEnded();
    }
}

void WaveformView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A middle double-click is ignored, like the pan it would start.
    if (e.mods.isMiddleButtonDown() || data.length == 0)
        return;

    // A double-click on the threshold line hides it rather than keeping a pause there.
    if (isNearThresholdLine (e.position))
    {
        setShowThreshold (false);
        if (onThresholdHidden)
            onThresholdHidden();
        return;
    }

    if (isInWaveArea (e.position) && onKeepPause)
        onKeepPause ((std::int64_t) xToFrame (e.position.x));
}

void WaveformView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (data.length == 0)
        return;

    // A mostly sideways wheel scrolls; Shift turns the vertical wheel into scrolling too.
    const bool sideways = std::abs (wheel.deltaX) > std::abs (wheel.deltaY);
    if (e.mods.isShiftDown() || sideways)
    {
        userScrolled = true;
        const double d = sideways ? wheel.deltaX : wheel.deltaY;
        // One wheel unit moves half a page: 1000 px at 100 frames per pixel moves 50000 frames,
        // backwards for a positive delta. Only scrolling sets userScrolled; zooming does not.
        viewStart -= d * getWaveWidth() * framesPerPixel * wheelPageFraction;
    }
    else
    {
        // The frame under the mouse stays put.
        const double frame = xToFrame (e.position.x);
        framesPerPixel *= std::pow (2.0, -wheelZoomOctaves * wheel.deltaY);
        // Clamped before viewStart is worked out so the frame under the mouse is placed using the
        // scale clampView leaves.
        clampView();
        viewStart = frame - (double) e.position.x * framesPerPixel;
    }
    // The final clamp keeps viewStart in range, so near the ends of the recording the frame under
    // the mouse can shift.
    clampView();
    repaint();
}
