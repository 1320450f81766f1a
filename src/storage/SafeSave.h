#pragma once

#include "storage/ShortTemporaryFile.h"

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/**
    The one way a file of the user's is saved: projects, recording memories,
    the settings file and exports alike. The file is never half written,
    never written anywhere the user didn't name, and never readable by
    anyone its old version kept out.

    A save walks to its file, makes a new file beside it, writes that, takes
    its turn among other saves of the file, checks that nothing changed,
    gives it the old file's traits, moves it into the old one's place, syncs
    the folder, and clears away what saves that never finished left there:
    see saveSafely() for each step. When anything fails, the target keeps
    its previous content (or stays absent) and the new file is removed.
    Where copies of the program save one file at once, the name ends with
    the text of the last save that said it was saved.
*/

/** What the writing of a save's new file gave. */
struct NewFileWritten
{
    juce::String whyNot;   /**< Why the new file wasn't written whole, for the user; empty when it was. */
    juce::int64 bytes = 0; /**< How many bytes it holds, its data synced to disk. */
    int systemError = 0;   /**< Where the system refused a write, its error (an errno value); otherwise 0. */
};

/** Writes a save's new file (empty, and private to its owner) through its
    descriptor, never by its name, and syncs it to disk. */
using NewFileWriter = std::function<NewFileWritten (const ShortTemporaryFile& newFile)>;

/** What tells one kind of save from another. */
struct SaveKind
{
    juce::String prefix;                /**< Of its new file's short name (saveTemporaryPrefix, exportTemporaryPrefix). */
    juce::StringArray leftoverPrefixes; /**< Of the leftovers it clears from the folder it saved in. */
    juce::String noNewFile;             /**< Said when no new file can be made beside the target (its folder is missing or read-only). */
};

/** Saves through `named` what `write` writes, as described above. Any
    thread may call it; the file system may take long (a share), so never on
    the message thread for a large file.

    @param systemError  when given, set to the system's error (an errno value)
                        of the step that failed, where the system refused it:
                        the making of the new file, its writing, or its move
                        to the target's name (where a file system takes no
                        file of the target's name, see isNameRefusalIn()); 0
                        otherwise
    @returns an empty string when the named file (or the file its links lead
             to) holds what was written; otherwise a sentence for the user
             saying why not
*/
juce::String saveSafely (const juce::File& named, const SaveKind& kind, const NewFileWriter& write,
                         int* systemError = nullptr);
