/*
 * Writes a text over a file through saveSafely(), giving it a writer that puts the whole UTF-8
 * text into the new file's descriptor at once and reports its byte count, or why the writing
 * failed; the outcome becomes a bool, with the sentence and the system's error passed back where
 * asked.
 */
#include "storage/SafeFileWrite.h"

#include "storage/DescriptorOutputStream.h"
#include "storage/SafeSave.h"

bool writeFileSafely (const juce::File& target, const juce::String& text, juce::String* whyNot, int* systemError)
{
    const SaveKind save { saveTemporaryPrefix, { saveTemporaryPrefix }, "Its folder is missing or can't be written." };
    const auto failure = saveSafely (
        target, save,
        [&text] (const ShortTemporaryFile& newFile)
        {
            const auto numBytes = text.getNumBytesAsUTF8();
            DescriptorOutputStream out (newFile.descriptor.get(), 0); // the text is whole already: no buffer
            out.write (text.toRawUTF8(), numBytes);
            // The byte count is returned only when the stream reports no error; on an error the
            // count is 0 and the stream's errno goes back as the system error.
            out.flush(); // also syncs the file to disk

            if (out.getError() == 0)
                return NewFileWritten { {}, (juce::int64) numBytes };
            const auto gone = whyTemporaryFolderIsGone (newFile);
            // A vanished folder explains a failed write better than the raw errno, so its sentence
            // comes first.
            return NewFileWritten { gone.isNotEmpty() ? gone : writeFailureText (out.getError()) + ".", 0, out.getError() };
        },
        systemError);

    if (whyNot != nullptr)
        *whyNot = failure;
    // An empty sentence from saveSafely() is the only success.
    return failure.isEmpty();
}
