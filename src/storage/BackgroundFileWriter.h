#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

//==============================================================================
/**
    Writes texts into files on a thread of its own, so that the thread that
    made a text (the message thread) never waits for a disk.

    Each write replaces the file's content the safe way (writeFileSafely:
    temporary file, flush, size check, move), creating the file's folder
    when it is missing. Writes run one at a time, in the order they were
    handed over; a newer text for a file replaces one that is still waiting
    for that file, since only the last one counts. A write may name another
    file to take the text where the folder's file system refuses the first
    one's name.

    The owner hands texts over and may wait for them from one thread (the
    message thread). Destroying the writer waits for every write handed over.
    Not copyable.
*/
class BackgroundFileWriter
{
public:
    /** Told whether its text is now the file's content: true once written,
        false when the write failed or a newer text for the file replaced it
        before it was written. Called on the writer's thread, or, when
        replaced, on the thread that handed the newer text over.
    */
    using WhenDone = std::function<void (bool written)>;

    /** Starts the writer's thread. */
    BackgroundFileWriter();

    /** Waits for every write handed over, then ends the thread. */
    ~BackgroundFileWriter();

    /** Hands a text over to be written into a file.
        @param target     the file; its folder is created when missing
        @param text       the whole new content, written as UTF-8
        @param whenDone   told how it went; may be empty
        @param otherName  a file in the same folder written instead where the
                          folder's file system takes no file of the target's
                          name (see isNameRefusalIn()); may be empty
    */
    void write (const juce::File& target, juce::String text, WhenDone whenDone = {}, juce::File otherName = {});

    /** Waits while a write of this file is waiting or under way. Returns at
        once when there is none.
    */
    void waitFor (const juce::File& target);

    /** Waits until every write handed over so far has been done. */
    void waitUntilIdle();

private:
    struct Job
    {
        juce::File target;
        juce::String text;
        WhenDone whenDone;
        juce::File otherName; // where the target's name is refused; may be empty
    };

    void run();
    bool isWaitingOrWriting (const juce::File& target) const;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs;        // waiting, oldest first
    juce::File writing;          // the file being written now; empty when none
    bool quitting = false;
    std::thread thread;          // started last, once everything above is ready

    JUCE_DECLARE_NON_COPYABLE (BackgroundFileWriter)
};
