#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/*
    The data folder: where the program keeps everything between runs, the
    settings file and the "Sessions" folder of recording memories.

    The first match wins:
      1. the folder named by the environment variable VELLORA_DATA_DIR, when
         it holds an absolute path;
      2. the folder "Data" beside the program, when it exists, so that every
         version installed in that folder shares it;
      3. "Vellora" in the user's application-data folder.

    Nothing here creates a folder; the folders are made when a file is first
    written into them. Nothing is cached: the environment and the disk are
    read on every call.
*/

/** Name of the environment variable that sets the data folder. */
inline constexpr const char* dataFolderVariable = "VELLORA_DATA_DIR";

/** Name of the settings file in the data folder. */
inline constexpr const char* settingsFileName = "Vellora.settings";

/** Name of the folder of recording memories in the data folder. */
inline constexpr const char* sessionsFolderName = "Sessions";

/** The places the data folder is chosen from. Tests build their own. */
struct DataFolderPlaces
{
    juce::String environmentValue; /**< The text of VELLORA_DATA_DIR; empty when unset. */
    juce::File programFolder;      /**< The folder holding the program's executable. */
    juce::File userAppData;        /**< The user's application-data folder. */

    /** The places of this process: its environment, its executable and the
        user's application-data folder.
    */
    static DataFolderPlaces ofThisProcess();
};

//==============================================================================
/** The data folder (it need not exist). */
juce::File getDataFolder();
/** The data folder chosen from the given places. */
juce::File getDataFolder (const DataFolderPlaces& places);

/** The folder named by VELLORA_DATA_DIR, or an empty File when the variable is
    unset, empty or not an absolute path.
*/
juce::File dataFolderFromEnvironment();
/** The folder named by an environment value, under the same rules. */
juce::File dataFolderFromEnvironment (const juce::String& environmentValue);

/** The folder "Data" beside the program when it exists as a folder, else an empty File. */
juce::File dataFolderBesideProgram();
/** The folder "Data" in the given program folder when it exists as a folder, else an empty File. */
juce::File dataFolderBesideProgram (const juce::File& programFolder);

/** "Vellora" in the user's application-data folder. */
juce::File appDataFolder();
/** "Vellora" in the given application-data folder. */
juce::File appDataFolder (const juce::File& userAppData);

/** The title of the warning migrateDataFolder() gives where memories weren't copied. */
inline constexpr const char* memoriesNotCopiedTitle = "Some edits weren't copied";

/** The one-time copy into a newly made "Data" folder beside the program.

    Does nothing when VELLORA_DATA_DIR is in force, when there is no "Data"
    folder, or when "Data" already holds a settings file. Otherwise copies the
    settings file of the application-data folder into it, and the memory
    files of its "Sessions" folder too unless "Data" already has one. Only
    regular files no larger than the program reads are copied (never a pipe,
    a device or a folder).

    Each memory gets the name that fits the Data folder's file system: its
    name, cut to fit there with its key kept whole (see MemoryFileName), or
    its key alone where that file system takes no such name, or where
    another memory's took it (in a folder that ignores letter case). No
    copy replaces anything. Nothing is moved or deleted; a settings file
    that fails to copy is left behind. Call it before the settings file is
    opened.

    @returns a warning for the user when memories couldn't be copied (to be
             shown under memoriesNotCopiedTitle); empty otherwise
*/
juce::String migrateDataFolder();
/** The one-time copy, with the given places. */
juce::String migrateDataFolder (const DataFolderPlaces& places);

/** The title of the warning whyNothingCanBeKeptIn() explains. */
inline constexpr const char* dataCantBeKeptTitle = "Settings can't be kept";

/** Why nothing can be kept in a data folder (its settings, the recent list,
    the recordings' memories), in words for the user: its path can't be
    saved under (a name whose bytes aren't UTF-8). Empty when things can be
    kept there.
*/
juce::String whyNothingCanBeKeptIn (const juce::File& dataFolder);

/** The line of the About box that says where settings and sessions live,
    ending with a new line.
*/
juce::String describeDataFolder();
/** The About box's line for the given places. */
juce::String describeDataFolder (const DataFolderPlaces& places);
