// The settings file, fed any bytes: laid down at its place and opened as the
// program opens it at every start (the checks, the repair of bytes that are
// not UTF-8, setting aside what can't be read, the framework's reading),
// then every value read as text and as XML, as the window reads the audio
// device's state. Nothing may crash, hang or read out of bounds.

#include "ScratchFolder.h"
#include "model/SettingsFile.h"

#include <cstddef>
#include <cstdint>

namespace
{
/** The options of the program's settings file, but written only when it
    is closed: a save timer would need a message loop.
*/
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Vellora";
    options.folderName = "Vellora";
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = vellora::fuzz::scratchFolder().getChildFile ("settings");
    folder.deleteRecursively(); // no copy set aside by the input before
    folder.createDirectory();

    const auto file = folder.getChildFile ("Vellora.settings");
    vellora::fuzz::layDown (file, data, size);

    const auto settings = openSettingsFile (file, settingsOptions());
    const auto& values = settings->getAllProperties();

    for (const auto& key : values.getAllKeys())
    {
        settings->getValue (key);
        settings->getXmlValue (key);
    }

    return 0;
}
