#include "model/SafeFileWrite.h"

#include "model/ShortTemporaryFile.h"

bool writeFileSafely (const juce::File& target, const juce::String& text)
{
    if (target == juce::File())
        return false;

    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    // What a save that never finished (the program was killed) left in this
    // folder goes first; one still being written elsewhere is left alone.
    removeStaleTemporaries (target.getParentDirectory(), saveTemporaryPrefix, abandonedTemporaryAge);

    // A short temporary name: one made from the target's name would not fit
    // beside a target whose name is near the file system's limit.
    // Its lock and its entry on this program's list of temporaries in use,
    // held until the file is moved or removed, keep every clean-up away from
    // it however long the writing takes.
    const auto held = createShortTemporaryFileBeside (target, saveTemporaryPrefix);

    if (held.file == juce::File())
        return false;

    juce::TemporaryFile temp (target, held.file);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return false;

        const bool written = out.write (bytes, numBytes);
        out.flush(); // also syncs the file to disk

        if (! written || out.getStatus().failed())
            return false;
    }

    // A short write (a full disk, a size limit) is not always reported as an
    // error by the stream, so the file's length is the final word.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}
