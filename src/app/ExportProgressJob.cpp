#include "app/ExportProgressJob.h"

namespace
{
constexpr int stopWaitMs = 10000; // how long a cancelled export may take to stop
} // namespace

ExportProgressJob::ExportProgressJob (juce::AudioFormatManager& formatManager, ExportRequest request,
                                      juce::Component* centreOn)
    : juce::ThreadWithProgressWindow ("Exporting " + request.target.getFileName(), true, true, stopWaitMs, "Cancel", centreOn),
      onReport (&ExportProgressJob::showReport),
      task (formatManager, std::move (request))
{
}

ExportProgressJob::~ExportProgressJob()
{
    // The thread works on the task, which goes before the base class would
    // stop the thread.
    stopThread (stopWaitMs);
}

void ExportProgressJob::run()
{
    task.run ([this] (const juce::String& status) { setStatusMessage (status); },
              [this] (double fraction)
              {
                  setProgress (fraction);
                  return ! threadShouldExit();
              });
}

void ExportProgressJob::threadComplete (bool userPressedCancel)
{
    const auto report = task.makeReport (userPressedCancel);
    if (report.show && onReport)
        onReport (report);
}

void ExportProgressJob::showReport (const ExportReport& report)
{
    juce::AlertWindow::showMessageBoxAsync (report.warning ? juce::MessageBoxIconType::WarningIcon
                                                           : juce::MessageBoxIconType::InfoIcon,
                                            report.title, report.message, "OK");
}
