#include "model/DataFolder.h"

#include "model/AbsolutePath.h"
#include "storage/FileNameBytes.h"
#include "storage/RegularFile.h"
#include "model/SessionXml.h"
#include "storage/SettingsFile.h"

namespace
{
constexpr const char* besideProgramName = "Data";
constexpr const char* appDataChildName = "Vellora";
} // namespace

DataFolderPlaces DataFolderPlaces::ofThisProcess()
{
    DataFolderPlaces places;
    places.environmentValue = juce::SystemStats::getEnvironmentVariable (dataFolderVariable, {});
    places.programFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    places.userAppData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return places;
}

//==============================================================================
juce::File dataFolderFromEnvironment (const juce::String& environmentValue)
{
    return fileFromAbsolutePath (environmentValue);
}

juce::File dataFolderFromEnvironment()
{
    return dataFolderFromEnvironment (DataFolderPlaces::ofThisProcess().environmentValue);
}

juce::File dataFolderBesideProgram (const juce::File& programFolder)
{
    if (programFolder == juce::File())
        return {};

    const auto data = programFolder.getChildFile (besideProgramName);
    return data.isDirectory() ? data : juce::File();
}

juce::File dataFolderBesideProgram()
{
    return dataFolderBesideProgram (DataFolderPlaces::ofThisProcess().programFolder);
}

juce::File appDataFolder (const juce::File& userAppData)
{
    return userAppData.getChildFile (appDataChildName);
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

void migrateDataFolder (const DataFolderPlaces& places)
{
    if (dataFolderFromEnvironment (places.environmentValue) != juce::File())
        return;

    const auto data = dataFolderBesideProgram (places.programFolder);

    if (data == juce::File())
        return;

    // Once the Data folder holds settings it is in use: never copy again.
    if (data.getChildFile (settingsFileName).exists())
        return;

    const auto old = appDataFolder (places.userAppData);
    const auto oldSettings = old.getChildFile (settingsFileName);
    const auto oldSessions = old.getChildFile (sessionsFolderName);
    const auto newSessions = data.getChildFile (sessionsFolderName);

    // Only regular files of a size the program would read are copied: a pipe
    // or a link to a device among them would hold up the start for ever.
    if (isRegularFile (oldSettings) && oldSettings.getSize() <= largestSettingsFileBytes)
        oldSettings.copyFileTo (data.getChildFile (settingsFileName));

    if (oldSessions.isDirectory() && ! newSessions.exists() && newSessions.createDirectory().wasOk())
        // Listed and named among the bytes: an earlier version named a
        // recording's memory after the recording, bytes that aren't UTF-8 and all.
        for (const auto& memory : filesIn (oldSessions))
            if (isRegularFile (memory) && memory.getSize() <= SessionXml::largestFileBytes)
                memory.copyFileTo (fileInFolder (newSessions, lastPathComponent (memory.getFullPathName())));
}

void migrateDataFolder()
{
    migrateDataFolder (DataFolderPlaces::ofThisProcess());
}

juce::String describeDataFolder (const DataFolderPlaces& places)
{
    if (dataFolderFromEnvironment (places.environmentValue) == juce::File()
        && dataFolderBesideProgram (places.programFolder) != juce::File())
        return "Settings and sessions: the Data folder beside this program.\n";

    return "Settings and sessions: " + getDataFolder (places).getFullPathName() + "\n";
}

juce::String describeDataFolder()
{
    return describeDataFolder (DataFolderPlaces::ofThisProcess());
}
