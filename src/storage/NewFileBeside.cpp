#include "storage/NewFileBeside.h"

#include "storage/DescriptorOutputStream.h"
#include "storage/KeptFileTraits.h"

#include <cstring>

#if ! JUCE_WINDOWS
    #include <sys/stat.h>
#endif

NewFileBeside makeNewFileBeside (const SaveTarget& target, const juce::String& prefix)
{
    NewFileBeside made;
    made.temporary = createShortTemporaryFileIn (target.folder.get(), target.file, prefix);
    const auto& temporary = made.temporary;
    if (temporary.file == juce::File())
    {
        // A file system out of room (or out of the entries it keeps for
        // files, whatever room is left) is said as such.
        if (isOutOfRoom (temporary.error))
            made.whyNot = "There is no room for a new file beside " + target.file.getFileName() + " ("
                        + juce::String (std::strerror (temporary.error)) + "), so nothing was saved.";
        return made;
    }

   #if ! JUCE_WINDOWS
    struct stat info {};
    if (::fstat (temporary.descriptor.get(), &info) == 0)
        made.owner = info.st_uid;
   #endif

    // Known before anything is written: where the new file can't be given
    // the old one's owner, or kept from whoever the old one kept out while
    // it is written, nothing is.
    made.whyNot = whyOwnerCantBeKept (temporary.descriptor.get(), target);
    if (made.whyNot.isEmpty())
        made.whyNot = keepNewFilePrivate (temporary.descriptor.get(), target);
    return made;
}
