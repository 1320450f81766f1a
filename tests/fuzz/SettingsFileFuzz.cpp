// The settings file, fed any bytes: laid down at its place and opened as the
// program opens it at every start (the checks, the repair of bytes that are
// not UTF-8, setting aside what can't be read, the reading), then every
// value read as text, as a number and as XML, and the window's settings
// read from them as the window reads them, and the settings written back as
// the program writes them when one changes. Nothing may crash, hang or read
// out of bounds. And what was written must read back at the next start:
// the file read, not set aside, every value it holds the same text again.

#include "ScratchFolder.h"
#include "model/WindowSettings.h"
#include "storage/SettingsFile.h"
#include "storage/SettingsNumber.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto folder = vellora::fuzz::scratchFolder().getChildFile ("settings");
    folder.deleteRecursively(); // no copy set aside by the input before
    folder.createDirectory();

    const auto file = folder.getChildFile ("Vellora.settings");
    vellora::fuzz::layDown (file, data, size);

    const auto settings = openSettingsFile (file);
    const auto& values = settings->getAllProperties();

    for (const auto& key : values.getAllKeys())
    {
        settings->getValue (key);
        readSettingsNumber (*settings, key);
        readXmlValue (*settings, key);
    }

    readWindowSettings (*settings);

    if (! settings->save())
        return 0;

    auto written = values;
    for (const auto& key : settings->getValuesNotWrittenAsXml().leftOut)
        written.remove (juce::StringRef (key));

    const auto again = openSettingsFile (file);

    if (! file.existsAsFile() || again->getAllProperties() != written)
        std::abort();

    return 0;
}
