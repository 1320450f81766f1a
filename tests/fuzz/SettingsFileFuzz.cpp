// The settings file, fed any bytes: laid down at its place and opened as the
// program opens it at every start (the checks, the repair of bytes that are
// not UTF-8, setting aside what can't be read, the reading), then every
// value read as text, as a number and as XML, and the window's settings
// read from them as the window reads them, and the settings written back as
// the program writes them when one changes. Nothing may crash, hang or read
// out of bounds. And what was written must read back at the next start:
// the file read, not set aside, every value it holds the same text again
// (but those that aren't XML text, which are left out),
// and the recent list and the last folder, read as the window reads them
// and written back as it writes them, the same paths byte for byte.

#include "ScratchFolder.h"
#include "model/WindowSettings.h"
#include "storage/PathValue.h"
#include "storage/SettingsFile.h"
#include "storage/SettingsNumber.h"
#include "storage/StoredPath.h"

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

    namespace keys = settingsKeys;
    const auto recent = readPathListValue (*settings, keys::recentFiles, keys::recentFilesBytes);
    const auto lastFolder = readPathValue (*settings, keys::lastFolder, keys::lastFolderBytes);

    if (writePathListValue (*settings, keys::recentFiles, keys::recentFilesBytes, recent) != 0
        || ! writePathValue (*settings, keys::lastFolder, keys::lastFolderBytes, lastFolder))
        std::abort();

    if (! settings->save())
        return 0;

    // Left out: values the whole file couldn't hold, and values that aren't
    // XML text (a control character an earlier version wrote as a number),
    // for which the file held nothing else.
    auto written = values;
    const auto notWritten = settings->getValuesNotWrittenAsXml();
    for (const auto& key : notWritten.leftOut)
        written.remove (juce::StringRef (key));
    for (const auto& key : notWritten.keptAsBefore)
        written.remove (juce::StringRef (key));

    const auto again = openSettingsFile (file);

    if (! file.existsAsFile() || again->getAllProperties() != written)
        std::abort();

    const auto recentAgain = readPathListValue (*again, keys::recentFiles, keys::recentFilesBytes);

    if (recentAgain.size() != recent.size()
        || ! sameBytes (readPathValue (*again, keys::lastFolder, keys::lastFolderBytes), lastFolder))
        std::abort();

    for (int i = 0; i < recent.size(); ++i)
        if (! sameBytes (recentAgain[i], recent[i]))
            std::abort();

    return 0;
}
