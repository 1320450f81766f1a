#pragma once

#include "model/BleedSettings.h"
#include "ui/IconButton.h"
#include "ui/PowerSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vellora
{
struct BleedProfile;
struct BleedMap;
} // namespace vellora

//==============================================================================
/**
    The dock panel of the speaker-bleed tool. In a recording made with one
    track per speaker, each track also carries the other speaker faintly. The
    user picks the other speaker's track; the owner compares the two and hands
    in the measured leak and the stretches where only the leak is heard. The
    panel says what was found, lets the user switch muting of those stretches
    on ("Remove bleed"), step through them, listen to them, and set how much
    louder than the leak this speaker must be to count as talking
    (Sensitivity).

    It finds nothing itself: the owner drives it through the setters and reads
    the settings back. Every user action is reported through the callbacks; the
    switch and the slider rebuild the report first, so the owner may read the
    panel inside the callback. It also words the tool's row status and dock
    status. No control takes keyboard focus.

    Message thread only. Not copyable.
*/
class BleedPanel : public juce::Component
{
public:
    BleedPanel();
    ~BleedPanel() override;

    //==============================================================================
    /** "Choose..." was clicked. */
    std::function<void()> onChooseTrack;
    /** The Sensitivity slider moved (after the report was rebuilt). */
    std::function<void()> onChange;
    /** "Remove bleed" was toggled (after the report was rebuilt). */
    std::function<void()> onSwitch;
    /** The headphones were clicked; their toggle state is already the new one. */
    std::function<void()> onListen;
    /** "Play only these" was clicked. */
    std::function<void()> onPlayMarked;
    /** A step button was clicked: -1 the stretch before the playhead, +1 the next. */
    std::function<void (int step)> onStep;
    /** The (never shown) close button was clicked. */
    std::function<void()> onClose;

    //==============================================================================
    /** What the report shows. */
    enum State
    {
        noRecording = 0,    /**< Nothing is open. */
        noOtherTrack = 1,   /**< No other speaker's track is known. */
        trackChosen = 2,    /**< A track is known, not yet compared. */
        comparing = 3,      /**< The two tracks are being compared. */
        failed = 4,         /**< The comparison could not be made. */
        result = 5,         /**< The comparison's outcome is in. */
    };

    //==============================================================================
    /** The switch and the Sensitivity slider (percent). */
    BleedSettings getSettings() const;

    /** Puts settings into the switch and the slider without notifications
        (the sensitivity limited to 0..100 and snapped to whole percent), then
        rebuilds the report.
    */
    void setSettings (const BleedSettings& settings);

    /** No recording: state 0, no other track, no profile or map. */
    void reset();

    /** The other speaker's track by its full path: state 2, or 1 when the path
        is empty. The profile and map are dropped.
    */
    void setOtherTrack (const juce::String& path);

    /** The tracks are being compared: state 3; the profile and map are dropped. */
    void setComparing();

    /** The comparison failed with this message: state 4; the profile and map are dropped. */
    void setError (const juce::String& message);

    /** The comparison's outcome: state 5 (the profile may be null). */
    void setProfile (std::shared_ptr<const vellora::BleedProfile> profile);

    /** The stretches to mute (may be null) and the rate of their sample
        positions, Hz; the state stays as it is.
    */
    void setMap (std::shared_ptr<const vellora::BleedMap> map, double sampleRate);

    /** The step hint: the next stretch after the playhead (-1 after the last)
        and whether the playhead is in it. Rebuilds the report when it changed.
    */
    void setStep (int index, bool playing);

    /** Releases the headphones without a notification. */
    void turnListenOff();
    /** Releases "Play only these" without a notification. */
    void turnPlayOnlyOff();

    /** True while the headphones are down. */
    bool isListening() const { return listenButton.getToggleState(); }
    /** True while "Play only these" is down. */
    bool isPlayingOnlyMarks() const { return playOnlyToggle.getToggleState(); }

    /** The report's state. */
    State getState() const noexcept { return state; }
    /** The file name of the other speaker's track; empty when none. */
    const juce::String& getOtherName() const noexcept { return otherName; }
    /** The measured leak; null when none. */
    const std::shared_ptr<const vellora::BleedProfile>& getProfile() const noexcept { return profile; }
    /** The stretches the panel shows; null when none. */
    const std::shared_ptr<const vellora::BleedMap>& getMap() const noexcept { return bleedMap; }
    /** The step hint's index (-1 after the last). */
    int getStepIndex() const noexcept { return stepIndex; }
    /** The step hint's flag: the playhead is in the stretch. */
    bool isStepPlaying() const noexcept { return stepPlaying; }

    /** Rebuilds the track, report and step texts and what each control allows. */
    void updateReport();

    /** The tool in a few words for its row: "Bleed...", "Bleed: comparing...",
        "Bleed: muting 5", "Bleed: 5 found" or "Bleed: none".
    */
    juce::String getRowStatus() const;

    /** The tool in a line for the dock and the export report, such as
        "Found 3 stretches of guest.wav leaking in, not removed".
    */
    juce::String getDockStatus() const;

    /** A total length of stretches as the report words it: whole seconds
        below a minute ("42 s"), else minutes and two-digit seconds ("1:05");
        rounded to the nearest second first (59.6 s reads "1:00").
    */
    static juce::String formatDuration (double seconds);

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    int stretchCount() const noexcept;
    bool profileFound() const noexcept;
    juce::String describeResult() const;

    State state = noRecording;
    juce::String otherName, errorText;
    std::shared_ptr<const vellora::BleedProfile> profile;
    std::shared_ptr<const vellora::BleedMap> bleedMap;
    double sampleRate = 48000.0;
    int stepIndex = -1;
    bool stepPlaying = false;

    juce::Label headingLabel, trackLabel, reportLabel, stepLabel, changesLabel, sliderLabel;
    vellora::ui::IconButton closeButton { "Close" };
    juce::TextButton chooseButton { "Choose..." };
    vellora::ui::IconButton previousButton { "Previous stretch" }, nextButton { "Next stretch" };
    vellora::ui::PowerSwitch powerSwitch { "Remove bleed" };
    juce::ToggleButton playOnlyToggle { "Play only these" };
    vellora::ui::IconButton listenButton { "Listen" };
    juce::Slider sensitivitySlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BleedPanel)
};
