#include "storage/SafeFileWrite.h"

#include "storage/DescriptorOutputStream.h"
#include "storage/ReplaceWithTemporary.h"
#include "storage/SaveTarget.h"
#include "storage/ShortTemporaryFile.h"

namespace
{
juce::String writeThroughTemporary (const juce::File& named, const juce::String& text, int& systemError)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    // Through a link, the file it leads to is replaced; a read-only one is
    // refused. The temporary's short name fits beside a target whose name is
    // near the file system's limit, and its lock and its entry on this
    // program's list of temporaries in use, held until it is moved or
    // removed, keep every clean-up away from it however long the writing
    // takes. What a save that was killed left in the folder goes.
    const auto save = startSave (named, saveTemporaryPrefix, { saveTemporaryPrefix });
    systemError = save.temporary.error;
    if (save.whyNot.isNotEmpty())
        return save.whyNot;
    const auto& held = save.temporary;
    if (held.file == juce::File())
        return "Its folder is missing or can't be written.";

    const auto result = [&]() -> juce::String
    {
        // Through the descriptor that created the file, which only its
        // owner may read until it is put in place.
        DescriptorOutputStream out (held.descriptor.get(), 0); // the text is whole already: no buffer
        out.write (bytes, numBytes);
        out.flush(); // also syncs the file to disk

        if (out.getError() != 0)
        {
            systemError = out.getError();
            const auto gone = whyTemporaryFolderIsGone (held);
            return gone.isNotEmpty() ? gone : writeFailureText (out.getError()) + ".";
        }

        return replaceWithTemporary (held, save.target, (juce::int64) numBytes, &systemError);
    }();

    discardTemporary (held);
    return result;
}
} // namespace

bool writeFileSafely (const juce::File& target, const juce::String& text, juce::String* whyNot, int* systemError)
{
    int error = 0;
    const auto failure = target == juce::File() ? juce::String ("No file was named.") : writeThroughTemporary (target, text, error);
    if (whyNot != nullptr)
        *whyNot = failure;
    if (systemError != nullptr)
        *systemError = failure.isEmpty() ? 0 : error;
    return failure.isEmpty();
}
