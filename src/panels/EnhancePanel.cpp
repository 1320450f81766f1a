/*
 * Shows the Enhance controls: an Enhance button and a Put back button, a Strength slider, and
 * level sliders for the voice, background and music tracks, with headphones on the last two. Level
 * moves reach the owner at once through onLevelsChanged. Strength moves are held back by a timer
 * until they settle and no mouse button is down, then reported through onStrengthChanged. The
 * owner drives the panel through setters that don't send notifications. setMusicState decides
 * whether the music slider or a line of text fills the music row, and lays the panel out again.
 */
#include "panels/EnhancePanel.h"

#include "panels/EnhancePanelLayout.h"
#include "ui/Palette.h"
#include "ui/PanelControls.h"
#include "ui/PanelFrame.h"

namespace palette = vellora::ui::palette;

namespace
{
constexpr float titleFontHeight = 18.0f, labelFontHeight = 15.0f, noteFontHeight = 14.0f;
constexpr int textBoxWidth = 74, textBoxHeight = 24;

// A strength change waits this long for the next one; a held mouse button
// looks again after the shorter wait.
constexpr int settleMs = 350, mouseHeldRecheckMs = 200;

// An empty std::function is skipped, so any callback the owner hasn't set is simply ignored.
void call (const std::function<void()>& f)
{
    if (f != nullptr)
        f();
}

void setUpText (juce::Label& label, float height, bool bold, juce::uint32 colour,
                juce::Justification justification, bool wrap)
{
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setJustificationType (justification);
    // The "wrap" value is only stored in the label's properties; this helper sets no wrapping
    // itself.
    label.getProperties().set ("wrap", wrap);
}
} // namespace

EnhancePanel::EnhancePanel()
{
    titleLabel.setText ("Enhance", juce::dontSendNotification);
    setUpText (titleLabel, titleFontHeight, true, palette::text, juce::Justification::centredLeft, false);
    addAndMakeVisible (titleLabel);

    setUpText (statusLabel, labelFontHeight, false, palette::dimText, juce::Justification::topLeft, true);
    addAndMakeVisible (statusLabel);

    tracksLabel.setText ("Tracks", juce::dontSendNotification);
    setUpText (tracksLabel, labelFontHeight, true, palette::text, juce::Justification::centredLeft, false);
    addAndMakeVisible (tracksLabel);

    noteLabel.setText ("Uses the tools in this list, so nothing is hidden: open any of them to see what Enhance "
                       "chose and change it.", juce::dontSendNotification);
    setUpText (noteLabel, noteFontHeight, false, palette::dimText, juce::Justification::topLeft, true);
    addAndMakeVisible (noteLabel);

    enhanceButton.setTooltip ("Turn on every tool, set from what was found in this recording, at the Strength "
                              "below. Each tool can still be opened and adjusted (or turned off) afterwards; Undo "
                              "or Put back returns them.");
    enhanceButton.onClick = [this] { call (onEnhance); };
    // Both buttons start disabled until the owner calls setEnhanceEnabled or setPutBackEnabled.
    enhanceButton.setEnabled (false);
    addAndMakeVisible (enhanceButton);

    putBackButton.setTooltip ("Put every tool back as it was before Enhance");
    putBackButton.onClick = [this] { call (onPutBack); };
    putBackButton.setEnabled (false);
    addAndMakeVisible (putBackButton);

    // Strength is the only slider added with isTrackLevel false, so it alone goes through the
    // settling timer.
    addPercentSlider (strengthSlider, strengthLabel, "Strength", 100.0,
                      "How much the voice is fixed and shaped: plosives, sibilance, EQ, compressor and tone. Less if "
                      "it sounds processed or too coloured. Sets the tools again when moved (after Enhance).", false);
    addPercentSlider (voiceSlider, voiceLabel, "Voice", 100.0,
                      "The voice track's level: the voice as the tools leave it (cleaned and shaped).", true);
    addPercentSlider (backgroundSlider, backgroundLabel, "Background", 0.0,
                      "The background track's level: exactly what the clean-up tools take out (noise, the room's "
                      "echo, hum, the other speaker's bleed, clicks, breaths, the plosive thumps and the loudest of "
                      "the \"s\"). 0 leaves it out; 100 puts it all back as recorded. A little (10-30 %) keeps the "
                      "room natural.", true);
    addPercentSlider (musicSlider, musicLabel, "Music", 100.0,
                      "The music track's level: music under and between the words (what repeats: beats, chords, "
                      "loops), found without the voice. 100 leaves it as it is; less turns it down under the voice; "
                      "0 takes it out. Only the voice is EQ'd, compressed and coloured.", true);

    vellora::ui::setUpHeadphones (backgroundListen,
                                  "Play only the background track: everything the clean-up tools take out, with "
                                  "every tool as set. There should be no words in it; if there are, turn the tool "
                                  "that takes them down (its own headphones show which).");
    backgroundListen.onClick = [this] { call (onListenBackground); };
    addAndMakeVisible (backgroundListen);

    vellora::ui::setUpHeadphones (musicListen,
                                  "Play only the music track. There should be no words in it; if there are, turn it up "
                                  "rather than down (or leave it at 100 %).");
    musicListen.onClick = [this] { call (onListenMusic); };
    addAndMakeVisible (musicListen);

    setUpText (musicStateLabel, noteFontHeight, false, palette::dimText, juce::Justification::topLeft, true);
    musicStateLabel.setTooltip ("Music is found by what repeats in the pauses (beats, chords, loops) above the "
                                "room's steady noise. Another speaker's bleed doesn't repeat, so it isn't taken for "
                                "music.");
    // The label starts hidden; resized shows it instead of the music slider once it has text.
    addChildComponent (musicStateLabel);

    // The text check in setMusicState lets this first call through even if musicState already
    // holds this value, because the label is still empty.
    setMusicState (noRecording);
}

EnhancePanel::~EnhancePanel()
{
    // The timer is stopped first, so a pending settle can't call back while the panel is being
    // destroyed.
    stopTimer();
}

void EnhancePanel::addPercentSlider (juce::Slider& slider, juce::Label& label, const juce::String& name,
                                     double defaultValue, const juce::String& tooltip, bool isTrackLevel)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setRange (0.0, 100.0, 1.0);
    slider.setTextValueSuffix (" %");
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, textBoxHeight);
    slider.setValue (defaultValue, juce::dontSendNotification);
    slider.setTooltip (tooltip);
    slider.setName (name);

    // Level sliders report every move at once; the Strength slider only marks the time and waits.
    if (isTrackLevel)
        slider.onValueChange = [this] { call (onLevelsChanged); };
    else
        slider.onValueChange = [this] { strengthMoved(); };

    addAndMakeVisible (slider);

    label.setText (name, juce::dontSendNotification);
    setUpText (label, labelFontHeight, false, palette::dimText, juce::Justification::centredLeft, false);
    label.setTooltip (tooltip);
    addAndMakeVisible (label);
}

void EnhancePanel::strengthMoved()
{
    // Each move restarts the wait, and startTimer resets a running timer, so moves closer than 350
    // ms apart are reported once.
    lastStrengthChangeMs = juce::Time::getMillisecondCounter();
    startTimer (settleMs);
}

void EnhancePanel::timerCallback()
{
    // The timer is stopped on every tick and started again only when there is more waiting to do.
    stopTimer();

    // The framework's timer may come early after a restart (it counts from its
    // own last tick), so the wait is measured from the last change itself.
    const auto sinceChange = (int) (juce::Time::getMillisecondCounter() - lastStrengthChangeMs);
    // With a change at 1000 ms and a tick at 1200 ms, sinceChange is 200, so the timer is set
    // again for the remaining 150 ms.
    if (sinceChange < settleMs)
    {
        startTimer (settleMs - sinceChange);
        return;
    }

    // A drag is still going on: look again shortly instead of setting the
    // tools while the user is still choosing.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        startTimer (mouseHeldRecheckMs);
        return;
    }

    // This is reached only after 350 ms without a change and with no mouse button down.
    call (onStrengthChanged);
}

void EnhancePanel::setStrength (float percent)
{
    // No notification is sent, so setting the value from the owner doesn't start the settling
    // timer.
    strengthSlider.setValue (percent, juce::dontSendNotification);
}

void EnhancePanel::setMusicState (int state)
{
    // This returns early only when the state is unchanged and a text is already shown; a state
    // with no text is applied again each time.
    if (state == musicState && musicStateLabel.getText().isNotEmpty())
        return;

    musicState = state;
    // The music controls work only when music was found; otherwise its headphones are also
    // released without notifying the owner.
    const bool musicFound = state == found;
    musicSlider.setEnabled (musicFound);
    musicListen.setEnabled (musicFound);
    if (! musicFound)
        musicListen.setToggleState (false, juce::dontSendNotification);

    // Only listening and noneFound have a text. Found and any other state leave it empty, which
    // shows the music slider instead.
    juce::String text;
    if (state == listening)
        text = "Listening for music...";
    else if (state == noneFound)
        text = "No music found.";
    musicStateLabel.setText (text, juce::dontSendNotification);

    // The layout depends on whether the label has text, so the panel is laid out again after each
    // change.
    resized();
}

void EnhancePanel::setLevels (float voice, float background, float music)
{
    // None of these notify, so onLevelsChanged doesn't fire for values the owner sets.
    voiceSlider.setValue (voice, juce::dontSendNotification);
    backgroundSlider.setValue (background, juce::dontSendNotification);
    musicSlider.setValue (music, juce::dontSendNotification);
}

void EnhancePanel::setStatus (const juce::String& summary, const juce::String& message)
{
    // A non-empty message takes the place of the summary and is drawn in the stronger text colour.
    const bool showMessage = message.isNotEmpty();
    statusLabel.setText (showMessage ? message : summary, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (showMessage ? palette::text : palette::dimText));
}

void EnhancePanel::setEnhanceEnabled (bool enabled) { enhanceButton.setEnabled (enabled); }
void EnhancePanel::setPutBackEnabled (bool enabled) { putBackButton.setEnabled (enabled); }

void EnhancePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (palette::background));
    drawPanelFrame (g, getLocalBounds());
}

void EnhancePanel::resized()
{
    // Music state text takes the music slider's row, so the layout is asked for that case.
    const bool stateShown = musicStateLabel.getText().isNotEmpty();
    const auto l = layoutEnhancePanel (getLocalBounds(), stateShown);

    titleLabel.setBounds (l.title);
    statusLabel.setBounds (l.status);
    enhanceButton.setBounds (l.enhance);
    putBackButton.setBounds (l.putBack);
    tracksLabel.setBounds (l.tracks);
    noteLabel.setBounds (l.note);

    const std::pair<juce::Label*, juce::Slider*> rows[] = {
        { &strengthLabel, &strengthSlider }, { &voiceLabel, &voiceSlider },
        { &backgroundLabel, &backgroundSlider }, { &musicLabel, &musicSlider } };
    // These rows are listed in the same order as the label and slider pairs above, so each pair
    // gets its own rows.
    const EnhancePanelLayout::Row* placed[] = { &l.strength, &l.voice, &l.background, &l.music };

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        rows[i].first->setBounds (placed[i]->label);
        rows[i].second->setBounds (placed[i]->slider);
    }

    backgroundListen.setBounds (l.background.listen);
    musicListen.setBounds (l.music.listen);

    // The music slider and the state label share one place; only one of them is visible at a time.
    musicSlider.setVisible (! stateShown);
    musicStateLabel.setVisible (stateShown);
    musicStateLabel.setBounds (l.musicState);
}
