#include "model/SettingsFile.h"

#include "model/PlainXml.h"
#include "model/RegularFile.h"
#include "model/SafeFileWrite.h"
#include "model/SetAsideBeside.h"
#include "model/Utf8Repair.h"

#include <optional>

namespace
{
/** What the file at the settings' path holds, when it is one the framework
    may read; bytes that are not UTF-8 are replaced (see Utf8Repair).
*/
std::optional<Utf8Repair> readableSettingsText (const juce::File& file)
{
    const auto bytes = readBoundedFile (file, largestSettingsFileBytes);

    if (! bytes)
        return std::nullopt;

    const auto read = readTextFromOutside (bytes->getData(), bytes->getSize());

    // Only the XML form is ever written; the framework would also take a
    // binary form, compressed ones included, whose size says nothing of what
    // it unpacks to.
    if (! read.text.trimStart().startsWithChar ('<')
        || ! isPlainXml (read.text.toRawUTF8()))
        return std::nullopt;

    return read;
}
} // namespace

std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file,
                                                        const juce::PropertiesFile::Options& options)
{
    auto place = file;
    bool repairedInPlace = false;

    if (file.exists())
    {
        const auto read = readableSettingsText (file);

        // Set aside so that the settings start empty and are written anew;
        // when even that fails, they are neither read nor written.
        if (! read || read->replacedBytes > 0)
            if (! setAsideBeside (file, unreadableSuffix, mostSetAsideCopies))
                place = juce::File();

        // What the file held is kept as it was, and its settings are read
        // from the repaired text. Should that text fail to be written, the
        // settings start empty, the original safe beside them.
        if (read && read->replacedBytes > 0 && place != juce::File())
            repairedInPlace = writeFileSafely (file, read->text);
    }

    auto settings = std::make_unique<juce::PropertiesFile> (place, options);

    // Whatever else keeps the framework from reading the file (another root
    // element, a text its parser takes for broken) would have it written
    // over unread at the first change: it is set aside too. A repaired copy
    // goes instead, so that the original set aside stays.
    if (! settings->isValidFile())
    {
        settings.reset(); // nothing has changed yet, so nothing is written

        if (! (repairedInPlace ? place.deleteFile() : setAsideBeside (place, unreadableSuffix, mostSetAsideCopies)))
            place = juce::File();

        settings = std::make_unique<juce::PropertiesFile> (place, options);
    }

    auto& values = settings->getAllProperties();
    juce::StringArray dropped;

    // The framework parses a value as XML only when it starts with '<' (after
    // white space): a path such as "Tom & Jerry" is never looked at.
    for (int i = 0; i < values.size(); ++i)
        if (const auto& value = values.getAllValues()[i];
            value.trimStart().startsWithChar ('<') && ! isPlainXml (value.toRawUTF8()))
            dropped.add (values.getAllKeys()[i]);

    for (const auto& key : dropped)
        settings->removeValue (key);

    return settings;
}
