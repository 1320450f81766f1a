// Each mouse gesture over the waveform, sent through the view's own mouse
// callbacks, and what it reports to the owner and does to the view.
//
// Every case starts from the same view: 100 s recording, 10 s to 20 s in view
// at 480 frames (10 ms) per pixel, the playhead at x 500 (frame 720000), the
// threshold line at -45 dB (y 134.875), the wave area 1000 x 222 from y 10.

#include "UiTestSupport.h"
#include "WaveformTestData.h"

#include "ui/WaveformView.h"

#include <gtest/gtest.h>

#include <functional>

using vellora::test::FlatRecording;
using vellora::test::mouseEventAt;

namespace
{
// Drives a WaveformView through its mouse, double-click and wheel handlers and checks what each
// gesture reports and leaves behind. Step describes one mouse event, and Rig turns it into the
// matching handler call while logging every owner callback as a line of text. Each case builds a
// fresh Rig, optionally adjusts it, replays its steps in order, then compares the whole log and
// optionally inspects the view. The later tests cover a view with no recording, a view with no
// callbacks set, and the hover cursor.
constexpr auto left = juce::ModifierKeys::leftButtonModifier;
constexpr auto right = juce::ModifierKeys::rightButtonModifier;
constexpr auto middle = juce::ModifierKeys::middleButtonModifier;

/** One step of a gesture. */
struct Step
{
    enum Kind
    {
        down,
        drag,
        up,
        doubleClick,
        wheel
    };
    // Picks which handler run() calls; the wheel fields are read only for wheel steps.
    Kind kind;
    float x, y;
    // Raw juce::ModifierKeys flags, 0 meaning none; up steps ignore it and always release with no
    // buttons held.
    int mods = 0;
    float wheelX = 0.0f, wheelY = 0.0f;
};

/** A view in the starting state, with every callback writing to a log. */
struct Rig
{
    FlatRecording recording;
    WaveformView view;
    // One line per owner callback in the order they fire, so a case can check both which callbacks
    // ran and how often.
    juce::StringArray log;
    // Set only by a down step and passed as the press origin of later drag and up events, so those
    // must follow a down step.
    juce::Point<float> pressAt;

    Rig()
    {
        // Uses a -45 dB threshold, which is the line at y 134.875 that the threshold cases grab
        // near y 137.
        vellora::test::showInView (view, recording.record (-45.0f));
        // Starts the view at frame 480000 with 480 frames per pixel, so x maps to 480000 + 480·x;
        // x 100 is frame 528000.
        view.setView (480000.0, 480.0);
        view.setPlayhead (720000, false);
        // Each handler formats its arguments into the log, so an expected entry like "loop 576000
        // 672000" fixes the exact frames.
        view.onLoopChanged = [this] (std::int64_t s, std::int64_t e) { log.add ("loop " + juce::String (s) + " " + juce::String (e)); };
        view.onThresholdChanged = [this] (float db) { log.add ("threshold " + juce::String (db, 1)); };
        view.onThresholdDragEnded = [this] { log.add ("threshold drag ended"); };
        view.onPlayheadMoved = [this] (std::int64_t f) { log.add ("playhead " + juce::String (f)); };
        view.onKeepPause = [this] (std::int64_t f) { log.add ("keep " + juce::String (f)); };
        view.onThresholdHidden = [this] { log.add ("threshold hidden"); };
    }

    void run (const Step& s)
    {
        const juce::Point<float> p (s.x, s.y);
        const juce::ModifierKeys mods (s.mods);
        switch (s.kind)
        {
            case Step::down:
                pressAt = p;
                view.mouseDown (mouseEventAt (view, p, mods, 1));
                break;
            case Step::drag:
                view.mouseDrag (mouseEventAt (view, p, mods, 1, pressAt));
                break;
            case Step::up:
                // Sends no modifiers on release, so the view must decide from the press, not the
                // release event, what kind of gesture is ending.
                view.mouseUp (mouseEventAt (view, p, {}, 1, pressAt));
                break;
            case Step::doubleClick:
                view.mouseDoubleClick (mouseEventAt (view, p, mods, 2));
                break;
            case Step::wheel:
            {
                juce::MouseWheelDetails wheel;
                wheel.deltaX = s.wheelX;
                wheel.deltaY = s.wheelY;
                wheel.isReversed = wheel.isSmooth = wheel.isInertial = false;
                // Passes no click count, unlike the button events.
                view.mouseWheelMove (mouseEventAt (view, p, mods), wheel);
                break;
            }
        }
    }
};
} // namespace

TEST (WaveformGestures, EachGestureGivesItsCallback)
{
    // One gesture case: setUp may be null and runs before the steps; check may be null and runs
    // after the log comparison.
    const struct
    {
        const char* what;
        std::function<void (Rig&)> setUp;
        std::vector<Step> steps;
        std::vector<const char*> log;
        std::function<void (const WaveformView&)> check;
    } cases[] = {
        { "click seeks, clears the selection and follows again", nullptr,
          { { Step::down, 100, 60, left }, { Step::up, 100, 60 } },
          { "playhead 528000" },
          [] (const WaveformView& v)
          {
              // A click puts the view back into following the playhead.
              EXPECT_FALSE (v.isUserScrolled());
              EXPECT_EQ (v.getSelectionStart(), 0);
              EXPECT_EQ (v.getSelectionEnd(), 0);
          } },
        { "a small wobble is still a click", nullptr,
          { { Step::down, 100, 60, left }, { Step::drag, 103, 60, left }, { Step::up, 103, 60 } },
          { "playhead 528000" },
          [] (const WaveformView& v) { EXPECT_EQ (v.getSelectionEnd(), 0); } },
        { "drag selects and the selection stays", nullptr,
          { { Step::down, 300, 60, left }, { Step::drag, 100, 60, left }, { Step::up, 100, 60 } },
          { "playhead 624000" },
          [] (const WaveformView& v)
          {
              // Dragging from x 300 to x 100 selects 528000 to 624000 with the start always the
              // smaller frame; the playhead goes to the press point at 624000.
              EXPECT_EQ (v.getSelectionStart(), 528000);
              EXPECT_EQ (v.getSelectionEnd(), 624000);
          } },
        { "a drag past the recording's start selects from frame 0", nullptr,
          { { Step::down, 100, 60, left }, { Step::drag, -1100, 60, left } },
          { "playhead 528000" },
          [] (const WaveformView& v)
          {
              // x -1100 would be frame -48000, so the selection start is clamped to 0.
              EXPECT_EQ (v.getSelectionStart(), 0);
              EXPECT_EQ (v.getSelectionEnd(), 528000);
          } },
        { "right button seeks but never selects", nullptr,
          { { Step::down, 100, 60, right }, { Step::drag, 300, 60, right }, { Step::up, 300, 60 } },
          { "playhead 528000" },
          [] (const WaveformView& v) { EXPECT_EQ (v.getSelectionEnd(), 0); } },
        { "playhead drag from its triangle", [] (Rig& r) { r.view.setUserScrolled (true); },
          { { Step::down, 502, 4, left }, { Step::drag, 600, 60, left }, { Step::drag, 500, 60, left }, { Step::up, 500, 60 } },
          { "playhead 768000" }, // back at the playhead's own frame: nothing to report
          [] (const WaveformView& v) { EXPECT_FALSE (v.isUserScrolled()); } },
        { "threshold drag to the top, the bottom and between", nullptr,
          { { Step::down, 300, 137, left },
            { Step::drag, 300, 14, left },
            { Step::drag, 300, 0, left },
            { Step::drag, 300, 232, left },
            { Step::drag, 300, 100, left },
            { Step::up, 300, 100 } },
          { "threshold 0.0", "threshold 0.0", "threshold -80.0", "threshold -31.6", "threshold drag ended" },
          nullptr },
        { "double-click keeps the pause under the mouse", nullptr,
          { { Step::doubleClick, 100.5f, 60, left } },
          { "keep 528240" },
          nullptr },
        { "double-click on the threshold line hides it", nullptr,
          { { Step::doubleClick, 100, 133, left } },
          { "threshold hidden" },
          [] (const WaveformView& v) { EXPECT_FALSE (v.isThresholdShown()); } },
        { "double-click with the middle button does nothing", nullptr,
          { { Step::doubleClick, 100, 60, middle } },
          {},
          nullptr },
        { "double-click below the wave area does nothing", nullptr,
          { { Step::doubleClick, 100, 240, left } },
          {},
          nullptr },
        { "middle drag pans", nullptr,
          { { Step::down, 400, 60, middle }, { Step::drag, 300, 60, middle }, { Step::up, 300, 60 } },
          {},
          [] (const WaveformView& v)
          {
              // Dragging 100 pixels to the left moves the view later by 100 × 480 = 48000 frames,
              // from 480000 to 528000.
              EXPECT_DOUBLE_EQ (v.getViewStart(), 528000.0);
              EXPECT_TRUE (v.isUserScrolled());
          } },
        { "wheel zooms around the mouse", [] (Rig& r) { r.view.setUserScrolled (false); },
          { { Step::wheel, 250, 60, 0, 0.0f, 0.25f } },
          {},
          [] (const WaveformView& v)
          {
              // A wheel delta of 0.25 halves the frames per pixel, from 480 to 240.
              EXPECT_DOUBLE_EQ (v.getFramesPerPixel(), 240.0);
              EXPECT_DOUBLE_EQ (v.getViewStart(), 540000.0); // frame 600000 stays at x 250
              EXPECT_FALSE (v.isUserScrolled());
          } },
        { "wheel zoom stops at the finest zoom", nullptr,
          { { Step::wheel, 250, 60, 0, 0.0f, 5.0f } },
          {},
          [] (const WaveformView& v)
          {
              // Zoom stops at 60 frames per pixel; frame 600000 stays at x 250, so start = 600000
              // − 250 × 60 = 585000.
              EXPECT_DOUBLE_EQ (v.getFramesPerPixel(), 60.0);
              EXPECT_DOUBLE_EQ (v.getViewStart(), 585000.0);
          } },
        { "sideways wheel scrolls half a page", nullptr,
          { { Step::wheel, 250, 60, 0, 0.5f, 0.1f } },
          {},
          [] (const WaveformView& v)
          {
              // With a sideways delta present the vertical 0.1 does not zoom; the view moves
              // 120000 frames earlier.
              EXPECT_DOUBLE_EQ (v.getViewStart(), 360000.0);
              EXPECT_DOUBLE_EQ (v.getFramesPerPixel(), 480.0);
          } },
        { "shift and wheel scrolls", [] (Rig& r) { r.view.setUserScrolled (false); },
          { { Step::wheel, 250, 60, juce::ModifierKeys::shiftModifier, 0.0f, -0.25f } },
          {},
          [] (const WaveformView& v)
          {
              // Shift turns a vertical delta of -0.25 into a 60000-frame move later, and marks the
              // view as scrolled by the user.
              EXPECT_DOUBLE_EQ (v.getViewStart(), 540000.0);
              EXPECT_TRUE (v.isUserScrolled());
          } },
        { "loop start bar stops short of the end bar", [] (Rig& r) { r.view.setLoop (600000, 672000, true); },
          { { Step::down, 252, 60, left }, { Step::drag, 450, 60, left }, { Step::drag, 200, 60, left }, { Step::up, 200, 60 } },
          { "loop 670080 672000", "loop 576000 672000" },
          nullptr },
        { "loop end bar stops short of the start bar", [] (Rig& r) { r.view.setLoop (600000, 672000, true); },
          { { Step::down, 401, 240, left }, { Step::drag, 100, 240, left } },
          { "loop 600000 601920" },
          nullptr },
        { "both bars equally near: the start bar is taken", [] (Rig& r) { r.view.setLoop (600000, 602400, true); },
          { { Step::down, 252.5f, 60, left }, { Step::drag, 200, 60, left } },
          { "loop 576000 602400" },
          nullptr },
        { "a press outside the wave area does nothing", nullptr,
          { { Step::down, 1030, 60, left }, { Step::drag, 900, 60, left }, { Step::up, 900, 60 } },
          {},
          nullptr },
    };

    // Each case gets a new Rig, so no selection, loop, scroll or log carries over from the case
    // before.
    for (const auto& c : cases)
    {
        Rig rig;
        if (c.setUp)
            c.setUp (rig);
        for (const auto& step : c.steps)
            rig.run (step);
        juce::StringArray expected;
        for (const auto* line : c.log)
            expected.add (line);
        // The case name and the actual log travel with the failure, since the log comparison
        // otherwise cannot say which case failed.
        EXPECT_EQ (rig.log, expected) << c.what << ": got " << rig.log.joinIntoString (" | ");
        if (c.check)
        {
            // Labels any failing expectation inside check with the case name.
            SCOPED_TRACE (c.what);
            c.check (rig.view);
        }
    }
}

TEST (WaveformGestures, NothingHappensWithoutARecording)
{
    // No data is handed over, so every handler below must return before touching a recording.
    WaveformView view;
    view.setSize (FlatRecording::viewWidth, FlatRecording::viewHeight);
    int calls = 0;
    view.onPlayheadMoved = [&] (std::int64_t) { ++calls; };
    view.onKeepPause = [&] (std::int64_t) { ++calls; };
    view.onThresholdChanged = [&] (float) { ++calls; };
    // Steps through a click, drag, release, double-click and wheel with every callback counting;
    // none may fire.
    view.mouseDown (mouseEventAt (view, { 100.0f, 60.0f }, left));
    view.mouseDrag (mouseEventAt (view, { 200.0f, 60.0f }, left, 1, juce::Point<float> (100.0f, 60.0f)));
    view.mouseUp (mouseEventAt (view, { 200.0f, 60.0f }));
    view.mouseDoubleClick (mouseEventAt (view, { 100.0f, 60.0f }, left, 2));
    // Fields in order are deltaX, deltaY, isReversed, isSmooth and isInertial.
    juce::MouseWheelDetails wheel { 0.0f, 1.0f, false, false, false };
    view.mouseWheelMove (mouseEventAt (view, { 100.0f, 60.0f }), wheel);
    EXPECT_EQ (calls, 0);
    // The drag from x 100 to 200 must not leave a selection either.
    EXPECT_EQ (view.getSelectionEnd(), 0);
}

TEST (WaveformGestures, CallbacksThatAreNotSetAreSkipped)
{
    FlatRecording recording;
    WaveformView view;
    // No owner callback is set, so the click, double-click and threshold drag below run with empty
    // std::function members; calling an empty one throws std::bad_function_call.
    vellora::test::showInView (view, recording.record());
    view.setView (480000.0, 480.0);
    view.mouseDown (mouseEventAt (view, { 100.0f, 60.0f }, left));
    view.mouseUp (mouseEventAt (view, { 100.0f, 60.0f }));
    view.mouseDoubleClick (mouseEventAt (view, { 100.0f, 60.0f }, left, 2));
    view.mouseDown (mouseEventAt (view, { 300.0f, 137.0f }, left));
    view.mouseDrag (mouseEventAt (view, { 300.0f, 60.0f }, left, 1, juce::Point<float> (300.0f, 137.0f)));
    view.mouseUp (mouseEventAt (view, { 300.0f, 60.0f }));
    view.mouseDoubleClick (mouseEventAt (view, { 300.0f, 134.0f }, left, 2));
    // The last double-click still hides the line even though no one is told.
    EXPECT_FALSE (view.isThresholdShown());
}

TEST (WaveformGestures, CursorTellsWhatAPressWouldGrab)
{
    Rig rig;
    // At 480 frames per pixel, frames 600000 and 672000 lie at x 250 and 400.
    rig.view.setLoop (600000, 672000, true); // bars at x 250 and 400
    const struct
    {
        float x, y;
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] = {
        { 502, 4, juce::MouseCursor::DraggingHandCursor },     // the playhead's triangle
        { 498, 200, juce::MouseCursor::DraggingHandCursor },   // the playhead's line
        { 253, 60, juce::MouseCursor::LeftRightResizeCursor }, // a loop bar
        { 100, 139, juce::MouseCursor::UpDownResizeCursor },   // the threshold line
        { 100, 60, juce::MouseCursor::NormalCursor },
    };
    for (const auto& c : cases)
    {
        // Only a move is sent, no press, so the cursor reflects what a press at that point would
        // grab.
        rig.view.mouseMove (mouseEventAt (rig.view, { c.x, c.y }));
        EXPECT_TRUE (rig.view.getMouseCursor() == c.cursor) << c.x << ", " << c.y;
    }

    // Hiding the line ends a threshold drag: releasing reports nothing.
    rig.run ({ Step::down, 300, 137, left });
    // Comes after the press has grabbed the line and before the drag, so the drag and release find
    // the line hidden in the middle of a drag.
    rig.view.setShowThreshold (false);
    rig.run ({ Step::drag, 300, 60, left });
    rig.run ({ Step::up, 300, 60 });
    // Neither a threshold change nor a drag-ended report may appear.
    EXPECT_TRUE (rig.log.isEmpty()) << rig.log.joinIntoString (" | ");
}
