#include "ui/WaveformView.h"

#include "ui/WaveformViewOverview.h"

#include <algorithm>
#include <cmath>

namespace
{
// Everything below the wave area that is not the overview strip: the ruler
// and the gap above the strip.
constexpr int belowWaveArea = WaveformView::rulerHeight + WaveformView::waveTop;

// Narrower than this the view counts its wave width as one pixel when it
// fits the recording to the view.
constexpr int narrowViewWidth = 64;

// The finest zoom shows one level block over this many pixels.
constexpr double pixelsPerBlockAtFinestZoom = 8.0;

// Following the playhead resumes once it comes this close (in pixels) to the
// centre of a view the user scrolled away.
constexpr double followResumePixels = 2.0;

// The threshold drag puts 0 dB this far below the wave area's top edge.
constexpr float thresholdDragTopInset = 4.0f;
} // namespace

WaveformView::WaveformView()
    : overview (std::make_unique<Overview> (*this))
{
    setOpaque (true);
    addAndMakeVisible (*overview);
}

WaveformView::~WaveformView() = default;

//==============================================================================
void WaveformView::setData (const WaveformData& newData)
{
    const bool otherRecording = newData.length != data.length || newData.sampleRate != data.sampleRate;

    // The owner keeps its level lists in place from one recording to the next
    // and hands an empty record while a new one is being opened, so a record
    // without levels, or with other lists, may mean other levels.
    if (otherRecording || newData.peakLevels == nullptr || newData.levels == nullptr
        || newData.peakLevels != data.peakLevels || newData.levels != data.levels
        || newData.blockSize != data.blockSize)
        ++levelsGeneration;

    data = newData;

    if (otherRecording)
    {
        viewStart = 0.0;
        framesPerPixel = std::max (1.0, (double) data.length / fitWidth());
    }
    clampView();
    repaint();
}

void WaveformView::setGainLayers (std::shared_ptr<const std::vector<float>> appliedGains,
                                  std::shared_ptr<const std::vector<float>> comparedGains)
{
    if (appliedGains == data.appliedGains && comparedGains == data.comparedGains)
        return;
    data.appliedGains = std::move (appliedGains);
    data.comparedGains = std::move (comparedGains);
    repaint();
}

void WaveformView::setShowGain (bool shouldShowGain)
{
    if (shouldShowGain == showGain)
        return;
    showGain = shouldShowGain;
    repaint();
}

void WaveformView::setReductionLayer (std::vector<float> reductionDb)
{
    if (reductionDb == reductionLayer)
        return;
    reductionLayer = std::move (reductionDb);
    repaint();
}

void WaveformView::setBleedMarks (std::vector<Interval> marks)
{
    if (marks == bleedMarks)
        return;
    bleedMarks = std::move (marks);
    repaint();
}

void WaveformView::setSibilanceMarks (std::vector<Interval> marks, bool peaksShown, std::vector<float> peaksDb)
{
    if (marks == sibilanceMarks && peaksShown == sibilancePeaksShown && peaksDb == sibilancePeaks)
        return;
    sibilanceMarks = std::move (marks);
    sibilancePeaksShown = peaksShown;
    sibilancePeaks = std::move (peaksDb);
    repaint();
}

void WaveformView::setToolMarks (std::vector<Interval> marks, bool beingFixed, std::vector<float> reductionsDb)
{
    if (marks == toolMarks && beingFixed == toolBeingFixed && reductionsDb == toolReductions)
        return;
    toolMarks = std::move (marks);
    toolBeingFixed = beingFixed;
    toolReductions = std::move (reductionsDb);
    repaint();
}

void WaveformView::setPlayhead (std::int64_t frame, bool follow)
{
    if (frame == playhead)
        return;
    playhead = frame;

    if (follow)
    {
        const double span = getWaveWidth() * framesPerPixel;
        const double half = span / 2.0;

        if (userScrolled && std::abs ((double) frame - (viewStart + half)) <= followResumePixels * framesPerPixel)
            userScrolled = false;

        // Whole pixels, so the picture moves under a playhead that stays put.
        if (! userScrolled && (double) data.length > span + framesPerPixel)
        {
            viewStart = std::round (((double) frame - half) / framesPerPixel) * framesPerPixel;
            clampView();
        }
    }
    repaint();
}

void WaveformView::setStatusText (const juce::String& text)
{
    if (text == statusText)
        return;
    statusText = text;
    repaint();
}

void WaveformView::setShowThreshold (bool shouldShow)
{
    if (shouldShow == showThreshold)
        return;
    showThreshold = shouldShow;
    thresholdDragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void WaveformView::setLoop (std::int64_t start, std::int64_t end, bool on)
{
    on = on && start < end;
    if (start == loopStart && end == loopEnd && on == loopOn)
        return;
    loopStart = start;
    loopEnd = end;
    loopOn = on;
    repaint();
}

void WaveformView::clearSelection()
{
    if (selectionStart >= selectionEnd)
        return;
    selectionStart = selectionEnd = 0;
    repaint();
}

void WaveformView::setOverviewHeight (int height)
{
    height = juce::jlimit (minOverviewHeight, maxOverviewHeight, height);
    if (height == overviewHeight)
        return;
    overviewHeight = height;
    layoutOverview();
    clampView();
    repaint();
    if (onOverviewResized)
        onOverviewResized();
}

void WaveformView::setView (double newViewStart, double newFramesPerPixel)
{
    framesPerPixel = newFramesPerPixel;
    clampView();
    viewStart = newViewStart;
    clampView();
    userScrolled = true;
    repaint();
}

void WaveformView::setUserScrolled (bool scrolledAway)
{
    userScrolled = scrolledAway;
}

void WaveformView::clampView()
{
    const double smallest = std::max ((double) data.blockSize / pixelsPerBlockAtFinestZoom, 1.0);
    const double largest = std::max ({ (double) data.length / fitWidth(), 1.0, smallest });

    // A zoom that is not a number (from a broken gesture) falls back to the whole recording.
    if (! std::isfinite (framesPerPixel))
        framesPerPixel = largest;
    framesPerPixel = juce::jlimit (smallest, largest, framesPerPixel);

    const double lastStart = std::max (0.0, (double) data.length - getWaveWidth() * framesPerPixel);
    viewStart = std::isfinite (viewStart) ? juce::jlimit (0.0, lastStart, viewStart) : 0.0;

    overview->repaint();
}

double WaveformView::getVisibleEnd() const noexcept
{
    return std::min (getWaveWidth() * framesPerPixel + viewStart, (double) data.length);
}

//==============================================================================
int WaveformView::getWaveWidth() const noexcept
{
    return std::max (0, getWidth() - scaleWidth);
}

int WaveformView::getWaveHeight() const noexcept
{
    return std::max (0, getHeight() - overviewHeight - belowWaveArea);
}

double WaveformView::fitWidth() const noexcept
{
    return getWidth() < narrowViewWidth ? 1.0 : (double) getWaveWidth();
}

float WaveformView::frameToX (double frame) const noexcept
{
    return (float) ((frame - viewStart) / framesPerPixel);
}

double WaveformView::xToFrame (float x) const noexcept
{
    return (double) x * framesPerPixel + viewStart;
}

std::int64_t WaveformView::frameUnder (float x) const noexcept
{
    return (std::int64_t) juce::jlimit (0.0, (double) data.length, xToFrame (x));
}

float WaveformView::levelToY (float db) const noexcept
{
    const auto bottom = (float) getWaveBottom();
    const float clamped = juce::jlimit (bottomDb, topDb, db);
    return bottom + ((float) waveTop - bottom) * (clamped - bottomDb) / (topDb - bottomDb);
}

float WaveformView::yToLevel (float y) const noexcept
{
    const auto bottom = (float) getWaveBottom();
    const float zeroDbY = (float) waveTop + thresholdDragTopInset;
    if (bottom <= zeroDbY)
        return topDb; // a wave area too low to drag in
    const float db = (y - bottom) * (topDb - bottomDb) / (zeroDbY - bottom) + bottomDb;
    return juce::jlimit (bottomDb, topDb, db);
}

bool WaveformView::hasLevels() const noexcept
{
    return data.peakLevels != nullptr && data.levels != nullptr && ! data.peakLevels->empty();
}

juce::Rectangle<float> WaveformView::waveColumn (float x0, float x1) const noexcept
{
    return { x0, (float) waveTop, x1 - x0, (float) getWaveHeight() };
}

//==============================================================================
void WaveformView::resized()
{
    layoutOverview();
    clampView();
}

void WaveformView::layoutOverview()
{
    const int rulerTop = std::max (0, getHeight() - rulerHeight);
    const int stripHeight = std::min (overviewHeight, rulerTop);
    overview->setBounds (0, rulerTop - stripHeight, getWidth(), stripHeight);
}
