#pragma once

#include "ui/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    The dock panel of Enhance: an Enhance button that turns the repair tools on
    at the chosen Strength, Put back, the Strength slider, and the Voice,
    Background and Music track levels with headphones for the last two.

    It holds no project data: the owner sets its texts and states and reads its
    sliders and headphone buttons; every user action comes out through the
    callbacks (one that is not set is skipped). Strength changes are held back
    until a drag has ended and 350 ms have passed since the last change, so the
    tools are set again once per gesture, not once per pixel.

    Message thread only. Not copyable.
*/
class EnhancePanel : public juce::Component,
                     private juce::Timer
{
public:
    EnhancePanel();
    ~EnhancePanel() override;

    //==============================================================================
    std::function<void()> onEnhance;          /**< Enhance was clicked. */
    std::function<void()> onPutBack;          /**< Put back was clicked. */
    std::function<void()> onStrengthChanged;  /**< The Strength settled after a change. */
    std::function<void()> onLevelsChanged;    /**< A track level moved. */
    std::function<void()> onListenBackground; /**< The background headphones were clicked. */
    std::function<void()> onListenMusic;      /**< The music headphones were clicked. */

    /** Music states for setMusicState(). */
    enum MusicState
    {
        noRecording = 0,
        listening = 1,
        noneFound = 2,
        found = 3,
    };

    //==============================================================================
    /** Sets the Strength slider without notification, percent. */
    void setStrength (float percent);

    /** Shows what the music detection knows: the Music slider and its
        headphones work only once music was found; in any other state the
        headphones are switched off without notification.
    */
    void setMusicState (int state);

    /** The current music state. */
    int getMusicState() const noexcept { return musicState; }

    /** Sets the three track sliders without notification, percent. */
    void setLevels (float voice, float background, float music);

    /** Shows the message when there is one, else the summary of what was found. */
    void setStatus (const juce::String& summary, const juce::String& message);

    void setEnhanceEnabled (bool enabled);
    void setPutBackEnabled (bool enabled);

    //==============================================================================
    juce::Slider strengthSlider, voiceSlider, backgroundSlider, musicSlider;
    vellora::ui::IconButton backgroundListen { "backgroundListen" }, musicListen { "musicListen" };
    juce::TextButton enhanceButton { "Enhance" }, putBackButton { "Put back" };
    juce::Label statusLabel, musicStateLabel;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void addPercentSlider (juce::Slider& slider, juce::Label& label, const juce::String& name, double defaultValue,
                           const juce::String& tooltip, bool isTrackLevel);
    void strengthMoved();
    void timerCallback() override;

    juce::Label titleLabel, strengthLabel, tracksLabel, voiceLabel, backgroundLabel, musicLabel, noteLabel;
    int musicState = noRecording;
    juce::uint32 lastStrengthChangeMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnhancePanel)
};
