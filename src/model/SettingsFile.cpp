#include "model/SettingsFile.h"

#include "model/PlainXml.h"
#include "model/RegularFile.h"

namespace
{
/** True when the file at the settings' path is one the framework may read. */
bool isReadableSettingsFile (const juce::File& file)
{
    const auto bytes = readBoundedFile (file, largestSettingsFileBytes);

    if (! bytes)
        return false;

    // Only the XML form is ever written; the framework would also take a
    // binary form, compressed ones included, whose size says nothing of what
    // it unpacks to.
    const auto text = juce::String::createStringFromData (bytes->getData(), (int) bytes->getSize());
    return text.trimStart().startsWithChar ('<') && isPlainXml (text.toRawUTF8());
}
} // namespace

std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file,
                                                        const juce::PropertiesFile::Options& options)
{
    auto place = file;

    if (file.exists() && ! isReadableSettingsFile (file))
    {
        // Set aside so that the settings start empty and are written anew;
        // when even that fails, they are neither read nor written.
        if (! file.moveFileTo (file.getSiblingFile (file.getFileName() + unreadableSuffix)))
            place = juce::File();
    }

    auto settings = std::make_unique<juce::PropertiesFile> (place, options);

    auto& values = settings->getAllProperties();
    juce::StringArray dropped;

    for (int i = 0; i < values.size(); ++i)
        if (! isPlainXml (values.getAllValues()[i].toRawUTF8()))
            dropped.add (values.getAllKeys()[i]);

    for (const auto& key : dropped)
        settings->removeValue (key);

    return settings;
}
