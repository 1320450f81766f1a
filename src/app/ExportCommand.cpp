#include "app/ExportCommand.h"

#include "app/ExportWindows.h"
#include "model/CleanToolSettings.h"
#include "storage/FileIdentity.h"
#include "storage/FileNameBytes.h"
#include "model/PauseModeTexts.h"
#include "storage/SettingsNumber.h"
#include "storage/StoredPath.h"
#include "model/WindowSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const momentTitle = "One moment";
const char* const exportNameEnding = "_vl.wav"; // after the recording's name, in the name proposed for an export
} // namespace

//==============================================================================
double readSaveRateSetting (const juce::PropertySet& settings)
{
    const auto rate = readSettingsInt (settings, settingsKeys::saveRate, 0);
    return rate > 0 ? (double) rate : 0.0;
}

std::int32_t readBitDepthSetting (const juce::PropertySet& settings)
{
    const auto depth = readSettingsInt (settings, settingsKeys::bitDepth, 24);
    return depth == 16 || depth == 32 ? depth : 24;
}

std::int32_t readExportChannelsSetting (const juce::PropertySet& settings)
{
    return std::clamp (readSettingsInt (settings, settingsKeys::exportChannels, 0), 0, 2);
}

//==============================================================================
ExportCommand::ExportCommand (Host& h, AlertQueue& alerts)
    : ExportCommand (h, std::make_unique<ExportWindows> (alerts))
{
}

ExportCommand::ExportCommand (Host& h, std::unique_ptr<Windows> w)
    : host (h), windows (std::move (w))
{
}

ExportCommand::~ExportCommand() = default;

ExportDialog::Choice ExportCommand::initialChoice()
{
    auto& settings = host.getSettings();
    ExportDialog::Choice choice;
    choice.muted = host.getOutputMode() == outputModeMute;
    choice.saveRate = (std::int32_t) readSaveRateSetting (settings);
    choice.bitDepth = readBitDepthSetting (settings);
    choice.exportChannels = readExportChannelsSetting (settings);
    return choice;
}

void ExportCommand::exportAudio()
{
    // A recording the analyses couldn't read whole fails at once, also when
    // it was the first analysis that couldn't.
    if (refuseTroubledRecording())
        return;

    if (! host.isFirstAnalysisDone())
        return;

    juce::WeakReference<ExportCommand> self (this);
    windows->showExportDialog (std::make_unique<ExportDialog> (
        host.getRecordingSampleRate(), host.getRecordingChannels(), initialChoice(),
        [self] (const ExportDialog::Choice& choice)
        {
            if (auto* command = self.get())
                command->storeExportChoice (choice);
        }));
}

void ExportCommand::storeExportChoice (const ExportDialog::Choice& choice)
{
    const auto mode = choice.muted ? outputModeMute : outputModeCut;
    if (host.getOutputMode() != mode)
        host.setOutputMode (mode);

    auto& settings = host.getSettings();
    const auto recordedRate = std::lround (host.getRecordingSampleRate());
    settings.setValue (settingsKeys::saveRate, choice.saveRate == recordedRate ? 0 : choice.saveRate);
    settings.setValue (settingsKeys::bitDepth, choice.bitDepth);
    settings.setValue (settingsKeys::exportChannels, choice.exportChannels);

    chooseExportFile();
}

bool ExportCommand::refuseTroubledRecording()
{
    // What the analyses made of a recording they couldn't read whole (silence
    // where a read failed, new bytes in the old format) would decide the
    // export: it fails before anything is written, as for its own reads.
    const auto trouble = host.getRecordingTrouble();
    if (trouble.isEmpty())
        return false;

    windows->showAlert (juce::MessageBoxIconType::WarningIcon, "Export failed", trouble);
    return true;
}

juce::File ExportCommand::proposedFile() const
{
    if (lastExportFile != juce::File())
        return lastExportFile;
    // Proposed under the recording's readable stand-in when its name isn't
    // UTF-8: nothing can be saved under such a name, and the framework's
    // name functions can't read it. Named among the bytes (the framework's
    // getSiblingFile() reads a name that starts with "~" as a home folder),
    // and cut to fit the folder: the stand-in and the ending take more
    // bytes than the recording's own name.
    const auto recording = readableFile (host.getRecordingFile());
    return fileNamedToFit (folderOf (recording), namePartsOf (recording).base, exportNameEnding);
}

void ExportCommand::chooseExportFile()
{
    // The windows, and the save dialog with them, belong to this object, so
    // the callback cannot outlive it.
    windows->chooseFile (proposedFile(), [this] (const juce::File& chosen)
    {
        if (chosen != juce::File())
            exportTo (withExtension (chosen, "wav"));
    });
}

//==============================================================================
ExportOptions ExportCommand::optionsFromSettings()
{
    auto& settings = host.getSettings();
    const auto recordedRate = (double) std::lround (host.getRecordingSampleRate());
    const auto channels = host.getRecordingChannels();
    const auto rate = readSaveRateSetting (settings);
    const auto wanted = std::max (0, readSettingsInt (settings, settingsKeys::exportChannels, 0));

    ExportOptions options;
    options.sampleRate = rate == recordedRate ? 0.0 : rate;
    options.bitDepth = readBitDepthSetting (settings);
    // A mixdown only from several channels, a doubling only from one.
    options.channels = wanted == 1 && channels >= 2 ? 1 : (wanted >= 2 && channels == 1 ? 2 : 0);
    options.pan = 0.0f;
    return options;
}

juce::String ExportCommand::toolSummary (const RenderSettings& settings)
{
    juce::StringArray lines;
    if (settings.hum.on)
        lines.add (host.getHumSummary());
    if (settings.sibilance.on && host.sibilanceHasMarks())
        lines.add (host.getSibilanceRowStatus());
    if (settings.bleed.on && host.bleedHasMarks())
        lines.add (host.getBleedDockStatus());
    for (int id = 0; id < numCleanTools; ++id)
        if (host.isCleanToolActive (id))
            lines.add (host.getCleanToolDockStatus (id));
    return lines.joinIntoString ("\n");
}

juce::String ExportCommand::loudnessLine (const RenderSettings& settings)
{
    if (! settings.loudness.on || ! host.loudnessCurveHasPoints())
        return {};

    auto line = host.getLoudnessSummary();
    if (const auto measured = host.getProcessedMeasurement())
        line << ". Measured: integrated " << juce::String (measured->integratedLufs, 1) << " LUFS, true peak "
             << juce::String (measured->truePeakDb, 1) << " dBTP, loudness range " << juce::String (measured->rangeLu, 1)
             << " LU";
    return line;
}

void ExportCommand::exportTo (const juce::File& target)
{
    const auto recording = host.getRecordingFile();

    // Compared by path (in any letter case) and by identity: a link to the
    // recording, or another spelling of its path, is the recording too, and
    // so is the very file opened under another name it was moved to.
    const auto opened = host.getOpenedRecording();
    if (refersToSameFile (target, recording) || (opened != nullptr && opened->isAt (target)))
    {
        windows->showAlert (juce::MessageBoxIconType::WarningIcon, "Pick another name",
                            "Saving over the original recording isn't allowed.");
        return;
    }

    if (refuseTroubledRecording())
        return;

    auto settings = host.buildRenderSettings();

    if (settings.hum.on && ! settings.humActive())
    {
        windows->showAlert (juce::MessageBoxIconType::InfoIcon, momentTitle,
                            "Hum removal is still measuring the hum through the recording. Try again in a second.");
        return;
    }
    if (settings.sibilance.on && host.sibilanceHasMarks() && ! host.hasSibilanceFeaturesForCurrentStart())
    {
        windows->showAlert (juce::MessageBoxIconType::InfoIcon, momentTitle,
                            "De-essing is still finding the sibilants above the frequency you chose. Try again in a second.");
        return;
    }
    // Until the clean-up analysis is in, a clean tool that is on would be
    // missing from the file (or work without what the analysis measures)
    // while the report says all went well.
    const auto cleanToolOn = std::any_of (settings.clean.begin(), settings.clean.end(),
                                          [] (const CleanToolSettings& block) { return block.On; });
    if (cleanToolOn && host.isCleanupAnalysisRunning())
    {
        windows->showAlert (juce::MessageBoxIconType::InfoIcon, momentTitle,
                            "The clean-up tools are still listening to the recording. Try again in a second.");
        return;
    }
    if (! host.isLoudnessMeasured()
        || (settings.loudness.on && host.loudnessCurveHasPoints() && host.isProcessedMeasurementPending()))
    {
        host.startLoudnessMeasurement();
        windows->showAlert (juce::MessageBoxIconType::InfoIcon, momentTitle,
                            "Loudness control is measuring the result, to land it on the target. Try again in a second.");
        return;
    }

    lastExportFile = target;

    ExportRequest request;
    request.recording = recording;
    request.opened = opened;
    request.target = target;
    request.recordingRate = host.getRecordingSampleRate();
    request.recordingChannels = host.getRecordingChannels();
    request.options = optionsFromSettings();
    request.toolSummary = toolSummary (settings);
    request.loudnessSummary = loudnessLine (settings);
    request.plan = host.makeExportPlan();
    request.settings = std::move (settings);

    windows->startJob (host.getFormatManager(), std::move (request));
    host.exportStarted();
}
