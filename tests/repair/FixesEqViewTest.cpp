// The EQ-fixes view: ticks in both modes, the band kinds and their Q, the
// band limit, the gestures on the chart and the chart's total curve.

#include "VoiceToolViewSupport.h"

#include "render/EqBand.h"

#include <gtest/gtest.h>

#include <cmath>

using vellora::test::mouseEventAt;
using vellora::test::ViewOwner;

namespace
{
struct FixesView : ::testing::Test
{
    ViewOwner owner { 8, { 0, 0, 660, 560 } };
    VoiceToolView& view = owner.view;

    float p (int i) const { return view.getParameters()[(std::size_t) i]; }

    /** Puts bands {code, Hz, Q, gain} in slots 0, 1, ... set by hand. */
    void setBands (std::initializer_list<std::array<float, 4>> bands)
    {
        auto s = owner.settings;
        s.Manual = true;
        s.Values = {};
        int slot = 0;
        for (const auto& b : bands)
        {
            for (int k = 0; k < 4; ++k)
                s.Values[(std::size_t) (4 * slot + k)] = b[(std::size_t) k];
            ++slot;
        }
        owner.set (s);
        owner.values.clear();
    }

    juce::ToggleButton& tick (const char* name) { return owner.control<juce::ToggleButton> (juce::String ("fix") + name); }

    void setTick (const char* name, bool on)
    {
        tick (name).setToggleState (on, juce::dontSendNotification);
        static const char* names[] = { "Rumble", "Mud", "Boxiness", "Nasal", "Presence", "Crisp", "Air", "Sibilance",
                                       "Consonants", "Plosives", "Harsh" };
        for (int i = 0; i < 11; ++i)
            if (juce::String (names[i]) == name)
                view.toggleFix (i);
    }

    void chooseKind (int slot, int code)
    {
        owner.control<juce::ComboBox> ("bandKind" + juce::String (slot + 1)).setSelectedId (code + 1, juce::sendNotificationSync);
    }

    /** The chart where the window lists it for scripts that drive it from outside: every gesture here aims
        through it, as those scripts do. */
    juce::Rectangle<float> plot() { return owner.control<juce::Component> ("chart").getBounds().toFloat(); }
    float xOf (double hz) { return plot().getX() + plot().getWidth() * (float) (std::log (hz / 20.0) / std::log (1000.0)); }
    float yOf (double db) { return plot().getCentreY() - (float) db / 12.0f * plot().getHeight() / 2.0f; }
};
} // namespace

TEST_F (FixesView, OnRecommendedATickOnlyChangesTheMask)
{
    auto s = owner.settings;
    s.Manual = false;
    s.B = 1.0f; // Rumble
    owner.set (s);
    EXPECT_EQ (view.getAppliedFixMask(), 1);
    EXPECT_TRUE (tick ("Rumble").getToggleState());
    const auto before = view.getParameters();

    setTick ("Mud", true);
    ASSERT_EQ (owner.knobs.size(), 1u);
    EXPECT_EQ (owner.knobs[0], (std::array<float, 3> { 100.0f, 3.0f, 0.0f }));
    setTick ("Rumble", false);
    EXPECT_EQ (owner.knobs.back(), (std::array<float, 3> { 100.0f, 2.0f, 0.0f }));
    EXPECT_TRUE (owner.values.empty());
    EXPECT_FALSE (owner.settings.Manual);
    // Without an analysis no fix has a band to add: the bands stay as they are.
    EXPECT_EQ (view.getParameters(), before);
}

TEST_F (FixesView, SetByHandTicksAddAndRemoveTheirBands)
{
    setBands ({ { 1.0f, 3000.0f, 2.5f, -3.0f },   // harsh
                { 1.0f, 3000.0f, 2.0f, -3.0f },   // consonants
                { 1.0f, 3200.0f, 4.0f, -2.0f } }); // harsh, set by hand
    EXPECT_TRUE (tick ("Harsh").getToggleState());
    EXPECT_TRUE (tick ("Consonants").getToggleState());
    EXPECT_FALSE (tick ("Mud").getToggleState());

    setTick ("Harsh", false);
    ASSERT_EQ (owner.values.size(), 1u);
    EXPECT_EQ (p (0), 0.0f);
    EXPECT_EQ (p (4), 1.0f) << "the consonants band stays";
    EXPECT_EQ (p (8), 0.0f) << "every band of the fix goes, also one added by hand";
    EXPECT_FALSE (tick ("Harsh").getToggleState());
    EXPECT_TRUE (tick ("Consonants").getToggleState());
}

TEST_F (FixesView, ElevenBandsRefuseAnotherTick)
{
    std::vector<std::array<float, 4>> bands (11, { 1.0f, 200.0f, 1.0f, -2.0f });
    auto s = owner.settings;
    for (int i = 0; i < 11; ++i)
        for (int k = 0; k < 4; ++k)
            s.Values[(std::size_t) (4 * i + k)] = bands[(std::size_t) i][(std::size_t) k];
    owner.set (s);
    owner.values.clear();

    setTick ("Air", true);
    EXPECT_EQ (view.getStatusText(), "All 11 bands are in use: remove one first");
    EXPECT_FALSE (tick ("Air").getToggleState());
    EXPECT_TRUE (owner.values.empty());

    // A double-click on empty chart space adds nothing either.
    view.mouseDoubleClick (mouseEventAt (view, { xOf (8000.0), yOf (6.0) }, {}, 2));
    EXPECT_TRUE (owner.values.empty());
}

TEST_F (FixesView, KindMenuKeepsOrResetsQ)
{
    setBands ({ { 1.0f, 500.0f, 2.2f, -3.0f }, { 4.0f, 90.0f, 0.707f, 0.0f } });

    chooseKind (0, 2); // bell to low shelf: frequency and Q kept
    EXPECT_EQ (p (0), 2.0f);
    EXPECT_EQ (p (1), 500.0f);
    EXPECT_EQ (p (2), 2.2f);
    EXPECT_EQ (p (3), -3.0f);

    chooseKind (1, 1); // low cut to bell: Q 1
    EXPECT_EQ (p (4), 1.0f);
    EXPECT_EQ (p (6), 1.0f);
    EXPECT_EQ (p (5), 90.0f);

    chooseKind (0, 10); // shelf to high cut 24: Q 0.707
    EXPECT_EQ (p (0), 10.0f);
    EXPECT_NEAR (p (2), 0.707f, 1e-6f);

    chooseKind (3, 3); // an empty slot gets the kind's frequency and no gain
    EXPECT_EQ (p (12), 3.0f);
    EXPECT_EQ (p (13), 8000.0f);
    EXPECT_EQ (p (14), 1.0f);
    EXPECT_EQ (p (15), 0.0f);
    EXPECT_EQ (view.getSelectedBand(), 3);

    chooseKind (0, 0); // removal moves the selection to the first band in use
    EXPECT_EQ (p (0), 0.0f);
    EXPECT_EQ (view.getSelectedBand(), 1);

    // A band switched off keeps off through a kind change.
    owner.click ("band2");
    EXPECT_EQ (p (4), -1.0f);
    chooseKind (1, 2);
    EXPECT_EQ (p (4), -2.0f);
}

TEST_F (FixesView, DraggingStopsAtAnActiveCut)
{
    setBands ({ { 4.0f, 150.0f, 0.707f, 0.0f }, { 1.0f, 1000.0f, 1.0f, 3.0f }, { 5.0f, 8000.0f, 0.707f, 0.0f } });
    const juce::Point<float> bell { xOf (1000.0), yOf (3.0) };
    view.mouseDown (mouseEventAt (view, bell));
    EXPECT_EQ (view.getSelectedBand(), 1);
    view.mouseDrag (mouseEventAt (view, { xOf (60.0), yOf (6.0) }, {}, 1, bell));
    EXPECT_EQ (p (5), 150.0f) << "stops at the low cut";
    EXPECT_NEAR (p (7), 6.0f, 0.1f);
    view.mouseDrag (mouseEventAt (view, { xOf (15000.0), plot().getY() - 50.0f }, {}, 1, bell));
    EXPECT_EQ (p (5), 8000.0f) << "stops at the high cut";
    EXPECT_EQ (p (7), 15.0f) << "the gain stops at +15 dB";
    view.mouseUp (mouseEventAt (view, {}));

    // Switched off, the bell and the high cut bound nothing: the low cut goes past them.
    owner.click ("band2");
    owner.click ("band3");
    ASSERT_EQ (p (4), -1.0f);
    ASSERT_EQ (p (8), -5.0f);
    const EqBand lowCut { 150.0f, 0.707f, 0.0f, 4 };
    const juce::Point<float> cut { xOf (150.0), yOf (lowCut.gainAt (150.0)) };
    view.mouseDown (mouseEventAt (view, cut));
    ASSERT_EQ (view.getSelectedBand(), 0);
    view.mouseDrag (mouseEventAt (view, { xOf (12000.0), cut.y }, {}, 1, cut));
    EXPECT_NEAR (p (1), 12000.0f, 150.0f);
    EXPECT_EQ (p (3), 0.0f) << "a cut takes no gain";
    view.mouseUp (mouseEventAt (view, {}));

    // The high cut on again bounds the low cut from above.
    owner.click ("band3");
    ASSERT_EQ (p (8), 5.0f);
    const EqBand movedCut { p (1), 0.707f, 0.0f, 4 }, highCut { 8000.0f, 0.707f, 0.0f, 5 };
    const juce::Point<float> moved { xOf (p (1)), yOf (std::max (-12.0, movedCut.gainAt (p (1)) + highCut.gainAt (p (1)))) };
    view.mouseDown (mouseEventAt (view, moved));
    ASSERT_EQ (view.getSelectedBand(), 0);
    view.mouseDrag (mouseEventAt (view, { xOf (20000.0), moved.y }, {}, 1, moved));
    EXPECT_EQ (p (1), 8000.0f);
    view.mouseUp (mouseEventAt (view, {}));
}

TEST_F (FixesView, AltDragSweepsAndLeavesABell)
{
    setBands ({ { 2.0f, 300.0f, 0.8f, -2.0f } });
    const juce::Point<float> shelf { xOf (300.0), yOf (-2.0) };
    view.mouseDown (mouseEventAt (view, shelf, juce::ModifierKeys::altModifier));
    EXPECT_EQ (p (0), 1.0f);
    EXPECT_EQ (p (2), 5.0f);
    EXPECT_EQ (p (3), 8.0f);
    view.mouseDrag (mouseEventAt (view, { xOf (2000.0), yOf (-10.0) }, juce::ModifierKeys::altModifier, 1, shelf));
    EXPECT_NEAR (p (1), 2000.0f, 20.0f);
    EXPECT_EQ (p (3), 8.0f) << "a sweep keeps its gain";
    view.mouseUp (mouseEventAt (view, {}));
    EXPECT_EQ (p (0), 1.0f) << "the shelf is a bell for good";
    EXPECT_EQ (p (2), 2.0f);
    EXPECT_EQ (p (3), -4.0f);
}

TEST_F (FixesView, DoubleClickAddsOrZeroesWheelSetsQ)
{
    setBands ({ { 1.0f, 500.0f, 1.0f, -4.0f }, { 4.0f, 80.0f, 0.707f, 0.0f } });
    // The chart's name in the window's list takes no clicks: a real click there reaches the view.
    view.setVisible (true);
    EXPECT_EQ (view.getComponentAt (juce::Point<float> (xOf (1000.0), yOf (6.0)).roundToInt()), &view);
    view.mouseDoubleClick (mouseEventAt (view, { xOf (500.0), yOf (-4.0) }, {}, 2));
    EXPECT_EQ (p (3), 0.0f);

    view.mouseDoubleClick (mouseEventAt (view, { xOf (1000.0), yOf (6.0) }, {}, 2));
    EXPECT_EQ (p (8), 1.0f);
    EXPECT_NEAR (p (9), 1000.0f, 10.0f);
    EXPECT_EQ (p (10), 1.0f);
    EXPECT_NEAR (p (11), 6.0f, 0.1f);
    EXPECT_EQ (view.getSelectedBand(), 2);

    juce::MouseWheelDetails up {};
    up.deltaY = 0.2f;
    auto down = up;
    down.deltaY = -0.2f;
    view.mouseWheelMove (mouseEventAt (view, { xOf (500.0), yOf (0.0) }), up);
    EXPECT_EQ (view.getSelectedBand(), 0);
    EXPECT_NEAR (p (2), 1.15f, 1e-5f);
    for (int i = 0; i < 40; ++i)
        view.mouseWheelMove (mouseEventAt (view, { xOf (500.0), yOf (0.0) }), down);
    EXPECT_EQ (p (2), 0.3f);
}

TEST_F (FixesView, ChartDrawsTheTotalCurveWhereTheBandsSumIt)
{
    // One bell of +6 dB at 1 kHz, Q 1: the green total curve passes through
    // each column at the bell's own response.
    setBands ({ { 1.0f, 1000.0f, 1.0f, 6.0f } });
    auto s = owner.settings;
    s.On = true;
    owner.set (s);
    const auto image = vellora::test::paintToImage (view);
    vellora::test::writeScreenshot (image, "eq-fixes.png");

    const EqBand bell { 1000.0f, 1.0f, 6.0f, 1 };
    for (const double hz : { 200.0, 400.0, 2500.0, 5000.0 })
    {
        const int x = juce::roundToInt (xOf (hz));
        const double hzAtColumn = 20.0 * std::pow (1000.0, (x - plot().getX()) / plot().getWidth());
        const float y = yOf (bell.gainAt (hzAtColumn));
        bool found = false;
        for (int dy = -2; dy <= 2 && ! found; ++dy)
            found = vellora::test::isNear (image.getPixelAt (x, juce::roundToInt (y) + dy), 0xff3ddc6a, 60);
        EXPECT_TRUE (found) << hz << " Hz: expected the curve near y " << y;
    }
    // At the centre sits the handle, a disc in the presence colour... or no fix's colour: the total curve's.
    const auto handle = image.getPixelAt (juce::roundToInt (xOf (1000.0)) - 6, juce::roundToInt (yOf (6.0)));
    EXPECT_TRUE (vellora::test::isNear (handle, 0xffff6fb5, 10)) << vellora::test::hex (handle.getARGB()) << " (a bell at 1 kHz is Nasal)";
}
