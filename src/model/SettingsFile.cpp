#include "model/SettingsFile.h"

#include "model/PlainXml.h"
#include "model/RegularFile.h"
#include "model/SetAsideBeside.h"
#include "model/Utf8Repair.h"

#include <map>
#include <optional>

namespace
{
// The framework's names in the file, kept so that its settings and ours read each other.
const char* const rootTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

juce::XmlElement::TextFormat oneLine()
{
    return juce::XmlElement::TextFormat().singleLine().withoutHeader();
}

/** True when a value's text starts like XML: only such a value is ever read as XML. */
bool looksLikeXml (const juce::String& value)
{
    return value.trimStart().startsWithChar ('<');
}

/** The settings a file holds, and how many of its bytes weren't UTF-8. */
struct ReadSettings
{
    std::map<juce::String, juce::String> values; // found by name in a step, however many there are
    int replacedBytes = 0;
};

/** Reads the settings at `file`: its values as the framework reads them
    (a VALUE's first child turned into a single line of text, else its "val"),
    a later value of a name replacing an earlier one. Nothing when the file
    is no regular file of at most largestSettingsFileBytes, isn't plain XML
    in the settings format, or holds XML the framework couldn't write on
    one line.
*/
std::optional<ReadSettings> readSettings (const juce::File& file)
{
    const auto bytes = readBoundedFile (file, largestSettingsFileBytes);

    if (! bytes)
        return std::nullopt;

    const auto read = readTextFromOutside (bytes->getData(), bytes->getSize());
    const auto root = parsePlainXml (read.text);

    if (root == nullptr || ! root->hasTagName (rootTag))
        return std::nullopt;

    ReadSettings settings;
    settings.replacedBytes = read.replacedBytes;

    for (auto* e : root->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        if (const auto* xml = e->getFirstChildElement())
        {
            if (! canWriteOnOneLine (*xml))
                return std::nullopt;

            settings.values[name] = xml->toString (oneLine());
        }
        else
        {
            settings.values[name] = e->getStringAttribute (valueAttribute);
        }
    }

    return settings;
}
} // namespace

//==============================================================================
SettingsFile::SettingsFile (const juce::File& f, const std::map<juce::String, juce::String>& values)
    : file (f)
{
    getAllProperties().addMap (values);
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

bool SettingsFile::needsToBeSaved() const
{
    return needsWriting;
}

void SettingsFile::setNeedsToBeSaved (bool needed)
{
    needsWriting = needed;
}

bool SettingsFile::saveIfNeeded()
{
    return ! needsWriting || save();
}

bool SettingsFile::save()
{
    stopTimer();
    bool written = false;

    if (! handOver ([&written] (bool done) { written = done; }))
        return false;

    writer.waitFor (file);

    if (! written)
        needsWriting = true;

    return written;
}

bool SettingsFile::handOver (BackgroundFileWriter::WhenDone whenDone)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    // A value that is XML is kept as the VALUE's child, as the framework
    // keeps it, when it can be read back as the same line of text. The
    // values go in last to first: each at the front of the list costs a
    // step, where adding at its end costs a walk along it.
    juce::XmlElement document (rootTag);
    {
        const juce::ScopedLock lock (getLock());
        const auto& values = getAllProperties();

        for (int i = values.size(); --i >= 0;)
        {
            auto e = std::make_unique<juce::XmlElement> (valueTag);
            const auto& value = values.getAllValues()[i];
            e->setAttribute (nameAttribute, values.getAllKeys()[i]);

            auto xml = looksLikeXml (value) ? parsePlainXml (value) : nullptr;

            if (xml != nullptr && canWriteOnOneLine (*xml))
                e->addChildElement (xml.release());
            else
                e->setAttribute (valueAttribute, value);

            document.prependChildElement (e.release());
        }

        needsWriting = false;
    }

    writer.write (file, document.toString(), std::move (whenDone));
    return true;
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;

    // Without a message loop (a tool reading settings) no timer would ever
    // fire: what changed is written when the object goes.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (saveDelayMs);
}

void SettingsFile::timerCallback()
{
    stopTimer();

    // A write that fails leaves the change to be written at the next chance.
    if (needsWriting)
        handOver ([this] (bool done)
                  {
                      if (! done)
                          needsWriting = true;
                  });
}

//==============================================================================
std::unique_ptr<SettingsFile> openSettingsFile (const juce::File& file)
{
    auto place = file;
    std::optional<ReadSettings> read;

    if (file.exists())
    {
        read = readSettings (file);

        // Set aside so that the settings start empty and are written anew;
        // when even that fails, they are neither read nor written. A file
        // with bytes that aren't UTF-8 is kept as it was, and its settings
        // are written in its place below.
        if ((! read || read->replacedBytes > 0) && ! setAsideBeside (file, unreadableSuffix, mostSetAsideCopies))
            place = juce::File();
    }

    // Settings that can't be written aren't read either. A value that
    // isn't plain XML is never parsed, here or later, and the file is
    // written again without it.
    std::map<juce::String, juce::String> values;

    if (read && place != juce::File())
        for (const auto& [key, value] : read->values)
            if (! looksLikeXml (value) || parsePlainXml (value) != nullptr)
                values.emplace (key, value);

    auto settings = std::make_unique<SettingsFile> (place, values);

    if (read && read->replacedBytes > 0 && place != juce::File())
        settings->save();
    else if (read && values.size() < read->values.size())
        settings->setNeedsToBeSaved (true);

    return settings;
}

std::unique_ptr<juce::XmlElement> readXmlValue (const juce::PropertySet& settings, juce::StringRef key)
{
    const auto value = settings.getValue (key);
    return looksLikeXml (value) ? parsePlainXml (value) : nullptr;
}

void writeXmlValue (juce::PropertySet& settings, const juce::String& key, const juce::XmlElement& xml)
{
    settings.setValue (key, xml.toString (canWriteOnOneLine (xml) ? oneLine()
                                                                     : juce::XmlElement::TextFormat().withoutHeader()));
}
