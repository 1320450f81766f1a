#include "storage/SafeFileWrite.h"

#include "storage/ReplaceWithTemporary.h"
#include "storage/ShortTemporaryFile.h"

namespace
{
juce::String writeThroughTemporary (const juce::File& target, const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();
    const juce::String couldNotWrite ("Writing failed (is the disk full?).");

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
        return "Its folder is missing or can't be written.";

    const auto result = [&]() -> juce::String
    {
        {
            juce::FileOutputStream out (held.file);
            if (! out.openedOk())
                return couldNotWrite;

            const bool written = out.write (bytes, numBytes);
            out.flush(); // also syncs the file to disk

            if (! written || out.getStatus().failed())
                return couldNotWrite;
        }

        // A short write (a full disk, a size limit) is not always reported as
        // an error by the stream, so the file's length is the final word.
        if (held.file.getSize() != (juce::int64) numBytes)
            return couldNotWrite;

        return replaceWithTemporary (held, target, (juce::int64) numBytes);
    }();

    discardTemporary (held);
    return result;
}
} // namespace

bool writeFileSafely (const juce::File& target, const juce::String& text, juce::String* whyNot)
{
    const auto failure = target == juce::File() ? juce::String ("No file was named.") : writeThroughTemporary (target, text);
    if (whyNot != nullptr)
        *whyNot = failure;
    return failure.isEmpty();
}
