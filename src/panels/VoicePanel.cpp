/*
 * Shows the voice analysis: three text lines on pitch, formants and why Auto chose its voice type,
 * a row of buttons for Auto and each voice type, and a chart of the voice's and room's spectra
 * with the pitch range, the formants and the three tools' bands. setResult stores the features and
 * band marks, works out the pitch range once per analysis and the verdict, then rebuilds the text
 * and repaints; pick records a hand choice and tells the owner. resized keeps the chart area from
 * layoutVoicePanel, and paintChart draws frequency on a log axis and level below a top line set by
 * the loudest voice bin.
 */
#include "panels/VoicePanel.h"

#include "panels/VoicePanelLayout.h"
#include "ui/Palette.h"
#include "ui/PanelControls.h"
#include "ui/PanelFrame.h"
#include "ui/Polyline.h"

#include <algorithm>
#include <cmath>

namespace palette = vellora::ui::palette;
using vellora::ui::refuseFocus;

namespace
{
constexpr float titleFontHeight = 17.0f, lineFontHeight = 14.5f, gridFontHeight = 12.0f, bandFontHeight = 12.5f;
constexpr juce::uint32 pitchColour = 0xffe6c14a, formantColour = 0xffff783e, roomColour = 0xff7a5cff;
constexpr juce::uint32 gridColour = 0xff1c2a44;
constexpr juce::uint8 pitchBandAlpha = 0x38, formantAlpha = 0xb2;

// With fewer voiced frames than this there is no pitch range: no "mostly" text and no pitch band
// on the chart.
constexpr int minVoicedFrames = 20;
// Pitch and formant spacing are turned into scores whose sign says man or woman: a median pitch of
// 140 Hz scores (165 - 140) / 25 = 1.
constexpr float manBorderPitchHz = 165.0f, hzPerPitchPoint = 25.0f;
constexpr float manBorderSpacingHz = 1110.0f, hzPerSpacingPoint = 50.0f;
constexpr double speedOfSoundCmPerS = 35000.0; // a tube closed at one end resonates every c / 2L

// The chart: a logarithmic axis from 50 Hz to 16 kHz and 70 dB of level.
constexpr double chartLowHz = 50.0, chartHighHz = 16000.0;
// The top line is the loudest voice level plus 3 dB rounded up to ten, or -20 dB with no voice;
// the plot then spans 70 dB below it.
constexpr float levelSpanDb = 70.0f, headroomDb = 3.0f, emptyTopDb = -20.0f;
constexpr int plotLeftInset = 42, plotTopInset = 16, plotBottomRoom = 82;
// Keeps the logarithm finite: a power of 0 reads as -200 dB.
constexpr float powerFloor = 1e-20f;
constexpr std::array<double, 7> gridHz { 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 };
constexpr int bandRowHeight = 16, bandRowsBelowPlot = 18, bandBarHeight = 10, bandLabelWidth = 230;
constexpr float bandOnAlpha = 0.95f, bandOffAlpha = 0.45f;

const char* const autoTooltip = "The voice worked out from its pitch and its formants (the throat and mouth's resonances). "
                                "Every tool places itself for it: the EQ's bands, Plosives' low cut, Consonants' harsh top end.";

/** A number as short as it can be written: "12", "12.5". */
juce::String plainNumber (double value)
{
    // Whole numbers print with no decimals; others with up to three, trailing zeros dropped: 12.0
    // gives "12", 12.5 gives "12.5".
    if (value == std::floor (value))
        return juce::String ((juce::int64) value);
    auto text = juce::String (value, 3);
    while (text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);
    return text;
}

float levelOf (float power)
{
    // Power to decibels: 1 gives 0 dB, 0.001 gives -30 dB.
    return 10.0f * std::log10 (power + powerFloor);
}

/** The room's spectrum: the learned noise powers averaged over the channels. */
std::vector<float> roomSpectrum (const vellora::CleanupFeatures& features)
{
    std::vector<float> room;
    for (const auto& channel : features.noisePower)
    {
        // Channels may differ in length: the result takes the longest, and a shorter channel adds
        // nothing to the bins past its end.
        room.resize (std::max (room.size(), channel.size()), 0.0f);
        for (std::size_t k = 0; k < channel.size(); ++k)
            room[k] += channel[k];
    }
    // Dividing by the channel count only when there are channels; no channels gives an empty
    // spectrum.
    if (! features.noisePower.empty())
        for (auto& v : room)
            v /= (float) features.noisePower.size();
    return room;
}

juce::String manOrWoman (float score)
{
    // A score of exactly 0 counts as a man's.
    return score >= 0.0f ? "a man's" : "a woman's";
}
} // namespace

juce::String voiceTypeName (int type)
{
    // A type outside the names table gives an empty string.
    return type >= 0 && type < (int) voiceTypeNames.size() ? juce::String (voiceTypeNames[(std::size_t) type]) : juce::String();
}

juce::String VoicePanel::Hz (double hz)
{
    // Under 1 kHz the value is rounded to whole Hz ("440 Hz"); up to 10 kHz it has one decimal
    // ("1.5 kHz"); above that it is written as short as it can be ("12.5 kHz", "10 kHz").
    if (hz < 1000.0)
        return juce::String (juce::roundToInt (hz)) + " Hz";
    const double khz = hz / 1000.0;
    return (khz < 10.0 ? juce::String (khz, 1) : plainNumber (khz)) + " kHz";
}

//==============================================================================
VoicePanel::VoicePanel()
{
    titleLabel.setText ("Voice", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (titleFontHeight, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    addAndMakeVisible (titleLabel);

    const std::pair<juce::Label*, juce::uint32> lines[] = { { &pitchLine, pitchColour },
                                                            { &formantsLine, formantColour },
                                                            { &whyLine, palette::dimText } };
    for (const auto& [label, colour] : lines)
    {
        label->setFont (juce::Font (lineFontHeight));
        label->setColour (juce::Label::textColourId, juce::Colour (colour));
        label->setJustificationType (juce::Justification::topLeft);
        addAndMakeVisible (label);
    }

    autoButton.setButtonText ("Auto");
    autoButton.setTooltip (autoTooltip);
    // Auto is type 0; the type buttons pick 1 upwards.
    autoButton.onClick = [this] { pick (0); };
    addAndMakeVisible (autoButton);
    for (int i = 0; i < (int) typeButtons.size(); ++i)
    {
        auto& button = typeButtons[(std::size_t) i];
        const auto name = voiceTypeName (i + 1);
        button.setButtonText (name);
        button.setTooltip ("Place every tool for a " + name + " voice (instead of the one found).");
        // Button i picks type i + 1, captured by value so each lambda keeps its own index.
        button.onClick = [this, i] { pick (i + 1); };
        button.setComponentID ("voiceType" + juce::String (i + 1));
        addAndMakeVisible (button);
    }

    for (auto* c : getChildren())
        refuseFocus (*c);

    // Names the window's scripts find the controls by.
    autoButton.setComponentID ("voiceAuto");
    pitchLine.setComponentID ("voicePitch");
    formantsLine.setComponentID ("voiceFormants");
    whyLine.setComponentID ("voiceWhy");

    updateReport();
}

VoicePanel::~VoicePanel() = default;

//==============================================================================
void VoicePanel::setResult (std::shared_ptr<const vellora::CleanupFeatures> newFeatures, bool isAnalysing, int newPicked,
                            VoiceBandMarks newMarks)
{
    // An analysis never changes once made, so the same one keeps its pitch
    // range: the tools call this with every change of their settings.
    const bool sameAnalysis = newFeatures != nullptr && newFeatures == features;
    features = std::move (newFeatures);
    analysing = isAnalysing;
    picked = newPicked;
    marks = newMarks;
    // The verdict is reset on every call so a null analysis never shows the last one's verdict.
    verdict = { vellora::voice::baritone, false };
    // A new or null analysis clears the pitch range; the same analysis keeps the one already
    // worked out.
    if (! sameAnalysis)
        pitchLow = pitchHigh = 0.0f;

    if (features != nullptr)
    {
        if (! sameAnalysis)
        {
            std::vector<float> voiced;
            for (const auto hz : features->pitchHz)
                if (hz > 0.0f)
                    voiced.push_back (hz);
            if ((int) voiced.size() >= minVoicedFrames)
            {
                // The tenth and ninetieth percentiles, each picked where a sort would put it.
                const auto n = voiced.size();
                // For 25 voiced frames the tenth percentile sits at index 2 and the ninetieth at
                // index 22.
                const auto low = voiced.begin() + (std::ptrdiff_t) (n / 10);
                const auto high = voiced.begin() + (std::ptrdiff_t) (9 * n / 10);
                // The high element is placed first across the whole vector; that leaves everything
                // before it no larger, so the low one can be found within that part alone.
                std::nth_element (voiced.begin(), high, voiced.end());
                std::nth_element (voiced.begin(), low, high);
                pitchLow = *low;
                pitchHigh = *high;
            }
        }
        verdict = vellora::classifyVoiceType (features->medianPitchHz, features->formantSpacingHz);
    }

    updateReport();
    repaint();
}

juce::String VoicePanel::getAutoLabel() const
{
    // A hand pick of 1 to 6 names that type; otherwise Auto's verdict is named, with "?" when it
    // is not clear, once a pitch is known.
    if (picked >= 1 && picked <= 6)
        return voiceTypeName (picked);
    if (features != nullptr && features->medianPitchHz > 0.0f)
        return voiceTypeName (verdict.voiceType) + (verdict.clear ? "" : "?") + " (Auto)";
    return analysing ? "listening..." : "Auto";
}

void VoicePanel::updateReport()
{
    // The voice counts as known only with a positive median pitch; without one the text lines show
    // just the listening or open-a-recording message.
    const bool known = features != nullptr && features->medianPitchHz > 0.0f;
    const auto verdictName = voiceTypeName (verdict.voiceType);
    // The Auto button carries the verdict's name, with "?" when it is not clear, and is down only
    // while no type is picked by hand.
    autoButton.setButtonText (known ? "Auto: " + verdictName + (verdict.clear ? "" : "?") : juce::String ("Auto"));
    autoButton.setToggleState (picked == 0, juce::dontSendNotification);
    for (int i = 0; i < (int) typeButtons.size(); ++i)
        typeButtons[(std::size_t) i].setToggleState (picked == i + 1, juce::dontSendNotification);

    if (! known)
    {
        pitchLine.setText (analysing ? "Listening to the voice..." : "Open a recording with talking in it to see its voice.",
                           juce::dontSendNotification);
        formantsLine.setText ({}, juce::dontSendNotification);
        whyLine.setText ({}, juce::dontSendNotification);
        return;
    }

    const float median = features->medianPitchHz;
    const float spacing = features->formantSpacingHz;

    auto pitchText = "Pitch: typically " + Hz (median);
    // The "mostly" range is added only when enough voiced frames gave one.
    if (pitchHigh > 0.0f)
        pitchText << ", mostly " << Hz (pitchLow) << " to " << Hz (pitchHigh);
    pitchLine.setText (pitchText, juce::dontSendNotification);

    juce::String formantsText;
    // A spacing of 0 or less means the formants were not measured; the chart then draws no formant
    // lines either.
    if (spacing <= 0.0f)
        formantsText = "Formants: not enough clear vowels to measure them.";
    else
    {
        juce::StringArray each;
        for (int i = 0; i < 4; ++i)
            each.add ("F" + juce::String (i + 1) + " " + Hz (features->formantHz[(std::size_t) i]));
        // The tract length is 35000 / (2 x spacing): a spacing of 1000 Hz gives 17.5 cm.
        formantsText = "Formants: " + each.joinIntoString (", ") + "  (spacing " + Hz (spacing) + ": a vocal tract of about "
                       + juce::String (speedOfSoundCmPerS / (2.0 * spacing), 1) + " cm)";
    }
    formantsLine.setText (formantsText, juce::dontSendNotification);

    const float p = (manBorderPitchHz - median) / hzPerPitchPoint;
    // A spacing of 1200 Hz scores (1110 - 1200) / 50 = -1.8, a woman's.
    const float f = spacing > 0.0f ? (manBorderSpacingHz - spacing) / hzPerSpacingPoint : 0.0f;
    juce::String why = "Why: the pitch sounds like " + manOrWoman (p) + " voice";
    if (spacing > 0.0f)
        why << ((p >= 0.0f) == (f >= 0.0f) ? juce::String (" and so do the formants") : ", the formants like " + manOrWoman (f));
    why << ". ";
    if (verdict.clear)
        why << "Auto is sure: " << verdictName << ".";
    else
        why << "They don't clearly agree, so Auto guesses " << verdictName << ": pick the voice above if that's wrong.";
    if (picked >= 1 && picked <= 6)
        why << " Picked by hand: " << voiceTypeName (picked) << ".";
    whyLine.setText (why, juce::dontSendNotification);
}

void VoicePanel::pick (int type)
{
    // The panel updates its buttons and text before onVoicePicked runs, so the owner sees the new
    // pick.
    picked = type;
    updateReport();
    repaint();
    if (onVoicePicked != nullptr)
        onVoicePicked (type);
}

//==============================================================================
void VoicePanel::resized()
{
    const auto l = layoutVoicePanel (getLocalBounds());
    titleLabel.setBounds (l.title);
    autoButton.setBounds (l.autoButton);
    for (std::size_t i = 0; i < typeButtons.size(); ++i)
        typeButtons[i].setBounds (l.typeButtons[i]);
    pitchLine.setBounds (l.pitchLine);
    formantsLine.setBounds (l.formantsLine);
    whyLine.setBounds (l.whyLine);
    // Only the chart's rectangle is kept; paint draws into it.
    chartArea = l.chart;
}

void VoicePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
    g.setColour (juce::Colour (palette::border));
    drawPanelFrame (g, getLocalBounds());
    if (! chartArea.isEmpty())
        paintChart (g);
}

void VoicePanel::paintChart (juce::Graphics& g) const
{
    // The plot sits inside the chart, leaving room on the left for level labels, above for the
    // pitch and formant names and below for the frequency labels and band rows; a chart too small
    // leaves the plot with no width or height.
    const juce::Rectangle<float> plot ((float) chartArea.getX() + plotLeftInset, (float) chartArea.getY() + plotTopInset,
                                       (float) std::max (0, chartArea.getWidth() - plotLeftInset),
                                       (float) std::max (0, chartArea.getHeight() - plotBottomRoom));
    g.setColour (juce::Colour (palette::background));
    g.fillRect (plot);

    const auto xOf = [&plot] (double hz)
    {
        // Frequencies are clamped to 50 Hz to 16 kHz and placed by their logarithm: 50 Hz at the
        // left edge, 16 kHz at the right and about 894 Hz in the middle.
        return plot.getX() + (float) (std::log (std::clamp (hz, chartLowHz, chartHighHz) / chartLowHz)
                                      / std::log (chartHighHz / chartLowHz)) * plot.getWidth();
    };

    const bool haveVoice = features != nullptr && ! features->speechPower.empty();
    // Each bin's width in Hz: 48000 Hz over an FFT of 2048 gives 23.4375 Hz; the fftSize guard
    // keeps a size of 0 from dividing by zero.
    const double binHz = features != nullptr ? features->sampleRate / std::max (1, features->fftSize) : 0.0;
    const auto inChart = [binHz] (std::size_t k)
    {
        const double hz = (double) k * binHz;
        // Bin 0 is left out, as are bins outside the chart's range.
        return k >= 1 && hz >= chartLowHz && hz <= chartHighHz;
    };

    float topDb = emptyTopDb;
    if (haveVoice)
    {
        float highest = -std::numeric_limits<float>::infinity();
        for (std::size_t k = 0; k < features->speechPower.size(); ++k)
            if (inChart (k))
                highest = std::max (highest, levelOf (features->speechPower[k]));
        if (std::isfinite (highest))
            topDb = std::ceil ((highest + headroomDb) / 10.0f) * 10.0f;
    }
    const auto yOf = [&plot, topDb] (float db)
    {
        // Levels more than 70 dB under the top line are drawn on the plot's bottom edge.
        return plot.getY() + std::clamp ((topDb - db) / levelSpanDb, 0.0f, 1.0f) * plot.getHeight();
    };

    // Grid and labels.
    g.setFont (juce::Font (gridFontHeight));
    for (const auto hz : gridHz)
    {
        const float x = xOf (hz);
        g.setColour (juce::Colour (gridColour));
        g.fillRect (juce::Rectangle<float> (std::floor (x), plot.getY(), 1.0f, plot.getHeight()));
        g.setColour (juce::Colour (palette::dimText));
        // Grid frequencies under 1 kHz print in Hz ("500"), the rest in whole kHz ("2k").
        const auto text = hz < 1000.0 ? juce::String ((int) hz) : juce::String ((int) (hz / 1000.0)) + "k";
        g.drawText (text, juce::Rectangle<float> (x - 20.0f, plot.getBottom() + 1.0f, 40.0f, 16.0f),
                    juce::Justification::centred, false);
    }
    // Eight level lines, every 10 dB; the labels count down from the top line ("0 dB", -10 ...),
    // not from any fixed level.
    for (int d = 0; d <= (int) levelSpanDb; d += 10)
    {
        const float y = yOf (topDb - (float) d);
        g.setColour (juce::Colour (gridColour));
        g.fillRect (juce::Rectangle<float> (plot.getX(), std::floor (y), plot.getWidth(), 1.0f));
        g.setColour (juce::Colour (palette::dimText));
        g.drawText (d == 0 ? juce::String ("0 dB") : juce::String (-d),
                    juce::Rectangle<float> (plot.getX() - 40.0f, y - 8.0f, 36.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }

    if (haveVoice)
    {
        const float median = features->medianPitchHz;
        // The pitch band and the median line are drawn only when a pitch range was found.
        if (pitchHigh > 0.0f)
        {
            const float x0 = xOf (pitchLow), x1 = xOf (pitchHigh);
            g.setColour (juce::Colour (pitchColour).withAlpha (pitchBandAlpha));
            g.fillRect (juce::Rectangle<float> (x0, plot.getY(), std::max (0.0f, x1 - x0), plot.getHeight()));
            const float x = xOf (median);
            g.setColour (juce::Colour (pitchColour));
            g.fillRect (juce::Rectangle<float> (std::floor (x), plot.getY(), 1.0f, plot.getHeight()));
            g.drawText ("pitch", juce::Rectangle<float> (x - 30.0f, plot.getY() - 16.0f, 60.0f, 16.0f),
                        juce::Justification::centred, false);
        }
        if (features->formantSpacingHz > 0.0f)
        {
            static constexpr float dashes[] = { 3.0f, 3.0f };
            for (int i = 0; i < 4; ++i)
            {
                const float x = xOf (features->formantHz[(std::size_t) i]);
                g.setColour (juce::Colour (formantColour).withAlpha (formantAlpha));
                g.drawDashedLine (juce::Line<float> (x, plot.getY(), x, plot.getBottom()), dashes, 2, 1.5f);
                g.setColour (juce::Colour (formantColour));
                g.drawText ("F" + juce::String (i + 1), juce::Rectangle<float> (x - 15.0f, plot.getY() - 16.0f, 30.0f, 16.0f),
                            juce::Justification::centred, false);
            }
        }

        // Draws one spectrum as a line through every in-chart bin, each placed by its frequency
        // and its level in dB.
        const auto strokeSpectrum = [&] (const std::vector<float>& powers, juce::uint32 colour, float thickness)
        {
            vellora::ui::Polyline path;
            for (std::size_t k = 0; k < powers.size(); ++k)
            {
                if (! inChart (k))
                    continue;
                const juce::Point<float> point (xOf ((double) k * binHz), yOf (levelOf (powers[k])));
                path.add (point);
            }
            g.setColour (juce::Colour (colour));
            g.strokePath (path.path, juce::PathStrokeType (thickness));
        };
        const auto room = roomSpectrum (*features);
        if (! room.empty())
            strokeSpectrum (room, roomColour, 1.5f);
        // The voice is stroked after the room so its line lies on top where they cross.
        strokeSpectrum (features->speechPower, palette::speech, 2.0f);

        g.setColour (juce::Colour (palette::speech));
        g.drawText ("voice", juce::Rectangle<float> (plot.getRight() - 120.0f, plot.getY() + 2.0f, 56.0f, 16.0f),
                    juce::Justification::centredRight, false);
        g.setColour (juce::Colour (roomColour));
        g.drawText ("room", juce::Rectangle<float> (plot.getRight() - 60.0f, plot.getY() + 2.0f, 56.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }

    // The tools' bands, each in its own row under the plot.
    struct Band
    {
        juce::String label;
        float hz;
        double low, high;
        juce::uint32 colour;
        bool on;
    };
    // Plosives fill from the chart's low end up to their frequency; Consonants and Sibilance fill
    // from theirs up to the high end.
    const Band bands[] = {
        { "Plosives: below " + Hz (marks.plosiveBelowHz), marks.plosiveBelowHz, chartLowHz, marks.plosiveBelowHz,
          palette::bleed, marks.plosiveOn },
        { "Consonants: above " + Hz (marks.consonantAboveHz), marks.consonantAboveHz, marks.consonantAboveHz, chartHighHz,
          palette::teal, marks.consonantOn },
        { "Sibilance: from " + Hz (marks.sibilanceFromHz), marks.sibilanceFromHz, marks.sibilanceFromHz, chartHighHz,
          palette::sibilant, marks.sibilanceOn },
    };
    g.setFont (juce::Font (bandFontHeight));
    for (int row = 0; row < 3; ++row)
    {
        const auto& band = bands[row];
        // A band with a frequency of 0 or less, or one that is not a number, is skipped.
        if (! (band.hz > 0.0f))
            continue;
        // Each band keeps its own row, so skipping one leaves its row empty instead of moving the
        // others up.
        const float top = plot.getBottom() + (float) (bandRowsBelowPlot + row * bandRowHeight);
        const float x0 = xOf (band.low), x1 = xOf (band.high);
        g.setColour (juce::Colour (band.colour).withAlpha (band.on ? bandOnAlpha : bandOffAlpha));
        g.fillRect (juce::Rectangle<float> (x0, top + 3.0f, std::max (0.0f, x1 - x0), (float) bandBarHeight));

        g.setColour (juce::Colour (band.on ? palette::text : palette::dimText));
        const auto text = band.label + (band.on ? "" : " (off)");
        // The label sits right of a bar that ends left of centre, such as a low Plosives band, and
        // otherwise right-aligned left of the bar's start.
        if (x1 < plot.getCentreX())
            g.drawText (text, juce::Rectangle<float> (x1 + 6.0f, top, (float) bandLabelWidth, (float) bandRowHeight),
                        juce::Justification::centredLeft, false);
        else
            g.drawText (text, juce::Rectangle<float> (x0 - 6.0f - bandLabelWidth, top, (float) bandLabelWidth, (float) bandRowHeight),
                        juce::Justification::centredRight, false);
    }
}
