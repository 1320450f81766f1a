// The settings file, fed any bytes: laid down at its place and opened as the
// program opens it at every start (the checks, the repair of bytes that are
// not UTF-8, setting aside what can't be read, the reading), then every
// value read as text and as XML, as the window reads the audio device's
// state, and the settings written back as the program writes them when one
// changes. Nothing may crash, hang or read out of bounds.

#include "ScratchFolder.h"
#include "storage/SettingsFile.h"

#include <cstddef>
#include <cstdint>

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
        readXmlValue (*settings, key);
    }

    settings->save();

    return 0;
}
