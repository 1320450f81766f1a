/*
 * Picks short, fixed-length temporary names beside a target, recognises them, and clears old ones.
 * shortTemporaryFileBeside draws random hexadecimal digits until the name is free.
 * isShortTemporaryName checks a name's exact shape. removeStaleTemporaries uses that check to
 * delete only such leftovers that have not changed for the given time.
 */
#include "model/ShortTemporaryFile.h"

#include "model/RegularFile.h"

namespace
{
constexpr int hexDigits = 8;
constexpr const char* suffix = ".tmp";

juce::String namePrefix (const juce::String& prefix)
{
    return "." + prefix + "-";
}
} // namespace

juce::File shortTemporaryFileBeside (const juce::File& target, const juce::String& prefix)
{
    auto& random = juce::Random::getSystemRandom();

    for (;;)
    {
        // paddedLeft brings a shorter value up to eight digits, e.g. 0x3fa9 becomes "00003fa9", so
        // every name has the fixed length that isShortTemporaryName demands.
        const auto digits = juce::String::toHexString (random.nextInt()).paddedLeft ('0', hexDigits);
        const auto file = target.getSiblingFile (namePrefix (prefix) + digits + suffix);

        if (! file.exists())
            return file;
    }
}

bool isShortTemporaryName (const juce::String& fileName, const juce::String& prefix)
{
    const auto start = namePrefix (prefix);

    if (fileName.length() != start.length() + hexDigits + juce::String (suffix).length()
        || ! fileName.startsWith (start) || ! fileName.endsWith (suffix))
        return false;

    return fileName.substring (start.length(), start.length() + hexDigits).containsOnly ("0123456789abcdef");
}

void removeStaleTemporaries (const juce::File& folder, const juce::String& prefix, juce::RelativeTime unchangedFor)
{
    const auto before = juce::Time::getCurrentTime() - unchangedFor;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false,
                                                   namePrefix (prefix) + "*" + suffix))
        if (isShortTemporaryName (file.getFileName(), prefix) && isRegularFile (file)
            && file.getLastModificationTime() < before)
            file.deleteFile();
}
