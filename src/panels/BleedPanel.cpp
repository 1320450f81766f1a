/*
 * Shows the outcome of comparing this recording with another speaker's track and lets the user act
 * on it. The owner pushes state in through the setters. Each setter stores what it is given and
 * calls updateReport, which rebuilds every text and enables or disables the controls from the
 * state, the profile and the map's stretch count. User actions leave through the std::function
 * callbacks, and the switch and slider rebuild the report before calling out. getRowStatus and
 * getDockStatus word the same state for other places without changing anything.
 */
#include "panels/BleedPanel.h"

#include "analysis/BleedMap.h"
#include "analysis/BleedProfile.h"
#include "panels/BleedPanelLayout.h"
#include "storage/StoredPath.h"
#include "ui/HeaderRow.h"
#include "ui/Palette.h"
#include "ui/PanelControls.h"
#include "ui/PanelFrame.h"

#include <cmath>

namespace palette = vellora::ui::palette;
using vellora::ui::refuseFocus;

namespace
{
constexpr float headingFontHeight = 18.0f, trackFontHeight = 15.0f, reportFontHeight = 15.0f;
constexpr float stepFontHeight = 18.0f, changesFontHeight = 14.0f, labelFontHeight = 15.0f;
// Width and height in pixels of the Sensitivity slider's value box, drawn to the right of its
// track.
constexpr int valueBoxWidth = 74, valueBoxHeight = 24;
constexpr double inStepSeconds = 0.005; // a smaller delay reads as none
constexpr double longestSeconds = 1.0e9; // keeps the rounding of a wild total in range

/** The file name of a track: what follows the last separator of its path. */
juce::String fileNameOf (const juce::String& path)
{
    // Of the path's readable stand-in when its bytes aren't UTF-8.
    const auto shown = storePath (path).text;
    // An absolute path is split by juce::File for the platform; anything else is cut after its
    // last forward or back slash.
    if (juce::File::isAbsolutePath (shown))
        return juce::File (shown).getFileName();
    // lastIndexOfAnyOf gives -1 when there is no separator, so the +1 keeps the whole text;
    // "a/b.wav" gives index 1 and the name "b.wav".
    return shown.substring (shown.lastIndexOfAnyOf ("/\\") + 1);
}
} // namespace

//==============================================================================
BleedPanel::BleedPanel()
{
    headingLabel.setText ("Speaker bleed", juce::dontSendNotification);
    headingLabel.setFont (juce::Font (headingFontHeight, juce::Font::bold));
    headingLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));

    trackLabel.setFont (juce::Font (trackFontHeight));
    trackLabel.setColour (juce::Label::textColourId, juce::Colour (palette::text));
    trackLabel.setMinimumHorizontalScale (1.0f); // a long name is cut, not squeezed

    reportLabel.setFont (juce::Font (reportFontHeight));
    reportLabel.setJustificationType (juce::Justification::topLeft);
    stepLabel.setFont (juce::Font (stepFontHeight));
    stepLabel.setJustificationType (juce::Justification::centred);
    changesLabel.setFont (juce::Font (changesFontHeight));
    changesLabel.setJustificationType (juce::Justification::topLeft);
    changesLabel.getProperties().set ("wrap", true);
    changesLabel.setText ("Only the marked stretches are muted (with short fades). This speaker's own voice, laughs and "
                          "ad-libs over the other one are kept, with a margin either side.\nChanges what you hear and "
                          "the saved file.",
                          juce::dontSendNotification);
    sliderLabel.setText ("Sensitivity", juce::dontSendNotification);
    sliderLabel.setFont (juce::Font (labelFontHeight));
    // The report, step hint, explanation and slider name start dim; updateReport sets the step
    // label's colour again on every rebuild.
    for (auto* label : { &reportLabel, &stepLabel, &changesLabel, &sliderLabel })
        label->setColour (juce::Label::textColourId, juce::Colour (palette::dimText));
    for (auto* label : { &headingLabel, &trackLabel, &reportLabel, &stepLabel, &changesLabel, &sliderLabel })
        addAndMakeVisible (label);

    chooseButton.setTooltip ("Pick the other speaker's own track from the same session");
    // Every click forwards only when the owner has set the callback, so an unset one makes the
    // click do nothing.
    chooseButton.onClick = [this] { if (onChooseTrack != nullptr) onChooseTrack(); };
    addAndMakeVisible (chooseButton);

    vellora::ui::setUpCloseButton (closeButton);
    closeButton.onClick = [this] { if (onClose != nullptr) onClose(); };
    // addChildComponent leaves the close button hidden, and resized gives it no bounds.
    addChildComponent (closeButton);

    vellora::ui::setUpStepButtons (previousButton, nextButton, "stretch of bleed");
    // The panel doesn't move stepIndex itself: it tells the owner the direction and waits for
    // setStep to report the new position.
    previousButton.onClick = [this] { if (onStep != nullptr) onStep (-1); };
    nextButton.onClick = [this] { if (onStep != nullptr) onStep (1); };
    addAndMakeVisible (previousButton);
    addAndMakeVisible (nextButton);

    powerSwitch.setTooltip ("Mute the marked stretches, where only the other speaker is heard. Off by default: your "
                            "audio is untouched until you turn it on.");
    // The report is rebuilt before onSwitch, so an owner reading the panel inside the callback
    // sees the texts and enabled states for the new toggle state.
    powerSwitch.onClick = [this]
    {
        updateReport();
        if (onSwitch != nullptr)
            onSwitch();
    };
    addAndMakeVisible (powerSwitch);

    vellora::ui::setUpHeadphones (listenButton,
                                  "Play only the marked stretches, each with a moment either side, at their real "
                                  "level: as recorded while it's off (the other speaker, faint and echoey), muted "
                                  "while it's on. Switch it on and off while listening to hear the leak go. If you "
                                  "hear this speaker's own voice in them, lower the sensitivity.");
    listenButton.onClick = [this] { if (onListen != nullptr) onListen(); };
    addAndMakeVisible (listenButton);

    playOnlyToggle.setTooltip ("Play only the marked stretches, one after another, each with a moment before and after "
                               "(like Cuts). Change the sensitivity as it plays to dial them in.");
    playOnlyToggle.onClick = [this] { if (onPlayMarked != nullptr) onPlayMarked(); };
    addAndMakeVisible (playOnlyToggle);

    sensitivitySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    sensitivitySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, valueBoxWidth, valueBoxHeight);
    // Whole percents from 0 to 100, so setValue snaps and limits whatever setSettings later puts
    // in.
    sensitivitySlider.setRange (0.0, 100.0, 1.0);
    sensitivitySlider.setValue (50.0, juce::dontSendNotification);
    sensitivitySlider.setTextValueSuffix (" %");
    sensitivitySlider.setNumDecimalPlacesToDisplay (0);
    sensitivitySlider.setTooltip ("How much louder than the leak this speaker must be to count as talking. Higher removes "
                                  "more of the bleed right next to their words; lower keeps more around them, to be safe. "
                                  "The blue marks follow as you move it.");
    // Same order as the switch: rebuild first, then tell the owner.
    sensitivitySlider.onValueChange = [this]
    {
        updateReport();
        if (onChange != nullptr)
            onChange();
    };
    addAndMakeVisible (sensitivitySlider);

    // This runs after every control has been added, so each child refuses focus, including the
    // hidden close button.
    for (auto* c : getChildren())
        refuseFocus (*c);

    // Names the window's scripts find the controls by.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &trackLabel, "bleedTrack" },      { &reportLabel, "bleedReport" },    { &stepLabel, "bleedStep" },
        { &changesLabel, "bleedChanges" },  { &chooseButton, "chooseTrack" },   { &previousButton, "previousStretch" },
        { &nextButton, "nextStretch" },     { &powerSwitch, "removeBleed" },    { &playOnlyToggle, "playOnly" },
        { &listenButton, "listen" },        { &sensitivitySlider, "sensitivity" },
    };
    // These IDs must stay as they are for the scripts that look the controls up by them.
    for (const auto& [component, id] : ids)
        component->setComponentID (id);

    // Starts in noRecording and runs updateReport once, so the texts and enabled states are right
    // before the first paint.
    reset();
}

BleedPanel::~BleedPanel() = default;

//==============================================================================
BleedSettings BleedPanel::getSettings() const
{
    BleedSettings s;
    s.on = powerSwitch.getToggleState();
    // The slider holds whole percents, so this is a whole number from 0 to 100.
    s.sensitivity = (float) sensitivitySlider.getValue();
    return s;
}

void BleedPanel::setSettings (const BleedSettings& s)
{
    // Both setters skip notifications so that onSwitch and onChange don't fire back into the
    // owner, which is why updateReport is called by hand here.
    powerSwitch.setToggleState (s.on, juce::dontSendNotification);
    sensitivitySlider.setValue (s.sensitivity, juce::dontSendNotification);
    updateReport();
}

void BleedPanel::reset()
{
    state = noRecording;
    // Clearing the name makes the track label read "none chosen".
    otherName.clear();
    profile.reset();
    bleedMap.reset();
    updateReport();
}

void BleedPanel::setOtherTrack (const juce::String& path)
{
    // Dropping the profile and map below keeps a result for an earlier track from showing next to
    // the new name.
    otherName = fileNameOf (path);
    state = path.isNotEmpty() ? trackChosen : noOtherTrack;
    profile.reset();
    bleedMap.reset();
    updateReport();
}

void BleedPanel::setComparing()
{
    state = comparing;
    profile.reset();
    bleedMap.reset();
    updateReport();
}

void BleedPanel::setError (const juce::String& message)
{
    state = failed;
    // errorText is shown only in the failed state. It is kept when another state follows, but
    // nothing reads it there.
    errorText = message;
    profile.reset();
    bleedMap.reset();
    updateReport();
}

void BleedPanel::setProfile (std::shared_ptr<const vellora::BleedProfile> newProfile)
{
    // The map is left as it is. A null profile reads as "no leak" in describeResult.
    state = result;
    profile = std::move (newProfile);
    updateReport();
}

void BleedPanel::setMap (std::shared_ptr<const vellora::BleedMap> map, double rate)
{
    bleedMap = std::move (map);
    // The rate turns the map's sample positions into seconds in describeResult; it is 48000 until
    // the first setMap.
    sampleRate = rate;
    updateReport();
}

void BleedPanel::setStep (int index, bool playing)
{
    // An unchanged hint returns early, so repeated calls with the same values don't rebuild every
    // label.
    if (index == stepIndex && playing == stepPlaying)
        return;
    stepIndex = index;
    stepPlaying = playing;
    updateReport();
}

void BleedPanel::turnListenOff()
{
    // Only the toggle state changes; onListen isn't called.
    listenButton.setToggleState (false, juce::dontSendNotification);
}

void BleedPanel::turnPlayOnlyOff()
{
    playOnlyToggle.setToggleState (false, juce::dontSendNotification);
}

int BleedPanel::stretchCount() const noexcept
{
    // With no map the count is 0, and updateReport then disables the listen, play-only and step
    // controls.
    return bleedMap != nullptr ? (int) bleedMap->stretches.size() : 0;
}

bool BleedPanel::profileFound() const noexcept
{
    // A null profile and one not marked valid both count as nothing found.
    return profile != nullptr && profile->valid;
}

//==============================================================================
juce::String BleedPanel::formatDuration (double seconds)
{
    // Non-finite input reads as 0 s, and the value is clamped to 0..1e9 before rounding. For
    // example, 59.6 rounds to 60, which is not below 60, so it becomes 60/60 = 1 and 60%60 = 0
    // padded to "00", giving "1:00"; 125.4 gives "2:05".
    const auto s = std::isfinite (seconds) ? std::llround (std::clamp (seconds, 0.0, longestSeconds)) : 0LL;
    if (s < 60)
        return juce::String (s) + " s";
    // Minutes have no cap, so an hour reads "60:00".
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}

juce::String BleedPanel::describeResult() const
{
    // In the result state the profile may be null; the count shown is then 0.
    if (! profileFound())
        return "They don't leak into this track (not clearly enough\nto remove safely). Compared "
             + juce::String (profile != nullptr ? (juce::int64) profile->windowCount : 0) + " places where they talk.";

    const auto delay = (double) profile->delaySeconds;
    // A delay of 0.003 s is under 0.005 and reads "in step"; 0.25 reads "0.25 s later"; -0.35
    // reads "0.35 s earlier", since only the sign picks the word.
    const juce::String when = std::abs (delay) < inStepSeconds
                                ? juce::String ("in step with their track")
                                : juce::String (std::abs (delay), 2) + " s " + (delay > 0.0 ? "later" : "earlier")
                                      + " than in their track";
    // leakDb is negated and rounded, so a leak measured at -23.6 dB reads "about 24 dB down".
    auto text = "They leak in about " + juce::String (std::lround (-(double) profile->leakDb)) + " dB down, " + when
              + ".\n";

    const auto n = stretchCount();
    if (n == 0)
        return text + "Nothing to remove at this sensitivity.";

    double total = 0.0;
    // Each stretch is a start and end sample position. Its length is divided by sampleRate and
    // added, so two stretches of 24000 samples at 48000 Hz make 1 s.
    for (const auto& [start, end] : bleedMap->stretches)
        total += (double) (end - start) / sampleRate;
    return text + "Found " + juce::String (n) + (n == 1 ? " stretch" : " stretches") + " (" + formatDuration (total)
         + " in all), marked in blue\nalong the top. Step through them and listen.";
}

void BleedPanel::updateReport()
{
    const auto n = stretchCount();

    trackLabel.setText ("Other speaker: " + (otherName.isNotEmpty() ? otherName : juce::String ("none chosen")),
                        juce::dontSendNotification);
    // The tooltip holds the full name, because the label cuts a long one rather than squeezing it.
    trackLabel.setTooltip (otherName);

    juce::String report;
    // Every State value has a case; trackChosen shows the same text as comparing.
    switch (state)
    {
        case noRecording:
            report = "Open a recording to look for the other speaker\nleaking into it.";
            break;
        case noOtherTrack:
            report = "Choose the other speaker's own track from the same\nsession. Vellora compares the two and finds "
                     "where\nthey leak into this one (through headphones or the room).";
            break;
        case trackChosen:
        case comparing:
            report = "Comparing the two tracks...";
            break;
        case failed:
            report = errorText;
            break;
        case result:
            report = describeResult();
            break;
    }
    reportLabel.setText (report, juce::dontSendNotification);

    juce::String step;
    if (n > 0)
    {
        // A stepIndex of -1 means the playhead is past the last stretch. Otherwise the number is
        // one-based: index 2 of 5 reads "Bleed 3 of 5" inside the stretch and "Next: 3 of 5"
        // before it.
        if (stepIndex < 0)
            step = "After the last of " + juce::String (n);
        else if (stepPlaying)
            step = "Bleed " + juce::String (stepIndex + 1) + " of " + juce::String (n);
        else
            step = "Next: " + juce::String (stepIndex + 1) + " of " + juce::String (n);
    }
    stepLabel.setText (step, juce::dontSendNotification);
    // The hint turns the bleed colour only while the playhead is inside a stretch.
    stepLabel.setColour (juce::Label::textColourId, juce::Colour (stepPlaying ? palette::bleed : palette::dimText));

    // With no stretches the switch can still be turned off, but not on.
    powerSwitch.setEnabled (n > 0 || powerSwitch.getToggleState());
    for (juce::Button* b : { (juce::Button*) &listenButton, (juce::Button*) &playOnlyToggle,
                             (juce::Button*) &previousButton, (juce::Button*) &nextButton })
        b->setEnabled (n > 0);
    // With nothing to play, both toggles are released without notifying the owner.
    if (n == 0)
    {
        turnListenOff();
        turnPlayOnlyOff();
    }
    // Sensitivity can be moved only once a valid profile is in; in every other state it is greyed
    // out.
    sensitivitySlider.setEnabled (state == result && profileFound());
    // "Choose..." works in every state except noRecording, including while comparing and after a
    // failure.
    chooseButton.setEnabled (state != noRecording);
}

juce::String BleedPanel::getRowStatus() const
{
    switch (state)
    {
        case trackChosen:
        case comparing:
            return "Bleed: comparing...";
        case result:
        {
            const auto n = stretchCount();
            if (n == 0)
                return "Bleed: none";
            return powerSwitch.getToggleState() ? "Bleed: muting " + juce::String (n)
                                                : "Bleed: " + juce::String (n) + " found";
        }
        case noRecording:
        case noOtherTrack:
        case failed:
            break;
    }
    // noRecording, noOtherTrack and failed all reach this plain text.
    return "Bleed...";
}

juce::String BleedPanel::getDockStatus() const
{
    switch (state)
    {
        case noRecording:
            return "Speaker bleed";
        case noOtherTrack:
            return "Speaker bleed: choose the other speaker's track to compare with";
        case trackChosen:
        case comparing:
            // Only the result state gets past this switch; all the others return from it.
            return "Comparing with " + otherName + "...";
        case failed:
            return "Speaker bleed: " + errorText;
        case result:
            break;
    }

    const auto n = stretchCount();
    // A null or invalid profile, and a valid one with no stretches at this sensitivity, are all
    // worded the same way.
    if (! profileFound() || n == 0)
        return otherName + " doesn't leak into this track";
    const auto on = powerSwitch.getToggleState();
    // With n = 1 and the switch off, this reads "Found 1 stretch of guest.wav leaking in, not
    // removed"; with n = 3 and the switch on, "Muting 3 stretches of guest.wav leaking in".
    return juce::String (on ? "Muting " : "Found ") + juce::String (n) + " stretch" + (n == 1 ? "" : "es") + " of "
         + otherName + " leaking in" + (on ? "" : ", not removed");
}

//==============================================================================
void BleedPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
    g.setColour (juce::Colour (palette::border));
    // The border colour set just above is the one the frame is drawn in.
    drawPanelFrame (g, getLocalBounds());
}

void BleedPanel::resized()
{
    // All geometry comes from layoutBleedPanel; this method only hands each rectangle to its
    // control.
    const auto l = layoutBleedPanel (getLocalBounds());
    layoutHeaderRow (l.header, headingLabel, powerSwitch, &listenButton, nullptr);
    trackLabel.setBounds (l.trackLabel);
    chooseButton.setBounds (l.choose);
    reportLabel.setBounds (l.report);
    previousButton.setBounds (l.previous);
    stepLabel.setBounds (l.stepLabel);
    nextButton.setBounds (l.next);
    playOnlyToggle.setBounds (l.playOnly);
    sliderLabel.setBounds (l.sliderLabel);
    sensitivitySlider.setBounds (l.slider);
    changesLabel.setBounds (l.changes);
}
