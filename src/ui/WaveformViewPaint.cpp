// Drawing of the waveform view: the dB scale, the edit overlays, the level
// columns, the mark lanes, the threshold line, the ruler, the selection, the
// loop range and the playhead.

#include "ui/WaveformView.h"

#include "model/DisplayText.h"
#include "ui/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace palette = vellora::ui::palette;

namespace
{
// Font heights of the dB labels, the status text, the ruler labels, the gain labels over cuts and
// the values on mark bars.
constexpr float scaleFontHeight = 15.5f;
constexpr float statusFontHeight = 16.0f;
constexpr float rulerFontHeight = 14.5f;
constexpr float rangeGainFontHeight = 13.5f;
constexpr float markValueFontHeight = 12.0f;

// The dB scale: a grid line and a label every 10 dB from -70 to 0.
constexpr int gridStepDb = 10;
// Lines run from -70 dB up to topDb truncated to a whole number, so the top line depends on topDb.
constexpr int lowestGridDb = -70;
// Labels sit right of the wave width, 4 px in, 58 by 18 px, centred vertically on their grid line.
constexpr int scaleLabelInset = 4, scaleLabelWidth = 58, scaleLabelHeight = 18;
constexpr float scaleLabelAlpha = 0.85f;

// Levels start below anything measured, so an empty column draws nothing.
constexpr float nothingMeasuredDb = -100.0f;

// Ruler steps in milliseconds, finest first, and the closest the ticks may be.
constexpr std::array<std::int64_t, 16> rulerStepsMs { 100, 250, 500, 1000, 2000, 5000, 10000, 15000, 30000,
                                                      60000, 120000, 300000, 600000, 900000, 1800000, 3600000 };
// The finest ruler step that leaves at least 90 px between ticks is used; maxTicks caps how many
// one paint can produce.
constexpr double minTickSpacing = 90.0;
constexpr std::size_t maxTicks = 4096;
constexpr int tickLabelInset = 4, tickLabelWidth = 80;

// A 6 px band in the background colour behind the 3 px threshold line keeps it apart from the
// columns under it.
constexpr float thresholdBandHeight = 6.0f, thresholdLineHeight = 3.0f;
constexpr float selectionAlpha = 0.16f;
constexpr float loopFillAlpha = 0.07f, loopBandAlpha = 0.6f;
constexpr float loopFlagSize = 9.0f;
constexpr float playheadBandAlpha = 0.7f;
// The playhead's triangle runs from y 3 down to y 12 and is 12 px wide.
constexpr float playheadTriangleTop = 3.0f, playheadTriangleHalfWidth = 6.0f, playheadTriangleTip = 12.0f;
constexpr int analysingTextInset = 8;
// A status text starting with this prefix is drawn over the levels as well, at the top right,
// instead of only when no levels exist.
constexpr const char* analysingPrefix = "Analys";

// Gain labels over cut stretches.
constexpr float rangeGainLabelTop = 13.0f, rangeGainLabelHeight = 18.0f;
constexpr float rangeGainLabelPadding = 10.0f, rangeGainLabelMargin = 6.0f, rangeGainLabelInset = 3.0f;
constexpr float rangeGainLabelAlpha = 0.7f, rangeGainCorner = 3.0f;
// A plus sign is shown only from 0.05 dB up, so a gain that prints as 0.0 at one decimal, such as
// 0.04, reads "0.0" rather than "+0.0"; negative gains carry their own minus.
constexpr float showPlusFromDb = 0.05f;

// Mark lanes.
constexpr float minMarkWidth = 4.0f;
// Narrow marks are drawn at least this opaque, so a 4 px stripe stays visible where a wide band
// would be faint.
constexpr float narrowMarkMinAlpha = 0.6f;
constexpr float markStripeHeight = 7.0f;
constexpr float peakBandAlpha = 0.12f, peakBarAlpha = 0.85f;
// Bars grow 3 px per dB, from 4 to 60 px: 6 dB gives 18 px, 25 dB is capped at 60.
constexpr float peakBarPixelsPerDb = 3.0f, minPeakBar = 4.0f, maxPeakBar = 60.0f;
constexpr float minWidthForPeakText = 34.0f, maxPeakTextHeight = 16.0f;
// Values below 10 show one decimal, larger ones none: 4.5 reads "-4.5", 12.3 reads "-12".
constexpr float peakWholeNumbersFrom = 10.0f;
constexpr float emptyPeakStripeHeight = 3.0f, emptyPeakStripeAlpha = 0.7f;
constexpr float bleedAlpha = 0.1f, sibilanceAlpha = 0.3f, toolMarkAlpha = 0.3f;

juce::Colour colour (juce::uint32 argb, float alpha = 1.0f)
{
    return juce::Colour (argb).withMultipliedAlpha (alpha);
}

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

/** The value of a per-block layer at block k, the index clamped into the layer. */
float clampedAt (const std::vector<float>& layer, std::int64_t k)
{
    // An index past the end reads the last element; the layer must not be empty, which the callers
    // check before passing it.
    return layer[(std::size_t) std::min<std::int64_t> (k, (std::int64_t) layer.size() - 1)];
}

/** A y rounded to the pixel row it mostly covers: the level columns are drawn
    in whole pixels, which keeps every fill on the renderer's fastest path.
*/
int pixelRow (float y)
{
    // Columns are filled as integer rectangles, so their tops are rounded here rather than drawn
    // at fractional y.
    return juce::roundToInt (y);
}

/** The largest of values[from..to) and start; values that are not a number are skipped. */
float maxOver (const float* values, std::int64_t from, std::int64_t to, float start)
{
    // Eight running maxima side by side: a zoomed-out column spans hundreds of
    // blocks, and one chain of comparisons would wait on itself at every step.
    constexpr int lanes = 8;
    // Every lane starts at `start`, so an empty range returns it unchanged. A NaN value loses
    // every comparison and never replaces a maximum.
    float m[lanes];
    std::fill (m, m + lanes, start);
    auto k = from;
    // Example: 19 values take two passes of eight over 0 to 15, then the last three go into lane
    // 0, and the lanes are folded together at the end.
    for (; k + lanes <= to; k += lanes)
        for (int i = 0; i < lanes; ++i)
            m[i] = values[k + i] > m[i] ? values[k + i] : m[i];
    for (; k < to; ++k)
        m[0] = values[k] > m[0] ? values[k] : m[0];
    for (int i = 1; i < lanes; ++i)
        m[0] = m[i] > m[0] ? m[i] : m[0];
    return m[0];
}

/** The columns of one colour, filled together. */
class ColumnBatch
{
public:
    // Adds a 1 px wide column from top to bottom; an empty or inverted range adds nothing.
    void add (int x, int top, int bottom)
    {
        if (top < bottom)
            rects.addWithoutMerging ({ x, top, 1, bottom - top });
    }

    void fill (juce::Graphics& g, juce::uint32 argb) const
    {
        if (rects.isEmpty())
            return;
        g.setColour (juce::Colour (argb));
        g.fillRectList (rects);
    }

    void reserve (int n) { rects.ensureStorageAllocated (n); }

private:
    juce::RectangleList<int> rects;
};

/** Joins spans along x that overlap or touch, so that stretches landing on the
    same pixels (many of them when zoomed far out) are drawn once: a see-through
    colour stays even, and a long recording costs a few fills, not thousands.
*/
class SpanRun
{
public:
    /** Adds [x0, x1); when it does not reach the pending run, the run is handed
        to draw (start, end) first and the new span starts the next one.
    */
    template <typename Draw>
    void add (float x0, float x1, Draw&& draw)
    {
        // Joins only with the pending run, so spans must arrive in order along x for every overlap
        // to be merged; a span that merely touches (x0 == end) still joins.
        if (pending && x0 <= end && x1 >= start)
        {
            start = std::min (start, x0);
            end = std::max (end, x1);
            return;
        }
        // The finished run is drawn before the new span starts its own run.
        flush (draw);
        start = x0;
        end = x1;
        pending = true;
    }

    /** Draws the pending run, if any. */
    template <typename Draw>
    void flush (Draw&& draw)
    {
        if (pending)
            draw (start, end);
        pending = false;
    }

    /** True while a run is waiting to be drawn. */
    bool isPending() const noexcept { return pending; }

private:
    bool pending = false;
    float start = 0.0f, end = 0.0f;
};
} // namespace

//==============================================================================
juce::String formatRulerTime (std::int64_t milliseconds, bool withTenths)
{
    // Both forms round to a tenth first and carry into the minutes and hours.
    // A whole-second tick reads as the duration without its ".0".
    if (withTenths)
        return formatDuration ((double) milliseconds / 1000.0);
    // Integer division drops the milliseconds below a whole second before formatting.
    return formatDuration ((double) (milliseconds / 1000)).dropLastCharacters (2);
}

std::vector<RulerTick> computeRulerTicks (double viewStart, double visibleEnd,
                                          double framesPerPixel, double sampleRate)
{
    std::vector<RulerTick> ticks;
    // A rate or scale that is not positive, NaN among them, or a start that is not finite yields
    // no ticks.
    if (! (sampleRate > 0.0) || ! (framesPerPixel > 0.0) || ! std::isfinite (viewStart))
        return ticks;

    const double secondsPerPixel = framesPerPixel / sampleRate;
    // Falls back to the coarsest step when even an hour is closer than 90 px. Example: 48000 Hz at
    // 100 frames per pixel is 480 px per second; 100 ms gives 48 px and 250 ms gives 120 px, so
    // 250 ms is used.
    std::int64_t stepMs = rulerStepsMs.back();
    for (const auto candidate : rulerStepsMs)
        if ((double) candidate / 1000.0 / secondsPerPixel >= minTickSpacing)
        {
            stepMs = candidate;
            break;
        }

    // Steps under a second show tenths; coarser ones show whole seconds.
    const bool withTenths = stepMs < 1000;
    // The first tick is at or before the view's start, never below 0: at 48000 Hz with viewStart
    // 100000 and 1 s steps, floor(2.08) = 2 gives a first tick at 2000 ms, frame 96000, which
    // paintRuler skips as left of the view.
    auto k = std::max<std::int64_t> (0, (std::int64_t) std::floor (viewStart / sampleRate * 1000.0 / (double) stepMs));
    for (; ticks.size() < maxTicks; ++k)
    {
        const auto milliseconds = k * stepMs;
        const double frame = (double) milliseconds * sampleRate / 1000.0;
        // Ticks go up to the first one past visibleEnd, or until maxTicks.
        if (frame > visibleEnd)
            break;
        ticks.push_back ({ milliseconds, frame, formatRulerTime (milliseconds, withTenths) });
    }
    return ticks;
}

//==============================================================================
void WaveformView::paint (juce::Graphics& g)
{
    // Layers are drawn back to front: overlays under the level columns, then labels, mark lanes,
    // threshold, ruler, selection and loop, with the playhead on top.
    g.fillAll (juce::Colour (palette::background));
    g.setFont (juce::Font (scaleFontHeight));
    paintDbScale (g);

    const int waveWidth = getWaveWidth();
    // Without levels only the dB scale and the status text are drawn.
    if (! hasLevels())
    {
        g.setColour (juce::Colour (palette::dimText));
        g.setFont (juce::Font (statusFontHeight));
        g.drawText (statusText, 0, waveTop, waveWidth, getWaveHeight(), juce::Justification::centred, true);
        return;
    }

    paintEditOverlays (g);
    paintLevelColumns (g);
    paintRangeGainLabels (g);

    drawMarksLane (g, bleedMarks, { palette::bleed, bleedAlpha, true, false, nullptr });
    drawMarksLane (g, sibilanceMarks, { palette::sibilant, sibilanceAlpha, false, sibilancePeaksShown, &sibilancePeaks });
    // Tool marks take the speech colour while a tool is being fixed and has no reduction values
    // yet, otherwise teal; the reductions serve as their values once there are any.
    const bool fixedWithoutValues = toolBeingFixed && toolReductions.empty();
    drawMarksLane (g, toolMarks, { fixedWithoutValues ? palette::speech : palette::teal, toolMarkAlpha, false,
                                   ! toolReductions.empty(), &toolReductions });

    if (showThreshold)
        paintThresholdLine (g);

    paintRuler (g);
    paintSelectionAndLoop (g);
    paintPlayhead (g);

    // Drawn last so the status text sits over the playhead and the rest.
    if (statusText.startsWith (analysingPrefix))
    {
        g.setColour (juce::Colour (palette::dimText));
        g.setFont (juce::Font (rulerFontHeight));
        g.drawText (statusText, juce::Rectangle<int> (0, waveTop, waveWidth, getWaveHeight()).reduced (analysingTextInset),
                    juce::Justification::topRight, true);
    }
}

void WaveformView::paintDbScale (juce::Graphics& g) const
{
    const int waveWidth = getWaveWidth();
    // Each grid line spans only the wave width; its label is drawn right of it.
    for (int db = lowestGridDb; db <= (int) topDb; db += gridStepDb)
    {
        const int y = (int) levelToY ((float) db);
        if (waveWidth > 0)
        {
            g.setColour (juce::Colour (palette::border));
            g.fillRect (0, y, waveWidth, 1);
        }
        g.setColour (colour (palette::dimText, scaleLabelAlpha));
        g.drawText (juce::String (db) + " dB", waveWidth + scaleLabelInset, y - scaleLabelHeight / 2,
                    scaleLabelWidth, scaleLabelHeight, juce::Justification::centredLeft, true);
    }
}

void WaveformView::paintEditOverlays (juce::Graphics& g) const
{
    // Nothing is drawn without edit lists.
    if (data.editLists == nullptr)
        return;

    const auto waveWidth = (float) getWaveWidth();
    const double visibleEnd = viewStart + getWaveWidth() * framesPerPixel;

    // Ranges outside the view are skipped; each drawn one is at least 1 px wide and clipped to the
    // wave width, and touching ranges are filled once through SpanRun.
    const auto fillRanges = [&] (const std::vector<Interval>& ranges, juce::uint32 argb)
    {
        g.setColour (juce::Colour (argb));
        const auto fill = [&] (float x0, float x1) { g.fillRect (waveColumn (x0, x1)); };
        SpanRun run;
        for (const auto& r : ranges)
        {
            if ((double) r.end < viewStart || (double) r.start > visibleEnd)
                continue;
            const float x0 = std::max (0.0f, frameToX ((double) r.start));
            run.add (x0, std::max (x0 + 1.0f, std::min (waveWidth, frameToX ((double) r.end))), fill);
        }
        run.flush (fill);
    };

    // Drawn in this order, so kept pauses cover cuts and removed stretches cover both where they
    // overlap.
    fillRanges (data.editLists->cuts, palette::willBeCut);
    fillRanges (data.editLists->keptPauses, palette::keptByYou);
    fillRanges (data.editLists->removedStretches, palette::removedByYou);
}

void WaveformView::paintLevelColumns (juce::Graphics& g) const
{
    const auto& peaks = *data.peakLevels;
    const auto& levels = *data.levels;
    // Only blocks present in both peaks and levels are drawn; blockSize is at least 1.
    const auto n = (std::int64_t) std::min (peaks.size(), levels.size());
    const auto blockSize = (double) std::max (1, data.blockSize);
    const int waveWidth = getWaveWidth();
    const float threshold = data.threshold;

    // levelToY, with the bottom worked out once for all columns.
    const int waveBottom = getWaveBottom();
    const auto bottom = (float) waveBottom;
    const float pixelsPerDb = (bottom - (float) waveTop) / (topDb - bottomDb);
    const auto yOf = [&] (float db) { return bottom - (juce::jlimit (bottomDb, topDb, db) - bottomDb) * pixelsPerDb; };

    // Which gain the drawn levels get: the applied layer, else the cut's own
    // gain (only with one gain per cut), else none.
    const std::vector<float>* applied = showGain && data.appliedGains != nullptr && ! data.appliedGains->empty()
                                            ? data.appliedGains.get()
                                            : nullptr;
    const std::vector<Interval>* cuts = data.editLists != nullptr ? &data.editLists->cuts : nullptr;
    // Cut gains are used only when no applied layer is shown and there is exactly one gain per
    // cut.
    const std::vector<float>* rangeGains = showGain && applied == nullptr && data.rangeGains != nullptr
                                                   && cuts != nullptr && data.rangeGains->size() == cuts->size()
                                               ? data.rangeGains
                                               : nullptr;
    const std::vector<float>* loudness = data.comparedGains != nullptr && ! data.comparedGains->empty()
                                             ? data.comparedGains.get()
                                             : nullptr;
    const auto reductionCount = (std::int64_t) reductionLayer.size();
    const auto halfBlock = (std::int64_t) blockSize / 2;
    std::size_t rangeIndex = 0;

    ColumnBatch envelopes, loudSpeech, loudQuiet, speech, quiet;
    envelopes.reserve (waveWidth);
    speech.reserve (waveWidth);
    quiet.reserve (waveWidth);

    for (int c = 0; c < waveWidth; ++c)
    {
        // p is the first frame under column c. Example: 2048 frames per pixel, blocks of 512,
        // viewStart 0 and c 3 give p 6144, j 12 and e floor(8192 / 512) = 16, so blocks 12 to 15.
        const double p = c * framesPerPixel + viewStart;
        const auto j = (std::int64_t) std::floor (p / blockSize);
        // Columns past the last block end the loop, leaving the rest of the wave area empty.
        if (j >= n)
            break;
        const auto e = std::min (n, std::max (j + 1, (std::int64_t) std::floor ((p + framesPerPixel) / blockSize)));

        float top = nothingMeasuredDb, level = nothingMeasuredDb, raw = nothingMeasuredDb, loud = nothingMeasuredDb;
        // The fast path applies only when no gain layer is in use and the column lies past the
        // reduction layer.
        if (applied == nullptr && rangeGains == nullptr && loudness == nullptr && j >= reductionCount)
        {
            // Nothing added to the levels: two plain maxima, the common case.
            top = maxOver (peaks.data(), j, e, top);
            level = raw = maxOver (levels.data(), j, e, level);
        }
        else
        {
            for (auto k = j; k < e; ++k)
            {
                // The reduction layer may be shorter than the levels; blocks past it add nothing.
                const float r = k < reductionCount ? reductionLayer[(std::size_t) k] : 0.0f;
                float gain = 0.0f;
                if (applied != nullptr)
                {
                    gain = clampedAt (*applied, k);
                }
                else if (rangeGains != nullptr)
                {
                    // A block belongs to a cut when its middle frame (k · blockSize + blockSize /
                    // 2) lies in it. rangeIndex only moves forward across all columns, so the cuts
                    // must be in order along the recording.
                    const auto middle = k * (std::int64_t) blockSize + halfBlock;
                    while (rangeIndex < cuts->size() && (*cuts)[rangeIndex].end <= middle)
                        ++rangeIndex;
                    if (rangeIndex < cuts->size() && (*cuts)[rangeIndex].start <= middle)
                        gain = (*rangeGains)[rangeIndex];
                }

                const float blockLevel = levels[(std::size_t) k];
                top = std::max (top, peaks[(std::size_t) k] + gain + r);
                level = std::max (level, blockLevel + gain + r);
                // raw leaves out gain and reduction, so the speech or quiet colour follows the
                // measured level against the threshold, not the drawn height.
                raw = std::max (raw, blockLevel);
                if (loudness != nullptr)
                    loud = std::max (loud, clampedAt (*loudness, k) + blockLevel);
            }
        }

        // Each colour is opaque and covers what lies under its top, so a column
        // is filled only down to where the next one drawn over it begins.
        const bool isSpeech = raw >= threshold;
        // Levels are capped at topDb; yOf also clamps at bottomDb, so a column still at -100 dB
        // maps to the bottom and adds an empty, skipped column.
        const int levelTop = pixelRow (yOf (std::min (level, topDb)));
        const int loudTop = loudness != nullptr ? std::min (levelTop, pixelRow (yOf (std::min (loud, topDb)))) : levelTop;
        // Envelope from the peak down to the loudness top, loudness band from there to the level,
        // then speech or quiet from the level to the wave bottom.
        envelopes.add (c, pixelRow (yOf (std::min (top, topDb))), loudTop);
        if (loudness != nullptr)
            (isSpeech ? loudSpeech : loudQuiet).add (c, loudTop, levelTop);
        (isSpeech ? speech : quiet).add (c, levelTop, waveBottom);
    }

    // Each colour is filled in one call.
    envelopes.fill (g, palette::envelope);
    loudSpeech.fill (g, palette::loudnessLayerSpeech);
    loudQuiet.fill (g, palette::loudnessLayerQuiet);
    speech.fill (g, palette::speech);
    quiet.fill (g, palette::roomNoise);
}

void WaveformView::paintRangeGainLabels (juce::Graphics& g) const
{
    // Labels need exactly one gain per cut and edit lists to be present.
    if (data.rangeGains == nullptr || data.editLists == nullptr
        || data.rangeGains->size() != data.editLists->cuts.size())
        return;

    const auto font = boldFont (rangeGainFontHeight);
    g.setFont (font);
    const auto waveWidth = (float) getWaveWidth();
    const double visibleEnd = viewStart + getWaveWidth() * framesPerPixel;
    const auto& cuts = data.editLists->cuts;

    for (std::size_t i = 0; i < cuts.size(); ++i)
    {
        if ((double) cuts[i].end < viewStart || (double) cuts[i].start > visibleEnd)
            continue;
        const float x0 = std::max (0.0f, frameToX ((double) cuts[i].start));
        const float x1 = std::min (waveWidth, frameToX ((double) cuts[i].end));
        // room is the cut's visible width less a 6 px margin. Example: a 40 px cut gives room 34,
        // so text 20 px wide fits with its 10 px padding.
        const float room = x1 - x0 - rangeGainLabelMargin;

        const float gain = (*data.rangeGains)[i];
        auto text = (gain >= showPlusFromDb ? "+" : "") + juce::String (gain, 1);
        auto textWidth = font.getStringWidthFloat (text + " dB");
        // " dB" is kept only if it fits; otherwise the bare number is tried, and a cut too narrow
        // for even that gets no label.
        if (textWidth + rangeGainLabelPadding <= room)
            text += " dB";
        else
            textWidth = font.getStringWidthFloat (text);
        if (textWidth + rangeGainLabelPadding > room)
            continue;

        const juce::Rectangle<float> box (x0 + rangeGainLabelInset, rangeGainLabelTop,
                                          textWidth + rangeGainLabelPadding, rangeGainLabelHeight);
        g.setColour (colour (palette::background, rangeGainLabelAlpha));
        g.fillRoundedRectangle (box, rangeGainCorner);
        g.setColour (juce::Colour (palette::rangeGainText));
        g.drawText (text, box, juce::Justification::centred, false);
    }
}

// In plain lanes, overlapping marks share one band with a solid stripe along the top or bottom. In
// peaks mode, marks with a positive value share a faint band and get a bar each, while marks with
// no value get only a thin stripe at the bottom, merged in a separate run.
void WaveformView::drawMarksLane (juce::Graphics& g, const std::vector<Interval>& marks, const MarkLane& lane) const
{
    if (marks.empty())
        return;

    const auto waveWidth = (float) getWaveWidth();
    const auto top = (float) waveTop;
    const auto bottom = (float) getWaveBottom();
    const auto height = bottom - top;
    const double visibleEnd = viewStart + getWaveWidth() * framesPerPixel;
    const auto full = juce::Colour (lane.colour);
    const auto font = boldFont (markValueFontHeight);

    // Marks that overlap on screen share one band (and one stripe); the bars of
    // their values are drawn over the band once it is down.
    SpanRun bands, emptyStripes;
    // drawBand reads bandAlpha when a run is flushed, so the pending run is flushed before
    // bandAlpha changes.
    float bandAlpha = lane.alpha;
    std::vector<std::size_t> barsOfRun;

    const auto drawBars = [&]
    {
        for (const auto i : barsOfRun)
        {
            float x0 = std::max (0.0f, frameToX ((double) marks[i].start));
            float x1 = std::min (waveWidth, frameToX ((double) marks[i].end));
            if (x1 - x0 < minMarkWidth)
            {
                const float middle = (x0 + x1) / 2.0f;
                x0 = middle - minMarkWidth / 2.0f;
                x1 = middle + minMarkWidth / 2.0f;
            }
            // Only marks with a positive value are queued, and those had their index checked
            // against the values.
            const float value = (*lane.values)[i];
            const float barHeight = juce::jlimit (minPeakBar, maxPeakBar, peakBarPixelsPerDb * value);
            g.setColour (full.withMultipliedAlpha (peakBarAlpha));
            g.fillRect (juce::Rectangle<float> (x0, bottom - barHeight, x1 - x0, barHeight));

            if (x1 - x0 >= minWidthForPeakText)
            {
                g.setColour (juce::Colour (palette::background));
                g.setFont (font);
                // The value is shown with a minus sign, as a reduction in dB.
                g.drawText ("-" + juce::String (value, value < peakWholeNumbersFrom ? 1 : 0),
                            juce::Rectangle<float> (x0, bottom - barHeight, x1 - x0, std::min (barHeight, maxPeakTextHeight)),
                            juce::Justification::centred, false);
            }
        }
        // Cleared so the next run starts with no bars queued.
        barsOfRun.clear();
    };

    const auto drawBand = [&] (float x0, float x1)
    {
        g.setColour (full.withMultipliedAlpha (bandAlpha));
        g.fillRect (juce::Rectangle<float> (x0, top, x1 - x0, height));
        if (lane.peaksMode)
        {
            // In peaks mode the band gets no stripe; its bars are drawn over it right away.
            drawBars();
            return;
        }
        g.setColour (full);
        g.fillRect (juce::Rectangle<float> (x0, lane.alongTop ? top : bottom - markStripeHeight, x1 - x0, markStripeHeight));
    };

    const auto drawEmptyStripe = [&] (float x0, float x1)
    {
        g.setColour (full.withMultipliedAlpha (emptyPeakStripeAlpha));
        g.fillRect (juce::Rectangle<float> (x0, bottom - emptyPeakStripeHeight, x1 - x0, emptyPeakStripeHeight));
    };

    for (std::size_t i = 0; i < marks.size(); ++i)
    {
        const auto& mark = marks[i];
        if ((double) mark.end < viewStart || (double) mark.start > visibleEnd)
            continue;

        float x0 = std::max (0.0f, frameToX ((double) mark.start));
        float x1 = std::min (waveWidth, frameToX ((double) mark.end));
        const bool narrow = x1 - x0 < minMarkWidth;
        if (narrow)
        {
            // Even a mark of one frame shows as a 4-pixel stripe.
            const float middle = (x0 + x1) / 2.0f;
            x0 = middle - minMarkWidth / 2.0f;
            x1 = middle + minMarkWidth / 2.0f;
        }

        if (! lane.peaksMode)
        {
            // A change of alpha between a narrow and a wide mark ends the current run, so marks of
            // different opacity never share one band.
            const float alpha = narrow ? std::max (lane.alpha, narrowMarkMinAlpha) : lane.alpha;
            if (alpha != bandAlpha)
            {
                bands.flush (drawBand);
                bandAlpha = alpha;
            }
            bands.add (x0, x1, drawBand);
            continue;
        }

        const float value = lane.values != nullptr && i < lane.values->size() ? (*lane.values)[i] : 0.0f;
        // A missing, zero, negative or NaN value goes to the stripe run instead of the band.
        if (! (value > 0.0f))
        {
            emptyStripes.add (x0, x1, drawEmptyStripe);
            continue;
        }

        bandAlpha = peakBandAlpha;
        bands.add (x0, x1, drawBand);
        barsOfRun.push_back (i);
    }
    // Both runs are flushed at the end so the last band, with its bars, and the last stripe are
    // drawn.
    bands.flush (drawBand);
    emptyStripes.flush (drawEmptyStripe);
}

void WaveformView::paintThresholdLine (juce::Graphics& g) const
{
    const auto waveWidth = (float) getWaveWidth();
    // The band and the line are both centred on the threshold's y.
    const float y = levelToY (data.threshold);
    g.setColour (juce::Colour (palette::background));
    g.fillRect (juce::Rectangle<float> (0.0f, y - thresholdBandHeight / 2.0f, waveWidth, thresholdBandHeight));
    g.setColour (juce::Colour (palette::threshold));
    g.fillRect (juce::Rectangle<float> (0.0f, y - thresholdLineHeight / 2.0f, waveWidth, thresholdLineHeight));
}

void WaveformView::paintRuler (juce::Graphics& g) const
{
    const int waveWidth = getWaveWidth();
    const int h = getHeight();
    // The ruler height is capped at the component's height; the ruler strip covers the full width,
    // dB area included.
    const int rulerH = std::min (h, rulerHeight);

    g.setColour (juce::Colour (palette::background));
    g.fillRect (0, h - rulerH, getWidth(), rulerH);
    g.setColour (juce::Colour (palette::border));
    g.fillRect (0, h - rulerH, waveWidth, 1);

    g.setFont (juce::Font (rulerFontHeight));
    // The ticks, the selection, the loop and the playhead stay off the dB scale.
    g.reduceClipRegion (0, 0, waveWidth, h);

    for (const auto& tick : computeRulerTicks (viewStart, getVisibleEnd(), framesPerPixel, data.sampleRate))
    {
        const float x = frameToX (tick.frame);
        // The first tick can lie left of the view and is skipped; tick lines run from waveTop to
        // the component's bottom.
        if (x < 0.0f)
            continue;
        const int ix = (int) x;
        g.setColour (juce::Colour (palette::border));
        g.fillRect (ix, waveTop, 1, h - waveTop);
        g.setColour (juce::Colour (palette::dimText));
        g.drawText (tick.label, ix + tickLabelInset, h - rulerHeight, tickLabelWidth, rulerH,
                    juce::Justification::centredLeft, false);
    }
}

void WaveformView::paintSelectionAndLoop (juce::Graphics& g) const
{
    const auto waveWidth = (float) getWaveWidth();
    const auto clampedX = [&] (std::int64_t frame) { return juce::jlimit (0.0f, waveWidth, frameToX ((double) frame)); };
    const auto span = [&] (std::int64_t start, std::int64_t end)
    {
        const float x0 = clampedX (start);
        // The selection is at least 1 px wide and clipped to the wave width.
        return waveColumn (x0, std::max (x0 + 1.0f, clampedX (end)));
    };

    if (selectionStart < selectionEnd)
    {
        g.setColour (colour (palette::selection, selectionAlpha));
        g.fillRect (span (selectionStart, selectionEnd));
    }

    if (loopStart >= loopEnd)
        return;

    // The loop range is shaded only while the loop is on; its bars are drawn either way, in the
    // text colour when on and the outline colour when off.
    if (loopOn)
    {
        g.setColour (colour (palette::text, loopFillAlpha));
        g.fillRect (span (loopStart, loopEnd));
    }

    const auto top = (float) waveTop;
    const auto height = (float) getWaveHeight();
    const auto barColour = juce::Colour (loopOn ? palette::text : palette::outline);
    for (const bool isStart : { true, false })
    {
        const float x = std::round (frameToX ((double) (isStart ? loopStart : loopEnd)));
        // Bars up to 1 px outside the wave width are still drawn so a bar on an edge stays
        // visible.
        if (x < -1.0f || x > waveWidth + 1.0f)
            continue;
        g.setColour (colour (palette::background, loopBandAlpha));
        g.fillRect (juce::Rectangle<float> (x - 1.5f, top, 3.0f, height));
        g.setColour (barColour);
        g.fillRect (juce::Rectangle<float> (x - 0.5f, top, 1.0f, height));
        juce::Path flag;
        // The start bar's flag points right and the end bar's left, both into the loop, from the
        // top of the wave area.
        flag.addTriangle (x, top, isStart ? x + loopFlagSize : x - loopFlagSize, top, x, top + loopFlagSize);
        g.fillPath (flag);
    }
}

void WaveformView::paintPlayhead (juce::Graphics& g) const
{
    // Rounded to a whole pixel; a playhead outside [0, wave width) is not drawn at all.
    const float x = std::round (frameToX ((double) playhead));
    if (x < 0.0f || x >= (float) getWaveWidth())
        return;

    const auto top = (float) waveTop;
    const auto height = (float) getWaveHeight();
    g.setColour (colour (palette::background, playheadBandAlpha));
    // A 4 px band in the background colour under a 2 px line, then the triangle from y 3 to 12
    // regardless of waveTop.
    g.fillRect (juce::Rectangle<float> (x - 2.0f, top, 4.0f, height));
    g.setColour (juce::Colour (palette::text));
    g.fillRect (juce::Rectangle<float> (x - 1.0f, top, 2.0f, height));
    juce::Path triangle;
    triangle.addTriangle (x - playheadTriangleHalfWidth, playheadTriangleTop,
                          x + playheadTriangleHalfWidth, playheadTriangleTop, x, playheadTriangleTip);
    g.fillPath (triangle);
}
