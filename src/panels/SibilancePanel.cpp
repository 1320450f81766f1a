/*
 * Builds the de-esser's dock panel and turns its state into text. The constructor wires each
 * control's click or value change to updateReport and then to the owner's callback. The owner
 * pushes marks, progress and the step hint in through setResult, setFinding and setStep, which
 * store them in the fields map, sampleRate, hasRecording, findingHz, stepIndex and stepPlaying and
 * then rebuild the texts (setStep only when something changed). setDetectBusy only sets Detect and
 * its note. getRowStatus reads the same fields plus the controls to word a one-line summary, and
 * resized places every child from layoutSibilancePanel.
 */
#include "panels/SibilancePanel.h"

#include "panels/SibilancePanelLayout.h"
#include "ui/CutDisplay.h"
#include "ui/HeaderRow.h"
#include "ui/Palette.h"
#include "ui/PanelControls.h"
#include "ui/PanelFrame.h"

#include <algorithm>

namespace palette = vellora::ui::palette;
using vellora::ui::refuseFocus;

namespace
{
constexpr float headingFontHeight = 18.0f, statusFontHeight = 15.0f, stepFontHeight = 18.0f;
constexpr float changesFontHeight = 14.0f, labelFontHeight = 15.0f;
constexpr int valueBoxWidth = 74, valueBoxHeight = 24;
// The Above slider works in kHz while the settings carry Hz: a slider at 5.5 reads back as 5500
// Hz.
constexpr double hzPerKhz = 1000.0;
constexpr float closeRange = 0.5f; // reductions this close show as one figure, dB

// The detect note shows the invitation when idle with no message, and the listening text while
// Detect is busy.
const char* const detectInvitation = "Find where this voice's \"s\" sits.";
const char* const detectListening = "Listening to the \"s\" sounds...";

/** A number with one decimal. */
juce::String oneDecimal (double value)
{
    // Always writes one decimal, so 5 shows as "5.0".
    return juce::String (value, 1);
}
} // namespace

//==============================================================================
SibilancePanel::SibilancePanel()
{
    headingLabel.setText ("Sibilance", juce::dontSendNotification);
    headingLabel.setFont (juce::Font (headingFontHeight, juce::Font::bold));
    headingLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));

    statusLabel.setFont (juce::Font (statusFontHeight));
    statusLabel.setJustificationType (juce::Justification::topLeft);
    stepLabel.setFont (juce::Font (stepFontHeight));
    stepLabel.setJustificationType (juce::Justification::centred);
    changesLabel.setFont (juce::Font (changesFontHeight));
    changesLabel.setJustificationType (juce::Justification::topLeft);
    changesLabel.getProperties().set ("wrap", true);
    // The step label's colour set here is overwritten by every updateReport, which colours it by
    // stepPlaying.
    for (auto* label : { &statusLabel, &stepLabel, &changesLabel })
        label->setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    for (auto* label : { &headingLabel, &statusLabel, &stepLabel, &changesLabel })
        addAndMakeVisible (label);

    vellora::ui::setUpCloseButton (closeButton);
    closeButton.onClick = [this] { if (onClose != nullptr) onClose(); };
    // addChildComponent leaves the close button hidden; it is still a child, so the focus loop
    // below reaches it.
    addChildComponent (closeButton);

    vellora::ui::setUpStepButtons (previousButton, nextButton, "sibilant");
    previousButton.onClick = [this] { if (onStep != nullptr) onStep (-1); };
    nextButton.onClick = [this] { if (onStep != nullptr) onStep (1); };
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);

    powerSwitch.setTooltip ("Turn down the top end of each marked sibilant. Off by default: your audio is untouched "
                            "until you turn it on.");
    // The report is rebuilt before onSwitch so that getRowStatus, which reads the switch through
    // getSettings, already words the new state.
    powerSwitch.onClick = [this]
    {
        updateReport();
        if (onSwitch != nullptr)
            onSwitch();
    };
    addAndMakeVisible (powerSwitch);

    detectButton.setTooltip ("Listen to this voice's clearest \"s\" sounds and set Above to just under where they start. "
                             "Every voice's sibilance sits differently: a deeper voice's lower (often from 3.5-4 kHz), a "
                             "higher voice's higher (5-6 kHz).");
    detectButton.onClick = [this] { if (onDetect != nullptr) onDetect(); };
    addAndMakeVisible (detectButton);

    detectNote.setFont (juce::Font (labelFontHeight));
    detectNote.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    detectNote.setJustificationType (juce::Justification::centredLeft);
    detectNote.setText (detectInvitation, juce::dontSendNotification);
    addAndMakeVisible (detectNote);

    playOnlyToggle.setTooltip ("Play only the marked sibilants, one after another, each with a moment before and after "
                               "(like Cuts). Change the settings as it plays to dial them in.");
    // Both playback buttons start disabled; only setResult enables them, once a recording is open
    // and has marks.
    playOnlyToggle.setEnabled (false);
    playOnlyToggle.onClick = [this] { if (onPlayMarked != nullptr) onPlayMarked(); };
    addAndMakeVisible (playOnlyToggle);

    vellora::ui::setUpHeadphones (listenButton,
                                  "Play only the marked sibilants, each one whole at its real level, with silence "
                                  "between: as recorded while it's off, turned down while it's on. Switch it on and "
                                  "off (or move Reduction) while listening to hear the difference. If what you hear "
                                  "isn't a harsh \"s\", lower the sensitivity.");
    listenButton.setEnabled (false);
    listenButton.onClick = [this] { if (onListen != nullptr) onListen(); };
    addAndMakeVisible (listenButton);

    // Sensitivity runs 0 to 100 in whole steps and starts at 50.
    setUpSlider (sensitivitySlider, sensitivityLabel, "Sensitivity", 0.0, 100.0, 1.0, 50.0,
                 "How readily an \"s\" counts as harsh. Higher finds more, including softer ones; lower only the "
                 "harshest. The orange marks under the waveform follow it as you move it.");
    sensitivitySlider.setTextValueSuffix (" %");
    sensitivitySlider.setNumDecimalPlacesToDisplay (0);

    // Reduction runs 1 to 20 dB in half-dB steps and starts at 8.
    setUpSlider (reductionSlider, reductionLabel, "Reduction", 1.0, 20.0, 0.5, 8.0,
                 "How much each harsh \"s\" is turned down (only its sound above Above): all of it for a clearly harsh "
                 "one, half for one that only just counts. -4 to -8 dB tames harshness; past about -10 dB an \"s\" can "
                 "start to sound lispy.");
    vellora::ui::showAsCut (reductionSlider, 1);

    // Above runs 3 to 9 kHz in half-kHz steps and starts at 5, so getSettings first reports 5000
    // Hz.
    setUpSlider (aboveSlider, aboveLabel, "Above", 3.0, 9.0, 0.5, 5.0,
                 "Where to listen: sibilants are found by how much sound there is above this, and only the sound above "
                 "it is turned down. About 4-6 kHz for most voices: lower for deep voices, higher for bright ones. The "
                 "marks follow a moment after you move it.");
    aboveSlider.setTextValueSuffix (" kHz");
    aboveSlider.setNumDecimalPlacesToDisplay (1);

    // Runs after every child has been added, including the hidden close button and the slider
    // labels from setUpSlider; a child added after this loop would still take focus.
    for (auto* c : getChildren())
        refuseFocus (*c);

    // Names the window's scripts find the controls by.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &statusLabel, "sibilanceStatus" }, { &stepLabel, "sibilanceStep" }, { &changesLabel, "sibilanceChanges" },
        { &previousButton, "previousSibilant" }, { &nextButton, "nextSibilant" }, { &powerSwitch, "reduce" },
        { &playOnlyToggle, "playOnly" }, { &detectButton, "detect" }, { &detectNote, "detectNote" },
        { &listenButton, "listen" }, { &sensitivitySlider, "sensitivity" }, { &reductionSlider, "reduction" },
        { &aboveSlider, "above" },
    };
    for (const auto& [component, id] : ids)
        component->setComponentID (id);

    // With no recording yet this shows the "Open a recording" status, an empty step text and
    // disabled step buttons.
    updateReport();
}

SibilancePanel::~SibilancePanel() = default;

// Shared set-up for the three slider rows: each slider's change rebuilds the report and then calls
// onChange, and its starting value is set silently.
void SibilancePanel::setUpSlider (juce::Slider& slider, juce::Label& label, const juce::String& name, double minimum,
                                  double maximum, double step, double value, const juce::String& tooltip)
{
    label.setText (name, juce::dontSendNotification);
    label.setFont (juce::Font (labelFontHeight));
    label.setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    addAndMakeVisible (label);

    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, valueBoxWidth, valueBoxHeight);
    // The range goes in before the value so the value is limited to this range and not to the
    // slider's default one.
    slider.setRange (minimum, maximum, step);
    slider.setValue (value, juce::dontSendNotification);
    slider.setTooltip (tooltip);
    slider.onValueChange = [this]
    {
        updateReport();
        if (onChange != nullptr)
            onChange();
    };
    addAndMakeVisible (slider);
}

//==============================================================================
SibilanceSettings SibilancePanel::getSettings() const
{
    SibilanceSettings s;
    s.on = powerSwitch.getToggleState();
    s.sensitivity = (float) sensitivitySlider.getValue();
    s.reduction = (float) reductionSlider.getValue();
    // Above is the slider's kHz times 1000: 4.5 gives 4500 Hz.
    s.aboveHz = (float) (aboveSlider.getValue() * hzPerKhz);
    return s;
}

// Nothing here notifies, so neither onChange nor onSwitch fires; the report is rebuilt once at the
// end. An Above of 4800 Hz becomes 4.8 kHz and the slider snaps it to its 0.5 step, showing 5.0.
void SibilancePanel::setSettings (const SibilanceSettings& s)
{
    powerSwitch.setToggleState (s.on, juce::dontSendNotification);
    sensitivitySlider.setValue (s.sensitivity, juce::dontSendNotification);
    reductionSlider.setValue (s.reduction, juce::dontSendNotification);
    aboveSlider.setValue (s.aboveHz / hzPerKhz, juce::dontSendNotification);
    updateReport();
}

void SibilancePanel::setResult (std::shared_ptr<const vellora::SibilanceMap> newMap, double rate, bool recordingOpen)
{
    map = std::move (newMap);
    sampleRate = rate;
    hasRecording = recordingOpen;

    const auto canPlay = hasRecording && markCount() > 0;
    // The casts give the initializer list one element type, since the headphones and the toggle
    // are different button classes.
    for (juce::Button* button : { (juce::Button*) &listenButton, (juce::Button*) &playOnlyToggle })
    {
        button->setEnabled (canPlay);
        // Buttons are released only when they become disabled; while playback stays possible their
        // toggle state is kept.
        if (! canPlay)
            button->setToggleState (false, juce::dontSendNotification);
    }
    updateReport();
}

void SibilancePanel::setFinding (double hz)
{
    findingHz = hz;
    updateReport();
}

void SibilancePanel::setStep (int index, bool playing)
{
    // An unchanged hint returns early, so the texts are not rebuilt.
    if (index == stepIndex && playing == stepPlaying)
        return;
    stepIndex = index;
    stepPlaying = playing;
    updateReport();
}

void SibilancePanel::setDetectBusy (const juce::String& text, bool busy)
{
    detectButton.setEnabled (! busy);
    // Busy wins over any text; when not busy, an empty text falls back to the invitation.
    detectNote.setText (busy ? juce::String (detectListening) : text.isNotEmpty() ? text : juce::String (detectInvitation),
                        juce::dontSendNotification);
}

void SibilancePanel::turnListenOff()
{
    listenButton.setToggleState (false, juce::dontSendNotification);
}

void SibilancePanel::turnPlayOnlyOff()
{
    playOnlyToggle.setToggleState (false, juce::dontSendNotification);
}

int SibilancePanel::markCount() const noexcept
{
    // A null map counts as no marks, so callers need not check map first.
    return map != nullptr ? (int) map->stretches.size() : 0;
}

//==============================================================================
void SibilancePanel::updateReport()
{
    const auto n = markCount();

    // The status takes the first case that holds: no recording, finding in progress, no map yet,
    // no marks, then the count. findingHz 4500 reads "Finding sibilants above 4.5 kHz...".
    juce::String status;
    if (! hasRecording)
        status = "Open a recording to look for sibilance.";
    else if (findingHz > 0.0)
        status = "Finding sibilants above " + oneDecimal (findingHz / hzPerKhz) + " kHz...";
    else if (map == nullptr)
        status = "Looking for sibilance...";
    else if (n == 0)
        status = "No harsh \"s\" sounds at this sensitivity.\nRaise it to find softer ones.";
    else
    {
        // Each stretch is a start and end in samples: stretches 0 to 24000 and 48000 to 72000 at
        // 48000 Hz sum to 1.0 s.
        double seconds = 0.0;
        for (const auto& [start, end] : map->stretches)
            seconds += (double) (end - start) / sampleRate;
        status = "Found " + juce::String (n) + (n == 1 ? " sibilant" : " sibilants") + " (" + oneDecimal (seconds)
               + " s in all), marked in orange along the bottom of the waveform.\nStep through them below and listen.";
    }
    statusLabel.setText (status, juce::dontSendNotification);

    juce::String step;
    // With no marks the step text stays empty; stepIndex -1 reads "After the last of 3", index 0
    // reads "Sibilant 1 of 3" while playing and "Next: 1 of 3" otherwise.
    if (n > 0)
    {
        if (stepIndex < 0)
            step = "After the last of " + juce::String (n);
        else if (stepPlaying)
            step = "Sibilant " + juce::String (stepIndex + 1) + " of " + juce::String (n);
        else
            step = "Next: " + juce::String (stepIndex + 1) + " of " + juce::String (n);
    }
    stepLabel.setText (step, juce::dontSendNotification);
    // The step text turns the sibilant colour only while the playhead is inside a mark.
    stepLabel.setColour (juce::Label::textColourId, juce::Colour (stepPlaying ? palette::sibilant : palette::dimText));
    previousButton.setEnabled (n > 0);
    nextButton.setEnabled (n > 0);

    // Uses the Above slider itself, so the text follows it as it moves, since each slider change
    // rebuilds the report.
    changesLabel.setText ("Only the sound above " + oneDecimal (aboveSlider.getValue())
                              + " kHz in each marked sibilant is turned down; everything else stays exactly as "
                                "recorded.\nChanges what you hear and the saved file.",
                          juce::dontSendNotification);
}

// Without a recording or a map the row reads just "Sibilance", and while finding it reads
// "Sibilance: finding...", whatever the switch shows.
juce::String SibilancePanel::getRowStatus() const
{
    if (! hasRecording || map == nullptr)
        return "Sibilance";
    if (findingHz > 0.0)
        return "Sibilance: finding...";

    const auto s = getSettings();
    const auto n = markCount();
    const juce::String plural = n == 1 ? "" : "s";

    if (s.on && n > 0)
    {
        // Each mark's reduction is the largest value over its blocks; a map
        // without a block size places no mark on a block.
        const auto block = (std::int64_t) map->blockSize;
        const auto& values = map->values;
        float hi = 0.0f, lo = 0.0f;
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
        {
            const auto [start, end] = map->stretches[(std::size_t) k];
            float r = 0.0f;
            // A mark covers blocks from start / block up to its end rounded up, clamped to the
            // values present: with block 512, a mark from 1000 to 2100 looks at blocks 1 to 4 and
            // takes their largest value. A block size under 1 leaves r at 0.
            if (block >= 1)
                for (auto b = std::max<std::int64_t> (0, start / block);
                     b < std::min<std::int64_t> ((end + block - 1) / block, (std::int64_t) values.size()); ++b)
                    r = std::max (r, values[(std::size_t) b]);
            // The first mark seeds both hi and lo, so they span only the marks' own values.
            hi = k == 0 ? r : std::max (hi, r);
            lo = k == 0 ? r : std::min (lo, r);
            sum += r;
        }
        // hi is kept at 0 or above.
        hi = std::max (hi, 0.0f);

        // Values within 0.5 of each other print as one figure: lo 7.7 and hi 8.0 give "-8.0 dB",
        // while lo 3.0 and hi 8.0 give "-3.0 to -8.0 dB".
        const auto range = hi - lo < closeRange ? "-" + oneDecimal (hi) + " dB"
                                                : "-" + oneDecimal (lo) + " to -" + oneDecimal (hi) + " dB";
        // The average is the sum of each mark's value over the mark count: marks at 4 and 6 give
        // "(-5.0 on average)".
        return "Turning " + juce::String (n) + " sibilant" + plural + " down " + range + " (-" + oneDecimal (sum / n)
             + " on average) above " + oneDecimal (s.aboveHz / hzPerKhz) + " kHz";
    }
    if (n > 0)
        return "Found " + juce::String (n) + " sibilant" + plural + ", not reduced";
    return "No harsh sibilants found";
}

//==============================================================================
void SibilancePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
    g.setColour (juce::Colour (palette::border));
    drawPanelFrame (g, getLocalBounds());
}

void SibilancePanel::resized()
{
    // Every child's place comes from layoutSibilancePanel; the close button gets none here.
    const auto l = layoutSibilancePanel (getLocalBounds());
    layoutHeaderRow (l.header, headingLabel, powerSwitch, &listenButton, nullptr);
    statusLabel.setBounds (l.status);
    previousButton.setBounds (l.previous);
    stepLabel.setBounds (l.stepLabel);
    nextButton.setBounds (l.next);
    playOnlyToggle.setBounds (l.playOnly);

    juce::Label* labels[] = { &sensitivityLabel, &reductionLabel, &aboveLabel };
    juce::Slider* sliders[] = { &sensitivitySlider, &reductionSlider, &aboveSlider };
    // The label and slider arrays follow the layout's order: Sensitivity, Reduction, Above.
    for (std::size_t k = 0; k < 3; ++k)
    {
        labels[k]->setBounds (l.sliderLabels[k]);
        sliders[k]->setBounds (l.sliders[k]);
    }

    detectButton.setBounds (l.detect);
    detectNote.setBounds (l.detectNote);
    changesLabel.setBounds (l.changes);
}
