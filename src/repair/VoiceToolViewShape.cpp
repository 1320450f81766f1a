// The voice-shaping EQ and the tone views: the correction curve over the
// voice's own spectrum with its point gestures, and the saturation curve
// against the voice's peaks.

#include "repair/VoiceToolView.h"

#include "render/SpeechLevels.h"
#include "render/ToneParams.h"
#include "render/VoiceShape.h"
#include "repair/LogFrequencyAxis.h"
#include "ui/Palette.h"
#include "ui/Polyline.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace palette = vellora::ui::palette;

namespace
{
// The plot spans plus and minus 15 dB around its centre, and dragged gains are clamped to the same
// range. A high-pass below 20 Hz counts as off, both in correctionAt and wherever the marker is
// drawn or hit-tested.
constexpr float shapeRangeDb = 15.0f, minHighPassHz = 20.0f, maxHighPassHz = 300.0f;
constexpr float pointHitPixels = 14.0f, markerHitX = 8.0f, markerHitY = 14.0f, markerBelowZero = 12.0f;
constexpr juce::uint32 markerColour = 0xffff783e;
// The high-pass frequency lives in the parameter slot right after the last third-octave gain.
constexpr int highPassIndex = numThirdOctaves;
// With fewer than 50 measured speech levels, the peak estimate is not trusted. cycleSamples is the
// number of samples in the one sine cycle that describeTone analyses.
constexpr int minSpeechLevels = 50, cycleSamples = 512;
// The voice's peaks are taken as its 95th-percentile level plus 9 dB.
constexpr float peakOverLoudDb = 9.0f;
const std::array<double, 8> gridHz { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };


/** The correction curve at a frequency: the points' gains blended in log
    frequency, with the 12 dB per octave high-pass when one is set.
*/
double correctionAt (const VoiceToolView::Parameters& p, double hz)
{
    // Below the first centre the first gain is held, and above the last centre the last gain is
    // held, so the curve is flat at both ends.
    double db;
    if (hz <= thirdOctaveCentres.front())
        db = p[0];
    else if (hz >= thirdOctaveCentres.back())
        db = p[numThirdOctaves - 1];
    else
    {
        // Assumes the centres ascend. The loop stops at the pair where centres[i] < hz <=
        // centres[i + 1], so t falls in (0, 1]. For example, hz one third of the way in octaves
        // between two centres gets the lower gain plus a third of the difference.
        int i = 0;
        while (i + 1 < numThirdOctaves && thirdOctaveCentres[(std::size_t) i + 1] < hz)
            ++i;
        const double lo = std::log2 ((double) thirdOctaveCentres[(std::size_t) i]);
        const double hi = std::log2 ((double) thirdOctaveCentres[(std::size_t) i + 1]);
        const double t = (std::log2 (hz) - lo) / (hi - lo);
        db = p[(std::size_t) i] + t * (p[(std::size_t) i + 1] - p[(std::size_t) i]);
    }
    // This is the magnitude of a second-order high-pass, r / sqrt(r² + 1) with r = (hz / cutoff)².
    // At the cutoff r = 1, giving -3.0 dB. An octave below, r = 0.25, giving about -12.3 dB.
    if (p[highPassIndex] >= minHighPassHz)
    {
        const double r = std::pow (hz / p[highPassIndex], 2.0);
        db += 20.0 * std::log10 (r / std::sqrt (r * r + 1.0));
    }
    return db;
}

juce::String gridLabel (double hz)
{
    // 500 gives "500", 2000 gives "2k" and 10000 gives "10k".
    return hz < 1000.0 ? juce::String ((int) hz) : juce::String ((int) (hz / 1000.0)) + "k";
}

juce::String frequencyText (double hz)
{
    // 2500 gives "2.5 kHz", and 99.6 rounds to "100 Hz".
    return hz >= 1000.0 ? juce::String (hz / 1000.0, 1) + " kHz" : juce::String (juce::roundToInt (hz)) + " Hz";
}

/** The names of what a cut takes away and a boost adds, by frequency. */
std::pair<const char*, const char*> regionNames (double hz)
{
    struct Row
    {
        double below;
        const char* cut;
        const char* boost;
    };
    static constexpr Row rows[] = {
        { 90, "rumble", "rumble" },       { 200, "boominess", "warmth" }, { 400, "muddiness", "body" },
        { 900, "boxiness", "fullness" },  { 1600, "nasal honk", "fullness" }, { 5000, "harshness", "presence" },
        { 9000, "sibilance", "clarity" },
    };
    // The first row whose bound lies above hz wins. For example, 150 Hz reads as boominess or
    // warmth. From 9000 Hz up, both names are "air".
    for (const auto& row : rows)
        if (hz < row.below)
            return { row.cut, row.boost };
    return { "air", "air" };
}

float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}
} // namespace

//==============================================================================
int VoiceToolView::hitTestThirdOctave (juce::Point<float> at) const
{
    // Only the clean EQ view has draggable points.
    if (kind != cleanEq)
        return -1;
    const LogFrequencyAxis scale { plotArea().toFloat(), shapeRangeDb };
    int hit = -1;
    // Picks the centre nearest the pointer in x, and only if it is strictly closer than 14 px. The
    // pointer's height is ignored for the gain points.
    float best = pointHitPixels;
    for (int i = 0; i < numThirdOctaves; ++i)
    {
        const float d = std::abs (scale.xOf (thirdOctaveCentres[(std::size_t) i]) - at.x);
        if (d < best)
        {
            best = d;
            hit = i;
        }
    }
    // The high-pass marker is tested last, so it wins over a nearby gain point. Its hit box is 8
    // px either side and 14 px above or below the marker, which sits 12 px under the 0 dB line.
    if (p[highPassIndex] >= minHighPassHz && std::abs (at.x - scale.xOf (p[highPassIndex])) <= markerHitX
        && std::abs (at.y - (scale.yOf (0.0) + markerBelowZero)) <= markerHitY)
        hit = highPassIndex;
    return hit;
}

void VoiceToolView::shapeMouseDrag (juce::Point<float> at)
{
    if (draggedIndex < 0)
        return;
    const LogFrequencyAxis scale { plotArea().toFloat(), shapeRangeDb };
    if (draggedIndex == highPassIndex)
        p[highPassIndex] = (float) std::clamp (scale.hzAt (at.x), (double) minHighPassHz, (double) maxHighPassHz);
    else
    {
        // The floor of 1 px keeps a collapsed plot from dividing by zero.
        const float half = std::max (1.0f, scale.plot.getHeight() / 2.0f);
        // Half the plot height maps to 15 dB. On a 300 px plot, a pointer 50 px above the centre
        // gives +5 dB. The result is then rounded to 0.1 dB.
        const float db = (scale.plot.getCentreY() - at.y) / half * shapeRangeDb;
        p[(std::size_t) draggedIndex] = std::clamp (std::round (db * 10.0f) / 10.0f, -shapeRangeDb, shapeRangeDb);
    }
    // Called after every change so the new parameters take effect while dragging.
    edited();
}

void VoiceToolView::paintEqCurve (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const LogFrequencyAxis scale { plot, shapeRangeDb };
    g.setFont (juce::Font (11.0f));
    for (const auto hz : gridHz)
    {
        // Flooring the x position keeps the 1 px grid lines on whole pixels.
        const float x = std::floor (scale.xOf (hz));
        g.setColour (juce::Colour (palette::border));
        g.fillRect (juce::Rectangle<float> (x, plot.getY(), 1.0f, plot.getHeight()));
        g.setColour (juce::Colour (palette::secondary));
        g.drawText (gridLabel (hz), juce::Rectangle<float> (x + 2.0f, plot.getBottom() - 14.0f, 30.0f, 12.0f),
                    juce::Justification::centredLeft, false);
    }
    for (const float db : { -10.0f, 0.0f, 10.0f })
    {
        g.setColour (juce::Colour (db == 0.0f ? palette::trackHover : palette::border));
        g.fillRect (juce::Rectangle<float> (plot.getX(), std::floor (scale.yOf (db)), plot.getWidth(), 1.0f));
    }

    if (voiceLevelsKnown)
    {
        // The voice line is offset so the loudest of bands 10 to 16 sits at 0 dB. It is then drawn
        // at half scale, so a band 6 dB below that maximum appears at -3 dB.
        const float m = *std::max_element (voiceLevels.begin() + 10, voiceLevels.begin() + 17);
        juce::Path grey;
        for (int i = 0; i < numThirdOctaves; ++i)
        {
            const juce::Point<float> point (scale.xOf (thirdOctaveCentres[(std::size_t) i]),
                                            scale.yOf ((voiceLevels[(std::size_t) i] - m) * 0.5f));
            if (i == 0)
                grey.startNewSubPath (point);
            else
                grey.lineTo (point);
        }
        g.setColour (juce::Colour (palette::secondary).withAlpha ((juce::uint8) 0x73));
        g.strokePath (grey, juce::PathStrokeType (1.5f));
    }

    const auto curveColour = juce::Colour (settings.On ? palette::speech : palette::text);
    vellora::ui::Polyline curve;
    // Sampled every 2 px by evaluating the full correction, high-pass included, at each pixel's
    // frequency.
    for (float x = plot.getX(); x <= plot.getRight(); x += 2.0f)
    {
        const juce::Point<float> point (x, scale.yOf (correctionAt (p, scale.hzAt (x))));
        curve.add (point);
    }
    g.setColour (curveColour);
    g.strokePath (curve.path, juce::PathStrokeType (2.0f));

    for (int i = 0; i < numThirdOctaves; ++i)
    {
        // The point being dragged is drawn in the text colour so it stands out from the others.
        g.setColour (i == draggedIndex ? juce::Colour (palette::text) : curveColour.withAlpha ((juce::uint8) 0xcc));
        g.fillRect (juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ scale.xOf (thirdOctaveCentres[(std::size_t) i]),
                                                                        scale.yOf (p[(std::size_t) i]) }));
    }
    if (p[highPassIndex] >= minHighPassHz)
    {
        g.setColour (juce::Colour (markerColour));
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ scale.xOf (p[highPassIndex]), scale.yOf (0.0) + markerBelowZero }));
    }
}

juce::String VoiceToolView::describeShape() const
{
    const auto shape = compareWithReferenceSpectrum (features.get(), settingsInUse());
    juce::String text;
    // deepestCutDb is negative for a cut. It is reported only beyond 0.5 dB, so -3.24 reads "Cuts
    // 3.2 dB".
    if (-shape.deepestCutDb > 0.5f)
        text << "Cuts " << juce::String (-shape.deepestCutDb, 1) << " dB at " << frequencyText (shape.deepestCutHz) << " ("
             << regionNames (shape.deepestCutHz).first << ")";
    if (shape.biggestBoostDb > 0.5f)
        text << (text.isEmpty() ? "Boosts " : ", boosts ") << juce::String (shape.biggestBoostDb, 1) << " dB at "
             << frequencyText (shape.biggestBoostHz) << " (" << regionNames (shape.biggestBoostHz).second << ")";
    if (text.isEmpty())
        text = "Nearly flat";
    return text + ". Drag the dots (double-click: 0 dB). Grey: your voice.";
}

//==============================================================================
void VoiceToolView::paintToneCurve (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const auto tone = toneParamsFor (features, settingsInUse());
    const auto speech = speechLevelStatisticsOf (features);
    // This is a linear amplitude. Without enough speech levels, the point where the tone starts
    // acting stands in as the peak.
    const float peak = speech.count >= (std::size_t) minSpeechLevels ? fromDb (speech.p95 + peakOverLoudDb) : tone.startsAt;
    // The 1.6 factor leaves headroom so both the peaks line and the onset fit inside the plot. The
    // check below also skips drawing when full is NaN.
    const float full = 1.6f * std::max (peak, tone.startsAt);
    if (! (full > 0.0f))
        return;
    const auto xOf = [&] (float in) { return plot.getX() + plot.getWidth() * in / full; };
    const auto yOf = [&] (float out) { return plot.getBottom() - std::clamp (out, 0.0f, full) / full * plot.getHeight(); };

    g.setColour (juce::Colour (palette::trackHover));
    // The diagonal shows output equal to input, which is the reference the shaped curve bends away
    // from.
    g.drawLine (plot.getX(), plot.getBottom(), plot.getRight(), plot.getY(), 1.0f);

    const float peakX = xOf (peak);
    g.setColour (juce::Colour (palette::teal).withAlpha ((juce::uint8) 0x99));
    g.fillRect (juce::Rectangle<float> (std::floor (peakX), plot.getY(), 1.0f, plot.getHeight()));
    g.setColour (juce::Colour (palette::secondary));
    g.setFont (juce::Font (11.0f));
    g.drawText ("your peaks", juce::Rectangle<float> (peakX + 3.0f, plot.getY() + 2.0f, 70.0f, 12.0f),
                juce::Justification::centredLeft, false);

    const auto shaped = [&tone] (float in) { return tone.on ? toneCurveAt (tone, in) : in; };
    vellora::ui::Polyline curve, folded;
    // Uses 201 samples from 0 up to full inclusive.
    for (int i = 0; i <= 200; ++i)
    {
        const float in = full * (float) i / 200.0f;
        curve.add ({ xOf (in), yOf (shaped (in)) });
        // The response to negative input, mirrored upward. It is drawn only when warmth is above
        // zero, so any difference from the main curve shows the curve's asymmetry.
        folded.add ({ xOf (in), yOf (std::abs (shaped (-in))) });
    }
    g.setColour (juce::Colour (settings.On ? palette::speech : palette::text));
    g.strokePath (curve.path, juce::PathStrokeType (2.0f));
    if (tone.warmth > 0.0f)
    {
        g.setColour (juce::Colour (markerColour).withAlpha ((juce::uint8) 0x99));
        g.strokePath (folded.path, juce::PathStrokeType (1.2f));
    }
}

juce::String VoiceToolView::describeTone() const
{
    const auto tone = toneParamsFor (features, settingsInUse());
    const auto speech = speechLevelStatisticsOf (features);
    if (! tone.on || speech.count < (std::size_t) minSpeechLevels)
        return "Off: no colour added.";

    const double amplitude = fromDb (speech.p95 + peakOverLoudDb);
    std::array<double, 6> harmonic {};
    // Passes one sine cycle at peak amplitude through the tone curve and correlates it with
    // e^(-ik·phase). Then 2/N times the magnitude gives the amplitude of harmonic k. Slot 0 is
    // never filled.
    for (int k = 1; k <= 5; ++k)
    {
        std::complex<double> sum;
        for (int j = 0; j < cycleSamples; ++j)
        {
            const double phase = juce::MathConstants<double>::twoPi * j / cycleSamples;
            const double y = toneCurveAt (tone, (float) (amplitude * std::sin (phase)));
            sum += y * std::polar (1.0, -phase * k);
        }
        harmonic[(std::size_t) k] = 2.0 / cycleSamples * std::abs (sum);
    }
    // The floor on the fundamental avoids dividing by zero.
    const double a = std::max (harmonic[1], 1e-12);
    // Harmonics 2 to 5 are combined as a root sum of squares and expressed as a percentage of the
    // fundamental.
    const double total = std::sqrt (harmonic[2] * harmonic[2] + harmonic[3] * harmonic[3] + harmonic[4] * harmonic[4]
                                    + harmonic[5] * harmonic[5]);
    // The final figure is how far the fundamental falls below the input amplitude. A fundamental
    // at 0.9 of the input reads "0.9 dB off the peaks".
    return "At your peaks: " + juce::String (100.0 * total / a, 1) + " % harmonics (2nd " + juce::String (100.0 * harmonic[2] / a, 1)
           + " %, 3rd " + juce::String (100.0 * harmonic[3] / a, 1) + " %), "
           + juce::String (-20.0 * std::log10 (std::max (a / amplitude, 1e-9)), 1) + " dB off the peaks. Quieter talking: barely touched.";
}
