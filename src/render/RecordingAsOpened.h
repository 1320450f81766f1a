#pragma once

#include "render/RecordingTrouble.h"
#include "storage/OpenedFile.h"
#include "storage/ReadFailure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <mutex>
#include <vector>

//==============================================================================
/**
    The recording as the program reads it: the very file that was opened (an
    OpenedFile held since), read by readers of its own, every read of them
    watched. What is made through it (an analysis, an export) is made of
    that file as it was when opened, read whole, or it can say why not: the
    file changed on disk since (written over in place, cut short, grown), or
    a stretch of it couldn't be read. Another file moved to the recording's
    name meanwhile changes nothing: the file opened is still read.

    Readers decode as openRecordingFile()'s do; a read the file can't
    deliver leaves silence in their blocks as ever, but is noted: an export
    and its check ask readFailed() after every block and stop, an analysis
    asks trouble() at its end and keeps nothing of a reading that wasn't
    whole. Playback's readers go silent for good once they find the file
    changed, so that new bytes are never played in the old format.

    Readers may be opened and read on any thread at once (the parts of an
    export, the check's comparisons) and may outlive this object (playback
    keeps its reader). Not copyable.
*/
class RecordingAsOpened
{
public:
    /** The file opened by the program under `name`, held since (null when it
        couldn't be opened: then nothing reads, and the failures say so). */
    RecordingAsOpened (juce::AudioFormatManager& formats, const juce::File& name, std::shared_ptr<const OpenedFile> opened);

    /** The file opened by the program, under the name it was opened by (null: nothing reads). */
    RecordingAsOpened (juce::AudioFormatManager& formats, std::shared_ptr<const OpenedFile> opened);

    /** The recording as it is now: opened here, for a caller that holds no opened file. */
    RecordingAsOpened (juce::AudioFormatManager& formats, const juce::File& file);

    /** What a reader does once it finds the file changed on disk. */
    enum class OnChange
    {
        readOn,  /**< Nothing: a caller that asks trouble() or exportFailure() tells it. */
        silence  /**< Reads the file in large reads ahead, looking at it after each
                      (one cheap question to the system), and from the first block
                      whose bytes came after a look that found it changed, reads only
                      silence; the change is noted on the opened file
                      (OpenedFile::wasNotedChanged()). For playback. */
    };

    /** The recording's name. */
    const juce::File& getFile() const noexcept { return file; }

    /** True when a name holds the recording: its name, another spelling of
        it or a link to it (refersToSameFile()), or the very file opened under
        whatever name it has now. An export never writes there. */
    bool isAt (const juce::File& target) const;

    /** A new reader of the file as it was opened, or null when none reads it
        (then readFailed() tells whether a read failed on the way). */
    std::unique_ptr<juce::AudioFormatReader> openReader (OnChange onChange = OnChange::readOn);

    /** True once any read of any reader failed, or found the file ending
        before the size it had when opened. One look per reader: cheap
        enough to ask after every block. */
    bool readFailed() const;

    /** Why what its readers read so far isn't the file as it was opened,
        read whole: it changed on disk since it was opened (told first: a
        cut file also fails to read), a read failed (with the system's
        reason and, where known, the time in the recording), it can't be
        reached any more, or it couldn't be opened at all. Nothing found
        while it is the file it was and every read was whole. Asks the
        system about the file: not for every block.
    */
    RecordingTrouble trouble() const;

    /** trouble() as an export words it, ending in "nothing was saved";
        empty while the recording is the file it was and every read was whole.
    */
    juce::String exportFailure() const { return trouble().forExport (file); }

    /** trouble() as a read-back check words it ("Check failed: ..."). */
    juce::String checkFailure() const { return trouble().forCheck (file); }

private:
    juce::AudioFormatManager& formats;
    std::shared_ptr<const OpenedFile> opened;
    juce::File file;

    mutable std::mutex lock;
    std::vector<std::shared_ptr<const ReadFailure>> failures; // one for each reader opened: a failure and the sample it was read at belong together
    double sampleRate = 0.0;                                  // of the readers, for the time of a failed read

    JUCE_DECLARE_NON_COPYABLE (RecordingAsOpened)
};
