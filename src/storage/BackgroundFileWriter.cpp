/*
 * A single worker thread writes queued texts one at a time, and every shared field (jobs, writing,
 * quitting) is guarded by one mutex. write() adds a job or refreshes a waiting one. run() takes
 * the oldest job, marks its target as `writing`, writes outside the lock, reports the outcome,
 * then clears `writing`. Each change is followed by notify_all on the one condition variable,
 * which is what waitFor() and waitUntilIdle() sleep on.
 */
#include "storage/BackgroundFileWriter.h"

#include "storage/FileNameBytes.h"
#include "storage/SafeFileWrite.h"
#include "storage/SaveTarget.h"

#include <algorithm>

BackgroundFileWriter::BackgroundFileWriter() : thread ([this] { run(); })
{
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        // quitting is set under the lock so run()'s wait predicate cannot miss it between checking
        // and sleeping.
        const std::scoped_lock hold (lock);
        quitting = true;
    }
    changed.notify_all();
    // run() returns only once the queue is empty, so join also waits for every pending write.
    thread.join();
}

void BackgroundFileWriter::write (const juce::File& target, juce::String text, WhenDone whenDone, juce::File otherName)
{
    // The displaced callback is called after the lock is released, so a callback that calls
    // write() or waitFor() does not deadlock on the non-recursive mutex.
    WhenDone replaced;
    {
        const std::scoped_lock hold (lock);
        const auto waiting = std::find_if (jobs.begin(), jobs.end(), [&] (const Job& j) { return j.target == target; });

        if (waiting != jobs.end())
        {
            // It keeps its place in the line with the newer text.
            replaced = std::move (waiting->whenDone);
            waiting->text = std::move (text);
            waiting->whenDone = std::move (whenDone);
            waiting->otherName = std::move (otherName);
        }
        else
        {
            jobs.push_back ({ target, std::move (text), std::move (whenDone), std::move (otherName) });
        }
    }
    changed.notify_all();

    if (replaced)
        replaced (false);
}

void BackgroundFileWriter::waitFor (const juce::File& target)
{
    std::unique_lock hold (lock);
    changed.wait (hold, [&] { return ! isWaitingOrWriting (target); });
}

void BackgroundFileWriter::waitUntilIdle()
{
    std::unique_lock hold (lock);
    // Idle needs both conditions: a job already popped is out of `jobs` but still being written.
    changed.wait (hold, [&] { return jobs.empty() && writing == juce::File(); });
}

bool BackgroundFileWriter::isWaitingOrWriting (const juce::File& target) const
{
    return writing == target || std::any_of (jobs.begin(), jobs.end(), [&] (const Job& j) { return j.target == target; });
}

void BackgroundFileWriter::run()
{
    for (;;)
    {
        Job job;
        {
            std::unique_lock hold (lock);
            // The predicate guards against spurious wakeups; a quit with jobs left falls through
            // and keeps writing.
            changed.wait (hold, [this] { return quitting || ! jobs.empty(); });

            // Quitting still writes everything handed over.
            if (jobs.empty())
                return;

            job = std::move (jobs.front());
            jobs.pop_front();
            // `writing` is set before unlocking, so waitFor() never sees the target as neither
            // queued nor written.
            writing = job.target;
        }

        // Its folder is made as a save walks to it, or not at all; where the
        // folder's file system takes no file of the target's name, the text
        // goes under the other name.
        juce::String whyNot = makeFolderForSaves (folderOf (job.target));
        int refusal = 0;
        // The other name is tried only when the first attempt's refusal code marks the target's
        // name as refused in that folder.
        auto written = whyNot.isEmpty() && writeFileSafely (job.target, job.text, &whyNot, &refusal);
        if (! written && job.otherName != juce::File() && isNameRefusalIn (folderOf (job.target), refusal))
            written = writeFileSafely (job.otherName, job.text, &whyNot);
        if (! written)
            juce::Logger::writeToLog ("Not written: " + whyNot);

        // whenDone runs on this thread with no lock held.
        if (job.whenDone)
            job.whenDone (written);

        {
            const std::scoped_lock hold (lock);
            writing = juce::File();
        }
        changed.notify_all();
    }
}
