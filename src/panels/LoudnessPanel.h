#pragma once

#include "analysis/LoudnessMeasurement.h"
#include "model/LoudnessTargets.h"
#include "storage/SettingsFile.h"
#include "panels/LoudnessPresets.h"
#include "ui/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** A loudness figure for the table and the row: "-" for -100 or below (or
    NaN), else the value with one decimal.
*/
juce::String loudnessDbText (float value);

/** The rows of the loudness panel's measurement table, top to bottom. */
enum class LoudnessTableRow
{
    truePeak = 0,
    integrated,
    shortTermMax,
    momentaryMax,
    loudnessRange,
};

/** Whether an After figure meets its target: true on target, false off it,
    nothing where the row has no verdict (the loudness range; a maximum that
    is not the one switched on).
*/
std::optional<bool> loudnessVerdict (LoudnessTableRow row, const LoudnessTargets& targets, float after);

//==============================================================================
/**
    The dock panel of the loudness tool. It holds the delivery targets
    (true-peak ceiling, integrated loudness, an optional short-term or
    momentary maximum, the leveler with its tolerance, the gate, the taming of
    stray loud moments), hands them out as LoudnessTargets, shows a Before /
    After measurement table with green and orange verdicts, and turns loudness
    control on and off with its Render button. Its Preset choice offers four
    delivery standards and the user's own presets, kept in the settings file
    under "loudnessPresets".

    It measures and renders nothing itself: the owner runs the measurements,
    pushes the results in through the setters, asks for the row and summary
    texts, and stores the targets. Every user action is reported through the
    callbacks; a control's change refreshes the panel first, so the owner may
    read it inside the callback. No control takes keyboard focus.

    Message thread only. Not copyable.
*/
class LoudnessPanel : public juce::Component
{
public:
    LoudnessPanel();
    ~LoudnessPanel() override;

    //==============================================================================
    /** A target, the cap, the leveler, the gate or the strays changed. */
    std::function<void()> onChange;
    /** Render was clicked (loudness control turned on or off). */
    std::function<void()> onRender;
    /** Compare was clicked. */
    std::function<void()> onCompare;
    /** The (hidden) close button was clicked. */
    std::function<void()> onClose;

    /** The program's settings file, for the user presets; null until the owner sets it. */
    SettingsFile* settings = nullptr;

    //==============================================================================
    /** The targets the controls show; the leveler's limits at 18 and 12 dB. */
    LoudnessTargets getTargets() const;

    /** Puts targets into the controls without notifications, then refreshes. */
    void setTargets (const LoudnessTargets& targets);

    /** Refreshes the preset choice, what is enabled, the texts and the table. */
    void updateState();

    /** Takes the Before figures: a recording is there; repaints only the table. */
    void setBefore (const vellora::LoudnessMeasurement& before);

    /** Takes the After figures: an estimate (false) or measured on the rendered result (true). */
    void setAfter (const vellora::LoudnessMeasurement& after, bool measuredOnResult);

    /** The saved result is being measured ("Measuring the saved result..."). */
    void setMeasuring (bool isMeasuring);

    /** How many stray moments the leveler turns down; -1 until known. */
    void setStraysDown (int count);

    /** Releases Compare without a notification. */
    void stopComparing();

    /** Forgets that a recording is measured: no Before, no After, not measuring. */
    void clearMeasurements();

    /** True while Compare is down. */
    bool isComparing() const { return compareButton.getToggleState(); }

    /** The strays count last set; -1 when none. */
    int getStraysDown() const noexcept { return straysDown; }

    /** The tool row's text: "Loudness: -16.0 LUFS" while on, "Loudness: now -27.8 LUFS" once measured. */
    juce::String getRowStatus() const;

    /** What loudness control aims at, for the export report and the row's tooltip. */
    juce::String getSummary() const;

    /** The status line's text. */
    juce::String getStatusText() const { return statusLabel.getText(); }

    /** The After column's heading: "After (est.)" while it shows an estimate. */
    juce::String getAfterHeading() const;

    /** The text and colour of a table cell as drawn: Before (column 0) or After (column 1). */
    juce::String getCellText (LoudnessTableRow row, int column) const;
    juce::Colour getCellColour (LoudnessTableRow row, int column) const;

    //==============================================================================
    /** The four delivery presets made from the current targets. */
    std::vector<LoudnessPreset> getBuiltInPresets() const;
    /** The user presets from the settings (none without settings). */
    std::vector<LoudnessPreset> loadPresets() const;
    /** Stores the user presets and saves the settings file at once. */
    void savePresets (const std::vector<LoudnessPreset>& presets);
    /** Refills the preset choice and selects the preset the targets match ("Custom" when none). */
    void updatePresetBox();
    /** The preset choice's handler. */
    void presetChosen();
    /** Puts a preset's targets into the controls (keeping the on flag) and reports a change. */
    void applyPreset (const LoudnessTargets& targets);
    /** The name shown for the current targets: the first equal user preset,
        else a built-in one up to its ":", else "Custom".
    */
    juce::String getPresetName() const;
    /** The end of the Save Preset dialog: result 1 saves the trimmed name (replacing one of the same name). */
    void saveDialogFinished (int result, const juce::String& name);

    /** Item ids of the preset choice. */
    static constexpr int firstUserPresetId = 100, saveItemId = 1000, firstDeleteItemId = 2000;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    void setUpSlider (juce::Slider& slider, double minimum, double maximum, double value, const juce::String& tooltip);
    void paintTable (juce::Graphics&) const;
    int capTypeTextWidth() const;

    juce::Label titleLabel, statusLabel;
    vellora::ui::IconButton closeButton { "Close" };
    juce::Label presetLabel { {}, "Preset" };
    juce::ComboBox presetBox;
    juce::Label truePeakLabel { {}, "True peak [dBTP]" };
    juce::Slider truePeakSlider;
    juce::Label integratedLabel { {}, "Integrated [LUFS]" };
    juce::Slider integratedSlider;
    juce::ToggleButton capTick;
    juce::ComboBox capTypeBox;
    juce::Slider capSlider;
    juce::ToggleButton levelerToggle { "Leveler" };
    juce::ToggleButton gateToggle { "Skip silence (gate)" };
    juce::Label toleranceLabel { {}, "Tolerance [LU]" };
    juce::Slider toleranceSlider;
    juce::ToggleButton straysTick;
    juce::Label straysLabel { {}, "Tame strays [dB]" };
    juce::Slider straysSlider;
    juce::TextButton compareButton { "Compare" };
    juce::TextButton renderButton { "Render" };

    vellora::LoudnessMeasurement before, after;
    bool hasRecording = false, beforeValid = false, afterValid = false, afterMeasuredOnResult = false, measuring = false;
    int straysDown = -1;
    juce::Rectangle<int> tableArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessPanel)
};
