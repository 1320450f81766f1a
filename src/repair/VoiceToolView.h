#pragma once

#include "analysis/CleanupFeatures.h"
#include "model/CleanToolSettings.h"
#include "render/CompressorMeter.h"
#include "render/CompressorParams.h"
#include "render/EqFixes.h"
#include "render/ThirdOctaveLevels.h"
#include "repair/KnobSpec.h"
#include "ui/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

//==============================================================================
/**
    The detail view of a voice tool, embedded in its repair panel in place of
    the slider rows. Its kind is the tool it serves, fixed at construction:

    - 5, "Shape the voice": a correction curve over 26 third-octave points and
      a high-pass, drawn over the voice's own spectrum, edited by dragging;
    - 6, "Even out the words": the compressor's meters, transfer curve or last
      4 seconds, with threshold, output and knee dragged on the display;
    - 7, "Add colour": the saturation curve against the voice's peaks;
    - 8, "Apply the EQ": eleven fix ticks, a chart of the fixes' regions and up
      to eleven parametric bands edited by drag, wheel and double-click.

    The view draws and edits 44 working parameters. Set by hand (the settings'
    Manual flag) they are the settings' Values; otherwise they are worked out
    from the analysis on every refresh (Recommended). The view never changes
    its settings copy: each edit goes out through a callback (onValuesChanged,
    onKnobs, onRecommended) and comes back through setSettings().

    Everything runs on the message thread; the only thing shared with another
    thread is the compressor meter, read without a lock. Not copyable.
*/
class VoiceToolView : public juce::Component
{
public:
    /** Number of working parameters. */
    static constexpr int numParameters = CleanToolSettings::numValues;
    using Parameters = std::array<float, numParameters>;

    /** @param kind  the clean tool id the view serves, 5 to 8 */
    explicit VoiceToolView (int kind);
    ~VoiceToolView() override;

    //==============================================================================
    /** The user edited the working parameters; the owner keeps them as the hand-set Values. */
    std::function<void (const Parameters& values)> onValuesChanged;
    /** The Recommended button went back to the worked-out settings; the owner clears Manual. */
    std::function<void()> onRecommended;
    /** A panel-level knob (Amount, Body, Presence) or the fix mask changed: the new A, B, C. */
    std::function<void (float a, float b, float c)> onKnobs;

    //==============================================================================
    /** Takes a copy of the tool's settings and refreshes. */
    void setSettings (const CleanToolSettings& settings);

    /** Takes the recording's clean-up analysis (may be null): its speech
        levels, their 1 dB histogram from -60 to 0 dB and the voice's
        third-octave levels; then refreshes. The same pointer again does nothing.
    */
    void setLevels (std::shared_ptr<const vellora::CleanupFeatures> features);

    /** How many marks the Sibilance, Consonants and Plosives tools found (-1 unknown);
        refreshes only when one changed.
    */
    void setToolCounts (int sibilants, int consonants, int plosives);

    /** The playhead on the recording's own timeline (-1 none) and whether it
        plays; the compressor display repaints when either changed.
    */
    void setPlayhead (std::int64_t position, bool playing);

    /** The meter the compressor stage fills; may be null. The view only reads it. */
    void setCompressorMeter (std::shared_ptr<vellora::CompressorMeter> meter);

    /** Brings the working parameters, every control and both labels up to date. */
    void refresh();

    /** The height the view wants at its width (at most 660 pixels wide). */
    int getPreferredHeight() const;

    /** The button that goes back to the worked-out settings and, clicked
        again, to what was set by hand; its owner places it in its header row.
    */
    vellora::ui::IconButton recommendedButton { "Recommended" };

    //==============================================================================
    /** The kind, 5 to 8. */
    int getKind() const noexcept { return kind; }
    /** The working parameters the view shows. */
    const Parameters& getParameters() const noexcept { return p; }
    /** The settings copy last given. */
    const CleanToolSettings& getSettings() const noexcept { return settings; }
    /** The status line's text. */
    juce::String getStatusText() const { return statusLabel.getText(); }
    /** The description's text. */
    juce::String getDescriptionText() const { return descriptionLabel.getText(); }
    /** The text that describes what is in use (see the description label). */
    juce::String describeAuto() const;
    /** The compressor's ratio as its knob shows it, with the current Expand mode. */
    juce::String ratioText (double ratio) const;

    /** The 60 counters of the speech-level histogram, -60 to 0 dB in 1 dB steps. */
    const std::array<int, 60>& getLevelHistogram() const noexcept { return histogram; }
    /** The largest counter, at least 1. */
    int getLargestCount() const noexcept { return largestCount; }

    /** The plot of kinds 5, 7 and 8 in the view's coordinates. */
    juce::Rectangle<int> plotArea() const;
    /** The compressor display of kind 6. */
    juce::Rectangle<int> getCompressorDisplay() const noexcept { return display; }
    /** The compressor's display mode: 0 meters, 1 curve, 2 history. */
    int getDisplayMode() const noexcept { return displayMode; }
    /** The compressor parameters the display draws. */
    const CompressorParams& getDisplayParams() const noexcept { return displayParams; }

    /** The selected band of kind 8, 0 to 10. */
    int getSelectedBand() const noexcept { return selectedBand; }
    /** Selects a band of kind 8. */
    void selectBand (int slot);
    /** Sets a band's kind from its menu, as the slot's combo does. */
    void setBandKind (int slot);
    /** Ticks or unticks a fix as its tick does (the tick's state is the new one). */
    void toggleFix (int fix);
    /** The fix mask in force when Recommended (the applied fixes). */
    int getAppliedFixMask() const noexcept { return appliedMask; }

    /** The compressor's current meter reading at the playhead, when there is one. */
    struct MeterNow
    {
        float inputDb = -60.0f;
        float gainDb = 0.0f;
        float outputDb = -60.0f;
    };
    std::optional<MeterNow> currentMeter() const;

    //==============================================================================
    /**
        The compressor's display-mode buttons: a small pictogram of meters,
        a curve or a history, in a radio group.
    */
    class ViewButton : public juce::Button
    {
    public:
        /** @param icon  0 meters, 1 curve, 2 history */
        explicit ViewButton (int icon);
        ~ViewButton() override;

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        int icon;
    };

    //==============================================================================
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** @internal */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    struct Knob
    {
        juce::Label label;
        juce::Slider slider;
        int id = 0;
    };

    // Shared frame.
    void buildKnobs();
    void knobChanged();
    void updateKnobs();
    void recommendedClicked();
    void workOutRecommended();
    void notifyValues();
    void edited();
    CleanToolSettings settingsInUse() const;
    int knobRowsAt (int width) const;
    void layoutKnobs (juce::Rectangle<int> area, int rowHeight);
    Knob* knobWithId (int id) const;

    // Kind 8: the EQ fixes.
    void buildFixesControls();
    void analyseFixes();
    void updateFixTicks();
    void updateBandRows();
    void layoutFixTicks (juce::Rectangle<int>& area);
    int fixTickRowsAt (int width) const;
    void paintFixesChart (juce::Graphics&, juce::Rectangle<float> plot) const;
    int hitTestBand (juce::Point<float> at) const;
    juce::Point<float> bandHandle (int slot, juce::Rectangle<float> plot) const;
    void fixesMouseDown (const juce::MouseEvent&);
    void fixesMouseDrag (const juce::MouseEvent&);
    void fixesMouseUp();
    void fixesDoubleClick (const juce::MouseEvent&);
    bool fixesWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    juce::String describeFixes() const;

    // Kind 6: the compressor.
    void buildCompressorControls();
    void applyCompressorToggles();
    void refreshCompressorControls();
    void layoutCompressor (juce::Rectangle<int> area);
    void paintCompressor (juce::Graphics&) const;
    void paintHistory (juce::Graphics&, juce::Rectangle<float> graph) const;
    void compressorMouseDown (const juce::MouseEvent&);
    void compressorMouseDrag (const juce::MouseEvent&);
    bool compressorWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    void compressorDoubleClick (const juce::MouseEvent&);
    juce::String describeCompressor() const;

    // Kinds 5 and 7: the voice shape and the tone.
    int hitTestThirdOctave (juce::Point<float> at) const;
    void paintEqCurve (juce::Graphics&, juce::Rectangle<float> plot) const;
    void paintToneCurve (juce::Graphics&, juce::Rectangle<float> plot) const;
    void shapeMouseDrag (juce::Point<float> at);
    juce::String describeShape() const;
    juce::String describeTone() const;

public:
    /** The compressor display's parts, in the view's coordinates, for its drawing and its gestures. */
    struct CompressorGeometry
    {
        juce::Rectangle<float> threshMeter, grMeter, outMeter;
        juce::Rectangle<float> graph;                   /**< The curve square (mode 1) or history graph (mode 2). */
        juce::Rectangle<float> thresholdNumber, outputNumber, kneeBox;
        juce::Rectangle<float> grToggle, outputToggle;  /**< Mode 2's trace toggles. */
        juce::Rectangle<float> threshHeader, outHeader; /**< Mode 2's "Thresh" and "Out" boxes. */
    };
    /** Where the compressor display's parts lie now. */
    CompressorGeometry compressorGeometry() const;

    /** A text the compressor display draws: squeezed sideways down to the
        framework's default minimum scale when its box is too narrow, cut only
        beyond that.
    */
    struct DisplayText
    {
        juce::String text;
        juce::Rectangle<float> box;
        float fontHeight = 13.0f;
        juce::Justification justification = juce::Justification::centredLeft;
        juce::uint32 colour = 0xffffffff;
    };
    /** Every text of the compressor display in its current mode, with its box,
        font and colour: the meter titles, the threshold, reduction, output and
        knee values and, in the history mode, the header. The history graph's own
        notes ("Play to see it work", the newest change) are drawn with it.
    */
    std::vector<DisplayText> compressorTexts() const;

private:
    const int kind;
    float plotHeightLimit = 120.0f;
    bool showGrTrace = true, showOutputTrace = false;
    CompressorParams displayParams;
    std::array<int, 60> histogram {};
    int largestCount = 1;
    juce::Rectangle<int> display;
    std::shared_ptr<vellora::CompressorMeter> meter;
    std::int64_t playhead = -1;
    bool playing = false;
    int displayMode = 1;

    juce::TextButton peakButton { "Peak" }, rmsButton { "RMS" }, expandButton { "Expand" }, makeupButton { "Makeup" };
    juce::TextButton envelopeButton { "Lin" };
    std::array<std::unique_ptr<ViewButton>, 3> viewButtons;
    juce::ComboBox lookAheadBox;
    juce::Label lookLabel, envLabel;

    juce::Rectangle<int> kneeBox;
    int dragTarget = 0;
    float dragStartValue = 0.0f;
    juce::Point<float> dragStartPoint;

    int selectedBand = 0;
    EqFixes fixes;
    std::vector<EqBand> fixBands;
    std::vector<bool> fixFound;
    int numFixes = 0;
    int appliedMask = 0;
    std::array<std::unique_ptr<juce::ComboBox>, 11> bandKindBoxes;
    std::array<std::unique_ptr<juce::TextButton>, 11> bandToggles;
    std::array<std::unique_ptr<juce::ToggleButton>, 11> fixTicks;
    juce::Rectangle<int> bandStrip;

    std::array<int, 3> toolCounts { -1, -1, -1 };
    int plotTop = 25;

    std::shared_ptr<const vellora::CleanupFeatures> features;
    CleanToolSettings settings;
    Parameters p {};
    ThirdOctaveArray voiceLevels {};
    bool voiceLevelsKnown = false;
    std::vector<float> speechLevels;

    std::vector<std::unique_ptr<Knob>> knobs;
    juce::Label statusLabel, descriptionLabel;
    /** Covers the plot of kinds 5, 7 and 8 and takes no clicks: it only names
        the plot ("chart") in the window's list of controls, so the window's
        scripts can aim at a frequency and gain on it. */
    juce::Component chartMarker;

    Parameters savedValues {};
    float savedB = 0.0f, savedC = 0.0f;
    bool hasSaved = false;

    bool refreshing = false;
    bool sweeping = false;
    int draggedIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceToolView)
};
