#include "app/ExportProgressJob.h"

#include "storage/StoredPath.h"

namespace
{
// A stopped export is awaited however long it takes: the framework would kill
// a thread that outlasts a finite wait, leaving its file, its writer and its
// helper threads half done, and then free the task under it. The export
// looks for the stop at every block, so the wait is short.
constexpr int waitUntilStopped = -1;
} // namespace

ExportProgressJob::ExportProgressJob (juce::AudioFormatManager& formatManager, ExportRequest request,
                                      juce::Component* centreOn)
    : juce::ThreadWithProgressWindow ("Exporting " + readableFileName (request.target), true, true, waitUntilStopped, "Cancel", centreOn),
      task (formatManager, std::move (request))
{
}

ExportProgressJob::~ExportProgressJob()
{
    // The thread works on the task, which goes before the base class would
    // stop the thread.
    stopThread (waitUntilStopped);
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
