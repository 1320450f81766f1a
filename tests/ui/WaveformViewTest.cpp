// The waveform view's mapping, view limits, playhead following, ruler and
// drawing, with a made-up recording (WaveformTestData.h).

#include "UiTestSupport.h"
#include "WaveformTestData.h"

#include "ui/Palette.h"
#include "ui/WaveformView.h"
#include "ui/WaveformViewOverview.h"

#include <gtest/gtest.h>

using vellora::test::FlatRecording;
using vellora::test::hex;
using vellora::test::isNear;
using vellora::test::paintToImage;
using vellora::test::showInView;
namespace palette = vellora::ui::palette;

namespace
{
/** A colour as it shows when drawn over the black background. */
juce::uint32 overBlack (juce::uint32 argb, float alpha = 1.0f)
{
    return juce::Colour (palette::background).overlaidWith (juce::Colour (argb).withMultipliedAlpha (alpha)).getARGB();
}

/** The pixels of an area brighter than mid-grey (text on the black background). */
int litPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
    return n;
}

/** The columns of a row whose pixel is near a colour. */
int columnsNear (const juce::Image& image, int y, juce::uint32 argb, int from = 0, int to = FlatRecording::waveWidth)
{
    int n = 0;
    for (int x = from; x < to; ++x)
        n += isNear (image.getPixelAt (x, y), argb, 2) ? 1 : 0;
    return n;
}
} // namespace

//==============================================================================
TEST (WaveformView, MapsBetweenPixelsFramesAndDecibels)
{
    FlatRecording recording;
    WaveformView view;
    showInView (view, recording.record());
    view.setView (48000.0, 480.0); // 1 s to 11 s in view, 10 ms per pixel
    ASSERT_EQ (view.getWaveWidth(), FlatRecording::waveWidth);
    ASSERT_EQ (view.getWaveBottom(), FlatRecording::waveBottom);

    const struct
    {
        const char* mapping;
        double in, out;
    } cases[] = {
        { "frame to x", 48000, 0.0 },
        { "frame to x", 96000, 100.0 },
        { "frame to x", 0, -100.0 },
        { "frame to x", 528000, 1000.0 },
        { "x to frame", 0, 48000 },
        { "x to frame", 250.5, 168240 },
        { "x to frame", -10, 43200 }, // not clamped by the mapping itself
        { "dB to y", 0, 10 },
        { "dB to y", -80, 232 },
        { "dB to y", -40, 121 },
        { "dB to y", -20, 65.5 },
        { "dB to y", -100, 232 }, // clamped to the bottom edge
        { "dB to y", 6, 10 },     // clamped to the top edge
        { "y to dB", 14, 0 },     // 0 dB lies 4 pixels below the top edge for a drag
        { "y to dB", 232, -80 },
        { "y to dB", 123, -40 },
        { "y to dB", 10, 0 },
        { "y to dB", 400, -80 },
    };
    for (const auto& c : cases)
    {
        const juce::String mapping (c.mapping);
        double got = 0.0;
        if (mapping == "frame to x")
            got = view.frameToX (c.in);
        else if (mapping == "x to frame")
            got = view.xToFrame ((float) c.in);
        else if (mapping == "dB to y")
            got = view.levelToY ((float) c.in);
        else
            got = view.yToLevel ((float) c.in);
        EXPECT_NEAR (got, c.out, 1.0e-3) << c.mapping << " " << c.in;
    }
}

TEST (WaveformView, ZoomAndPositionStayWithinTheRecording)
{
    const struct
    {
        const char* what;
        int viewWidth;
        std::int32_t blockSize;
        std::int64_t length;
        double askedStart, askedFramesPerPixel;
        double start, framesPerPixel;
    } cases[] = {
        { "finest zoom is an eighth of a block", 1062, 480, 4800000, 0, 1, 0, 60 },
        { "coarsest zoom shows the whole recording", 1062, 480, 4800000, 0, 1.0e9, 0, 4800 },
        { "never below one frame per pixel", 1062, 4, 4800000, 0, 0.1, 0, 1 },
        { "start keeps the view inside", 1062, 480, 4800000, 4.7e6, 480, 4320000, 480 },
        { "start never negative", 1062, 480, 4800000, -5000, 480, 0, 480 },
        { "short recording: finest zoom wins", 1062, 480, 1000, 0, 1, 0, 60 },
        { "narrow view counts one pixel", 50, 480, 4800000, 0, 1.0e9, 0, 4800000 },
        { "no recording", 1062, 480, 0, 100, 500, 0, 60 },
    };
    for (const auto& c : cases)
    {
        std::vector<float> levels ((size_t) (c.length / c.blockSize), -20.0f);
        WaveformData d;
        d.peakLevels = d.levels = &levels;
        d.blockSize = c.blockSize;
        d.length = c.length;
        WaveformView view;
        view.setSize (c.viewWidth, 300);
        view.setData (d);
        view.setView (c.askedStart, c.askedFramesPerPixel);
        EXPECT_DOUBLE_EQ (view.getFramesPerPixel(), c.framesPerPixel) << c.what;
        EXPECT_DOUBLE_EQ (view.getViewStart(), c.start) << c.what;
    }
}

TEST (WaveformView, ANewRecordingIsShownWholeTheSameOneKeepsItsZoom)
{
    FlatRecording recording;
    WaveformView view;
    showInView (view, recording.record());
    EXPECT_DOUBLE_EQ (view.getFramesPerPixel(), 4800.0);

    view.setView (96000.0, 120.0);
    auto sameRecording = recording.record (-30.0f); // an edit: new threshold, same length and rate
    view.setData (sameRecording);
    EXPECT_DOUBLE_EQ (view.getFramesPerPixel(), 120.0);
    EXPECT_DOUBLE_EQ (view.getViewStart(), 96000.0);

    auto otherRate = sameRecording;
    otherRate.sampleRate = 44100.0;
    view.setData (otherRate);
    EXPECT_DOUBLE_EQ (view.getFramesPerPixel(), 4800.0);
    EXPECT_DOUBLE_EQ (view.getViewStart(), 0.0);

    view.setView (96000.0, 120.0);
    auto longer = sameRecording;
    longer.length = 2 * FlatRecording::length;
    view.setData (longer);
    EXPECT_DOUBLE_EQ (view.getFramesPerPixel(), 9600.0);
    EXPECT_DOUBLE_EQ (view.getViewStart(), 0.0);
}

TEST (WaveformView, FollowsThePlayheadUnlessScrolledAway)
{
    FlatRecording recording;
    WaveformView view;
    showInView (view, recording.record());
    view.setView (0.0, 480.0); // 10 s in view; setView marks the view as scrolled
    view.setUserScrolled (false);

    // Kept in the middle, on whole pixels.
    view.setPlayhead (1000100, true);
    EXPECT_DOUBLE_EQ (view.getViewStart(), 760320.0); // round ((1000100 - 240000) / 480) x 480
    EXPECT_EQ (view.getPlayhead(), 1000100);

    // Without follow only the playhead moves.
    view.setPlayhead (2000000, false);
    EXPECT_DOUBLE_EQ (view.getViewStart(), 760320.0);

    // Scrolled away: the view stays until the playhead comes within two pixels of its centre.
    view.setView (2400000.0, 480.0);
    ASSERT_TRUE (view.isUserScrolled());
    view.setPlayhead (2000000 + 1, true);
    EXPECT_DOUBLE_EQ (view.getViewStart(), 2400000.0);
    view.setPlayhead (2640000 - 961, true); // just over two pixels before the centre
    EXPECT_TRUE (view.isUserScrolled());
    view.setPlayhead (2640000 - 960, true);
    EXPECT_FALSE (view.isUserScrolled());
    EXPECT_DOUBLE_EQ (view.getViewStart(), 2399040.0);

    // A recording that fits in the view never moves.
    std::vector<float> shortLevels (500, -20.0f);
    WaveformData shortRecording;
    shortRecording.peakLevels = shortRecording.levels = &shortLevels;
    shortRecording.length = 240000;
    view.setData (shortRecording);
    view.setView (0.0, 240.0);
    view.setUserScrolled (false);
    view.setPlayhead (200000, true);
    EXPECT_DOUBLE_EQ (view.getViewStart(), 0.0);
}

TEST (WaveformView, SettersChangeOnlyWhatTheySay)
{
    WaveformView view;
    view.setSize (FlatRecording::viewWidth, FlatRecording::viewHeight);

    // The loop counts as on only while start is below end.
    view.setLoop (500, 100, true);
    EXPECT_FALSE (view.isLoopOn());
    view.setLoop (100, 500, true);
    EXPECT_TRUE (view.isLoopOn());

    // The overview height is clamped, lays the strip out and is reported.
    int resized = 0;
    view.onOverviewResized = [&] { ++resized; };
    const struct
    {
        int asked, height, stripY, calls;
    } heights[] = { { 80, 80, 196, 1 }, { 80, 80, 196, 1 }, { 5, 20, 256, 2 }, { 400, 160, 116, 3 } };
    for (const auto& h : heights)
    {
        view.setOverviewHeight (h.asked);
        EXPECT_EQ (view.getOverviewHeight(), h.height) << h.asked;
        EXPECT_EQ (view.getOverview().getBounds(), juce::Rectangle<int> (0, h.stripY, 1062, h.height)) << h.asked;
        EXPECT_EQ (view.getWaveHeight(), 300 - h.height - 34) << h.asked;
        EXPECT_EQ (resized, h.calls) << h.asked;
    }

    EXPECT_EQ (view.getStatusText(), juce::String ("Drop an audio file here, or use File > Open"));
}

//==============================================================================
TEST (RulerTime, ReadsMinutesSecondsAndTenths)
{
    const struct
    {
        std::int64_t milliseconds;
        bool withTenths;
        const char* text;
    } cases[] = {
        { 0, false, "0:00" },
        { 65000, false, "1:05" },
        { 3599000, false, "59:59" },
        { 3725000, false, "1:02:05" },
        { 5500, true, "0:05.5" },
        { 250, true, "0:00.3" },
        { 59950, true, "1:00.0" },
        { 3600100, true, "1:00:00.1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatRulerTime (c.milliseconds, c.withTenths), juce::String (c.text)) << c.milliseconds;
}

TEST (RulerTime, TicksCountWholeStepsAndNeverReadSixtySeconds)
{
    const struct
    {
        const char* what;
        double startSeconds, framesPerPixel, rate;
        std::int64_t stepMs;
        std::vector<const char*> firstLabels;
    } cases[] = {
        { "tenths across a minute", 59.55, 48, 48000, 100, { "0:59.5", "0:59.6", "0:59.7", "0:59.8", "0:59.9", "1:00.0", "1:00.1" } },
        { "tenths at 44.1 kHz", 119.85, 44.1, 44100, 100, { "1:59.8", "1:59.9", "2:00.0", "2:00.1" } },
        { "quarter seconds", 59.6, 60, 48000, 250, { "0:59.5", "0:59.8", "1:00.0", "1:00.3" } },
        { "seconds into the hour", 3598.5, 480, 48000, 1000, { "59:58", "59:59", "1:00:00", "1:00:01" } },
        { "minutes zoomed out", 0, 48000, 48000, 120000, { "0:00", "2:00", "4:00" } },
    };
    for (const auto& c : cases)
    {
        const double start = c.startSeconds * c.rate;
        const double end = start + 1000.0 * c.framesPerPixel;
        const auto ticks = computeRulerTicks (start, end, c.framesPerPixel, c.rate);
        ASSERT_GE (ticks.size(), c.firstLabels.size()) << c.what;
        for (size_t i = 0; i < c.firstLabels.size(); ++i)
            EXPECT_EQ (ticks[i].label, juce::String (c.firstLabels[i])) << c.what << " tick " << i;

        for (size_t i = 0; i < ticks.size(); ++i)
        {
            EXPECT_EQ (ticks[i].milliseconds % c.stepMs, 0) << c.what;
            EXPECT_FALSE (ticks[i].label.contains (":60")) << c.what << " " << ticks[i].label;
            if (i > 0)
            {
                EXPECT_GE ((ticks[i].frame - ticks[i - 1].frame) / c.framesPerPixel, 90.0 - 1.0e-9) << c.what;
            }
        }
        EXPECT_LE (ticks.back().frame, end) << c.what;
    }

    // A long stretch of tenths never drifts: every tick reads its own whole tenth.
    const auto ticks = computeRulerTicks (0.0, 48000.0 * 4000.0, 48.0, 48000.0);
    ASSERT_EQ (ticks.size(), 4096u); // capped
    for (const auto& tick : ticks)
        ASSERT_EQ (tick.label, formatRulerTime (tick.milliseconds, true));
}

//==============================================================================
TEST (WaveformViewPaint, BeforeAnyLevelsShowsOnlyTheScaleAndTheStatus)
{
    WaveformView view;
    view.setSize (FlatRecording::viewWidth, FlatRecording::viewHeight);
    WaveformData opening;
    opening.length = FlatRecording::length; // a recording opened, not analysed yet
    view.setData (opening);

    const auto image = paintToImage (view);
    EXPECT_EQ (image.getPixelAt (300, 60).getARGB(), palette::background);
    // The grid line of -40 dB and its label right of the wave area.
    EXPECT_EQ (image.getPixelAt (300, 121).getARGB(), palette::border);
    EXPECT_GT (litPixels (image, { 1000, 110, 62, 22 }), 10);
    // The status text in the middle of the wave area, and no ruler line.
    EXPECT_GT (litPixels (image, { 300, 110, 400, 25 }), 100);
    EXPECT_EQ (image.getPixelAt (300, 276).getARGB(), palette::background);
}

TEST (WaveformViewPaint, LevelColoursFollowTheRawLevelAndTheThreshold)
{
    FlatRecording recording (-60.0f);
    recording.setLevel (10.0, 20.0, -45.0f);  // exactly at the threshold: speech
    recording.setLevel (20.0, 30.0, -45.1f);  // just under: room noise
    WaveformView view;
    showInView (view, recording.record (-45.0f)); // 48 frames per pixel... whole recording: 10 columns per 10 s

    // Rows and columns clear of the threshold line and of the ruler's tick lines
    // (every 10 s, so at x 100, 200, ...).
    const int levelY = 160;
    auto image = paintToImage (view);
    EXPECT_EQ (columnsNear (image, levelY, palette::speech, 110, 190), 80);
    EXPECT_EQ (columnsNear (image, levelY, palette::roomNoise, 210, 290), 80);
    // The envelope (the peak, 3 dB above) shows above the level.
    EXPECT_EQ (columnsNear (image, (int) view.levelToY (-43.0f) + 1, palette::envelope, 110, 190), 80);

    // A gain lifts the drawn level but the colour still follows the raw level.
    auto gains = std::make_shared<std::vector<float>> (recording.levels.size(), 20.0f);
    view.setGainLayers (gains, nullptr);
    image = paintToImage (view);
    const int liftedY = (int) view.levelToY (-25.5f);
    EXPECT_EQ (columnsNear (image, liftedY, palette::roomNoise, 210, 290), 80);
    EXPECT_EQ (columnsNear (image, liftedY, palette::speech, 110, 190), 80);

    // Without show gain (the original selected) the gain is left out.
    view.setShowGain (false);
    image = paintToImage (view);
    EXPECT_EQ (columnsNear (image, liftedY, palette::roomNoise, 210, 290), 0);

    // The loudness control's gain shows behind the level, coloured like it.
    view.setGainLayers (nullptr, gains);
    image = paintToImage (view);
    EXPECT_EQ (columnsNear (image, liftedY, palette::loudnessLayerSpeech, 110, 190), 80);
    EXPECT_EQ (columnsNear (image, liftedY, palette::loudnessLayerQuiet, 210, 290), 80);
    EXPECT_EQ (columnsNear (image, levelY, palette::speech, 110, 190), 80);

    // A reduction turns the drawn level down: the envelope shows where the level was.
    view.setShowGain (true);
    view.setGainLayers (nullptr, nullptr);
    view.setReductionLayer (std::vector<float> (recording.levels.size(), -10.0f));
    image = paintToImage (view);
    EXPECT_EQ (columnsNear (image, 158, palette::speech, 110, 190), 0);
    EXPECT_EQ (columnsNear (image, 158, palette::envelope, 110, 190), 80);
    EXPECT_EQ (columnsNear (image, (int) view.levelToY (-55.0f) + 2, palette::speech, 110, 190), 80);
}

TEST (WaveformViewPaint, OverlaysMarksAndTheThresholdLine)
{
    // Nothing measured, so no level columns are in the way; every stretch lies
    // between two of the ruler's tick lines (every 10 s, x 100, 200, ...).
    FlatRecording recording (-100.0f);
    recording.edit.cuts = { { 528000, 912000 } };               // x 110 to 190
    recording.edit.keptPauses = { { 624000, 720000 } };         // x 130 to 150, over the cut
    recording.edit.removedStretches = { { 1488000, 1872000 } }; // x 310 to 390
    WaveformView view;
    showInView (view, recording.record (-45.0f));
    view.setBleedMarks ({ { 2640000, 2640001 } });                     // one frame at x 550
    view.setToolMarks ({ { 2928000, 3312000 } }, false, {});            // x 610 to 690
    view.setSibilanceMarks ({ { 3888000, 4272000 } }, true, { 12.0f }); // x 810 to 890, a bar

    auto image = paintToImage (view);
    const int y = 120;
    const auto keptOverCut = juce::Colour (overBlack (palette::willBeCut)).overlaidWith (juce::Colour (palette::keptByYou)).getARGB();
    EXPECT_EQ (columnsNear (image, y, overBlack (palette::willBeCut), 100, 200), 60);
    EXPECT_EQ (columnsNear (image, y, keptOverCut, 100, 200), 20);
    EXPECT_EQ (columnsNear (image, y, overBlack (palette::removedByYou), 300, 400), 80);

    // A one-frame mark shows 4 pixels wide, its band at alpha 0.6, its stripe along the top.
    EXPECT_EQ (columnsNear (image, y, overBlack (palette::bleed, 0.6f), 540, 560), 4);
    EXPECT_EQ (columnsNear (image, 12, palette::bleed, 540, 560), 4);
    // A tool mark: band at alpha 0.3, stripe along the bottom.
    EXPECT_EQ (columnsNear (image, y, overBlack (palette::teal, 0.3f), 600, 700), 80);
    EXPECT_EQ (columnsNear (image, FlatRecording::waveBottom - 3, palette::teal, 600, 700), 80);
    // A sibilant with a reduction of 12 dB: a bar 36 pixels high at alpha 0.85 over a faint band.
    const auto band = overBlack (palette::sibilant, 0.12f);
    const auto bar = juce::Colour (band).overlaidWith (juce::Colour (palette::sibilant).withMultipliedAlpha (0.85f)).getARGB();
    EXPECT_EQ (columnsNear (image, FlatRecording::waveBottom - 10, bar, 800, 900), 80);
    EXPECT_EQ (columnsNear (image, FlatRecording::waveBottom - 40, band, 800, 900), 80);

    // The threshold line, until it is hidden.
    const int lineY = (int) view.levelToY (-45.0f);
    EXPECT_EQ (columnsNear (image, lineY, palette::threshold, 10, 90), 80);
    view.setShowThreshold (false);
    image = paintToImage (view);
    EXPECT_EQ (columnsNear (image, lineY, palette::threshold, 10, 90), 0);
}

TEST (WaveformViewPaint, PlayheadLoopSelectionAndRuler)
{
    FlatRecording recording (-100.0f);
    WaveformView view;
    showInView (view, recording.record());
    view.setView (480000.0, 480.0); // 10 s to 20 s

    // A playhead out of view draws nothing; a loop bar just outside still does
    // (its flag reaches into the wave area).
    view.setPlayhead (100, false);
    view.setLoop (480000 - 480, 720000, false); // x -1 to 500, idle
    auto image = paintToImage (view);
    EXPECT_EQ (image.getPixelAt (0, 5).getARGB(), palette::background);
    EXPECT_TRUE (isNear (image.getPixelAt (2, 11), palette::outline, 2));
    EXPECT_TRUE (isNear (image.getPixelAt (497, 11), palette::outline, 2)); // the end bar's flag points left

    // The playhead in view: its triangle above the wave area and its line.
    view.setPlayhead (768000, false);    // x 600
    view.setLoop (600000, 720000, true); // x 250 to 500, filled
    image = paintToImage (view);
    EXPECT_TRUE (isNear (image.getPixelAt (600, 5), palette::text, 2));
    EXPECT_TRUE (isNear (image.getPixelAt (600, 150), palette::text, 2));
    EXPECT_TRUE (isNear (image.getPixelAt (350, 150), overBlack (palette::text, 0.07f), 2));
    EXPECT_TRUE (isNear (image.getPixelAt (252, 11), palette::text, 2));

    // A dragged selection: faint white (x 700 to 800, the tick line at 700 drawn under it).
    view.mouseDown (vellora::test::mouseEventAt (view, { 700.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier));
    view.mouseDrag (vellora::test::mouseEventAt (view, { 800.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier, 1,
                                                 juce::Point<float> (700.0f, 60.0f)));
    image = paintToImage (view);
    EXPECT_EQ (columnsNear (image, 60, overBlack (palette::selection, 0.16f), 650, 850), 99);

    // The ruler: a line along its top edge, a tick line every second (100 pixels)
    // down to the bottom, and the tick's time beside it.
    EXPECT_EQ (columnsNear (image, 276, palette::border, 0, 1000), 1000);
    EXPECT_TRUE (isNear (image.getPixelAt (100, 60), palette::border, 2));
    EXPECT_TRUE (isNear (image.getPixelAt (100, 290), palette::border, 2));
    EXPECT_GT (litPixels (image, { 104, 277, 60, 23 }), 10);
    EXPECT_EQ (litPixels (image, { 1000, 277, 62, 23 }), 0); // nothing over the scale column
}

TEST (WaveformViewPaint, AnalysingStatusShowsAtTheTopRightOnceLevelsExist)
{
    FlatRecording recording (-100.0f);
    WaveformView view;
    showInView (view, recording.record());

    const juce::Rectangle<int> topRight (800, 18, 192, 18);

    view.setStatusText ("Ready");
    EXPECT_EQ (litPixels (paintToImage (view), topRight), 0);
    view.setStatusText ("Analysing... 40%");
    EXPECT_GT (litPixels (paintToImage (view), topRight), 20);
}
