#pragma once

#include "analysis/CleanupFeatures.h"
#include "model/CleanToolSettings.h"
#include "model/ToolInfo.h"
#include "ui/IconButton.h"
#include "ui/PowerSwitch.h"
#include "repair/VoiceToolView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

//==============================================================================
/**
    The dock panel of one clean tool (clicks, plosives, noise, reverb, breaths,
    EQ, compressor, tone, EQ fixes, boxiness or consonants), built from that
    tool's descriptor: heading, power switch and headphones; a paragraph on
    what was found; for tools that mark events, previous / next and "Play only
    these"; the tool's slider rows; and what the tool changes.

    It finds nothing itself: the owner pushes the result in (`setResult`,
    `setStep`) and moves whole settings blocks in and out (`setSettings`,
    `getSettings`). Every user action is reported through a callback, after
    the panel's own texts were rebuilt, so the owner may read the panel inside
    it. It words the tool's short row status and its longer dock status.

    Kinds 5 to 8 (EQ, compressor, tone, EQ fixes) are driven by a detail view
    of their own; without it their slider rows and changes text stay hidden.
    No control takes keyboard focus, so the window's shortcuts keep working
    while the user works in a panel.

    Message thread only. Not copyable.
*/
class CleanupPanel : public juce::Component
{
public:
    /** One marked stretch: [start, end) in samples of the recording. */
    using Mark = std::pair<std::int64_t, std::int64_t>;

    /** @param kind  the clean tool id, 0 to 10 */
    explicit CleanupPanel (std::int32_t kind);
    ~CleanupPanel() override;

    //==============================================================================
    /** A slider moved. */
    std::function<void()> onChange;
    /** The power switch or the extra toggle was clicked. */
    std::function<void()> onSwitch;
    /** The headphones were clicked; their toggle state is already the new one. */
    std::function<void()> onListen;
    /** "Play only these" was clicked; its toggle state is already the new one. */
    std::function<void()> onPlayOnly;
    /** A step button was clicked: -1 the mark before the playhead, +1 the next. */
    std::function<void (int direction)> onStep;
    /** The (never shown) Close button was clicked. */
    std::function<void()> onClose;

    //==============================================================================
    /** The tool's descriptor. */
    const ToolInfo& getInfo() const noexcept { return *info; }
    /** The clean tool id. */
    std::int32_t getKind() const noexcept { return info->kind; }

    /** The settings block the controls hold: the switch, the rows' values as
        A, B and C (a number without a row keeps the kind's default), the extra
        toggle, and the Manual flag and Values last put in.
    */
    CleanToolSettings getSettings() const;

    /** Puts a settings block into the controls without any callback. Row
        values are limited to the row's range and snapped to its step, so a
        following getSettings returns what the rows show. Rebuilds the texts.
    */
    void setSettings (const CleanToolSettings& settings);

    /** Takes what the owner knows of the tool's result.

        @param hasRecording  a recording is open for the tool
        @param isBusy        its detection is running
        @param marks         the marked stretches, copied; null when the tool has no list (yet)
        @param rate          rate of the marks' positions, Hz (48000 when not above 0)
        @param isReady       the result is usable: enables the headphones
        @param noteText      what the analysis found, in words

        The headphones are released without a notification when not ready.
        "Play only these" is shown for tools with marks and enabled exactly when
        a recording is open and the list holds a mark; otherwise released.
    */
    void setResult (bool hasRecording, bool isBusy, const std::vector<Mark>* marks, double rate, bool isReady,
                    const juce::String& noteText);

    /** The step hint: the next mark after the playhead (-1 after the last) and
        whether the playhead is in it. Rebuilds the texts only when it changed.
    */
    void setStep (int index, bool playing);

    /** Gives the third row, at its lowest value, a text of its own ("Auto",
        "Auto 150 Hz"). Does nothing on a panel with fewer than three rows.
    */
    void setAutoValueText (const juce::String& text);

    /** Hands the recording's clean-up analysis (may be null) to the voice
        tools' detail view; does nothing for a tool without one.
    */
    void setLevels (std::shared_ptr<const vellora::CleanupFeatures> features);

    /** The detail view of a voice tool (kinds 5 to 8); null for the others. */
    VoiceToolView* getView() noexcept { return view.get(); }

    /** Releases the headphones without a notification. */
    void turnListenOff();
    /** Releases "Play only these" without a notification. */
    void turnPlayOnlyOff();

    /** True while the headphones are down. */
    bool isListening() const { return listenButton.getToggleState(); }
    /** True while "Play only these" is down. */
    bool isPlayingOnlyMarks() const { return playOnlyToggle.getToggleState(); }
    /** The headphones button, for the owner's exclusivity rules. */
    juce::Button& getListenButton() noexcept { return listenButton; }
    /** The "Play only these" toggle, for the owner's exclusivity rules. */
    juce::Button& getPlayOnlyToggle() noexcept { return playOnlyToggle; }

    /** The marks last given; null when no list was given. */
    const std::vector<Mark>* getMarks() const noexcept { return marksGiven ? &marks : nullptr; }
    /** The step hint's index (-1 after the last). */
    int getStepIndex() const noexcept { return stepIndex; }
    /** The step hint's flag: the playhead is in the mark. */
    bool isStepPlaying() const noexcept { return stepPlaying; }
    /** The result is usable (as last given). */
    bool isReady() const noexcept { return ready; }

    //==============================================================================
    /** True while the tool changes the sound: switched on, a recording open and
        its detection done; then a tool with marks needs at least one mark, any
        other tool a usable result.
    */
    bool isActive() const;

    /** The tool row's short text: "Clicks...", "Clicks: 12 found",
        "Clicks: repairing 12", "Noise: on", "Noise: off".
    */
    juce::String getRowStatus() const;

    /** The tool's line in the dock and the export report: "Repairing 12 clicks",
        "Found 12 clicks, left as they are", "Reducing noise by up to 10.0 dB",
        "EQ applied, 100 %" and so on.
    */
    juce::String getDockStatus() const;

    /** Rebuilds the status and step texts and what the step buttons allow. */
    void updateStepText();

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    struct SliderRow;

    int markCount() const noexcept;
    bool hasView() const noexcept;
    void refreshView();
    juce::String pluralFor (int n) const;
    juce::String settingsWithoutEffectText() const;

    const ToolInfo* info;
    bool hasResult = false, busy = false, ready = false;
    std::vector<Mark> marks;
    bool marksGiven = false;
    double sampleRate = 48000.0;
    juce::String note;
    int stepIndex = -1;
    bool stepPlaying = false;

    juce::Label headingLabel, statusLabel, stepLabel, changesLabel;
    vellora::ui::IconButton closeButton { "Close" };
    vellora::ui::IconButton previousButton { "Previous mark" }, nextButton { "Next mark" };
    vellora::ui::IconButton listenButton { "Listen" };
    vellora::ui::PowerSwitch powerSwitch;
    juce::ToggleButton optionToggle;
    juce::ToggleButton playOnlyToggle { "Play only these" };
    std::vector<std::unique_ptr<SliderRow>> rows;

    bool manual = false;
    std::array<float, CleanToolSettings::numValues> values {};
    std::unique_ptr<VoiceToolView> view; // last, so that it goes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CleanupPanel)
};
