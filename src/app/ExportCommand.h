#pragma once

#include "app/ExportDialog.h"
#include "model/EditPlan.h"
#include "render/ExportTask.h"
#include "render/RenderSettings.h"
#include "storage/OpenedFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

class AlertQueue;

//==============================================================================
/** The export sample rate stored under "saveRate": the value when above 0, else 0 (as recorded). */
double readSaveRateSetting (const juce::PropertySet& settings);

/** The bit depth stored under "bitDepth": 16 and 32 as they are, anything else (or nothing) 24. */
std::int32_t readBitDepthSetting (const juce::PropertySet& settings);

/** The channel choice stored under "exportChannels", clamped to 0 (as recorded) .. 2 (stereo). */
std::int32_t readExportChannelsSetting (const juce::PropertySet& settings);

//==============================================================================
/**
    The road from the Export Audio command to a running export: the export
    dialog with the last export's choices, the choices stored in the settings
    file, the save dialog, the refusals ("Pick another name" for the opened
    recording itself, "Export failed" for a recording the analyses couldn't
    read whole, "One moment" while a measurement the export depends on is
    still running), and the export job with its options, render snapshot,
    edit plan and report lines.

    What it needs of the open recording and the panels it asks of its Host
    (the main window); the windows it opens go through its Windows, which by
    default are the real ones (ExportWindows). It keeps the last export's
    target of the open recording; the host calls forgetLastExport() when
    another recording is opened.

    Message thread only. Every step is asynchronous: the dialog's choice
    arrives after the dialog has closed (and is dropped when this object is
    gone by then), the chosen file through the save dialog's callback.
    Not copyable.
*/
class ExportCommand
{
public:
    //==============================================================================
    /** A measurement of the processed result, for the report's loudness line. */
    struct ProcessedLoudness
    {
        float integratedLufs = 0.0f; /**< Integrated loudness, LUFS. */
        float truePeakDb = 0.0f;     /**< True peak, dBTP. */
        float rangeLu = 0.0f;        /**< Loudness range, LU. */
    };

    /** What the command needs of the main window. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** True once the open recording's first analysis has finished. */
        virtual bool isFirstAnalysisDone() const = 0;
        /** The opened recording, its sample rate (Hz) and channel count. */
        virtual juce::File getRecordingFile() const = 0;
        /** The opened recording as it was opened, held open: what an export reads (null when none). */
        virtual std::shared_ptr<const OpenedFile> getOpenedRecording() const = 0;
        virtual double getRecordingSampleRate() const = 0;
        virtual std::int32_t getRecordingChannels() const = 0;
        /** Why the analyses couldn't read the opened recording whole (a failed
            read, the file changed on disk since it was opened), as an export
            that fails words it; empty while every reading was whole. */
        virtual juce::String getRecordingTrouble() const = 0;

        /** The output-mode selector's id: 1 pauses cut out, 2 same length with the pauses muted. */
        virtual int getOutputMode() const = 0;
        /** Sets the output-mode selector and applies the new mode before returning (the edit plan follows). */
        virtual void setOutputMode (int id) = 0;

        /** The settings file, which holds "saveRate", "bitDepth" and "exportChannels". */
        virtual juce::PropertySet& getSettings() = 0;
        /** The audio-format manager the recording is read with. */
        virtual juce::AudioFormatManager& getFormatManager() = 0;
        /** A fresh render snapshot of every tool's settings and shared results. */
        virtual RenderSettings buildRenderSettings() const = 0;
        /** The edit plan of the current edit for export, in the layout of the output mode. */
        virtual EditPlan makeExportPlan() = 0;

        /** The sibilance map of the snapshot has marks. */
        virtual bool sibilanceHasMarks() const = 0;
        /** Sibilance features measured at the current start frequency are held. */
        virtual bool hasSibilanceFeaturesForCurrentStart() const = 0;
        /** The clean-up analysis of the open recording is running: the clean
            tools' findings and recommended settings are not there yet. */
        virtual bool isCleanupAnalysisRunning() const = 0;
        /** The loudness of the recording has been measured. */
        virtual bool isLoudnessMeasured() const = 0;
        /** The leveler's loudness curve has points. */
        virtual bool loudnessCurveHasPoints() const = 0;
        /** The measurement of the processed result is asked for and not started yet, or running. */
        virtual bool isProcessedMeasurementPending() const = 0;
        /** Starts the loudness measurement. */
        virtual void startLoudnessMeasurement() = 0;

        /** The report's tool texts: hum panel summary, sibilance row status,
            bleed dock status, and each repair panel's state and dock status. */
        virtual juce::String getHumSummary() = 0;
        virtual juce::String getSibilanceRowStatus() = 0;
        virtual bool bleedHasMarks() const = 0;
        virtual juce::String getBleedDockStatus() = 0;
        virtual bool isCleanToolActive (int cleanToolId) = 0;
        virtual juce::String getCleanToolDockStatus (int cleanToolId) = 0;

        /** The loudness panel's summary, and the measurement of the processed result if one is held. */
        virtual juce::String getLoudnessSummary() = 0;
        virtual std::optional<ProcessedLoudness> getProcessedMeasurement() = 0;

        /** An export has started: the menus are to be rebuilt. */
        virtual void exportStarted() = 0;
    };

    /** The windows the command opens. */
    class Windows
    {
    public:
        virtual ~Windows() = default;

        /** Shows the export dialog in its own window ("Export"). */
        virtual void showExportDialog (std::unique_ptr<ExportDialog> dialog) = 0;
        /** Asks for the file to save; calls back with it, or with an empty file when cancelled. */
        virtual void chooseFile (const juce::File& proposal, std::function<void (const juce::File&)> onChosen) = 0;
        /** An alert window with one OK button. */
        virtual void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) = 0;
        /** Starts the export job with its progress window; it reports its own outcome. */
        virtual void startJob (juce::AudioFormatManager& formatManager, ExportRequest request) = 0;
    };

    //==============================================================================
    /** With the program's real windows, centred on the main window, whose
        messages they wait behind.
    */
    ExportCommand (Host& host, AlertQueue& alerts);

    /** With other windows (for tests). */
    ExportCommand (Host& host, std::unique_ptr<Windows> windows);

    ~ExportCommand();

    /** The Export Audio command. "Export failed" at once for a recording the
        analyses couldn't read whole; otherwise nothing until the first
        analysis has finished. */
    void exportAudio();

    /** The choice that the dialog starts with: the output mode and the stored settings. */
    ExportDialog::Choice initialChoice();

    /** Stores the dialog's choice (switching the output mode if needed) and asks for the file. */
    void storeExportChoice (const ExportDialog::Choice& choice);

    /** Asks for the file, proposing the last export's target or the recording's name + "_vl.wav". */
    void chooseExportFile();

    /** Exports to the target (with ".wav" as its extension), or says why not. */
    void exportTo (const juce::File& target);

    /** The file the save dialog proposes. */
    juce::File proposedFile() const;

    /** Forgets the last export's target; call when a recording is opened. */
    void forgetLastExport() { lastExportFile = juce::File(); }

    /** The last export's target of the open recording (empty when none). */
    const juce::File& getLastExportFile() const noexcept { return lastExportFile; }

private:
    /** Shows "Export failed" for a recording the analyses couldn't read whole; true when it did. */
    bool refuseTroubledRecording();
    ExportOptions optionsFromSettings();
    juce::String toolSummary (const RenderSettings& settings);
    juce::String loudnessLine (const RenderSettings& settings);

    Host& host;
    std::unique_ptr<Windows> windows;
    juce::File lastExportFile;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExportCommand)
    JUCE_DECLARE_NON_COPYABLE (ExportCommand)
};
