// The overview strip under the waveform: its view box, its gestures, its
// resize drag and its cached picture of the whole recording.
//
// The view is 1062 x 300 pixels, so the strip lies at y 232, 1062 x 44, and
// maps the recording over the wave width of 1000 pixels.

#include "UiTestSupport.h"
#include "WaveformTestData.h"

#include "ui/Palette.h"
#include "ui/WaveformView.h"
#include "ui/WaveformViewOverview.h"

#include <gtest/gtest.h>

using vellora::test::FlatRecording;
using vellora::test::isNear;
using vellora::test::mouseEventAt;
using vellora::test::paintToImage;
namespace palette = vellora::ui::palette;

namespace
{
constexpr auto left = juce::ModifierKeys::leftButtonModifier;

/** The view holding a recording of some length, at a given position and zoom. */
struct OverviewRig
{
    FlatRecording recording;
    WaveformView view;
    WaveformView::Overview& strip = view.getOverview();

    explicit OverviewRig (std::int64_t length = FlatRecording::length)
    {
        auto data = recording.record();
        data.length = length;
        vellora::test::showInView (view, data);
    }

    void down (float x, float y) { strip.mouseDown (mouseEventAt (strip, { x, y }, left)); pressAt = { x, y }; }
    void drag (float x, float y) { strip.mouseDrag (mouseEventAt (strip, { x, y }, left, 1, pressAt)); }
    void up (float x, float y) { strip.mouseUp (mouseEventAt (strip, { x, y }, {}, 1, pressAt)); }

    juce::Point<float> pressAt;
};

juce::uint32 pictureColourAt (WaveformView& view, int x, int y)
{
    return paintToImage (view.getOverview()).getPixelAt (x, y).getARGB();
}
} // namespace

//==============================================================================
TEST (WaveformOverview, BoxShowsWhatIsInView)
{
    const struct
    {
        const char* what;
        std::int64_t length;
        double viewStart, framesPerPixel;
        float x, width;
    } cases[] = {
        { "whole recording", 4800000, 0, 4800, 0, 1000 },
        { "a tenth of it", 4800000, 480000, 480, 100, 100 },
        { "almost nothing keeps 6 pixels", 48000000, 24000000, 60, 497.625f, 6 },
        { "near the start the centre stays 3 pixels in", 48000000, 0, 60, 0, 6 },
        { "near the end the centre stays 3 pixels in", 48000000, 48000000 - 60000, 60, 994, 6 },
    };
    for (const auto& c : cases)
    {
        OverviewRig rig (c.length);
        rig.view.setView (c.viewStart, c.framesPerPixel);
        const auto box = rig.strip.getViewBox();
        EXPECT_NEAR (box.getX(), c.x, 1.0e-3) << c.what;
        EXPECT_NEAR (box.getWidth(), c.width, 1.0e-3) << c.what;
        EXPECT_FLOAT_EQ (box.getY(), 2.0f) << c.what;
        EXPECT_FLOAT_EQ (box.getHeight(), 40.0f) << c.what;
    }
    EXPECT_EQ (OverviewRig().strip.getBounds(), juce::Rectangle<int> (0, 232, 1062, 44));
}

TEST (WaveformOverview, HitTestFindsTheBoxAndItsEnds)
{
    OverviewRig rig;
    rig.view.setView (480000.0, 480.0); // box x 100 to 200
    const struct
    {
        float x, y;
        int hit;
    } wide[] = { { 95, 20, 1 }, { 106, 20, 1 }, { 107, 20, 3 }, { 150, 20, 3 }, { 194, 20, 2 },
                 { 206, 20, 2 }, { 207, 20, 0 }, { 250, 20, 0 }, { 150, 1, 0 } };
    for (const auto& c : wide)
        EXPECT_EQ (rig.strip.hitTestViewBox ({ c.x, c.y }), c.hit) << c.x << ", " << c.y;

    OverviewRig narrowRig (48000000);
    narrowRig.view.setView (0.0, 60.0); // box x 0 to 6: the ends reach 2 pixels
    const struct
    {
        float x;
        int hit;
    } narrow[] = { { 1, 1 }, { 2, 1 }, { 3, 3 }, { 4, 2 }, { 8, 2 }, { 9, 0 } };
    for (const auto& c : narrow)
        EXPECT_EQ (narrowRig.strip.hitTestViewBox ({ c.x, 20.0f }), c.hit) << c.x;
}

TEST (WaveformOverview, GesturesMoveAndZoomTheView)
{
    {
        SCOPED_TRACE ("a click outside the box jumps there and drags the box from its middle");
        OverviewRig rig;
        rig.view.setView (480000.0, 480.0);
        rig.view.setUserScrolled (false);
        rig.down (500, 20);
        EXPECT_DOUBLE_EQ (rig.view.getViewStart(), 2160000.0);
        EXPECT_TRUE (rig.view.isUserScrolled());
        rig.drag (600, 20);
        EXPECT_DOUBLE_EQ (rig.view.getViewStart(), 2640000.0);
        EXPECT_DOUBLE_EQ (rig.view.getFramesPerPixel(), 480.0);
        rig.up (600, 20);
    }
    {
        SCOPED_TRACE ("dragging the left end keeps at least one block, then the zoom limit applies");
        OverviewRig rig;
        rig.view.setView (480000.0, 480.0);
        rig.down (101, 20);
        rig.drag (199.99f, 20);
        EXPECT_DOUBLE_EQ (rig.view.getFramesPerPixel(), 60.0);
        EXPECT_DOUBLE_EQ (rig.view.getViewStart(), 959520.0);
        rig.drag (50, 20);
        EXPECT_DOUBLE_EQ (rig.view.getFramesPerPixel(), 720.0);
        EXPECT_DOUBLE_EQ (rig.view.getViewStart(), 240000.0);
    }
    {
        SCOPED_TRACE ("dragging the right end keeps the start");
        OverviewRig rig;
        rig.view.setView (480000.0, 480.0);
        rig.down (199, 20);
        rig.drag (400, 20);
        EXPECT_DOUBLE_EQ (rig.view.getFramesPerPixel(), 1440.0);
        EXPECT_DOUBLE_EQ (rig.view.getViewStart(), 480000.0);
    }
    {
        SCOPED_TRACE ("dragging the box down zooms in around the grabbed point");
        OverviewRig rig;
        rig.view.setView (480000.0, 480.0);
        rig.down (150, 20);
        rig.drag (150, 70);
        const double span = 480000.0 * std::exp (-1.0);
        EXPECT_NEAR (rig.view.getFramesPerPixel(), span / 1000.0, 1.0e-6);
        EXPECT_NEAR (rig.view.getViewStart(), 720000.0 - span / 2.0, 1.0e-6);
        EXPECT_FALSE (rig.strip.getMouseCursor() == juce::MouseCursor::DraggingHandCursor); // the magnifier
        rig.drag (300, 70);
        EXPECT_TRUE (rig.strip.getMouseCursor() == juce::MouseCursor::DraggingHandCursor);
        rig.up (300, 70);
    }
    {
        SCOPED_TRACE ("double-click shows everything; the wheel zooms around the centre or moves");
        OverviewRig rig;
        rig.view.setView (480000.0, 480.0);
        const juce::MouseWheelDetails zoomIn { 0.0f, 0.25f, false, false, false };
        rig.strip.mouseWheelMove (mouseEventAt (rig.strip, { 10.0f, 20.0f }), zoomIn);
        EXPECT_DOUBLE_EQ (rig.view.getFramesPerPixel(), 240.0);
        EXPECT_DOUBLE_EQ (rig.view.getViewStart(), 600000.0);
        const juce::MouseWheelDetails sideways { 0.5f, 0.0f, false, false, false };
        rig.strip.mouseWheelMove (mouseEventAt (rig.strip, { 10.0f, 20.0f }), sideways);
        EXPECT_DOUBLE_EQ (rig.view.getViewStart(), 540000.0);

        rig.view.setUserScrolled (false);
        rig.strip.mouseDoubleClick (mouseEventAt (rig.strip, { 10.0f, 20.0f }, left, 2));
        EXPECT_DOUBLE_EQ (rig.view.getFramesPerPixel(), 4800.0);
        EXPECT_DOUBLE_EQ (rig.view.getViewStart(), 0.0);
        EXPECT_TRUE (rig.view.isUserScrolled());
    }
}

TEST (WaveformOverview, TopEdgeDragResizesTheStripSmoothly)
{
    vellora::test::ScopedLook scoped;
    OverviewRig rig;
    int resizedCalls = 0;
    juce::Array<int> storedHeights;
    rig.view.onOverviewResized = [&] { ++resizedCalls; };
    rig.view.onOverviewHeightChanged = [&] (int h) { storedHeights.add (h); };

    // Real pointer events through the window: the strip grows under the pointer
    // as it is dragged, so each step must add to the height, not undo the last one.
    vellora::test::DesktopHarness window (rig.view);
    const float x = 500.0f;
    window.move ({ x, 234.0f });
    window.press ({ x, 234.0f });
    for (int step = 1; step <= 6; ++step)
    {
        window.drag ({ x, 234.0f - 5.0f * (float) step });
        EXPECT_EQ (rig.view.getOverviewHeight(), 44 + 5 * step) << "step " << step;
    }
    EXPECT_TRUE (storedHeights.isEmpty()); // stored only once the drag ends
    window.release ({ x, 204.0f });
    EXPECT_EQ (rig.view.getOverviewHeight(), 74);
    EXPECT_EQ (resizedCalls, 6);
    EXPECT_EQ (storedHeights, juce::Array<int> ({ 74 }));
    EXPECT_EQ (rig.strip.getY(), 276 - 74);

    // Within 20 to 160 pixels.
    window.move ({ x, 204.0f });
    window.press ({ x, 204.0f });
    window.drag ({ x, 0.0f });
    window.drag ({ x, -200.0f });
    EXPECT_EQ (rig.view.getOverviewHeight(), 160);
    window.drag ({ x, 600.0f });
    EXPECT_EQ (rig.view.getOverviewHeight(), 20);
    window.release ({ x, 600.0f });
    EXPECT_EQ (storedHeights, juce::Array<int> ({ 74, 20 }));
}

TEST (WaveformOverview, PictureFollowsLevelsAndThresholdButNotTheZoom)
{
    // Strip rows: the picture spans y 2 to 41 for -80 to 0 dB; row 38 lies in
    // every drawn column.
    constexpr int lowRow = 38, x = 500;
    FlatRecording recording (-50.0f);
    WaveformView view;
    vellora::test::showInView (view, recording.record (-45.0f));
    EXPECT_EQ (pictureColourAt (view, x, lowRow), palette::overviewQuiet);

    // A threshold change redraws the colours.
    view.setData (recording.record (-55.0f));
    EXPECT_EQ (pictureColourAt (view, x, lowRow), palette::overviewSpeech);

    // A zoom change alone uses the picture as it is: levels changed behind the
    // view's back do not show.
    recording.setLevel (0.0, 100.0, -70.0f);
    view.setView (480000.0, 60.0);
    EXPECT_EQ (pictureColourAt (view, x, lowRow), palette::overviewSpeech);
}

TEST (WaveformOverview, PictureIsRedrawnForANewRecordingOfTheSameLength)
{
    // Row 38 lies in every drawn column, row 20 only in those peaking above about -44 dB.
    constexpr int lowRow = 38, highRow = 20, x = 500;
    FlatRecording recording (-20.0f); // the owner keeps its level lists in place
    WaveformView view;
    vellora::test::showInView (view, recording.record (-45.0f));
    EXPECT_EQ (pictureColourAt (view, x, lowRow), palette::overviewSpeech);
    EXPECT_EQ (pictureColourAt (view, x, highRow), palette::overviewSpeech);

    // Another recording of the same length opens: the owner hands an empty
    // record, analyses it into the same lists, then hands the full record.
    WaveformData opening;
    opening.length = FlatRecording::length;
    view.setData (opening);
    recording.setLevel (0.0, 100.0, -60.0f);
    view.setData (recording.record (-45.0f));

    EXPECT_EQ (pictureColourAt (view, x, lowRow), palette::overviewQuiet);
    EXPECT_EQ (pictureColourAt (view, x, highRow), palette::background);
}
