/*
 * Draws the whole recording in miniature, scaled across the owning view's wave width rather than
 * the strip's own width, with a box marking the part the view shows. The box's position comes
 * straight from the owner's viewStart, framesPerPixel and data, and every gesture here ends in
 * owner.setView, owner.setOverviewHeight or a direct change of those members followed by
 * clampView. mouseDown records the gesture (dragMode, anchor, spanAtPress, grabFraction, pressY),
 * mouseDrag turns pointer movement into a new view from those values, and mouseUp resets them. The
 * picture of levels is cached and rebuilt only when the strip's size or the values in PictureKeys
 * change.
 */
#include "ui/WaveformViewOverview.h"

#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
constexpr const char* overviewTooltip =
    "The box is what's in view of the whole recording. Drag it to move along, drag its ends "
    "(or drag up / down) to zoom, click outside it to jump there, double-click to see all of it.";

// The box's centre is kept at least 3 px inside each end of the wave width, so a view at the very
// start or end of a long recording still shows a box that can be seen and grabbed.
constexpr float boxCentreInset = 3.0f;
// An end of the box reaches at most this far either side of its edge; hitTestViewBox shrinks the
// reach for narrow boxes.
constexpr float maxEndGrab = 6.0f;
constexpr float boxCorner = 3.0f, boxLineWidth = 1.5f, boxInset = 0.75f;
// Alpha of the box's outline while the strip is neither hovered nor dragged nor resized.
constexpr float idleBoxAlpha = 0.7f;

// The picture's dB scale runs from -80 dB at the bottom to 0 dB at the top.
constexpr float pictureFloorDb = -80.0f;

// A box drag zooms by e^(0.02) per pixel up or down; the zoom cursor changes
// once the pointer has moved this far.
constexpr double zoomPerPixel = 0.02;
// The cursor is re-decided only after the pointer has moved at least 2 px (|dx| + |dy|) since the
// last decision, so jitter of a pixel does not flicker between the hand and the zoom cursors.
constexpr float cursorDecisionPixels = 2.0f;

// One wheel unit moves half a view or zooms by 2^4, as over the waveform.
constexpr double wheelPageFraction = 0.5;
// Example: a wheel deltaY of 0.25 multiplies framesPerPixel by 2^-1, halving the span in view.
constexpr double wheelZoomOctaves = 4.0;

// The zoom cursors: drawn on a 24-unit grid at 3/4 scale into 18 x 18 pixels.
constexpr int cursorSize = 18;
// The grid units are scaled by 0.75, so the lens centre at 11 units lands at 8.25 px and the hot
// spot at (8, 8) sits on it.
constexpr float cursorScale = 0.75f;
constexpr int cursorHotSpot = 8;
constexpr float lensCentre = 11.0f, lensRadius = 8.0f;
// The handle runs from the corner at 21 units to about 16.66 units, which is 11 + 8 / √2, where
// the diagonal meets the lens circle.
constexpr float handleOuter = 21.0f, handleInner = 16.65f;
constexpr float barFrom = 8.0f, barTo = 14.0f;
// The wide stroke is drawn first in the background colour and the thin one over it, leaving a
// border of background around the ink.
constexpr float cursorOutlineWidth = 4.5f, cursorInkWidth = 2.2f;
} // namespace

// peaks is compared by address, not by content, so a new vector counts as a change; the counts
// catch a vector that grew in place, and levelsGeneration any other change the owner signals.
bool WaveformView::Overview::PictureKeys::operator== (const PictureKeys& o) const noexcept
{
    return levelsGeneration == o.levelsGeneration && peaks == o.peaks && peakCount == o.peakCount
        && levelCount == o.levelCount && threshold == o.threshold;
}

WaveformView::Overview::Overview (WaveformView& ownerView)
    : owner (ownerView)
{
    setTooltip (overviewTooltip);
    // Marked opaque because paint always starts by filling the whole strip with the background
    // colour.
    setOpaque (true);
}

WaveformView::Overview::~Overview() = default;

//==============================================================================
double WaveformView::Overview::frameAt (float x) const noexcept
{
    // Maps x over the owner's wave width; the divisor is at least 1 so a zero width cannot divide
    // by zero. Example: wave width 1000, length 480000, x 250 gives frame 120000. The result is
    // clamped to [0, length].
    const auto length = (double) owner.data.length;
    const double frame = (double) x / std::max (owner.getWaveWidth(), 1) * length;
    return juce::jlimit (0.0, length, frame);
}

juce::Rectangle<float> WaveformView::Overview::getViewBox() const noexcept
{
    const auto w = (float) owner.getWaveWidth();
    // length is at least 1 here so an empty recording does not divide by zero.
    const double length = std::max<double> ((double) owner.data.length, 1.0);
    const auto left = (float) (owner.viewStart / length * w);
    // The visible end is clamped to the recording's length, so a view that runs past the end draws
    // the box only up to the strip's right edge.
    const auto visibleEnd = std::min (owner.viewStart + w * owner.framesPerPixel, (double) owner.data.length);
    const auto right = (float) (visibleEnd / length * w);
    // Example: wave width 1000 over 1,000,000 frames with a view of frames 0 to 2000 gives left 0
    // and right 2; the width becomes 6 and the centre is raised from 1 to 3, so the box spans x 0
    // to 6.
    const float width = std::max (right - left, minBoxWidth);
    const float centre = std::max (boxCentreInset, std::min ((left + right) / 2.0f, w - boxCentreInset));
    // The box runs from pictureTop down to pictureTop above the strip's bottom.
    return { centre - width / 2.0f, (float) pictureTop, width, (float) (getHeight() - 2 * pictureTop) };
}

int WaveformView::Overview::hitTestViewBox (juce::Point<float> p) const noexcept
{
    const auto box = getViewBox();
    // The ends take up to a third of the box each. Example: a 9 px box reaches 3 px either side of
    // each edge, leaving the middle 3 px for the whole box.
    const float reach = std::min (box.getWidth() / 3.0f, maxEndGrab);
    // The left end is tested first and so wins where the two reaches overlap; the ends ignore y,
    // while the whole box needs the point inside it.
    if (std::abs (p.x - box.getX()) <= reach)
        return leftEnd;
    if (std::abs (p.x - box.getRight()) <= reach)
        return rightEnd;
    return box.contains (p) ? wholeBox : noDrag;
}

juce::MouseCursor WaveformView::Overview::makeZoomCursor (bool zoomIn)
{
    // A transparent ARGB image, so only the stroked path shows in the cursor.
    juce::Image image (juce::Image::ARGB, cursorSize, cursorSize, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (cursorScale));

    juce::Path path;
    path.addEllipse (lensCentre - lensRadius, lensCentre - lensRadius, 2.0f * lensRadius, 2.0f * lensRadius);
    path.startNewSubPath (handleOuter, handleOuter);
    path.lineTo (handleInner, handleInner);
    path.startNewSubPath (barFrom, lensCentre);
    path.lineTo (barTo, lensCentre);
    // The minus is just the horizontal bar; the plus adds the vertical one through the lens
    // centre.
    if (zoomIn)
    {
        path.startNewSubPath (lensCentre, barFrom);
        path.lineTo (lensCentre, barTo);
    }

    const auto stroke = [&] (float width, juce::uint32 argb)
    {
        g.setColour (juce::Colour (argb));
        g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    stroke (cursorOutlineWidth, palette::background);
    stroke (cursorInkWidth, palette::selection);
    return juce::MouseCursor (image, cursorHotSpot, cursorHotSpot);
}

//==============================================================================
void WaveformView::Overview::paint (juce::Graphics& g)
{
    // The background covers the whole strip; the 1 px border line spans only the wave width so it
    // lines up with the wave area above.
    g.fillAll (juce::Colour (palette::background));
    const int w = owner.getWaveWidth();
    if (w > 0)
    {
        g.setColour (juce::Colour (palette::border));
        g.fillRect (0, 0, w, 1);
    }

    if (owner.data.length == 0)
        return;

    // The picture is drawn only once the owner has levels; the box is drawn either way as long as
    // there is a recording.
    if (owner.hasLevels())
    {
        renderImage();
        g.drawImageAt (picture, 0, pictureTop);
    }

    // Reduced by half the line width so the 1.5 px outline falls inside the box; the size is
    // clamped at zero because a very short strip would otherwise give a negative height.
    auto box = getViewBox().reduced (boxInset);
    box.setSize (std::max (0.0f, box.getWidth()), std::max (0.0f, box.getHeight()));
    // The box is highlighted while hovered, dragged or resized; mouseEnter, mouseExit and
    // mouseMove repaint so this follows the pointer.
    const bool active = isMouseOverOrDragging() || dragMode != noDrag || resizing;
    g.setColour (active ? juce::Colour (palette::text) : juce::Colour (palette::dimText).withMultipliedAlpha (idleBoxAlpha));
    g.drawRoundedRectangle (box, boxCorner, boxLineWidth);
}

// Expects data.peakLevels to be set; paint calls it only when owner.hasLevels() is true. Every
// column fills from the height of its loudest peak down to the bottom, coloured as speech or
// quiet.
void WaveformView::Overview::renderImage()
{
    const auto& data = owner.data;
    const int width = std::max (1, owner.getWaveWidth());
    const int height = std::max (1, getHeight() - 2 * pictureTop);
    const PictureKeys keys { owner.levelsGeneration, data.peakLevels, data.peakLevels->size(),
                             data.levels != nullptr ? data.levels->size() : 0, data.threshold };

    // The cached picture is reused while its size and all keys match; any difference rebuilds it
    // from scratch.
    if (picture.isValid() && picture.getWidth() == width && picture.getHeight() == height && keys == pictureKeys)
        return;

    picture = juce::Image (juce::Image::ARGB, width, height, true);
    pictureKeys = keys;

    const auto& peaks = *data.peakLevels;
    const std::vector<float>* levels = data.levels;
    const auto count = peaks.size();
    juce::RectangleList<int> speechColumns, quietColumns;

    for (int c = 0; c < width; ++c)
    {
        // Column c covers the blocks [c / width · count, (c + 1) / width · count), at least one.
        // Example: 300 blocks over 1000 columns gives columns 0 to 3 block 0 each, so blocks
        // repeat across columns.
        const auto from = (std::size_t) ((double) c / width * (double) count);
        const auto to = std::max (from + 1, (std::size_t) ((double) (c + 1) / width * (double) count));

        float a = pictureFloorDb, b = pictureFloorDb;
        for (auto k = from; k < to; ++k)
        {
            // The bounds checks matter because the one-block minimum can point one past the end;
            // the levels layer may also be shorter than the peaks.
            if (k < count)
                a = std::max (a, peaks[k]);
            if (levels != nullptr && k < levels->size())
                b = std::max (b, (*levels)[k]);
        }

        // Peaks are placed on the -80 to 0 dB scale: -20 dB gives fraction 0.75 and top at a
        // quarter of the height; anything at or below -80 dB gives top == height and draws
        // nothing.
        const float fraction = juce::jlimit (0.0f, 1.0f, (a - pictureFloorDb) / -pictureFloorDb);
        const auto top = (int) ((1.0f - fraction) * (float) height);
        if (top < height)
            (levels != nullptr && b >= data.threshold ? speechColumns : quietColumns)
                .addWithoutMerging ({ c, top, 1, height - top });
    }

    // All columns of one colour go to one fillRectList call instead of one fill per column.
    juce::Graphics g (picture);
    g.setColour (juce::Colour (palette::overviewSpeech));
    g.fillRectList (speechColumns);
    g.setColour (juce::Colour (palette::overviewQuiet));
    g.fillRectList (quietColumns);
}

//==============================================================================
void WaveformView::Overview::updateCursor (juce::Point<float> p)
{
    // The top resizeEdge pixels take precedence over the box, matching mouseDown, which starts a
    // resize there first.
    if (p.y <= (float) resizeEdge)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else if (const int hit = hitTestViewBox (p); hit == leftEnd || hit == rightEnd)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void WaveformView::Overview::mouseMove (const juce::MouseEvent& e)
{
    updateCursor (e.position);
    repaint();
}

void WaveformView::Overview::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void WaveformView::Overview::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void WaveformView::Overview::mouseDown (const juce::MouseEvent& e)
{
    // Resizing works even with no recording loaded, unlike the other gestures.
    if (e.position.y <= (float) resizeEdge)
    {
        resizing = true;
        heightAtPress = owner.overviewHeight;
        // Measured in the view's coordinates: the strip itself moves while its
        // height changes, so its own coordinates would chase the pointer.
        pressY = e.getEventRelativeTo (&owner).position.y;
        return;
    }

    if (owner.data.length == 0)
        return;

    // The span in frames of the view as it was before the press.
    const double span = owner.getWaveWidth() * owner.framesPerPixel;
    dragMode = hitTestViewBox (e.position);
    pressY = e.position.y;

    // dragMode is set from the hit test, and a miss becomes a whole-box drag after the view has
    // been centred on the pressed frame.
    if (dragMode == noDrag)
    {
        // Jump there, then carry on as a drag of the box from its middle.
        owner.setView (frameAt (e.position.x) - span / 2.0, owner.framesPerPixel);
        dragMode = wholeBox;
    }

    // Measured again after a possible jump because setView may have changed the view.
    spanAtPress = owner.getWaveWidth() * owner.framesPerPixel;
    // Where the pointer sits within the view, 0 to 1. Example: a view of frames 0 to 10000 pressed
    // at frame 2500 gives 0.25; the divisor is at least 1 frame.
    grabFraction = juce::jlimit (0.0, 1.0, (frameAt (e.position.x) - owner.viewStart) / std::max (spanAtPress, 1.0));
    lastX = e.position.x;
    lastY = e.position.y;
    zoomDirection = 0;
    // The end that stays fixed: dragging the left end keeps the view's right end, and the right
    // end keeps viewStart; a whole-box drag does not use it.
    anchor = dragMode == leftEnd ? owner.viewStart + spanAtPress : owner.viewStart;
    repaint();
}

void WaveformView::Overview::mouseDrag (const juce::MouseEvent& e)
{
    if (resizing)
    {
        const float y = e.getEventRelativeTo (&owner).position.y;
        // Dragging up makes the strip taller: moving 30 px up gives y - pressY = -30 and a height
        // 30 px larger.
        owner.setOverviewHeight (heightAtPress - juce::roundToInt (y - pressY));
        return;
    }

    if (owner.data.length == 0 || dragMode == noDrag)
        return;

    const auto p = e.position;
    const double frame = frameAt (p.x);
    // One block is the narrowest view an end drag can make.
    const double block = (double) owner.data.blockSize;
    const double w = (double) owner.getWaveWidth();
    const double layoutWidth = owner.fitWidth();
    double start = 0.0, span = 0.0;

    if (dragMode == leftEnd)
    {
        // The left end stays at least one block before the anchor; the anchor side of the view
        // does not move.
        start = std::min (anchor - block, frame);
        span = anchor - start;
    }
    else if (dragMode == rightEnd)
    {
        start = anchor;
        span = std::max (anchor + block, frame) - anchor;
    }
    else
    {
        const float dx = p.x - lastX, dy = p.y - lastY;
        if (std::abs (dx) + std::abs (dy) >= cursorDecisionPixels)
        {
            // A mostly vertical move picks zoom in (+1, down) or out (-1, up), a mostly horizontal
            // one the hand (0); the cursor image is rebuilt only when this changes.
            const int direction = std::abs (dy) > std::abs (dx) ? (dy > 0.0f ? 1 : -1) : 0;
            if (direction != zoomDirection)
            {
                zoomDirection = direction;
                if (direction == 0)
                    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
                else
                    setMouseCursor (makeZoomCursor (direction > 0));
            }
            lastX = p.x;
            lastY = p.y;
        }
        // Dragging down zooms in, up zooms out; the grabbed point follows the pointer.
        span = spanAtPress * std::exp (-zoomPerPixel * (double) (p.y - pressY));
        // Uses p.x directly, not frameAt, so the grabbed point keeps following the pointer beyond
        // the strip's ends; setView then decides what range is allowed.
        start = (double) p.x / std::max (w, 1.0) * (double) owner.data.length - span * grabFraction;
    }

    // The owner takes a frames-per-pixel value, so the span is divided by fitWidth().
    owner.setView (start, span / layoutWidth);
}

void WaveformView::Overview::mouseUp (const juce::MouseEvent& e)
{
    if (resizing)
    {
        resizing = false;
        // The new height is reported once, at release, not during the drag.
        if (owner.onOverviewHeightChanged)
            owner.onOverviewHeightChanged (owner.overviewHeight);
    }
    dragMode = noDrag;
    zoomDirection = 0;
    // The cursor is refreshed here because a whole-box drag may have left a zoom cursor set.
    updateCursor (e.position);
    repaint();
}

void WaveformView::Overview::mouseDoubleClick (const juce::MouseEvent&)
{
    // Fits the whole recording: 480000 frames over a fitWidth of 960 gives 500 frames per pixel,
    // never below 1.
    const double layoutWidth = owner.fitWidth();
    owner.userScrolled = true;
    owner.framesPerPixel = std::max (1.0, (double) owner.data.length / layoutWidth);
    // clampView runs on the new scale before viewStart is reset to 0, and again after it.
    owner.clampView();
    owner.viewStart = 0.0;
    owner.clampView();
    owner.repaint();
    // dragMode is cleared because the press that came just before this left a drag mode set.
    dragMode = noDrag;
}

void WaveformView::Overview::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (owner.data.length == 0)
        return;

    const double w = (double) owner.getWaveWidth();
    const double span = w * owner.framesPerPixel;
    const bool sideways = std::abs (wheel.deltaX) > std::abs (wheel.deltaY);
    if (e.mods.isShiftDown() || sideways)
    {
        const double d = sideways ? wheel.deltaX : wheel.deltaY;
        // One wheel unit moves half the view's span; a positive delta moves towards the start.
        owner.setView (owner.viewStart - d * span * wheelPageFraction, owner.framesPerPixel);
        return;
    }

    // The centre of the view stays put.
    const double newFramesPerPixel = owner.framesPerPixel * std::pow (2.0, -wheelZoomOctaves * wheel.deltaY);
    // Keeps the view's centre: a span of 10000 frames from 0 with deltaY 0.25 halves
    // framesPerPixel, and the new start 0 + 5000 - 2500 shows frames 2500 to 7500 around 5000.
    owner.setView (owner.viewStart + span / 2.0 - newFramesPerPixel * w / 2.0, newFramesPerPixel);
}
