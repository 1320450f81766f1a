#pragma once

#include "jobs/AnalysisJob.h"
#include "jobs/BackgroundJob.h"
#include "jobs/JobSlot.h"
#include "app/AlertQueue.h"
#include "app/ComponentMap.h"
#include "app/EnhanceTexts.h"
#include "app/ExportCommand.h"
#include "app/ExportProgressJob.h"
#include "app/MainMenus.h"
#include "app/MainWindowLayout.h"
#include "app/ToolTabId.h"
#include "app/Updater.h"
#include "app/UpdaterDialogs.h"
#include "model/BleedSettings.h"
#include "model/CleanToolSettings.h"
#include "model/EditUpdate.h"
#include "model/EnhanceSettings.h"
#include "model/HandEditCommands.h"
#include "model/HistoryHost.h"
#include "model/HumSettings.h"
#include "analysis/ClickMap.h"
#include "analysis/GainEventMaps.h"
#include "analysis/HumTrack.h"
#include "analysis/LevelAnalyzer.h"
#include "model/LoudnessTargets.h"
#include "panels/BleedPanel.h"
#include "panels/EnhancePanel.h"
#include "panels/HumPanel.h"
#include "panels/LoudnessPanel.h"
#include "panels/SibilancePanel.h"
#include "panels/VoicePanel.h"
#include "repair/CleanupPanel.h"
#include "analysis/SibilanceDetection.h"
#include "analysis/SibilanceFeatures.h"
#include "render/LoudnessLevels.h"
#include "model/PauseControlValues.h"
#include "model/PauseModeTexts.h"
#include "model/RecentFiles.h"
#include "model/ProjectFile.h"
#include "model/QuietPeriods.h"
#include "model/RecordingMemory.h"
#include "storage/SettingsFile.h"
#include "model/SessionHost.h"
#include "model/SibilanceSettings.h"
#include "model/UndoHistory.h"
#include "model/WaveformData.h"
#include "render/CompressorMeter.h"
#include "render/ListenTarget.h"
#include "render/MarkStepping.h"
#include "render/PanAudioSource.h"
#include "render/MeterPlayhead.h"
#include "render/PlaybackClock.h"
#include "render/PlaybackMix.h"
#include "render/PlaybackPlan.h"
#include "render/RecordingAsOpened.h"
#include "render/RecordingTrouble.h"
#include "render/RenderSettings.h"
#include "render/TransportCommands.h"
#include "render/TransportSwitch.h"
#include "model/WindowSettings.h"
#include "ui/BarSlider.h"
#include "ui/ColourKey.h"
#include "ui/DevicesBack.h"
#include "ui/DockTab.h"
#include "ui/IconButton.h"
#include "ui/NameLabel.h"
#include "ui/PauseSection.h"
#include "ui/TimeDisplay.h"
#include "ui/ToolRow.h"
#include "ui/WaveformView.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

//==============================================================================
/**
    The content of the main window: owns everything of the open recording.

    It holds the edit and its undo history, the analysis results and the jobs
    that make them (one slot and one generation number per kind), the render
    settings, the audio device with its graph of two transports, the settings
    file "Vellora.settings" in the data folder, the recording memory and the
    project file. Opening a recording resets all of it and starts the first
    analysis on its own thread; its result arrives as a posted message and
    sets the automatic threshold, finds the pauses, builds the edit, starts the
    history and restores the remembered edits.

    It is the model of the window's menu bar and takes the window's keyboard
    shortcuts and dropped files; every menu item and shortcut runs through one
    command dispatch. Its 33 ms timer starts the work that waits for a quiet
    moment (playback rebuilds, background analyses, undo steps, the recording
    memory), and the display refresh moves the playhead while playing.

    Its members are constructed in declaration order and destroyed in the
    reverse; the destructor first stops the timer, saves the open recording's memory, stops
    and joins every job and detaches the audio graph, so no job or audio
    callback outlives what it uses.

    Message thread only, apart from what the jobs and the audio device do on
    their own threads through the objects they were given. Not copyable.
*/
class MainComponent : public juce::Component,
                      public juce::ChangeListener,
                      public juce::MenuBarModel,
                      public juce::FileDragAndDropTarget,
                      private juce::Timer,
                      private ExportCommand::Host,
                      private EditUpdate::Host,
                      private HistoryHost,
                      private HandEditHost,
                      private SessionHost
{
public:
    /** The first analysis of a newly opened recording, on "Vellora analysis". */
    using AnalysisJob = ::AnalysisJob;

    /** Every other analysis of the open recording, on a "Vellora background" thread. */
    using BackgroundJob = ::BackgroundJob;

    /** A running export with its progress window. */
    using ExportJob = ExportProgressJob;

    /** The Pauses sliders: a filled bar with its own name label. */
    using BarSlider = vellora::ui::BarSlider;
    /** The recording's name in the top bar; a click opens the recent list. */
    using NameLabel = vellora::ui::NameLabel;
    /** The Pauses section's background, title, switch and headphones. */
    using PauseSection = vellora::ui::PauseSection;
    /** The scrolling background of the dock's tools list. */
    using DevicesBack = vellora::ui::DevicesBack;
    /** A row of the dock's tools list. */
    using ToolRow = vellora::ui::ToolRow;
    /** A tab of the tool dock. */
    using DockTab = vellora::ui::DockTab;

    /** What the window keeps of one clean tool: its panel, its row in the
        tools list and its closable dock tab, with where stepping through its
        marks stands. Built once per clean tool id and kept for the window's life.
    */
    struct CleanToolSlot
    {
        /** @param cleanToolId  0 to 10 */
        explicit CleanToolSlot (std::int32_t cleanToolId);

        CleanupPanel panel;
        ToolRow row;
        DockTab tab;
        std::int32_t stepIndex = -1;   // the mark last stepped to; -1 none
        std::int32_t stepCount = 0;    // the marks the panel was last given
        MarkAtPlayhead stepState;      // where the playhead stood among them when last shown
        bool tabOpen = false;          // the dock is open with this tool's tab among the open tabs

        JUCE_DECLARE_NON_COPYABLE (CleanToolSlot)
    };

    //==============================================================================
    /** Builds the window's content: settles the data folder, opens the
        settings file and the audio device (0 inputs, 2 outputs; the default
        device when the saved one fails; none at all on a machine without one),
        wires the audio graph and starts its timer. Message thread.
    */
    MainComponent();

    /** Writes the open recording's memory (and waits for it), stops every job
        and the audio graph, then lets the members go. A project file is not
        written: that is the user's Save.
    */
    ~MainComponent() override;

    //==============================================================================
    /** Opens a project (by its extension, ".vl" or ".vellora") or a recording. */
    void openFile (const juce::File& file);

    /** Opens a recording. The open recording's memory is saved first (not its
        project, which only Save Project writes). A file that no reader
        takes, or that holds no samples, gets the alert "Can't open file" and
        the open recording stays as it was. Otherwise every tool, result and
        the history are reset and the first analysis starts.
    */
    void openRecording (const juce::File& file) override;

    /** Opens a project file: its recording, then its settings once the first
        analysis is in. Reports its own failures.
    */
    void openProject (const juce::File& file);

    /** The other speaker's track of a recording: the sibling file whose name
        swaps "speaker 1" and "speaker 2" (any blanks, underscores or hyphens
        between), tried with the recording's own extension and then .wav, .flac,
        .aiff, .aif, .mp3 and .ogg; an empty File when there is none.
    */
    static juce::File findPartnerTrack (const juce::File& recording);

    /** "clean" followed by a clean tool's stem (cleanclicks for tool 0): the
        stem of that tool's attributes and settings keys.
    */
    static juce::String cleanToolAttributeName (int cleanToolId);

    /** The Open dialog: a recording or a project, starting where the user
        last worked. Cancelling does nothing.
    */
    void showOpenDialog();

    /** The "Worked on lately" list under the recording's name. */
    void showRecentPopup();

    /** What was picked in the "Worked on lately" list: 0 nothing, 1000 the
        Open dialog, else the recent entry (id - 1). Another existing file than
        the one open when the list opened is opened after the open recording's memory has
        been saved, and its remembered edits come back without asking.

        @param pathWhenOpened  the open project's, else the recording's, full path when the list opened
    */
    void switchToRecent (int itemId, const juce::String& pathWhenOpened);

    /** File > Export Audio (Ctrl+Shift+E): the export options, then the file.
        Nothing before the first analysis has finished.
    */
    void exportAudio() { exportCommand.exportAudio(); }

    //==============================================================================
    /** Help > About Vellora: the About box, with the version, the maker's
        link, where settings and sessions are kept, and the credits. Return
        closes it.
    */
    void showAbout();

    /** Help > How to Use Vellora (F1): the user guide in a window of its own,
        at its top. Escape closes it.
    */
    void showHelp();

    /** Options > Audio Setup...: the audio device settings in a window of
        its own; a choice takes effect at once. Escape closes it.
    */
    void showAudioSettings();

    //==============================================================================
    /** The menu bar's menus: File, Edit, View, Playback, Options, Help. */
    juce::StringArray getMenuBarNames() override;

    /** One menu, built afresh from the window's state each time it opens. */
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;

    /** Runs a menu command (the ids of commandIds); an unknown id does nothing. */
    void menuItemSelected (int menuItemId, int topLevelMenuIndex) override;

    /** Runs the command of one of the window's fifteen shortcuts, even when
        its menu item would be greyed (the command then does nothing).
        @returns false for any other key, which then goes on to the parent
    */
    bool keyPressed (const juce::KeyPress& key) override;

    /** The state the menus are made from, as it is now. */
    MenuState getMenuState() const;

    //==============================================================================
    /** True for one project file, or one or two files of an audio format the program reads. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** Opens a dropped project, or the first dropped recording; a second
        recording becomes the other speaker's track once the first has opened.
    */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    /** The open recording; an empty File when none is open. */
    juce::File getRecordingFile() const override { return currentFile; }

    /** The open recording as it was opened, held open for its exports; null when none is open. */
    std::shared_ptr<const OpenedFile> getOpenedRecording() const override { return openedRecording; }

    /** True once the open recording's first analysis has been applied. */
    bool isAnalysed() const override { return edit.isAnalysed(); }

    /** The first analysis's progress, 0 to 1; 0 when none has run. */
    float getAnalysisProgress() const;

    /** True while the first analysis of the open recording is still reading. */
    bool isAnalysing() const { return analysisJob.isRunning(); }

    /** The waveform view: it draws the open recording and its edit, and shows
        "Analysing..." with a percentage while the first analysis runs.
    */
    const WaveformView& getWaveformView() const noexcept { return waveform; }

    /** The edit of the open recording: its pause parameters, detection and plans. */
    const EditUpdate& getEdit() const noexcept { return edit; }

    /** The undo history of the open recording. */
    const UndoHistory& getHistory() const noexcept { return history; }

    /** The clean-up analysis of the open recording; null until its job has delivered. */
    const std::shared_ptr<const vellora::CleanupFeatures>& getCleanupFeatures() const noexcept { return cleanupFeatures; }

    /** True from the start of the clean-up analysis until it delivers. */
    bool isCleanupRunning() const noexcept { return cleanupRunning; }

    /** Looks for a music bed under the voice on a background thread, over
        the given labels (one byte per level block, 0 in the pauses) with the
        given stretches left out; the window itself never asks for it. The
        result replaces the stored music map.
    */
    void startMusicDetection (std::shared_ptr<const std::vector<std::uint8_t>> labels,
                              std::shared_ptr<const std::vector<Interval>> stretches);

    /** True from the start of a music detection until it delivers. */
    bool isMusicRunning() const noexcept { return musicRunning; }

    /** The last music detection's result; null when none has delivered since the open. */
    const std::shared_ptr<const vellora::MusicMap>& getMusicMap() const noexcept { return musicMap; }

    /** The clicks marked for repair at the Clicks sensitivity; null without clean-up features. */
    const std::shared_ptr<const vellora::ClickMap>& getClickMap() const noexcept { return clickMap; }

    /** The settings block of a clean tool (0 to 10), as its panel holds it. */
    CleanToolSettings getCleanToolSettings (int cleanToolId) const;

    /** The processing snapshot the current playback was built from. */
    const RenderSettings& getPlaybackSettings() const noexcept { return renderSettings; }

    /** The level analysis of the open recording (empty until the first analysis is in). */
    const vellora::LevelAnalyzer& getLevelAnalysis() const noexcept { return levelAnalysis; }

    /** The open recording's facts for the details line: duration, rate, bit depth and channels. */
    juce::String getRecordingDetails() const { return detailsLabel.getText(); }

    /** The project of the open work; an empty File when none. */
    const juce::File& getProjectFile() const noexcept { return project.getFile(); }

    /** The other speaker's track of the open recording; an empty File when none. */
    const juce::File& getOtherTrack() const noexcept { return otherTrack; }

    /** The recordings and projects worked on lately, newest first. */
    const RecentFiles& getRecentFiles() const noexcept { return recentFiles; }

    /** The settings file; never null after construction. */
    SettingsFile& getSettingsFile() noexcept { return *settingsFile; }

    /** The window's audio device manager. */
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }

    /** The choice between cutting the pauses out of the saved file (item id 1)
        and muting them (id 2). It is never shown in the window: the export
        options set it, with a notification, so its handler stores
        "outputMode" and reruns the edit.
    */
    juce::ComboBox& getOutputModeChoice() noexcept { return outputModeChoice; }

    //==============================================================================
    /** Opens (true) or closes a tool's tab of the dock. Opening puts it in front
        and opens the dock; a fourth open tab closes the oldest. Closing the
        front tab brings the tab opened last forward, or the tools list.
    */
    void openToolTab (ToolTabId tab, bool shouldBeOpen);

    /** True while the dock shows a panel (or the tools list). */
    bool isDockOpen() const noexcept { return dockOpen; }

    /** The tab whose panel the dock shows; 0 for the tools list. */
    ToolTabId getFrontTab() const noexcept { return frontTab; }

    //==============================================================================
    /** Fills the window black. */
    void paint (juce::Graphics&) override;
    /** Outlines the front tab and its panel while the dock is open. */
    void paintOverChildren (juce::Graphics&) override;
    /** Lays out the top bar, the dock, the waveform and the info line. */
    void resized() override;
    /** Stores the audio device's state under "audioDevice" and saves the settings file at once. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    /** Longest wait for a background job told to stop, ms. */
    static constexpr int backgroundJobWaitMs = 10000;
    /** Longest wait for the first analysis told to stop, ms. */
    static constexpr int analysisJobWaitMs = 5000;
    /** Interval of the window's timer, ms. */
    static constexpr int timerIntervalMs = 33;
    /** Size the window's content takes at construction, pixels. */
    static constexpr int startWidth = 1280, startHeight = 780;
    /** Most entries of the recent-files list. */
    static constexpr int maxRecentFiles = 12;

private:
    //==============================================================================
    // Teardown (MainComponent.cpp)
    void disconnectAudioGraph();

    // The About box, the user guide and Audio Setup (MainComponentWindows.cpp)
    void keepSideWindow (juce::Component* window);
    void closeSideWindows();
    static Updater::Settings updaterSettings();

    // Menus, commands and keys (MainComponentMenus.cpp)
    void runCommand (int commandId);
    void addCommandItem (juce::PopupMenu& menu, int commandId, const juce::String& text, bool enabled,
                         const juce::String& shortcutText, bool ticked);
    juce::PopupMenu makePopupMenu (const std::vector<MenuEntry>& entries);
    void jumpToHistory (int index);
    void setPlayModeButton (juce::Button& button);
    void toggleThresholdLine();
    void openDataFolder();
    void clearRecentFiles();
    void toggleHideInfo();

    // The Open dialog, the recent list and dropped files (MainComponentOpenEntry.cpp)
    void restoreRecentFiles();
    void storeRecentFiles();
    bool cleanRecentFiles();
    juce::StringArray getRecentPaths() const;
    juce::String currentWorkPath() const;

    // Opening and the first analysis (MainComponentOpening.cpp)
    void saveOpenWork();
    void resetToolsForOpen();
    void rememberRecentFile (const juce::File& file);
    void analysisFinished (vellora::LevelAnalyzer analyser);
    void startFollowUpJobs();

    // Jobs (MainComponentJobs.cpp)
    void startAnalysis();
    bool recordingFileExists() const;
    bool canReadRecording() const;
    bool canStartAnalysedJob() const;
    void startHumScan();         // the hum starters are in MainComponentHum.cpp
    void startHumMeasurement();
    void startHumTones();
    void startLoudnessMeasurement() override;
    void startLoudnessRender();
    void startSibilanceDetect();
    void startSibilanceAnalysis();
    void resetJob (JobSlot<BackgroundJob>& slot);
    void stopEveryJob();
    /** What a background job's reading of the recording met, with its kind's slot. */
    struct JobTrouble
    {
        RecordingTrouble trouble;
        JobSlot<BackgroundJob> MainComponent::* slot = nullptr;
    };
    /** Posts what a job's reading of the recording met when it wasn't whole (any thread).
        @returns true when it posted: the job then posts no result */
    static bool postTroubleOf (const RecordingAsOpened& recording, juce::Component::SafePointer<MainComponent> self,
                               JobSlot<BackgroundJob> MainComponent::* slot, std::int32_t generation);
    void jobMetTrouble (JobTrouble met);
    void recordingTroubleFound (const RecordingTrouble& trouble);
    juce::String getRecordingTrouble() const override { return recordingTrouble.forExport (currentFile); }

    // The clean-up analysis and the maps made from it (MainComponentCleanup.cpp)
    void startCleanupAnalysis();
    void applyCleanupAnalysis (std::shared_ptr<const vellora::CleanupFeatures> features);
    void applyMusicDetection (std::shared_ptr<const vellora::MusicMap> map);

    // The clean tools' panels, rows and tabs (MainComponentCleanTools.cpp)
    void setUpCleanTools (const WindowSettings& preferences);
    CleanupPanel& getCleanPanel (int cleanToolId) const;
    void storeCleanToolKeys (int cleanToolId);
    void cleanToolSwitched (int cleanToolId);
    void cleanToolChanged (int cleanToolId, bool rebuildNow);
    void stepCleanTool (int cleanToolId, int direction);
    void resetCleanToolsForOpen();
    void applyCleanToolSettings (const std::array<CleanToolSettings, numCleanTools>& blocks, bool& changed);
    void updateToolDescriptions();
    juce::String describeCleanToolResult (int cleanToolId, bool& ready) const;
    /** The marks of a clean tool that marks events; null when it has none (yet). */
    const MarkList* getCleanToolMarks (int cleanToolId) const;
    void refreshToolSteps();
    void updateColourKey();
    void closeCleanToolTab (int cleanToolId);
    std::int32_t getPickedVoiceType() const; // 0 Auto, 1 Bass .. 6 Soprano
    void updateVoice();

    // The voice tools (MainComponentVoiceTools.cpp)
    juce::String describeVoiceToolResult (int cleanToolId, bool& ready) const;

    // The voice tools' detail views (MainComponentVoice.cpp)
    void connectVoiceToolViews();
    void feedVoiceToolViews();
    void updateVoiceToolCounts();
    void feedCompressorView();
    void voicePicked (int voiceType);
    void showVoice (vellora::VoiceType effective);

    // Stepping through a tool's marks (MainComponentMarks.cpp)
    MarkAtPlayhead findMarkAtPlayhead (std::span<const MarkStretch> marks) const;
    void playMark (std::span<const MarkStretch> marks, std::int32_t& stepIndex, std::int32_t step);

    // Playback (MainComponentPlayback.cpp)
    void rebuildPlayback() override;
    RenderSettings buildRenderSettings() const override;
    ListenTarget getListenTarget() const;
    std::vector<Interval> getPlayOnlyMarks() const;

    // The timer and the display refresh (MainComponentTimer.cpp)
    void timerCallback() override;
    void startDeferredWork();
    void refreshControlsFromTimer();
    void onVBlank();
    bool hasSibilanceFeaturesForCurrentStart() const override;

    // ExportCommand::Host (MainComponentExport.cpp)
    bool isFirstAnalysisDone() const override { return isAnalysed(); }
    bool isCleanupAnalysisRunning() const override { return cleanupRunning; }
    double getRecordingSampleRate() const override { return sampleRate; }
    std::int32_t getRecordingChannels() const override { return numChannels; }
    void setOutputMode (int id) override;
    juce::PropertySet& getSettings() override { return *settingsFile; }
    juce::AudioFormatManager& getFormatManager() override { return formatManager; }
    EditPlan makeExportPlan() override;
    bool sibilanceHasMarks() const override;
    bool loudnessCurveHasPoints() const override;
    bool isProcessedMeasurementPending() const override;
    juce::String getHumSummary() override;
    juce::String getSibilanceRowStatus() override;
    bool bleedHasMarks() const override;
    juce::String getBleedDockStatus() override;
    bool isCleanToolActive (int cleanToolId) override;
    juce::String getCleanToolDockStatus (int cleanToolId) override;
    juce::String getLoudnessSummary() override { return loudnessPanel.getSummary(); }
    std::optional<ExportCommand::ProcessedLoudness> getProcessedMeasurement() override;
    void exportStarted() override { menuItemsChanged(); }

    // The transport and the mode buttons (MainComponentTransport.cpp)
    PlayMode getPlayMode() const;
    void seekTo (std::int64_t position);
    void showPlayhead (bool follow);
    void togglePlay();
    void stopPlayback();
    void stepSection (int direction);
    void toggleLoop();
    void updateLoopRange (std::int64_t start, std::int64_t end, bool on);
    void playModeClicked();
    void setPlayOnlyExclusive (int source);
    void setListenExclusive (int source);

    // The top bar's controls (MainComponentControls.cpp)
    void setUpControls (const WindowSettings& preferences);
    void identifyControls();
    void setUpTransportButtons();
    void setUpModeButtons();
    void setUpRecordingLabels();
    void setUpKnobs (const WindowSettings& preferences);
    void setUpInfoLine (const WindowSettings& preferences);
    void setUpWaveformCallbacks();
    void showRecording (const juce::File& file, const juce::String& details);
    void knobChanged (juce::Slider& knob);

    // The Pauses controls and section (MainComponentPauses.cpp)
    void setUpPausesControls (const WindowSettings& preferences);
    void setUpSlider (BarSlider& slider, const juce::String& name, double minimum, double maximum, double step,
                      const juce::String& suffix, double value, double middle);
    void setUpPauseSection();
    void layoutPauseSection (juce::Rectangle<int> bounds);
    PauseControlValues getPauseControlValues() const;
    void setPauseControlValues (const PauseControlValues& values);
    void readPauseParams();
    void updatePausesEnabled();
    void updatePausesRow();
    void updatePauseModeTexts();
    float recommendedThreshold() const;
    void applyAutoThreshold();
    void autoThresholdClicked();
    /** Sets the Auto flag and ticks or clears the Auto toggle without a
        notification; the threshold as it stands is what the pick set. */
    void setAutoThreshold (bool shouldFollow);

    // Loudness control (MainComponentLoudness.cpp)
    /** What the check of the rendered result posts: the curve it rendered with and its measurement. */
    struct RenderedLoudness
    {
        std::shared_ptr<const vellora::LoudnessCurve> curve;
        vellora::LoudnessMeasurement measurement;
    };
    /** The block values the loudness figures and the curve start from. */
    struct LoudnessBasis
    {
        std::span<const float> loudness, truePeaks;
    };
    void setUpLoudness (const WindowSettings& preferences);
    void resetLoudnessForOpen();
    bool isLoudnessActive() const;
    bool isLoudnessMeasured() const override;
    LoudnessBasis getLoudnessBasis() const;
    std::vector<std::uint8_t> makeBlockFlags() const;
    void updateLoudness (bool keepCount);
    std::shared_ptr<const std::vector<float>> getLoudnessCurve() const;
    std::shared_ptr<const std::vector<float>> getCompareCurve() const;
    void updateLoudnessRow();
    void saveLoudnessTargets (bool rebuildNow);
    static void runLoudnessMeasurement (BackgroundJob& job, RecordingAsOpened& recording,
                                        const RenderSettings& settings, std::int32_t generation,
                                        juce::Component::SafePointer<MainComponent> self);
    void applyLoudnessMeasurement (LoudnessLevels levels);
    static void runLoudnessRender (BackgroundJob& job, RecordingAsOpened& recording,
                                   const RenderSettings& settings, const EditPlan& plan,
                                   std::shared_ptr<const vellora::LoudnessCurve> curve, std::int32_t generation,
                                   juce::Component::SafePointer<MainComponent> self);
    void applyLoudnessRender (RenderedLoudness result);

    // De-essing (MainComponentSibilance.cpp)
    /** What the sibilance analysis posts: the Above frequency and the levels above it. */
    struct SibilanceLevels
    {
        double aboveHz = 0.0;
        std::vector<float> levels;
    };
    void setUpSibilance (const WindowSettings& preferences);
    void resetSibilanceForOpen();
    void closeSibilanceTab();
    const std::vector<float>* findSibilanceResult() const;
    void updateSibilance();
    void sibilanceSettingsChanged();
    static void runSibilanceAnalysis (BackgroundJob& job, RecordingAsOpened& recording,
                                      std::int64_t length, double rate, std::int32_t blockSize, double aboveHz,
                                      std::int32_t generation, juce::Component::SafePointer<MainComponent> self);
    void applySibilanceAnalysis (SibilanceLevels result);
    void applySibilanceDetect (vellora::SibilanceDetection found);
    void updateSibilanceRow();
    void updateSibilanceOverlay();
    void updateSibilanceNext();
    /** The marked sibilants; none without a map. */
    std::span<const MarkStretch> getSibilanceStretches() const;
    /** The marked sibilants as "Play only these" plays them. */
    std::vector<Interval> getSibilancePlayOnlyMarks() const;

    // The plosive, breath and consonant tools and the waveform's reduction bars (MainComponentGainEvents.cpp)
    void updateGainEventMaps();
    juce::String describeBreaths() const;
    /** How far each of a tool's marks is turned down at most, dB; empty for a tool without a map. */
    std::vector<float> getMarkLevels (int cleanToolId) const;
    void updateReductionCurve();

    // Speaker bleed (MainComponentBleed.cpp)
    /** What the bleed job posts: the measured leak, or the reason there is none. */
    struct BleedResult
    {
        std::shared_ptr<const vellora::BleedProfile> profile;
        juce::String error;                            // empty on success
    };
    void setUpBleed (const WindowSettings& preferences);
    void resetBleedForOpen();
    void chooseOtherTrack();
    void otherTrackChosen (const juce::File& chosen);
    void startBleedAnalysis();
    static void runBleedAnalysis (BackgroundJob& job, juce::AudioFormatManager& formats, RecordingAsOpened& recording,
                                  const juce::File& other, double framePeriod, std::int32_t generation,
                                  juce::Component::SafePointer<MainComponent> self);
    void applyBleedResult (BleedResult result);
    bool refreshBleedMap();
    void updateBleedMap();
    void bleedSettingsChanged();
    void stepBleedMark (int step);
    void updateBleedRow();
    void updateBleedOverlay();
    void updateMarksKey();
    void updateBleedMarks();
    /** The stretches where only the other speaker is heard; none without a map. */
    std::span<const MarkStretch> getBleedStretches() const;
    /** The same stretches as "Play only these" plays them. */
    std::vector<Interval> getBleedPlayOnlyMarks() const;

    // Hum removal (MainComponentHum.cpp)
    /** What the hum scan posts: the finding and the scan it was made from. */
    struct HumScanResult
    {
        vellora::HumFinding finding;
        std::shared_ptr<const vellora::HumScan> scan;
    };
    /** What the hum measurement posts: the settings it was made for and the pause spectrum after removal, dB per bin. */
    struct HumSpectrum
    {
        HumSettings settings;
        std::vector<float> spectrum;
    };
    void setUpHum();
    void resetHumForOpen();
    bool isHumTrackUsable (double mainsHz) const;
    void humSettingsChanged();
    static void runHumScan (BackgroundJob& job, RecordingAsOpened& recording,
                            std::int64_t length, double rate, const std::vector<Interval>& pauses,
                            std::int32_t generation, juce::Component::SafePointer<MainComponent> self);
    void applyHumScan (HumScanResult result);
    void presetHumForUntouchedRecording (const HumSettings& before);
    static void runHumTones (BackgroundJob& job, RecordingAsOpened& recording,
                             std::int64_t length, double rate, double mainsHz, const std::vector<Interval>& pauses,
                             std::int32_t generation, juce::Component::SafePointer<MainComponent> self);
    void applyHumTrack (std::shared_ptr<const vellora::HumTrack> track);
    static void runHumMeasurement (BackgroundJob& job, const vellora::HumScan& scan, const vellora::HumTrack& track,
                                   const HumSettings& settings, std::int32_t generation,
                                   juce::Component::SafePointer<MainComponent> self);
    void applyHumMeasurement (HumSpectrum result);
    void updateHumRow();
    /** The fundamental the hum scan found; none when it found no hum. */
    std::optional<double> getDetectedHumHz() const;

    // Enhance (MainComponentEnhance.cpp)
    void setUpEnhance (const WindowSettings& preferences);
    void applyEnhanceStrength();
    void putBackBeforeEnhance();
    void updateEnhanceRow();
    void enhanceStrengthSettled();
    void enhanceListenClicked (juce::Button& toggle, int source);
    bool isEnhanceReady() const;
    EnhanceFindings gatherEnhanceFindings() const;
    EnhanceFindingCounts countEnhanceFindings() const;

    // The tool dock (MainComponentDock.cpp)
    void setUpDock();
    void toolsTabClicked();
    void updateDock();
    void toolTabClosed (ToolTabId tab);
    bool isTabOpen (ToolTabId tab) const;
    DockTab* getDockTab (ToolTabId tab);
    juce::Component* getToolPanel (ToolTabId tab);
    ToolRow* getToolRow (ToolTabId tab);
    static juce::String getToolTabName (ToolTabId tab);

    // The layout (MainComponentLayout.cpp)
    MainWindowLayoutInput makeLayoutInput();
    void layoutToolPanels();
    void placeReadout (juce::Slider& knob);
    void setShowColourKey (bool shouldShow);
    void setHideInfo (bool shouldHide);

    // The info line and the knobs' effects (MainComponentInfoLine.cpp)
    void updateInfoLine() override;
    juce::String getListeningToolName() const;
    void updateWaveformHint();
    void updatePanReadout();
    void updateVolumeReadout();

    // EditUpdate::Host
    int getOutputMode() const override;
    bool playbackFollowsEdit() const override { return playbackFollowsTheEdit; }
    bool isDeEsserOn() const override { return sibilancePanel.getSettings().on; }
    bool isSpeechMaskInUse() const override;
    std::shared_ptr<const std::vector<float>> getAppliedLevelerGains() const override { return getLoudnessCurve(); }
    std::shared_ptr<const std::vector<float>> getComparedLevelerGains() const override { return getCompareCurve(); }
    void refreshLoudnessAndSibilance() override;
    void requestPlaybackRebuild() override;
    void showWaveform (const WaveformData& data) override;
    void refreshInfoLine() override { updateInfoLine(); }

    // HistoryHost (with SessionHost: captureSettings, applySettings, isAnalysed)
    SessionSettings captureSettings() const override;
    SettingsChangeMark captureChangeMark() const override;
    void applySettings (const SessionSettings& settings) override;
    bool isMouseButtonDown() const override;
    void refreshHistoryMenu() override { menuItemsChanged(); }
    void stopListening() override;
    void updateEdit() override;
    void followAutoThreshold() override;
    ChangeWording getChangeWording() const override;

    // HandEditHost
    EditUpdate::HandEdits& getHandEdits() override { return edit.changeHandEdits(); }
    const PauseDetection& getLastDetection() const override { return edit.getDetection(); }
    std::optional<Interval> getSelection() const override;
    void clearSelection() override { waveform.clearSelection(); }
    std::int64_t getPlayheadSample() const override { return transportSwitch.getPlayheadSample(); }
    void showStatus (const juce::String& text) override;

    // SessionHost
    std::int64_t getRecordingLength() const override { return lengthInSamples; }
    juce::String getOtherTrackPath() const override { return otherTrack.getFullPathName(); }
    void setOtherTrack (const juce::File& otherTrackFile) override;
    void resetHistory (const juce::String& description) override;
    void addRecentFile (const juce::File& file) override;
    void showWarning (const juce::String& title, const juce::String& message) override;
    void askQuestion (const juce::String& title, const juce::String& message,
                      const juce::String& firstButton, const juce::String& secondButton,
                      std::function<void (int answer)> onAnswer) override;
    void chooseFileToSave (const juce::String& title, const juce::File& initialFile, const juce::String& pattern,
                           std::function<void (const juce::File& chosen)> onChosen) override;

    //==============================================================================
    // 1. The open recording, its edit state and the jobs kept with it.
    juce::File currentFile;                            // empty while nothing is open
    std::shared_ptr<const OpenedFile> openedRecording; // the file opened at currentFile, held: every reader reads it alone
    RecordingTrouble recordingTrouble;                 // the first reading of it that wasn't whole; none found while all were
    double sampleRate = 48000.0;                       // of the open recording, Hz
    std::int64_t lengthInSamples = 0;
    int numChannels = 1;                               // at least 1
    juce::File otherTrack;                             // the other speaker's track; empty when none
    std::optional<SessionSettings> settingsBeforeEnhance; // what Put back returns to; none while Enhance is not applied
    juce::String enhanceMessage;                       // what the last Enhance turned on; empty after Put back
    bool autoThreshold = false;                        // the threshold follows the automatic pick
    float autoThresholdValue = 0.0f;                   // the value the pick last set, dB
    int dockWidth = 400;                               // recomputed by every layout, pixels
    RecentFiles recentFiles { maxRecentFiles };
    UndoHistory history { *this };
    RecordingMemory memory { *this };
    ProjectFile project { *this, memory };
    JobSlot<BackgroundJob> musicJob;
    bool musicRunning = false;
    std::shared_ptr<const vellora::MusicMap> musicMap;  // null until a music detection delivers
    JobSlot<BackgroundJob> sibilanceDetectJob;
    JobSlot<BackgroundJob> sibilanceAnalysisJob;
    double sibilancePendingHz = 0.0;                   // the Above frequency of the analysis started last, Hz; 0 once its result is in
    std::vector<float> sibilanceFeatures;              // levels per level block above sibilanceFeaturesHz, dB
    double sibilanceFeaturesHz = 0.0;                  // the Above frequency those levels belong to, Hz
    std::shared_ptr<const vellora::SibilanceMap> sibilanceMap; // the marks in force; null until the first analysis is in
    std::int32_t sibilanceStepIndex = -1;              // the sibilant last stepped to
    bool sibilanceTabOpen = false;
    std::shared_ptr<const vellora::BleedProfile> bleedProfile; // the last measurement; null when none or after an error
    std::shared_ptr<const vellora::BleedMap> bleedMap; // the stretches in force; null without a found leak
    std::int32_t bleedStepIndex = -1;                  // the stretch last stepped to
    bool bleedTabOpen = false;
    bool shuttingDown = false;                         // no alerts once teardown has begun
    AlertQueue alerts { *this };                       // the warnings and questions, one at a time, in front
    ComponentMap componentMap;                         // where the named controls are, for outside scripts
    QuietPeriods quiet { [] { return juce::Time::getMillisecondCounter(); } }; // what the timer puts off, and since when
    std::vector<juce::Component::SafePointer<juce::Component>> sideWindows; // the guide and Audio Setup windows opened

    // 2. The settings file.
    std::unique_ptr<SettingsFile> settingsFile;

    // 3. The readers of every job and of playback, and the export (after both:
    //    destroying it stops a running export before they go).
    juce::AudioFormatManager formatManager;
    ExportCommand exportCommand { *this, alerts };

    // 4. The audio graph: device -> player -> pan -> mixer -> transports A and B.
    juce::AudioDeviceManager deviceManager;
    juce::AudioSourcePlayer sourcePlayer;
    ReadAheadTransport playbackA { "Vellora read-ahead" };   // each renders ahead on its own thread
    ReadAheadTransport playbackB { "Vellora read-ahead B" };
    PlaybackMix mixer { playbackA, playbackB };
    PanAudioSource panSource { mixer };
    SystemPlaybackClock playbackClock;
    TransportSwitch transportSwitch { playbackA, playbackB, playbackClock }; // owns the current and pending sources
    MeterPlayhead compressorPlayhead; // where the compressor view's meters read while playing
    TransportCommands transportCommands { transportSwitch };
    bool playAsRecorded = false;                       // a mark plays without the edit
    bool playbackFollowsTheEdit = false;               // what plays now was made from the edit

    // 5. The analysis of the recording and what is made of it.
    vellora::LevelAnalyzer levelAnalysis;
    EditUpdate edit { *this };                         // pause parameters, detection, hand edits
    RenderSettings renderSettings;

    //    Loudness control: the curve in force (empty while control is off and
    //    during updateLoudness), the correction the after-render checks found,
    //    and the block values of the processed recording once measured.
    std::shared_ptr<const vellora::LoudnessCurve> loudnessCurve;
    float loudnessCorrection = 0.0f;                   // dB added to the integrated target
    int loudnessCorrectionCount = 0;                   // corrections made in a row
    bool keepLoudnessCount = false;                    // the edit refresh inside a correction keeps the count
    LoudnessTargets lastLoudnessTargets;               // the targets the last updateLoudness saw
    vellora::LoudnessMeasurement renderedLoudness;     // the last check of the rendered result; unmeasured when none stands
    RenderSettings measuredRenderSettings;             // what the last measurement job was started with
    bool loudnessMeasured = false;                     // that measurement has arrived
    std::vector<float> measuredBlockLoudness, measuredBlockTruePeak;
    bool loudnessTabOpen = false;

    // 6. The remaining job slots and the shared results.
    JobSlot<AnalysisJob> analysisJob;
    JobSlot<BackgroundJob> cleanupJob;
    bool cleanupRunning = false;
    std::shared_ptr<const vellora::CleanupFeatures> cleanupFeatures; // null until the clean-up job delivers
    std::shared_ptr<const vellora::ClickMap> clickMap;                // the marked clicks; null without features
    vellora::GainEventMaps gainEventMaps;              // plosives, breaths and consonants; none without features
    JobSlot<BackgroundJob> bleedJob;
    JobSlot<BackgroundJob> humScanJob;
    std::vector<Interval> humScanPauses;               // the cuts the last hum scan was started on
    JobSlot<BackgroundJob> humMeasurementJob;
    JobSlot<BackgroundJob> humTonesJob;
    double humTrackHz = 0.0;                           // the mains frequency the last tracking was started for, Hz
    std::shared_ptr<const vellora::HumTrack> humTrack; // the last tracking's result; null until one arrives
    JobSlot<BackgroundJob> loudnessMeasurementJob;
    JobSlot<BackgroundJob> loudnessRenderJob;
    std::shared_ptr<vellora::CompressorMeter> compressorMeter = std::make_shared<vellora::CompressorMeter>();

    // 7. The widgets, in the order they are built.
    juce::MenuBarComponent menuBar;                    // shows this component's menus
    vellora::ui::IconButton backToStartButton { "Back to start" };
    vellora::ui::IconButton previousButton { "Previous section" };
    vellora::ui::IconButton playButton { "Play" };
    vellora::ui::IconButton nextButton { "Next section" };
    vellora::ui::IconButton stopButton { "Stop" };
    vellora::ui::IconButton muteButton { "Mute" };    // never shown: it only holds the mute state
    vellora::ui::IconButton loopButton { "Loop" };
    juce::TextButton originalButton { "Original" }, editedButton { "Edited" }, cutsButton { "Cuts" };
    NameLabel nameLabel;
    juce::Label detailsLabel;                          // duration, rate, bit depth and channels
    juce::Label hintLabel;                             // the info line: what lies under the mouse
    vellora::ui::TimeDisplay clock;
    juce::Slider panKnob;
    juce::Label readout;                               // the knobs' shared value readout
    ColourKey colourKey;
    bool showColourKey = true, hideInfo = false;
    juce::ComboBox outputModeChoice;                   // never shown: the export options set it
    juce::ComboBox pauseModeChoice;
    juce::ToggleButton trimToggle { "Trim start / end" };
    juce::ToggleButton bypassToggle { "Bypass" };      // never shown: the Pauses switch drives it
    vellora::ui::IconButton autoThresholdButton { "Automatic threshold" };
    PauseSection pauseSection;
    juce::Label longPausesLabel;
    ToolRow pausesRow { "Pauses" };
    DockTab toolsTab { "Tools", false };
    DockTab pausesTab { "Pauses", true };
    LoudnessPanel loudnessPanel;
    ToolRow loudnessRow { "Loudness" };
    DockTab loudnessTab { "Loudness", true };
    SibilancePanel sibilancePanel;
    ToolRow sibilanceRow { "Sibilance" };
    DockTab sibilanceTab { "Sibilance", true };
    VoicePanel voicePanel;
    ToolRow voiceRow { "Voice" };
    DockTab voiceTab { "Voice", true };
    std::array<std::unique_ptr<CleanToolSlot>, numCleanTools> cleanSlots; // filled at construction
    juce::String toolMarkName;                         // the colour key's name of the front clean tool's marks
    bool toolMarksBeingFixed = false;                  // that tool is on
    BleedPanel bleedPanel;
    ToolRow bleedRow { "Bleed" };
    DockTab bleedTab { "Bleed", true };
    HumPanel humPanel;
    ToolRow humRow { "Hum" };
    DockTab humTab { "Hum", true };
    std::vector<ToolTabId> openTabs;                   // the open tool tabs, oldest first
    ToolTabId frontTab = toolTabs::toolsList;
    bool dockOpen = false;
    juce::Rectangle<int> dockRect;                     // where the front panel was placed
    DevicesBack toolsList;
    vellora::ui::IconButton thresholdLineButton { "Threshold line" };

    EnhancePanel enhancePanel;                         // built and kept current, never shown
    ToolRow enhanceRow { "Enhance" };                  // a hidden child: no list holds it
    DockTab enhanceTab { "Enhance", true };

    WaveformView waveform;
    vellora::ui::IconButton infoButton { "Info" };
    juce::Label statusLabel;                           // the info line: the status of the edit
    Updater updater { JUCE_APPLICATION_VERSION_STRING, updaterSettings(), std::make_unique<UpdaterDialogs> (alerts) };
    BarSlider thresholdSlider, minGapSlider, padSlider, keepPauseSlider, minSpeechSlider, fadeSlider;
    juce::Slider volumeKnob;
    juce::Label panLabel, volumeLabel;
    juce::String currentVolumeIcon { "volume-max.svg" };
    std::unique_ptr<juce::FileChooser> fileChooser;    // the open save dialog, if any
    std::unique_ptr<juce::FileChooser> openChooser;    // the open Open dialog, if any
    std::unique_ptr<juce::FileChooser> otherTrackChooser; // the last chooser of the other speaker's track

    // 8. The display refresh.
    juce::VBlankAttachment vBlank { this, [this] { onVBlank(); } };

    // Let the in-process tests post job results and read the loudness, sibilance and hum state.
    friend struct MainComponentTestProbe;
    friend struct MainComponentSibilanceProbe;
    friend struct MainComponentCleanToolsProbe;
    friend struct MainComponentGainEventsProbe;
    friend struct MainComponentBleedProbe;
    friend struct MainComponentHumProbe;
    friend struct MainComponentNoiseProbe;
    friend struct MainComponentEnhanceProbe;
    friend struct MainComponentHostileFilesProbe;
    friend struct MainComponentNamesProbe;
    // Lets the benchmark of the running window drive the timer and the transport.
    friend struct MainComponentTimerProbe;
    // Lets the benchmark of job restarts start each kind of job as the controls do.
    friend struct MainComponentJobRestartProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
