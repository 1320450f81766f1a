// The voice-shaping EQ and tone views in a real window: points and the
// high-pass marker dragged with the mouse as a user would, double-clicks,
// and both curves of the tone view; plus their descriptions.

#include "VoiceToolViewSupport.h"

#include "render/ThirdOctaveLevels.h"
#include "render/ToneParams.h"

#include <gtest/gtest.h>

#include <cmath>

using vellora::test::DesktopHarness;
using vellora::test::ViewOwner;

namespace
{
struct ShapeScale
{
    juce::Rectangle<float> plot;
    float xOf (double hz) const { return plot.getX() + plot.getWidth() * (float) (std::log (hz / 20.0) / std::log (1000.0)); }
    float yOf (double db) const { return plot.getCentreY() - (float) db / 15.0f * plot.getHeight() / 2.0f; }
};
} // namespace

TEST (VoiceShapeView, PointsAndTheHighPassFollowTheMouse)
{
    ViewOwner owner (5, { 0, 0, 660, 300 });
    auto s = owner.settings;
    s.Values[26] = 100.0f;
    owner.set (s);
    owner.values.clear();
    DesktopHarness window (owner.view);
    const ShapeScale scale { owner.view.plotArea().toFloat() };

    // The 1 kHz point (index 13) dragged up to +6 dB.
    const juce::Point<float> point { scale.xOf (1000.0), scale.yOf (0.0) };
    window.move (point);
    window.press (point);
    window.drag (point + juce::Point<float> (0.0f, -10.0f));
    window.drag ({ point.x, scale.yOf (6.0) });
    window.release ({ point.x, scale.yOf (6.0) });
    ASSERT_FALSE (owner.values.empty());
    EXPECT_NEAR (owner.values.back()[13], 6.0f, 0.15f);
    EXPECT_EQ (owner.values.back()[12], 0.0f);
    EXPECT_TRUE (owner.settings.Manual);

    // Above the plot the point stops at +15 dB.
    window.move (point);
    window.press ({ point.x, scale.yOf (6.0) });
    window.drag ({ point.x, scale.plot.getY() - 40.0f });
    window.release ({ point.x, scale.plot.getY() - 40.0f });
    EXPECT_EQ (owner.values.back()[13], 15.0f);

    // The high-pass marker, 12 px under the 0 dB line, stops at 300 and 20 Hz.
    const juce::Point<float> marker { scale.xOf (100.0), scale.yOf (0.0) + 12.0f };
    window.move (marker);
    window.press (marker);
    window.drag (marker + juce::Point<float> (10.0f, 0.0f));
    window.drag ({ scale.xOf (5000.0), marker.y });
    window.release ({ scale.xOf (5000.0), marker.y });
    EXPECT_EQ (owner.values.back()[26], 300.0f);
    const juce::Point<float> moved { scale.xOf (300.0), marker.y };
    window.move (moved);
    window.press (moved);
    window.drag (moved + juce::Point<float> (-10.0f, 0.0f));
    window.drag ({ scale.plot.getX() - 20.0f, marker.y });
    window.release ({ scale.plot.getX() - 20.0f, marker.y });
    EXPECT_EQ (owner.values.back()[26], 20.0f);
    EXPECT_EQ (owner.control<juce::Slider> ("knobHighpass").getTextFromValue (owner.values.back()[26]), "20 Hz");

    // A double-click on the point puts it back to 0 dB.
    const juce::Point<float> raised { point.x, scale.yOf (15.0) + 1.0f };
    window.move (raised);
    window.click (raised);
    window.click (raised);
    vellora::test::pumpMessages (50);
    EXPECT_EQ (owner.values.back()[13], 0.0f);

    vellora::test::writeScreenshot (vellora::test::paintToImage (owner.view), "voice-shape.png");
}

TEST (VoiceShapeView, HitTestPrefersTheMarkerAndIgnoresEmptySpace)
{
    ViewOwner owner (5, { 0, 0, 660, 300 });
    auto s = owner.settings;
    s.Values[26] = 10.0f; // off: neither drawn nor grabbed
    owner.set (s);
    owner.values.clear();
    const ShapeScale scale { owner.view.plotArea().toFloat() };
    const auto press = [&owner] (juce::Point<float> at)
    {
        owner.view.mouseDown (vellora::test::mouseEventAt (owner.view, at));
        owner.view.mouseUp (vellora::test::mouseEventAt (owner.view, at));
    };

    // 20 Hz lies more than 14 px left of the 50 Hz point: nothing is grabbed.
    press ({ scale.xOf (20.0) + 1.0f, scale.yOf (0.0) });
    EXPECT_TRUE (owner.values.empty());
    // With the high-pass off, a press where its marker would be grabs the nearest point instead.
    press ({ scale.xOf (50.0) + 3.0f, scale.yOf (0.0) + 12.0f });
    ASSERT_EQ (owner.values.size(), 1u);
    EXPECT_EQ (owner.values[0][26], 10.0f);
    const float half = scale.plot.getHeight() / 2.0f;
    EXPECT_NEAR (owner.values[0][0], -12.0f / half * 15.0f, 0.06f) << "the 50 Hz point jumps to the press";
}

TEST (VoiceShapeView, GreyCurveOnlyOnceTheVoiceIsKnown)
{
    ViewOwner owner (5, { 0, 0, 660, 300 });
    const auto countGrey = [&owner]
    {
        const auto image = vellora::test::paintToImage (owner.view);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                n += c.getBlue() > 60 && std::abs ((int) c.getRed() - (int) (0x91 * 0x73 / 255)) < 12
                         && std::abs ((int) c.getBlue() - (int) (0xa1 * 0x73 / 255)) < 12 ? 1 : 0;
            }
        return n;
    };
    const int without = countGrey();

    auto f = std::make_shared<vellora::CleanupFeatures>();
    f->speechPower.assign (1025, 1e-4f);
    f->sampleRate = 48000.0;
    f->fftSize = 2048;
    owner.view.setLevels (f);
    EXPECT_GT (countGrey(), without + 100);

    // Another analysis without a spectrum clears the grey curve again.
    owner.view.setLevels (std::make_shared<vellora::CleanupFeatures>());
    EXPECT_LT (countGrey(), without + 20);
}

TEST (VoiceShapeView, DescriptionNamesTheMainCutAndBoost)
{
    ViewOwner owner (5);
    owner.view.setLevels (std::make_shared<vellora::CleanupFeatures>());
    const struct
    {
        std::vector<std::pair<int, float>> gains;
        const char* text;
    } cases[] = {
        { {}, "Nearly flat. Drag the dots (double-click: 0 dB). Grey: your voice." },
        { { { 8, -3.0f }, { 19, 2.5f } },
          "Cuts 3.0 dB at 315 Hz (muddiness), boosts 2.5 dB at 4.0 kHz (presence). Drag the dots (double-click: 0 dB). Grey: your voice." },
        { { { 22, 1.0f } }, "Boosts 1.0 dB at 8.0 kHz (clarity). Drag the dots (double-click: 0 dB). Grey: your voice." },
        { { { 11, -0.5f } }, "Nearly flat. Drag the dots (double-click: 0 dB). Grey: your voice." },
        { { { 2, -1.0f }, { 25, 0.6f } }, "Cuts 1.0 dB at 80 Hz (rumble), boosts 0.6 dB at 16.0 kHz (air). Drag the dots (double-click: 0 dB). Grey: your voice." },
    };
    for (const auto& c : cases)
    {
        auto s = owner.settings;
        s.Values = {};
        for (const auto& [i, g] : c.gains)
            s.Values[(std::size_t) i] = g;
        owner.set (s);
        EXPECT_EQ (owner.view.getDescriptionText(), c.text);
    }
}

TEST (ToneView, DrawsTheCurveAndItsFoldedHalf)
{
    ViewOwner owner (7, { 0, 0, 660, 300 });
    auto s = owner.settings;
    s.On = true;
    s.Values[0] = 12.0f; // drive
    s.Values[1] = 100.0f; // mix
    s.Values[2] = -12.0f; // starts at
    s.Values[3] = 0.0f;   // no warmth
    owner.set (s);
    DesktopHarness window (owner.view);

    const auto countNear = [&owner] (juce::uint32 colour, int tolerance)
    {
        const auto image = vellora::test::paintToImage (owner.view);
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += vellora::test::isNear (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
        return n;
    };
    // Orange over black at alpha 0x99.
    const juce::uint32 foldedOnBlack = 0xff000000 | (0x99 * 0xff / 255) << 16 | (0x99 * 0x78 / 255) << 8 | (0x99 * 0x3e / 255);
    EXPECT_GT (countNear (0xff3ddc6a, 20), 200) << "the curve in green while switched on";
    EXPECT_LT (countNear (foldedOnBlack, 12), 10) << "no folded half without warmth";

    s.Values[3] = 100.0f;
    owner.set (s);
    EXPECT_GT (countNear (foldedOnBlack, 12), 100);
    vellora::test::writeScreenshot (vellora::test::paintToImage (owner.view), "tone.png");

    // Without analysis the peaks line sits at the bend level: two fifths of the
    // way across (the scale runs to 1.6 times the bend level).
    const auto plot = owner.view.plotArea().toFloat();
    const auto image = vellora::test::paintToImage (owner.view);
    const int x = (int) std::floor (plot.getX() + plot.getWidth() / 1.6f);
    const auto line = image.getPixelAt (x, (int) plot.getBottom() - 10);
    EXPECT_GT (line.getBlue(), 100) << vellora::test::hex (line.getARGB());
}

TEST (ToneView, DescriptionMeasuresTheHarmonicsAtThePeaks)
{
    ViewOwner owner (7);
    auto s = owner.settings;
    s.Values[0] = 12.0f;
    s.Values[1] = 100.0f;
    s.Values[2] = -20.0f;
    s.Values[3] = 0.0f;
    owner.set (s);

    // Too few speech levels: nothing said.
    owner.view.setLevels (vellora::test::featuresWithLevels (std::vector<float> (49, -20.0f)));
    EXPECT_EQ (owner.view.getDescriptionText(), "Off: no colour added.");

    // Peaks at -20 + 9 dB through a symmetric curve: odd harmonics only.
    owner.view.setLevels (vellora::test::featuresWithLevels (std::vector<float> (100, -20.0f)));
    const auto text = owner.view.getDescriptionText();
    EXPECT_TRUE (text.startsWith ("At your peaks: ")) << text;
    EXPECT_TRUE (text.contains ("(2nd 0.0 %, 3rd ")) << text;
    EXPECT_TRUE (text.endsWith (" dB off the peaks. Quieter talking: barely touched.")) << text;

    // The same sums worked out here from the curve: the fundamental's loss in dB.
    ToneParams tone;
    tone.on = true;
    tone.drive = std::pow (10.0f, 12.0f / 20.0f);
    tone.mix = 1.0f;
    tone.startsAt = std::pow (10.0f, -20.0f / 20.0f);
    tone.warmth = 0.0f;
    const double a = std::pow (10.0, (-20.0 + 9.0) / 20.0);
    double re = 0.0, im = 0.0;
    for (int j = 0; j < 512; ++j)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * j / 512.0;
        const double y = toneCurveAt (tone, (float) (a * std::sin (phase)));
        re += y * std::cos (phase);
        im -= y * std::sin (phase);
    }
    const double a1 = 2.0 / 512.0 * std::sqrt (re * re + im * im);
    EXPECT_TRUE (text.contains (", " + juce::String (-20.0 * std::log10 (a1 / a), 1) + " dB off")) << text;

    s.Values[1] = 0.0f; // no mix: inactive
    owner.set (s);
    EXPECT_EQ (owner.view.getDescriptionText(), "Off: no colour added.");
}
