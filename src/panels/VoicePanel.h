#pragma once

#include "analysis/CleanupFeatures.h"
#include "analysis/VoiceType.h"
#include "panels/VoiceBandMarks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The voice types' names as the voice panel shows them: index 0 "Detected"
    (Auto), then "Bass", "Baritone", "Tenor", "Alto", "Mezzo-soprano", "Soprano".
*/
inline constexpr std::array<const char*, 7> voiceTypeNames { "Detected", "Bass", "Baritone", "Tenor",
                                                             "Alto", "Mezzo-soprano", "Soprano" };

/** The name of voice type 0 to 6 from voiceTypeNames; an empty text outside that. */
juce::String voiceTypeName (int type);

//==============================================================================
/**
    The dock panel that shows what the clean-up analysis learned about the
    voice: its pitch range, its formants (the throat and mouth's resonances),
    the voice type the classification gives and how sure it is, and a chart of
    the voice's and the room's long-term spectra with the bands of the plosive,
    consonant and sibilance tools. Six buttons pick a voice type by hand for
    every tool, Auto goes back to the classified one.

    The panel works out only the pitch range and the verdict; the analysis,
    the picked type and the tools' bands come from the owner through
    setResult(). A click is reported through onVoicePicked after the panel has
    shown it. No control takes keyboard focus.

    Message thread only. Not copyable.
*/
class VoicePanel : public juce::Component
{
public:
    VoicePanel();
    ~VoicePanel() override;

    /** A frequency as this panel writes it: under 1000 Hz the whole number of
        Hz (999.6 gives "1000 Hz"), from 1000 Hz kHz with one decimal under
        10 kHz ("2.5 kHz") and as a plain number from there ("12 kHz").
    */
    static juce::String Hz (double hz);

    //==============================================================================
    /** Auto (0) or a type button (1 to 6) was clicked; the panel shows the pick already. */
    std::function<void (int voiceType)> onVoicePicked;

    /** Takes a new analysis (may be null), whether it is still being made, the
        voice type picked by hand (0 Auto) and the tools' bands; works out the
        pitch range (with at least 20 voiced frames) and the verdict, rebuilds
        the texts and repaints.
    */
    void setResult (std::shared_ptr<const vellora::CleanupFeatures> features, bool analysing, int picked,
                    VoiceBandMarks marks);

    /** The text of the voice's tool row: the picked type's name, or the
        classified type + "?" when unsure + " (Auto)", or "listening..." while
        analysing, else "Auto".
    */
    juce::String getAutoLabel() const;

    /** Rebuilds the buttons' texts and states and the three lines. */
    void updateReport();

    /** The voice type shown as picked: 0 Auto, 1 to 6. */
    int getPicked() const noexcept { return picked; }
    /** The lower end of the pitch range (10th percentile of the voiced frames), Hz; 0 when unknown. */
    float getPitchLow() const noexcept { return pitchLow; }
    /** The upper end of the pitch range (90th percentile), Hz; 0 when unknown. */
    float getPitchHigh() const noexcept { return pitchHigh; }
    /** What the classification made of the voice. */
    vellora::VoiceVerdict getVerdict() const noexcept { return verdict; }
    /** Where the chart is drawn, in the panel's coordinates. */
    juce::Rectangle<int> getChartArea() const noexcept { return chartArea; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    void pick (int type);
    void paintChart (juce::Graphics&) const;

    std::shared_ptr<const vellora::CleanupFeatures> features;
    bool analysing = false;
    int picked = 0;
    VoiceBandMarks marks;
    float pitchLow = 0.0f, pitchHigh = 0.0f;
    vellora::VoiceVerdict verdict { vellora::voice::baritone, false };
    juce::Rectangle<int> chartArea;

    juce::Label titleLabel, pitchLine, formantsLine, whyLine;
    juce::TextButton autoButton;
    std::array<juce::TextButton, 6> typeButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoicePanel)
};
