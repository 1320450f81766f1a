#pragma once

#include "analysis/HumFinding.h"
#include "analysis/HumScan.h"
#include "model/HumSettings.h"
#include "ui/IconButton.h"
#include "ui/PowerSwitch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    The dock panel of the hum removal. It shows what the hum scan found (the
    mains frequency, its harmonics and their levels, other steady tones) as a
    report and as a spectrum chart, and lets the user switch removal on, choose
    the mains frequency (the detected one, 50 Hz or 60 Hz) and how many
    harmonics to take out, notch the other tones, listen to the pauses and ask
    for a new scan.

    It measures nothing itself: the owner runs the scan, the tracking and the
    after-removal spectrum, pushes their results in through the setters and
    reads the settings back. Every user action is reported through the
    callbacks after the report was rebuilt, so the owner may read the panel
    inside them. No control takes keyboard focus.

    Message thread only. Not copyable.
*/
class HumPanel : public juce::Component
{
public:
    //==============================================================================
    /**
        The panel's chart: the power spectrum of the recording's pauses from
        0 to 1000 Hz ("Before") and, once removal is on and the owner has
        measured it, the same spectrum with the hum taken out ("After
        removal"), with the mains harmonics and the other tones marked. A
        click cycles between both curves, Before only and After removal only
        while there is an After removal curve to show.

        The panel writes the fields directly and repaints the chart.
    */
    class SpectrumView : public juce::Component
    {
    public:
        SpectrumView();
        ~SpectrumView() override;

        std::vector<float> before;          /**< Pause spectrum of the last scan, dB per FFT bin, bin 0 at 0 Hz. */
        std::vector<float> after;           /**< The same with the hum removed, dB per bin; empty until measured. */
        double binHz = 1.0;                 /**< Width of one bin, Hz. */
        double mainsHz = 60.0;              /**< The mains frequency whose harmonics are marked, Hz. */
        int harmonics = 0;                  /**< How many harmonics are marked. */
        std::vector<double> toneHz;         /**< Other steady tones to mark, Hz. */
        bool tonesRemoved = false;          /**< Removal is on and the other tones are notched. */
        bool removalOn = false;             /**< Hum removal is on. */
        int mode = 0;                       /**< 0 both curves, 1 Before only, 2 After removal only. */
        juce::String message;               /**< What to show while there is no spectrum to draw. */

        /** How the chart maps its spectrum onto its area; a pure reading of the fields. */
        struct Scale
        {
            bool drawsSpectrum = false;     /**< False: only the message is shown. */
            bool showAfter = false;         /**< Removal is on and an After removal curve is held. */
            bool drawsBefore = false, drawsAfter = false;
            int firstBin = 0, lastBin = 0;  /**< The bins shown, both included. */
            double lowDb = 0.0, highDb = 0.0; /**< The level axis, on 10 dB steps, at least 30 dB apart. */
            juce::Rectangle<float> plot;    /**< The plot area inside the chart. */
            std::vector<int> harmonicMarks; /**< The harmonic numbers marked (those at or below 1000 Hz). */
            std::vector<double> toneMarks;  /**< The tones marked (those at or below 1000 Hz), Hz. */
            juce::String hint;              /**< The legend's hint at its right. */
        };

        /** The scale for the chart's current size and fields. */
        Scale getScale() const;

        /** The x position of a frequency on a scale, pixels. */
        static float xForHz (const Scale& scale, double hz);
        /** The y position of a level on a scale, pixels, kept inside the plot. */
        static float yForDb (const Scale& scale, double db);

        /** @internal */
        void paint (juce::Graphics&) override;
        /** @internal */
        void mouseUp (const juce::MouseEvent&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
    };

    //==============================================================================
    HumPanel();
    ~HumPanel() override;

    /** Frequency or Harmonics changed (after the report was rebuilt). */
    std::function<void()> onChange;
    /** "Remove hum" or "Other tones too" was toggled (after the report was rebuilt). */
    std::function<void()> onSwitch;
    /** The headphones were clicked; their toggle state is already the new one. */
    std::function<void()> onListen;
    /** Detect was clicked. */
    std::function<void()> onDetect;
    /** The (never shown) close button was clicked. */
    std::function<void()> onClose;

    //==============================================================================
    /** The processing settings the controls show: the switch, the chosen mains
        frequency in Hz, the harmonics and, when "Other tones too" is ticked,
        the tones found.
    */
    HumSettings getSettings() const;

    /** The mains frequency of a frequency choice: the detected fundamental for 1
        (60 Hz while nothing was found), 50 Hz for 2, 60 Hz for any other.
    */
    double hzForFrequencyId (int id) const;

    /** The controls' state: the switch, the frequency choice (1 detected, 2 50 Hz,
        3 60 Hz), the harmonics and the tick box.
    */
    HumPanelState getState() const;

    /** Puts a state into the controls without notifications, then rebuilds the
        report. The detected choice falls back to 60 Hz while nothing was found,
        and so does a choice the panel does not know.
    */
    void setState (const HumPanelState& state);

    /** Takes a scan's finding and the scan itself (may be null): the chart shows
        the scan's pause spectrum, the frequency list offers the detected
        fundamental when hum was found, and the report is rebuilt.
    */
    void setScanResult (const vellora::HumFinding& finding, std::shared_ptr<const vellora::HumScan> scan);

    /** A scan has started: the chart is emptied and the report says so. */
    void setDetecting();

    /** Back to no recording: no scan, the default finding, an empty chart. The
        frequency list keeps its items.
    */
    void clearResult();

    /** The after-removal spectrum, dB per bin of the scan; empty removes the curve. */
    void setSpectrum (std::vector<float> spectrum);

    /** The hum removal in a line, for its tool row, the info line and the export
        report: "Removing 50 Hz hum, 4 harmonics", "Hum found at 59.97 Hz, not
        removed", "No hum found", "Hum: checking the pauses..." or "Hum removal".
    */
    juce::String getSummary() const;

    /** Rebuilds the report, the tone tick box, the chart's marks and what is enabled. */
    void updateReport();

    /** Releases the headphones without a notification. */
    void stopListening();

    /** True while the headphones are down. */
    bool isListening() const { return listenButton.getToggleState(); }

    /** The last finding; the default one while there is none. */
    const vellora::HumFinding& getFinding() const noexcept { return finding; }
    /** The last scan; null while there is none. */
    const std::shared_ptr<const vellora::HumScan>& getScan() const noexcept { return scan; }
    /** True while a scan is running. */
    bool isDetecting() const noexcept { return detecting; }
    /** The chart, for reading what it shows. */
    const SpectrumView& getChart() const noexcept { return *chart; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    void updateButtons();
    bool listsTones() const noexcept;

    vellora::HumFinding finding;
    std::shared_ptr<const vellora::HumScan> scan;
    bool detecting = false;
    bool laidOutWithTones = false;

    juce::Label titleLabel, reportLabel, frequencyLabel, harmonicsLabel;
    vellora::ui::PowerSwitch powerSwitch { "Remove hum" };
    vellora::ui::IconButton listenButton { "Listen" };
    vellora::ui::IconButton closeButton { "Close" };
    juce::TextButton detectButton { "Detect" };
    juce::ToggleButton tonesToggle { "Other tones too" };
    juce::ComboBox frequencyBox;
    juce::Slider harmonicsSlider;
    std::unique_ptr<SpectrumView> chart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HumPanel)
};
