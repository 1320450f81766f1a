#include "model/DataFolder.h"

#include "model/AbsolutePath.h"
#include "model/MemoryFileName.h"
#include "storage/FileNameBytes.h"
#include "storage/RegularFile.h"
#include "model/SessionXml.h"
#include "storage/SaveTarget.h"
#include "storage/SettingsFile.h"
#include "storage/StoredPath.h"
#include "storage/Utf8Repair.h"
#include "storage/WriteNewFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if ! JUCE_WINDOWS
    #include <pwd.h>
    #include <unistd.h>
#endif

namespace
{
constexpr const char* besideProgramName = "Data";
constexpr const char* appDataChildName = "Vellora";
} // namespace

namespace
{
/** True for a file copied under its own name into any folder: a memory
    named by its key alone, or a file whose name is no memory's.
*/
bool keepsItsName (const juce::File& file)
{
    const auto read = readMemoryFileName (lastPathComponent (file.getFullPathName()));
    return ! read || read->keyAlone;
}

/** The files a memory is copied under into a new Sessions folder, in the
    order they are tried: its name, cut to fit the folder's file system
    where it is longer, its key kept whole; then its key alone.
*/
juce::Array<juce::File> namesToCopyUnder (const juce::File& memory, const juce::File& sessions)
{
    const auto name = lastPathComponent (memory.getFullPathName());

    if (keepsItsName (memory))
        return { fileInFolder (sessions, name) };

    const auto read = readMemoryFileName (name);
    return { memoryFileIn (sessions, *read), memoryFileIn (sessions, { read->key, {}, true }) };
}

/** Copies a memory under the first of its names (namesToCopyUnder()) the
    folder takes, replacing nothing: a name is passed over where the file
    system refuses it, or where another memory took it (in a folder that
    ignores letter case, "Take - key.xml" takes "take - key.xml").
    @returns true when copied
*/
bool copyMemory (const juce::File& memory, const juce::File& sessions)
{
    const auto bytes = readBoundedFile (memory, SessionXml::largestFileBytes);

    if (! bytes)
        return false;

    for (const auto& copy : namesToCopyUnder (memory, sessions))
        if (const auto error = writeNewFile (copy, *bytes); error == 0)
            return true;
        else if (error != EEXIST && ! isNameRefusalIn (sessions, error))
            return false;

    return false;
}

constexpr const char* configFolderName = ".config"; // in the home folder, where the framework finds the application-data folder

/** An environment variable's bytes as they are; empty when it is unset. */
juce::String environmentBytes (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? textOfBytes (value, value + std::strlen (value)) : juce::String();
}

/** The user's application-data folder. The framework finds it from the
    home folder's path read as text, which in a name that isn't UTF-8 reads
    other characters (and may write past the room it makes for them): such
    a home folder's ".config" is named among its bytes instead.
*/
juce::File userApplicationDataFolder()
{
   #if ! JUCE_WINDOWS
    auto home = environmentBytes ("HOME");

    if (home.isEmpty())
        if (const auto* user = ::getpwuid (::getuid()); user != nullptr && user->pw_dir != nullptr)
            home = textOfBytes (user->pw_dir, user->pw_dir + std::strlen (user->pw_dir));

    if (! isWellFormedUtf8 (home))
        return fileInFolder (fileFromAbsolutePath (home), configFolderName);
   #endif

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace

DataFolderPlaces DataFolderPlaces::ofThisProcess()
{
    DataFolderPlaces places;
    places.environmentValue = environmentBytes (dataFolderVariable);
    places.programFolder = folderOf (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    places.userAppData = userApplicationDataFolder();
    return places;
}

//==============================================================================
juce::File dataFolderFromEnvironment (const juce::String& environmentValue)
{
    // Named among its bytes; a separator at its end says nothing more of a folder.
    const auto folder = fileFromAbsolutePath (environmentValue);
    const std::string_view path = folder.getFullPathName().toRawUTF8();

    if (path.size() > 1 && path.back() == juce::File::getSeparatorChar())
        return folderOf (fileInFolder (folder, settingsFileName));

    return folder;
}

juce::File dataFolderFromEnvironment()
{
    return dataFolderFromEnvironment (DataFolderPlaces::ofThisProcess().environmentValue);
}

juce::File dataFolderBesideProgram (const juce::File& programFolder)
{
    if (programFolder == juce::File())
        return {};

    const auto data = fileInFolder (programFolder, besideProgramName);
    return data.isDirectory() ? data : juce::File();
}

juce::File dataFolderBesideProgram()
{
    return dataFolderBesideProgram (DataFolderPlaces::ofThisProcess().programFolder);
}

juce::File appDataFolder (const juce::File& userAppData)
{
    return fileInFolder (userAppData, appDataChildName);
}

juce::File appDataFolder()
{
    return appDataFolder (DataFolderPlaces::ofThisProcess().userAppData);
}

//==============================================================================
juce::File getDataFolder (const DataFolderPlaces& places)
{
    if (auto fromEnvironment = dataFolderFromEnvironment (places.environmentValue); fromEnvironment != juce::File())
        return fromEnvironment;

    if (auto besideProgram = dataFolderBesideProgram (places.programFolder); besideProgram != juce::File())
        return besideProgram;

    return appDataFolder (places.userAppData);
}

juce::File getDataFolder()
{
    return getDataFolder (DataFolderPlaces::ofThisProcess());
}

juce::String migrateDataFolder (const DataFolderPlaces& places)
{
    if (dataFolderFromEnvironment (places.environmentValue) != juce::File())
        return {};

    const auto data = dataFolderBesideProgram (places.programFolder);

    if (data == juce::File())
        return {};

    // Once the Data folder holds settings it is in use: never copy again.
    if (fileInFolder (data, settingsFileName).exists())
        return {};

    const auto old = appDataFolder (places.userAppData);
    const auto oldSettings = fileInFolder (old, settingsFileName);
    const auto oldSessions = fileInFolder (old, sessionsFolderName);
    const auto newSessions = fileInFolder (data, sessionsFolderName);

    // Only regular files of a size the program would read are copied: a pipe
    // or a link to a device among them would hold up the start for ever.
    // Copies replace nothing, and go only where a save would.
    if (isRegularFile (oldSettings))
        if (const auto settings = readBoundedFile (oldSettings, largestSettingsFileBytes))
            writeNewFile (fileInFolder (data, settingsFileName), *settings);

    if (! oldSessions.isDirectory() || newSessions.exists())
        return {};
    if (const auto notMade = makeFolderForSaves (newSessions); notMade.isNotEmpty())
        return "The edits kept in " + storePath (oldSessions.getFullPathName()).text
             + " couldn't be copied into the Data folder beside this program, so they won't be offered when those "
               "recordings are opened: "
             + notMade + " Nothing was removed from that folder.";

    // Listed and named among the bytes: an earlier version named a
    // recording's memory after the recording, bytes that aren't UTF-8 and all.
    juce::Array<juce::File> memories;
    for (const auto& memory : filesIn (oldSessions))
        if (isRegularFile (memory) && memory.getSize() <= SessionXml::largestFileBytes)
            memories.add (memory);

    // The names of keys alone first: each keeps its own, which a memory
    // whose readable name is refused may only take after it.
    std::stable_partition (memories.begin(), memories.end(), keepsItsName);

    int notCopied = 0;
    for (const auto& memory : memories)
        if (! copyMemory (memory, newSessions))
            ++notCopied;

    if (notCopied == 0)
        return {};

    return juce::String (notCopied) + " of the " + juce::String (memories.size()) + " files in "
         + storePath (oldSessions.getFullPathName()).text
         + " couldn't be copied into the Data folder beside this program, so the edits "
         + (notCopied == 1 ? "it keeps" : "they keep")
         + " won't be offered when those recordings are opened. Nothing was removed from that folder.";
}

juce::String migrateDataFolder()
{
    return migrateDataFolder (DataFolderPlaces::ofThisProcess());
}

juce::String whyNothingCanBeKeptIn (const juce::File& dataFolder)
{
    const auto settings = fileInFolder (dataFolder, settingsFileName);

    if (isWellFormedUtf8 (settings.getFullPathName()) || whyPathCantBeSavedUnder (settings).isEmpty())
        return {};

    return "Your settings, the files you worked on lately and the edits of your recordings can't be kept in "
         + storePath (dataFolder.getFullPathName()).text
         + ": its name holds bytes that aren't UTF-8 text, as names from older systems do, and nothing can be "
           "saved under such a name. To keep them, start Vellora with the environment variable "
         + juce::String (dataFolderVariable) + " set to a folder whose name is UTF-8 text.";
}

juce::String describeDataFolder (const DataFolderPlaces& places)
{
    if (dataFolderFromEnvironment (places.environmentValue) == juce::File()
        && dataFolderBesideProgram (places.programFolder) != juce::File())
        return "Settings and sessions: the Data folder beside this program.\n";

    return "Settings and sessions: " + storePath (getDataFolder (places).getFullPathName()).text + "\n";
}

juce::String describeDataFolder()
{
    return describeDataFolder (DataFolderPlaces::ofThisProcess());
}
