#include "storage/SettingsFile.h"

#include "storage/PlainXml.h"
#include "storage/RegularFile.h"
#include "storage/SetAsideBeside.h"
#include "storage/StoredPath.h"
#include "storage/Utf8Repair.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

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

/** How a value goes into the file. */
enum class Form
{
    asXml,  // as the VALUE's child: XML that reads back from there as the same text
    asText, // in the VALUE's "val": any text, read back as it is
    leftOut
};

/** The text the settings file's reading makes of XML read as a VALUE's
    child, as the framework makes it: the XML on a single line. Nothing when
    the framework couldn't write it on one line (its writer would crash).
*/
std::optional<juce::String> xmlAsRead (const juce::XmlElement& xml)
{
    if (! canWriteOnOneLine (xml))
        return std::nullopt;

    return xml.toString (oneLine());
}

/** The value the settings file's reading takes from a VALUE element: its
    first child element as xmlAsRead() makes it, else its "val".
*/
std::optional<juce::String> valueAsRead (const juce::XmlElement& e)
{
    if (const auto* xml = e.getFirstChildElement())
        return xmlAsRead (*xml);

    return e.getStringAttribute (valueAttribute);
}

/** The XML `value` holds, when written as XML in the settings file it reads
    back as the very same text; null when it doesn't (or isn't XML).

    The reading leaves out text that is only white space (a CDATA section of
    blanks, or an empty one) and joins texts side by side, so some XML reads
    back as other XML, which may even be XML the framework can't write on
    one line: the whole file would then be set aside. And a text that only
    starts with XML ("<a/> and more") would read back as that XML alone. So
    the value's XML is written as the file's writer writes a VALUE's child
    (its indentation adds only white space between tags, which the reading
    leaves out), read back by the file's reader, made into text as the
    reading makes it, and compared. Whether the whole file stays within the
    reader's limits is decided for all the values together, later. Any text
    may go in as text instead, which reads back as it is.

    The XML given back goes into the value's VALUE element (valueElement()),
    so that a save doesn't parse the value again to build it.
*/
std::unique_ptr<juce::XmlElement> xmlReadingBackAsItself (const juce::String& value)
{
    auto xml = looksLikeXml (value) ? parsePlainXml (value) : nullptr;

    // XML holding a character XML can't carry would be written as a
    // character number no other reader takes; as text, it is escaped.
    if (xml == nullptr || ! holdsOnlyXmlText (*xml))
        return nullptr;

    const auto read = parsePlainXml (xml->toString (juce::XmlElement::TextFormat().withoutHeader()));
    return read != nullptr && xmlAsRead (*read) == value ? std::move (xml) : nullptr;
}

/** The VALUE element that holds a value in the given form (not leftOut):
    as XML, a copy of `xml` (the value's own, from xmlReadingBackAsItself());
    as text, the value in "val".
*/
std::unique_ptr<juce::XmlElement> valueElement (const juce::String& key, const juce::String& value, Form form,
                                                const juce::XmlElement* xml)
{
    auto e = std::make_unique<juce::XmlElement> (valueTag);
    e->setAttribute (nameAttribute, key);

    if (form == Form::asXml)
        e->addChildElement (new juce::XmlElement (*xml));
    else
        e->setAttribute (valueAttribute, value);

    return e;
}

/** The settings file's text holding the given VALUE elements (null ones
    left out). They go in last to first: each at the front of the list costs
    a step, where adding at its end costs a walk along it.
*/
juce::String settingsText (std::vector<std::unique_ptr<juce::XmlElement>> elements)
{
    juce::XmlElement document (rootTag);

    for (auto e = elements.rbegin(); e != elements.rend(); ++e)
        if (*e != nullptr)
            document.prependChildElement (e->release());

    return document.toString();
}

/** The XML of each of `values` (null for those that go in as text), as
    xmlReadingBackAsItself() gives it.
*/
using ValuesXml = std::vector<std::unique_ptr<juce::XmlElement>>;

/** The settings file's text holding `values`, each in its form. */
juce::String settingsText (const juce::StringPairArray& values, const std::vector<Form>& forms, const ValuesXml& xml)
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;

    for (int i = 0; i < values.size(); ++i)
        if (forms[(size_t) i] != Form::leftOut)
            elements.push_back (valueElement (values.getAllKeys()[i], values.getAllValues()[i], forms[(size_t) i],
                                              xml[(size_t) i].get()));

    return settingsText (std::move (elements));
}

/** True when the settings file's reading takes `text` whole. */
bool readsWhole (const juce::String& text)
{
    return (juce::int64) text.getNumBytesAsUTF8() <= largestSettingsFileBytes && parsePlainXml (text) != nullptr;
}

/** The bytes of the settings file's text for `elements` copies of an empty
    VALUE element.
*/
juce::int64 bytesOfEmptyValues (int elements)
{
    std::vector<std::unique_ptr<juce::XmlElement>> copies;
    for (int i = 0; i < elements; ++i)
        copies.push_back (std::make_unique<juce::XmlElement> (valueTag));
    return (juce::int64) settingsText (std::move (copies)).getNumBytesAsUTF8();
}

/** The bytes of the settings file's text around its values: the writer
    writes each of the root's children the same way whatever its neighbours,
    so a text's bytes are these and those of each VALUE element.
*/
juce::int64 frameBytes()
{
    static const auto bytes = 2 * bytesOfEmptyValues (1) - bytesOfEmptyValues (2);
    return bytes;
}

/** The bytes one VALUE element takes in the settings file's text. */
juce::int64 bytesInFile (std::unique_ptr<juce::XmlElement> value)
{
    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    elements.push_back (std::move (value));
    return (juce::int64) settingsText (std::move (elements)).getNumBytesAsUTF8() - frameBytes();
}

/** What a text counts against the reader's limits (see parsePlainXml): its
    bytes, its different names, the attribute steps of its elements, and the
    deepest level of an element written with content (an empty one is
    written as "<a/>" and read without going a level deeper).
*/
struct ReaderCounts
{
    juce::int64 bytes = 0;
    std::set<juce::String> names;
    std::int64_t attributeSteps = 0;
    int deepestWithContent = 0;

    /** Counts `e` and what it holds, `e` standing at `level` (the root at 1). */
    void add (const juce::XmlElement& e, int level)
    {
        if (e.isTextElement())
            return;

        const auto attributes = (std::int64_t) e.getNumAttributes();
        names.insert (e.getTagName());

        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.insert (e.getAttributeName (i));

        attributeSteps += attributes * (attributes - 1) / 2;

        if (e.getFirstChildElement() != nullptr)
            deepestWithContent = std::max (deepestWithContent, level);

        for (auto* child : e.getChildIterator())
            add (*child, level + 1);
    }

    /** Adds `more` when the counts of both together stay within the
        reader's limits; false, and nothing added, when they wouldn't.
    */
    bool addWithinLimits (const ReaderCounts& more)
    {
        const auto newNames = std::count_if (more.names.begin(), more.names.end(),
                                             [this] (const juce::String& n) { return names.count (n) == 0; });

        if (bytes + more.bytes > largestSettingsFileBytes || names.size() + (size_t) newNames > (size_t) mostDistinctNames
            || attributeSteps + more.attributeSteps > mostAttributeSteps
            || std::max (deepestWithContent, more.deepestWithContent) > deepestXmlNesting)
            return false;

        bytes += more.bytes;
        names.insert (more.names.begin(), more.names.end());
        attributeSteps += more.attributeSteps;
        deepestWithContent = std::max (deepestWithContent, more.deepestWithContent);
        return true;
    }
};

/** The settings file's text for `values`, in a form its reading takes whole,
    with the values that had to go in as text or be left out.

    A value that is XML is kept as the VALUE's child, as the framework keeps
    it, when it reads back from there as the same text; every other value
    goes in as text, which reads back as it is. When the whole
    would overflow the reader's limits (the names of two large values
    together, a value nested to the limit inside the file's own two levels,
    the size), the values are put in one at a time, plain ones first, each
    in the first form in which the counts of the text so far stay within the
    limits: as XML, as text, or not at all. Each value is counted once, so
    this costs what the values' length costs.
*/
std::pair<juce::String, SettingsFile::ValuesNotWrittenAsXml> composeSettingsText (const juce::StringPairArray& values)
{
    const auto count = (size_t) values.size();
    std::vector<Form> wanted (count, Form::asText);
    ValuesXml xml (count);

    for (size_t i = 0; i < count; ++i)
    {
        xml[i] = xmlReadingBackAsItself (values.getAllValues()[(int) i]);

        if (xml[i] != nullptr)
            wanted[i] = Form::asXml;
    }

    if (auto text = settingsText (values, wanted, xml); readsWhole (text))
        return { text, {} };

    // The file's own frame: its root and the names of its values.
    ReaderCounts counts;
    counts.bytes = frameBytes();
    counts.add (juce::XmlElement (rootTag), 1);
    counts.names.insert ({ valueTag, nameAttribute, valueAttribute });

    std::vector<Form> forms (count, Form::leftOut);
    SettingsFile::ValuesNotWrittenAsXml trimmed;

    const auto fits = [&] (size_t i, Form form)
    {
        auto e = valueElement (values.getAllKeys()[(int) i], values.getAllValues()[(int) i], form, xml[i].get());
        ReaderCounts value;
        value.add (*e, 2);
        value.bytes = bytesInFile (std::move (e));

        if (! counts.addWithinLimits (value))
            return false;

        forms[i] = form;
        return true;
    };

    for (const auto pass : { Form::asText, Form::asXml })
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (wanted[i] != pass || (pass == Form::asXml && fits (i, Form::asXml)))
                continue;

            const auto& key = values.getAllKeys()[(int) i];

            if (! fits (i, Form::asText))
                trimmed.leftOut.add (key);
            else if (pass == Form::asXml)
                trimmed.keptAsText.add (key);
        }
    }

    return { settingsText (values, forms, xml), trimmed };
}

/** Logs, in one line, that the named values were written as `what` says;
    nothing when there are none.
*/
void logValues (const juce::StringArray& keys, const char* what)
{
    constexpr int mostNamed = 10;

    if (keys.isEmpty())
        return;

    juce::StringArray named (keys.strings.data(), std::min (keys.size(), mostNamed));
    auto line = "Settings: " + named.joinIntoString (", ");

    if (keys.size() > mostNamed)
        line << " and " << (keys.size() - mostNamed) << " more";

    juce::Logger::writeToLog (line + " " + what);
}

/** Puts back, in `values`, what the file held before for each value that
    isn't XML text (the writer would store bytes that aren't UTF-8 cut or
    changed, and a control character as a number XML forbids); one the file
    didn't hold, or held as such a text too (an earlier version wrote
    control characters so), is taken out. Every other text reads back as
    itself: the writer escapes each character it can't write as it is, and
    the reading gives it back.
    @returns the names of the values put back or taken out
*/
juce::StringArray keepWhatTheFileHeld (juce::StringPairArray& values, const std::map<juce::String, juce::String>& held)
{
    juce::StringArray names;

    for (int i = 0; i < values.size(); ++i)
        if (! isXmlText (values.getAllValues()[i]))
            names.add (values.getAllKeys()[i]);

    for (const auto& name : names)
    {
        if (const auto before = held.find (name); before != held.end() && isXmlText (before->second))
            values.set (name, before->second);
        else
            values.remove (juce::StringRef (name));
    }

    return names;
}

/** The settings a file holds, and how many of its bytes weren't UTF-8. */
struct ReadSettings
{
    std::map<juce::String, juce::String> values; // found by name in a step, however many there are
    int replacedBytes = 0;
};

/** Reads the settings at `file`: its values as the framework reads them
    (valueAsRead()), a later value of a name replacing an earlier one.
    Nothing when the file is no regular file of at most
    largestSettingsFileBytes, isn't plain XML in the settings format, or
    holds XML the framework couldn't write on one line.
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

        auto value = valueAsRead (*e);

        if (! value)
            return std::nullopt;

        settings.values[name] = std::move (*value);
    }

    return settings;
}
} // namespace

//==============================================================================
SettingsFile::SettingsFile (const juce::File& f, const std::map<juce::String, juce::String>& values)
    : file (f), heldInFile (values)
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
    // A delayed write still under way decides: when it fails, it marks the
    // change as unwritten again, and it is written here.
    writer.waitFor (file);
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

    juce::StringPairArray values;
    juce::StringArray keptAsBefore;
    {
        const juce::ScopedLock lock (getLock());
        values = getAllProperties();
        needsWriting = false;
        keptAsBefore = keepWhatTheFileHeld (values, heldInFile);
    }

    auto [text, trimmed] = composeSettingsText (values);
    trimmed.keptAsBefore = std::move (keptAsBefore);

    logValues (trimmed.keptAsText, "written as text, not as XML, so that the file reads back whole");
    logValues (trimmed.leftOut, "left out of the file, which would not read back with them");
    logValues (trimmed.keptAsBefore, "not written, not being text an XML file holds: the file keeps what it held for them");

    {
        const juce::ScopedLock lock (getLock());
        notWrittenAsXml = std::move (trimmed);
        heldInFile.clear();

        for (int i = 0; i < values.size(); ++i)
            if (! notWrittenAsXml.leftOut.contains (values.getAllKeys()[i]))
                heldInFile[values.getAllKeys()[i]] = values.getAllValues()[i];
    }

    writer.write (file, std::move (text), std::move (whenDone));
    return true;
}

SettingsFile::ValuesNotWrittenAsXml SettingsFile::getValuesNotWrittenAsXml() const
{
    const juce::ScopedLock lock (getLock());
    return notWrittenAsXml;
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

    // Settings that can't be written aren't read either. Every value is
    // kept as the text it is: one that starts like XML but isn't plain XML
    // ("<none>") is only ever parsed by readXmlValue(), which refuses it.
    const bool kept = read && place != juce::File();
    auto settings = std::make_unique<SettingsFile> (place, kept ? read->values : std::map<juce::String, juce::String>());

    if (kept && read->replacedBytes > 0)
        settings->save();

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

bool readsBackAsText (const juce::String& value)
{
    if (! isXmlText (value))
        return false;

    std::vector<std::unique_ptr<juce::XmlElement>> elements;
    elements.push_back (valueElement (valueTag, value, Form::asText, nullptr));

    const auto text = settingsText (std::move (elements));
    const auto* bytes = text.toRawUTF8();
    const auto root = parsePlainXml (readTextFromOutside (bytes, std::strlen (bytes)).text);
    const auto* e = root != nullptr ? root->getChildByName (valueTag) : nullptr;
    const auto read = e != nullptr ? valueAsRead (*e) : std::nullopt;

    return read && sameBytes (*read, value);
}
