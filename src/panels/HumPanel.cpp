/*
 * Builds and drives the hum removal panel. The constructor wires each control so that a user
 * action first rebuilds the report and only then calls the owner's callback, while the setters
 * push scan results in without notifications. updateReport is the hub: from finding, scan and
 * detecting it derives the report text, the tone tick box, the chart's fields and which buttons
 * are enabled, and it lays the panel out again when the listing of tones changes. getSettings
 * turns the controls into processing settings, and getState and setState carry the raw control
 * states.
 */
#include "panels/HumPanel.h"

#include "model/DisplayText.h"
#include "panels/HumPanelLayout.h"
#include "ui/HeaderRow.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/PanelControls.h"
#include "ui/PanelFrame.h"

#include <cmath>

namespace palette = vellora::ui::palette;
using vellora::ui::refuseFocus;

namespace
{
constexpr float titleFontHeight = 18.0f, textFontHeight = 15.0f;
constexpr int valueBoxWidth = 74, valueBoxHeight = 24;
constexpr int minHarmonics = 1, maxHarmonics = 16, defaultHarmonics = 4;

constexpr int detectedChoice = 1, fiftyHzChoice = 2, sixtyHzChoice = 3;
constexpr double fiftyHz = 50.0, sixtyHz = 60.0;

constexpr float audibleAboveNoiseDb = 10.0f; // a harmonic this far over the room noise is a trace worth naming
// Sentinel for "no audible harmonic": if the report loop never raises it, the report says there is
// no trace rather than quoting a level.
constexpr float noTrace = -1000.0f;

const char* const lookingText = "Looking for hum in the pauses...";
const char* const noRecordingText = "Open a recording to look for hum.";
const char* const tooLittleText = "Not enough audio to measure.";

/** A level or frequency as the report shows it: the nearest whole number. */
juce::String whole (double value)
{
    // Rounds to the nearest whole number, so -62.6 is shown as "-63".
    return juce::String (juce::roundToInt (value));
}

/** "50 Hz", "59.97 Hz". */
juce::String hzText (double hz)
{
    return formatHumHz (hz) + " Hz";
}

void setUpLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (textFontHeight));
    label.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
}
} // namespace

//==============================================================================
HumPanel::HumPanel() : chart (std::make_unique<SpectrumView>())
{
    titleLabel.setText ("Hum removal", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (titleFontHeight, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    addAndMakeVisible (titleLabel);

    setUpLabel (reportLabel, {});
    reportLabel.setJustificationType (juce::Justification::topLeft);
    reportLabel.getProperties().set ("wrap", true);
    addAndMakeVisible (reportLabel);

    powerSwitch.setTooltip ("Subtract the hum: its exact level and phase are measured in the pauses and followed through "
                            "the speech, so only the hum tone itself is taken out (no filter, nothing rings, the voice "
                            "isn't touched). Off by default: your audio is untouched until you turn it on.");
    powerSwitch.onClick = [this]
    {
        updateButtons();
        updateReport();
        if (onSwitch != nullptr)
            onSwitch();
    };
    addAndMakeVisible (powerSwitch);

    vellora::ui::setUpHeadphones (listenButton,
                                  "Play only the pauses between words (where hum is heard), at their real level: as "
                                  "recorded while removal is off, without the hum while it's on. Switch it on and "
                                  "off while listening to hear it go. Hum is quiet, so turn the volume up.");
    listenButton.onClick = [this] { if (onListen != nullptr) onListen(); };
    addAndMakeVisible (listenButton);

    detectButton.setTooltip ("Look for hum in the pauses again. It also happens by itself a moment after the threshold or "
                             "other settings change which parts are pauses.");
    detectButton.onClick = [this] { if (onDetect != nullptr) onDetect(); };
    addAndMakeVisible (detectButton);

    tonesToggle.setTooltip ("Besides the mains hum (its harmonics are numbered 1, 2, 3... on the chart), steady tones were "
                            "found in the pauses at other pitches (marked with their Hz): a fan, a monitor, electronics, "
                            "or another room's hum coming in with the other speaker's leak. Tick to notch them out "
                            "(-15 dB each). Only in the pauses, where they're heard: under talking the voice covers them, "
                            "and a notch there would take some of the voice too. The headphones play the pauses between "
                            "words at their real level: switch removal on and off to hear it go.");
    tonesToggle.onClick = [this]
    {
        updateReport();
        if (onSwitch != nullptr)
            onSwitch();
    };
    // Added hidden: updateReport shows the tick box only when a scan listed other tones.
    addChildComponent (tonesToggle);

    setUpLabel (frequencyLabel, "Frequency");
    addAndMakeVisible (frequencyLabel);
    frequencyBox.setLookAndFeel (&vellora::ui::Look::getInstance());
    frequencyBox.addItem ("50 Hz", fiftyHzChoice);
    frequencyBox.addItem ("60 Hz", sixtyHzChoice);
    // The list starts with only 50 and 60 Hz, and 60 is selected; setScanResult adds the detected
    // item only once hum was found.
    frequencyBox.setSelectedId (sixtyHzChoice, juce::dontSendNotification);
    frequencyBox.setTooltip ("The hum frequency. Detected is measured from your recording; 50 Hz is mains in Europe and "
                             "most of the world, 60 Hz in North America.");
    frequencyBox.onChange = [this]
    {
        updateReport();
        if (onChange != nullptr)
            onChange();
    };
    addAndMakeVisible (frequencyBox);

    setUpLabel (harmonicsLabel, "Harmonics");
    addAndMakeVisible (harmonicsLabel);
    harmonicsSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    harmonicsSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, valueBoxWidth, valueBoxHeight);
    harmonicsSlider.setRange (minHarmonics, maxHarmonics, 1.0);
    harmonicsSlider.setValue (defaultHarmonics, juce::dontSendNotification);
    harmonicsSlider.setTooltip ("How many harmonics to take out: 1x, 2x, 3x ... the hum frequency. Hum is often strongest "
                                "at 2x and 3x.");
    harmonicsSlider.onValueChange = [this]
    {
        updateReport();
        if (onChange != nullptr)
            onChange();
    };
    addAndMakeVisible (harmonicsSlider);

    addAndMakeVisible (*chart);

    vellora::ui::setUpCloseButton (closeButton);
    closeButton.onClick = [this] { if (onClose != nullptr) onClose(); };
    // Wired but added hidden.
    addChildComponent (closeButton);

    // Applied to every child, labels and chart included.
    for (auto* c : getChildren())
        refuseFocus (*c);

    // Names the window's scripts find the controls by.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &reportLabel, "humReport" }, { &powerSwitch, "removeHum" }, { &listenButton, "listen" },
        { &detectButton, "detect" }, { &tonesToggle, "otherTones" }, { &frequencyBox, "frequency" },
        { &harmonicsSlider, "harmonics" }, { chart.get(), "humChart" },
    };
    for (const auto& [component, id] : ids)
        component->setComponentID (id);

    // Puts the report, the chart message and the buttons into the no-recording state; with no
    // scan, Listen and Detect start disabled.
    clearResult();
}

HumPanel::~HumPanel()
{
    // Detaches the shared look-and-feel before the box is destroyed.
    frequencyBox.setLookAndFeel (nullptr);
}

//==============================================================================
HumSettings HumPanel::getSettings() const
{
    HumSettings s;
    s.on = powerSwitch.getToggleState();
    s.mainsHz = hzForFrequencyId (frequencyBox.getSelectedId());
    // The slider's step is 1, so the cast drops no fraction.
    s.harmonics = (std::int32_t) harmonicsSlider.getValue();
    if (tonesToggle.getToggleState())
        s.otherToneHz = finding.toneHz;
    return s;
}

double HumPanel::hzForFrequencyId (int id) const
{
    // The detected choice with nothing found falls back to 60 Hz, the same fallback setState uses.
    if (id == detectedChoice)
        return finding.found ? finding.fundamentalHz : sixtyHz;
    return id == fiftyHzChoice ? fiftyHz : sixtyHz;
}

HumPanelState HumPanel::getState() const
{
    return { powerSwitch.getToggleState(), (std::int32_t) frequencyBox.getSelectedId(),
             (std::int32_t) harmonicsSlider.getValue(), tonesToggle.getToggleState() };
}

void HumPanel::setState (const HumPanelState& state)
{
    auto id = state.frequencyId;
    // For example, id 1 while nothing was found becomes 3, an unknown id 7 becomes 3, and id 2
    // stays 2.
    if (id != fiftyHzChoice && ! (id == detectedChoice && finding.found))
        id = sixtyHzChoice;

    powerSwitch.setToggleState (state.on, juce::dontSendNotification);
    frequencyBox.setSelectedId (id, juce::dontSendNotification);
    harmonicsSlider.setValue (state.harmonics, juce::dontSendNotification);
    tonesToggle.setToggleState (state.otherTones, juce::dontSendNotification);
    // All the sets above skip notifications, so the report is rebuilt by hand and none of the
    // owner's callbacks fire.
    updateReport();
}

void HumPanel::setScanResult (const vellora::HumFinding& newFinding, std::shared_ptr<const vellora::HumScan> newScan)
{
    detecting = false;
    finding = newFinding;
    scan = std::move (newScan);

    // A null scan leaves an empty Before curve and a bin width of 1.
    chart->before = scan != nullptr ? scan->spectrum : std::vector<float>();
    chart->binHz = scan != nullptr ? scan->binHz : 1.0;
    // The old after-removal curve belongs to the previous scan, so it is dropped; the owner sends
    // a new one through setSpectrum.
    chart->after.clear();
    chart->message = tooLittleText;

    // The list is rebuilt around the new finding while the chosen id is kept. Picking Detected and
    // then getting a scan without hum moves the choice to 60 Hz.
    auto selected = frequencyBox.getSelectedId();
    frequencyBox.clear (juce::dontSendNotification);
    if (finding.found)
        frequencyBox.addItem ("Detected: " + juce::String (finding.fundamentalHz, 2) + " Hz", detectedChoice);
    frequencyBox.addItem ("50 Hz", fiftyHzChoice);
    frequencyBox.addItem ("60 Hz", sixtyHzChoice);
    if (selected == detectedChoice && ! finding.found)
        selected = sixtyHzChoice;
    frequencyBox.setSelectedId (selected, juce::dontSendNotification);

    updateReport();
}

void HumPanel::setDetecting()
{
    // The old spectrum is cleared so it is not shown during the scan; updateReport then disables
    // Detect.
    detecting = true;
    chart->before.clear();
    chart->after.clear();
    chart->message = lookingText;
    updateReport();
}

void HumPanel::clearResult()
{
    detecting = false;
    scan = nullptr;
    finding = vellora::HumFinding();
    chart->before.clear();
    chart->after.clear();
    chart->message = noRecordingText;
    updateReport();
}

void HumPanel::setSpectrum (std::vector<float> spectrum)
{
    // Only the chart is repainted; the report and the settings do not depend on this curve.
    chart->after = std::move (spectrum);
    chart->repaint();
}

void HumPanel::stopListening()
{
    // No notification is sent, so onListen is not called.
    listenButton.setToggleState (false, juce::dontSendNotification);
}

bool HumPanel::listsTones() const noexcept
{
    return ! finding.toneHz.empty();
}

//==============================================================================
void HumPanel::updateReport()
{
    juce::String text;
    // The cases are checked in order: scan running, no scan yet, no hum found, hum found.
    if (detecting)
        text = lookingText;
    else if (scan == nullptr)
        text = noRecordingText;
    else if (! finding.found)
    {
        auto trace = noTrace;
        // Bounded by both vectors, so lists of different lengths are never read past their ends.
        // The trace is the loudest level among harmonics at least 10 dB over the room noise:
        // above-noise {4, 12} with levels {-70, -82} gives -82.
        for (std::size_t h = 0; h < finding.harmonicAboveNoiseDb.size() && h < finding.harmonicLevelDb.size(); ++h)
            if (finding.harmonicAboveNoiseDb[h] >= audibleAboveNoiseDb)
                trace = std::max (trace, finding.harmonicLevelDb[h]);

        text = juce::String ("No hum you could hear ") + (finding.inPauses ? "in the pauses." : "in this recording.") + "\n"
             + (trace == noTrace ? juce::String ("Nothing needs removing. You can still set it by hand below.")
                                 : "There's a trace at " + whole (trace) + " dBFS, far under the room noise ("
                                       + whole (finding.roomNoiseDb) + " dBFS). Nothing needs removing.");
    }
    else
    {
        juce::StringArray numbers;
        for (auto h : finding.foundHarmonics)
            numbers.add (juce::String (h));
        // Two decimals, so a fundamental of 59.968 is shown as 59.97.
        text = "Found mains hum at " + juce::String (finding.fundamentalHz, 2) + " Hz "
             + (finding.inPauses ? "in the pauses." : "(over the whole recording: few long pauses).") + "\n"
             + (finding.foundHarmonics.size() == 1 ? "Harmonic " : "Harmonics ") + numbers.joinIntoString (", ")
             + ", up to " + whole (finding.strongestLevelDb) + " dBFS (pauses: " + whole (finding.roomNoiseDb)
             + " dBFS).";
    }

    // Tones are listed only after a scan. While a later scan runs, the tone line is left out of
    // the report, but the tick box stays visible from the finding that is kept.
    const auto showTones = scan != nullptr && listsTones();
    juce::StringArray tones;
    for (auto hz : finding.toneHz)
        tones.add (whole (hz));
    if (showTones && ! detecting)
        text << "\nOther steady tones (not the mains hum): " << tones.joinIntoString (", ") << " Hz, up to "
             << whole (finding.toneLevelDb.empty() ? 0.0f : finding.toneLevelDb.front()) << " dBFS.";
    reportLabel.setText (text, juce::dontSendNotification);

    tonesToggle.setVisible (showTones);
    if (showTones)
        tonesToggle.setButtonText ("Tones " + tones.joinIntoString (", ") + " Hz");

    // The chart's marks follow the controls; the tones count as removed only while both the switch
    // and the tick box are on.
    const auto s = getSettings();
    chart->toneHz = finding.toneHz;
    chart->tonesRemoved = s.on && tonesToggle.getToggleState();
    chart->mainsHz = s.mainsHz;
    chart->harmonics = s.harmonics;
    chart->removalOn = s.on;
    chart->repaint();

    updateButtons();

    // The layout depends on whether tones are listed, so the panel is laid out again only when
    // that has changed since the last layout.
    if (listsTones() != laidOutWithTones)
        resized();
}

void HumPanel::updateButtons()
{
    // Listening needs a scan's pauses. Detect is also off while a scan runs, so a second scan
    // cannot be started on top of it.
    listenButton.setEnabled (scan != nullptr);
    detectButton.setEnabled (scan != nullptr && ! detecting);
}

juce::String HumPanel::getSummary() const
{
    const auto s = getSettings();
    // While removal is on, the summary describes the settings even if a scan is running.
    if (s.on)
    {
        auto text = "Removing " + hzText (s.mainsHz) + " hum, " + juce::String (s.harmonics)
                  + (s.harmonics == 1 ? " harmonic" : " harmonics");
        if (! s.otherToneHz.empty())
        {
            const auto n = (int) s.otherToneHz.size();
            // With two tones ticked this reads, for example, "Removing 50 Hz hum, 4 harmonics, and
            // 2 other tones".
            text << ", and " << n << (n == 1 ? " other tone" : " other tones");
        }
        return text;
    }
    if (detecting)
        return "Hum: checking the pauses...";
    if (scan == nullptr)
        return "Hum removal";
    if (finding.found)
        return "Hum found at " + hzText (finding.fundamentalHz) + ", not removed";
    return "No hum found";
}

//==============================================================================
void HumPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
    g.setColour (juce::Colour (palette::border));
    drawPanelFrame (g, getLocalBounds());
}

void HumPanel::resized()
{
    // Recorded here so updateReport can tell when the tone listing no longer matches the current
    // layout.
    laidOutWithTones = listsTones();
    const auto l = layoutHumPanel (getLocalBounds(), laidOutWithTones);
    layoutHeaderRow (l.header, titleLabel, powerSwitch, &listenButton, nullptr);
    reportLabel.setBounds (l.report);
    chart->setBounds (l.chart);
    tonesToggle.setBounds (l.tones);
    frequencyLabel.setBounds (l.frequencyLabel);
    frequencyBox.setBounds (l.frequencyBox);
    detectButton.setBounds (l.detect);
    harmonicsLabel.setBounds (l.harmonicsLabel);
    harmonicsSlider.setBounds (l.harmonicsSlider);
}
