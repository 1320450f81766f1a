#include "storage/SafeFileWrite.h"

#include "storage/DescriptorOutputStream.h"
#include "storage/ReplaceWithTemporary.h"
#include "storage/SaveTarget.h"
#include "storage/ShortTemporaryFile.h"

namespace
{
juce::String writeThroughTemporary (const juce::File& named, const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    // Through a link, the file it leads to is the one replaced.
    const auto found = findSaveTarget (named);
    if (found.whyNot.isNotEmpty())
        return found.whyNot;
    const auto& target = found.file;

    if (const auto readOnly = whyTargetIsReadOnly (target); readOnly.isNotEmpty())
        return readOnly;

    // A short temporary name: one made from the target's name would not fit
    // beside a target whose name is near the file system's limit.
    // Its lock and its entry on this program's list of temporaries in use,
    // held until the file is moved or removed, keep every clean-up away from
    // it however long the writing takes.
    const auto held = createShortTemporaryFileBeside (target, saveTemporaryPrefix);
    if (held.file == juce::File())
        return "Its folder is missing or can't be written.";

    // What a save that never finished (the program was killed) left in this
    // folder goes; one still being written elsewhere is left alone. Asked
    // once this save's own file is made, whose lock tells whether the
    // folder's locks work at all.
    removeStaleTemporaries (target.getParentDirectory(), saveTemporaryPrefix, abandonedTemporaryAge,
                            unlockableTemporaryAge, held.locksRefused);

    const auto result = [&]() -> juce::String
    {
        // Through the descriptor that created the file, which only its
        // owner may read until it is put in place.
        DescriptorOutputStream out (held.descriptor.get(), 0); // the text is whole already: no buffer
        out.write (bytes, numBytes);
        out.flush(); // also syncs the file to disk

        if (out.getError() != 0)
        {
            const auto gone = whyTemporaryFolderIsGone (held);
            return gone.isNotEmpty() ? gone : writeFailureText (out.getError()) + ".";
        }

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
