#pragma once

#include "storage/OpenedFile.h"
#include "storage/ReadFailure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <deque>
#include <memory>
#include <mutex>

//==============================================================================
/**
    The recording as an export reads it: the very file that was opened (an
    OpenedFile held since), read by readers of its own, every read of them
    watched. An export made through it is made of that file as it was when
    opened, read whole, or it can say why not: the file changed on disk
    since (written over in place, cut short, grown), or a stretch of it
    couldn't be read. Another file moved to the recording's name meanwhile
    changes nothing: the file opened is still read.

    Readers decode as openRecordingFile()'s do; a read the file can't
    deliver leaves silence in their blocks as ever, but is noted, and the
    export and its check ask readFailed() after every block and stop.

    Readers may be opened and read on any thread at once (the parts of an
    export, the check's comparisons); the readers must go before this
    object. Not copyable.
*/
class RecordingAsOpened
{
public:
    /** The file opened by the program under `name`, held since (null when it
        couldn't be opened: then nothing reads, and the failures say so). */
    RecordingAsOpened (juce::AudioFormatManager& formats, const juce::File& name, std::shared_ptr<const OpenedFile> opened);

    /** The recording as it is now: opened here, for a caller that holds no opened file. */
    RecordingAsOpened (juce::AudioFormatManager& formats, const juce::File& file);

    /** The recording's name. */
    const juce::File& getFile() const noexcept { return file; }

    /** True when a name holds the recording: its name, another spelling of
        it or a link to it (refersToSameFile()), or the very file opened under
        whatever name it has now. An export never writes there. */
    bool isAt (const juce::File& target) const;

    /** A new reader of the file as it was opened, or null when none reads it
        (then readFailed() tells whether a read failed on the way). */
    std::unique_ptr<juce::AudioFormatReader> openReader();

    /** True once any read of any reader failed, or found the file ending
        before the size it had when opened. One look per reader: cheap
        enough to ask after every block. */
    bool readFailed() const;

    /** Why an export of it can't be made as it was opened, in the user's
        words, ending in "nothing was saved": it changed on disk since it was
        opened (told first: a cut file also fails to read), a read failed
        (with the system's reason and, where known, the time in the
        recording), or it couldn't be opened at all ("Couldn't read" and its
        path). Empty while it is the file it was and every read was whole.
        Asks the system about the file: not for every block.
    */
    juce::String exportFailure() const;

    /** The same reasons as a read-back check words them ("Check failed: ...");
        empty while the recording is the file it was and every read was whole.
    */
    juce::String checkFailure() const;

private:
    enum class Problem
    {
        none,
        notOpened,
        changed,
        gone,
        unreadable
    };

    Problem problem() const;
    juce::String unreadableText() const;

    juce::AudioFormatManager& formats;
    std::shared_ptr<const OpenedFile> opened;
    juce::File file;

    mutable std::mutex lock;
    std::deque<ReadFailure> failures; // one for each reader opened: a failure and the sample it was read at belong together
    double sampleRate = 0.0;          // of the readers, for the time of a failed read

    JUCE_DECLARE_NON_COPYABLE (RecordingAsOpened)
};
