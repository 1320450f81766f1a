#pragma once

#include "analysis/SibilanceMap.h"
#include "model/SibilanceSettings.h"
#include "ui/IconButton.h"
#include "ui/PowerSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/**
    The dock panel of the de-esser. It shows how many harsh "s" sounds
    (sibilants) were marked, lets the user switch their reduction on, step
    through them, listen to them, and set how readily an "s" counts as harsh
    (Sensitivity), how far each is turned down (Reduction) and above which
    frequency the tool listens and works (Above). Detect asks the owner to
    learn where this voice's "s" starts.

    It finds nothing itself: the owner pushes the marks, the progress and the
    step hint in through the setters and reads the settings back. Every user
    action is reported through the callbacks; a slider or the switch rebuilds
    the report first, so the owner may read the panel inside the callback. It
    also words the de-esser's row status for the tool row and the export
    report. No control takes keyboard focus.

    Message thread only. Not copyable.
*/
class SibilancePanel : public juce::Component
{
public:
    SibilancePanel();
    ~SibilancePanel() override;

    //==============================================================================
    /** A slider moved (after the report was rebuilt). */
    std::function<void()> onChange;
    /** "Reduce sibilance" was toggled (after the report was rebuilt). */
    std::function<void()> onSwitch;
    /** The headphones were clicked; their toggle state is already the new one. */
    std::function<void()> onListen;
    /** "Play only these" was clicked. */
    std::function<void()> onPlayMarked;
    /** Detect was clicked. */
    std::function<void()> onDetect;
    /** A step button was clicked: -1 the sibilant before the playhead, +1 the next. */
    std::function<void (int step)> onStep;
    /** The (never shown) close button was clicked. */
    std::function<void()> onClose;

    //==============================================================================
    /** The settings the controls show: the switch, Sensitivity %, Reduction dB
        and Above in Hz (the slider's kHz x 1000).
    */
    SibilanceSettings getSettings() const;

    /** Puts settings into the controls without notifications, limited to the
        sliders' ranges and snapped to their steps, then rebuilds the report.
    */
    void setSettings (const SibilanceSettings& settings);

    /** Takes the marks (may be null), the rate of their positions and whether a
        recording is open. The headphones and "Play only these" are enabled
        exactly when a recording is open and there is a mark; otherwise both
        are released without a notification. Then rebuilds the report.
    */
    void setResult (std::shared_ptr<const vellora::SibilanceMap> map, double sampleRate, bool hasRecording);

    /** While above 0, the sibilants are being found above this frequency (Hz). */
    void setFinding (double hz);

    /** The step hint: the next sibilant after the playhead (-1 after the last)
        and whether the playhead is in it. Rebuilds the report when it changed.
    */
    void setStep (int index, bool playing);

    /** Detect is disabled while busy and its note reads "Listening to the "s"
        sounds..."; otherwise the note shows the text, or the invitation to
        find where the voice's "s" sits when the text is empty.
    */
    void setDetectBusy (const juce::String& text, bool busy);

    /** Releases the headphones without a notification. */
    void turnListenOff();
    /** Releases "Play only these" without a notification. */
    void turnPlayOnlyOff();

    /** True while the headphones are down. */
    bool isListening() const { return listenButton.getToggleState(); }
    /** True while "Play only these" is down. */
    bool isPlayingOnlyMarks() const { return playOnlyToggle.getToggleState(); }

    /** The marks the panel shows; null when none. */
    const std::shared_ptr<const vellora::SibilanceMap>& getMap() const noexcept { return map; }
    /** The frequency the sibilants are being found above; 0 when not. */
    double getFindingHz() const noexcept { return findingHz; }
    /** The step hint's index (-1 after the last). */
    int getStepIndex() const noexcept { return stepIndex; }
    /** The step hint's flag: the playhead is in the sibilant. */
    bool isStepPlaying() const noexcept { return stepPlaying; }

    /** Rebuilds the status, step and changes texts and what the step buttons allow. */
    void updateReport();

    /** The de-esser in a line, for its tool row and the export report:
        "Turning 12 sibilants down -3.0 to -8.0 dB (-5.6 on average) above 5.0 kHz",
        "Found 12 sibilants, not reduced", "No harsh sibilants found",
        "Sibilance: finding..." or "Sibilance".
    */
    juce::String getRowStatus() const;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    int markCount() const noexcept;
    void setUpSlider (juce::Slider& slider, juce::Label& label, const juce::String& name, double minimum, double maximum,
                      double step, double value, const juce::String& tooltip);

    std::shared_ptr<const vellora::SibilanceMap> map;
    double sampleRate = 48000.0;
    bool hasRecording = false;
    double findingHz = 0.0;
    int stepIndex = -1;
    bool stepPlaying = false;

    juce::Label headingLabel, statusLabel, stepLabel, changesLabel;
    juce::Label sensitivityLabel, reductionLabel, aboveLabel;
    vellora::ui::IconButton closeButton { "Close" };
    vellora::ui::IconButton previousButton { "Previous sibilant" }, nextButton { "Next sibilant" };
    vellora::ui::PowerSwitch powerSwitch { "Reduce sibilance" };
    juce::ToggleButton playOnlyToggle { "Play only these" };
    juce::TextButton detectButton { "Detect" };
    juce::Label detectNote;
    vellora::ui::IconButton listenButton { "Listen" };
    juce::Slider sensitivitySlider, reductionSlider, aboveSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SibilancePanel)
};
