#include "model/SettingsFile.h"

#include "model/PlainXml.h"
#include "model/RegularFile.h"
#include "model/SafeFileWrite.h"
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

    const auto* data = static_cast<const char*> (bytes->getData());
    auto size = bytes->getSize();

    // The framework reads a file with a UTF-16 mark as UTF-16, any other as
    // UTF-8 (after its mark, if it has one).
    Utf8Repair read;
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
    {
        read.text = juce::String::createStringFromData (data, (int) size);
    }
    else
    {
        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
        {
            data += 3;
            size -= 3;
        }
        read = repairUtf8 (data, size);
    }

    // Only the XML form is ever written; the framework would also take a
    // binary form, compressed ones included, whose size says nothing of what
    // it unpacks to.
    if (! read.text.trimStart().startsWithChar ('<')
        || ! isPlainXml (read.text.toRawUTF8()))
        return std::nullopt;

    return read;
}

/** Moves the file out of the settings' way, replacing an earlier one set aside.
    @returns false when it couldn't be moved
*/
bool setAside (const juce::File& file)
{
    return file.moveFileTo (file.getSiblingFile (file.getFileName() + unreadableSuffix));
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
            if (! setAside (file))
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

        if (! (repairedInPlace ? place.deleteFile() : setAside (place)))
            place = juce::File();

        settings = std::make_unique<juce::PropertiesFile> (place, options);
    }

    auto& values = settings->getAllProperties();
    juce::StringArray dropped;

    for (int i = 0; i < values.size(); ++i)
        if (! isPlainXml (values.getAllValues()[i].toRawUTF8()))
            dropped.add (values.getAllKeys()[i]);

    for (const auto& key : dropped)
        settings->removeValue (key);

    return settings;
}
