#include "storage/SafeSave.h"

#include "storage/FolderSync.h"
#include "storage/KeptFileTraits.h"
#include "storage/LeftoverCleanUp.h"
#include "storage/MoveIntoPlace.h"
#include "storage/NewFileBeside.h"
#include "storage/SaveCheck.h"
#include "storage/SaveTarget.h"
#include "storage/SaveTurn.h"

namespace
{
/** The steps from the new file's writing on (write, check, give the old
    file's traits, move, sync); an empty string once the name holds it. */
juce::String writeAndPutInPlace (const NewFileBeside& made, const SaveTarget& target, const NewFileWriter& write,
                                 int& systemError)
{
    const auto& newFile = made.temporary;
    reachSaveMoment (SaveMoment::made);

    // Write: through the new file's descriptor, which only its owner may
    // read until it is in place.
    const auto written = write (newFile);
    systemError = written.systemError;
    if (written.whyNot.isNotEmpty())
        return written.whyNot;
    reachSaveMoment (SaveMoment::written);

    // Turn: saves of this file, by this program or another copy of it, look
    // and move one at a time from here to the last look at the name. Where
    // the folder refused the lock of the brand-new file, which no one else
    // could hold, it takes no locks, and no turn can be told.
    const auto turn = newFile.lock.isHeld() ? takeSaveTurn (target) : SaveTurn();

    // Check: the new file, its folder and the target's name as the save left them.
    const auto check = checkBeforeMove (newFile, target, written.bytes);
    if (check.whyNot.isNotEmpty())
        return check.whyNot;
    reachSaveMoment (SaveMoment::checked);

    // The old file's mode, owner, group and attributes, given just before the move.
    if (const auto failed = keepFileTraits (newFile.descriptor.get(), target); failed.isNotEmpty())
        return failed + "; " + leftAsItWas (target);
    reachSaveMoment (SaveMoment::moving);

    // Move: over the very file checked, or to a name still free.
    auto placed = check.newFile;
    if (const auto notMoved = moveIntoPlace (newFile, target, check.nameWasFree, placed, systemError); notMoved.isNotEmpty())
        return notMoved;
    reachSaveMoment (SaveMoment::moved);

    // Sync: the folder, so that the new name lasts through a power cut.
    return syncMovedFile (newFile, target, placed, written.bytes);
}

juce::String saveThrough (const juce::File& named, const SaveKind& kind, const NewFileWriter& write, int& systemError)
{
    if (named == juce::File())
        return "No file was named.";

    // Walk: the file the save replaces or makes, through a folder held open
    // from here on; a link is followed only as the system would follow it
    // for this user, and a file that must not be replaced is refused.
    if (auto notText = whyPathCantBeSavedUnder (named); notText.isNotEmpty())
        return notText;
    const auto target = findSaveTarget (named);
    reachSaveMoment (SaveMoment::walked);
    systemError = target.systemError;
    if (target.whyNot.isNotEmpty())
        return target.whyNot;
    if (auto refused = whyTargetIsRefused (target); refused.isNotEmpty())
        return refused;

    // Make: the new file beside it, the old file's owner's and kept from
    // everyone it kept out, before a byte of it is written.
    auto made = makeNewFileBeside (target, kind.prefix);
    systemError = made.temporary.error;
    if (made.temporary.file == juce::File())
        return made.whyNot.isNotEmpty() ? made.whyNot : kind.noNewFile;

    const auto result = made.whyNot.isNotEmpty() ? made.whyNot : writeAndPutInPlace (made, target, write, systemError);
    discardTemporary (made.temporary);

    // The new file is in place or gone: its lock, which a save of another
    // copy that found it at the name waits for, and its entry go now.
    made.temporary.lock.release();
    made.temporary.inUse.leave();

    // Clean up: what saves that never finished left in the folder. The new
    // file's lock told whether the folder's locks work at all, and its owner
    // whose files this user's saves make there.
    LeftoverSearch leftovers;
    leftovers.prefixes = kind.leftoverPrefixes;
    leftovers.locksRefusedHere = made.temporary.locksRefused;
   #if JUCE_WINDOWS
    removeStaleTemporaries (target.file.getParentDirectory(), leftovers);
   #else
    leftovers.ownedBy = made.owner;
    removeStaleTemporaries (made.temporary.folder.get(), leftovers);
   #endif
    return result;
}
} // namespace

juce::String saveSafely (const juce::File& named, const SaveKind& kind, const NewFileWriter& write, int* systemError)
{
    int error = 0;
    const auto result = saveThrough (named, kind, write, error);
    if (systemError != nullptr)
        *systemError = result.isEmpty() ? 0 : error;
    return result;
}
