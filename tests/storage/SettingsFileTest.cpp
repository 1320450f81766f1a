// The settings file: what the program writes reads back whole, the largest
// it can write included; files of the framework's own settings format read
// as the framework reads them, and the framework reads ours; and a file
// whose XML values the framework couldn't turn back into text is set aside
// instead of crashing every start. Values that would take the whole file
// past its reading's limits go in as text or are left out, and a write that
// fails is reported and made again at the close.

#include "storage/PlainXml.h"
#include "storage/SettingsFile.h"
#include "model/WindowSettings.h"

#include "support/HostileFiles.h"
#include "support/LargestSettings.h"
#include "support/MessagePump.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <random>
#include <set>

using namespace vellora::test;

/** Runs the settings' delayed write as its timer does: handed to the
    writer's thread and not waited for.
*/
struct SettingsFileProbe
{
    static void runDelayedWrite (SettingsFile& s) { s.timerCallback(); }
};

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** The settings as the framework's own settings file reads them. */
std::map<juce::String, juce::String> readByTheFramework (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings (file, options);
    std::map<juce::String, juce::String> values;
    const auto& all = settings.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        values[all.getAllKeys()[i]] = all.getAllValues()[i];
    return values;
}

std::map<juce::String, juce::String> valuesOf (SettingsFile& settings)
{
    std::map<juce::String, juce::String> values;
    const auto& all = settings.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        values[all.getAllKeys()[i]] = all.getAllValues()[i];
    return values;
}

juce::File setAsideCopy (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + unreadableSuffix);
}

/** The names of the values whose VALUE holds XML in `file`, as the
    framework's own parser reads it.
*/
std::set<juce::String> valuesHeldAsXml (const juce::File& file)
{
    std::set<juce::String> names;
    if (const auto root = juce::parseXML (file))
        for (auto* e : root->getChildWithTagNameIterator ("VALUE"))
            if (e->getFirstChildElement() != nullptr)
                names.insert (e->getStringAttribute ("name"));
    return names;
}

/** The VALUEs of a settings file as Python's XML reader reads them, one
    "name=val" a line in the file's order; "not XML" when it refuses the
    file, as it refuses any that XML 1.0 forbids.
*/
juce::String valuesAsPythonReadsThem (const juce::File& file)
{
    return runPython ("import sys, xml.etree.ElementTree as ET\n"
                      "try:\n"
                      "    root = ET.parse(sys.argv[1]).getroot()\n"
                      "except ET.ParseError:\n"
                      "    print('not XML')\n"
                      "    sys.exit()\n"
                      "for e in root.findall('VALUE'):\n"
                      "    print(e.get('name') + '=' + (e.get('val') if e.get('val') is not None else '(XML)'))\n",
                      { file.getFullPathName() });
}

/** Writes `values` as the program does, and opens the file again at the
    next start: every value must come back as the text it was, with the file
    read (nothing set aside) and nothing written in another form, and the
    framework's own settings file must read the same values.
*/
void expectEveryValueBack (const std::map<juce::String, juce::String>& values, const juce::File& file)
{
    {
        SettingsFile settings (file);
        for (const auto& [key, value] : values)
            settings.setValue (key, value);
        ASSERT_TRUE (settings.saveIfNeeded());

        const auto notAsXml = settings.getValuesNotWrittenAsXml();
        EXPECT_TRUE (notAsXml.keptAsText.isEmpty() && notAsXml.leftOut.isEmpty());
    }

    const auto settings = openSettingsFile (file);
    EXPECT_FALSE (setAsideCopy (file).exists()) << "read, not set aside";

    const auto back = valuesOf (*settings);
    for (const auto& [key, value] : values)
        EXPECT_EQ (back.count (key) == 1 ? back.at (key) : "(missing)", value) << key;

    EXPECT_EQ (readByTheFramework (file), values);
    EXPECT_NE (valuesAsPythonReadsThem (file), "not XML") << "any XML reader opens it";
}

/** A value of one line of XML, written by hand as a user's or another
    program's would be: elements, attributes, texts and CDATA sections
    (blank, empty and full) in any order.
*/
juce::String randomXmlValue (std::mt19937& random, int depth)
{
    static const char* const names[] = { "a", "b", "DEVICESETUP", "d-e" };
    static const char* const texts[] = { "x", " ", "\t", " y ", "&amp;", "&lt;z&gt;", "\xd0\x9f", "&#32;" };
    static const char* const cdata[] = { "", " ", "  ", "\t", "x", " <raw> & " };
    const auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };

    const juce::String name (names[pick ((int) std::size (names))]);
    auto xml = "<" + name;
    for (int i = pick (3); --i >= 0;)
        xml << " k" << i << "=\"" << juce::String::fromUTF8 (texts[pick ((int) std::size (texts))]) << "\"";

    const auto children = depth > 0 ? pick (5) : 0;
    if (children == 0 && pick (2) == 0)
        return xml + "/>";

    xml << ">";
    for (int i = 0; i < children; ++i)
    {
        switch (pick (3))
        {
            case 0: xml << juce::String::fromUTF8 (texts[pick ((int) std::size (texts))]); break;
            case 1: xml << "<![CDATA[" << cdata[pick ((int) std::size (cdata))] << "]]>"; break;
            default: xml << randomXmlValue (random, depth - 1); break;
        }
    }
    return xml + "</" + name + ">";
}
} // namespace

//==============================================================================
TEST (SettingsFile, TheLargestSettingsTheProgramWritesReadBackWhole)
{
    TempFolder folder;
    const auto file = folder / "Vellora.settings";
    const auto values = largestSettings();

    {
        SettingsFile settings (file);
        for (const auto& [key, value] : values)
            settings.setValue (key, value);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    const auto size = file.getSize();
    RecordProperty ("fileBytes", (int) size);
    EXPECT_LT (size, largestSettingsFileBytes);

    const auto settings = openSettingsFile (file);
    EXPECT_EQ (valuesOf (*settings), values);
    EXPECT_FALSE (setAsideCopy (file).exists()) << "nothing set aside";
    EXPECT_EQ (settings->getFile(), file);

    // The XML values read as the elements they were.
    const auto presets = readXmlValue (*settings, settingsKeys::loudnessPresets);
    ASSERT_NE (presets, nullptr);
    EXPECT_EQ (presets->getNumChildElements(), 100);
    EXPECT_TRUE (presets->isEquivalentTo (parsePlainXml (values.at (settingsKeys::loudnessPresets)).get(), false));

    // Earlier versions, which read with the framework's settings file, read it the same.
    EXPECT_EQ (readByTheFramework (file), values);
    EXPECT_NE (valuesAsPythonReadsThem (file), "not XML") << "any XML reader opens it";
}

TEST (SettingsFile, AChangeIsWrittenAWhileAfterItByTheWritersThread)
{
    juce::MessageManager::getInstance();
    {
        TempFolder folder;
        const auto file = folder / "Vellora.settings";
        SettingsFile settings (file);
        settings.setValue ("volumeDb", -4.5);
        EXPECT_TRUE (settings.needsToBeSaved());
        EXPECT_FALSE (file.exists()) << "not before the delay";

        // The delay's timer hands the text over; the writer's thread writes it.
        ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile() && readByTheFramework (file)["volumeDb"] == "-4.5"; }));
        EXPECT_FALSE (settings.needsToBeSaved());
    }
    juce::MessageManager::deleteInstance();
}

TEST (SettingsFile, FilesTheFrameworkWroteReadAsTheFrameworkReadsThem)
{
    TempFolder folder;
    const auto file = folder / "Vellora.settings";
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (file, options);
        settings.setValue ("volumeDb", -6.5);
        settings.setValue ("lastFolder", utf8 ("/home/ana/Caf\xc3\xa9 & \"Tom\" <3>\n\t"));
        juce::XmlElement device ("DEVICESETUP");
        device.setAttribute ("deviceType", "ALSA");
        settings.setValue ("audioDevice", &device);
        settings.setValue ("looksLikeXml", "<not xml");
        ASSERT_TRUE (settings.save());
    }

    const auto settings = openSettingsFile (file);
    EXPECT_EQ (valuesOf (*settings), readByTheFramework (file));
    EXPECT_EQ (settings->getValue ("lastFolder"), utf8 ("/home/ana/Caf\xc3\xa9 & \"Tom\" <3>\n\t"));
    const auto device = readXmlValue (*settings, "audioDevice");
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getStringAttribute ("deviceType"), "ALSA");
    EXPECT_EQ (settings->getValue ("looksLikeXml"), "<not xml") << "a value that isn't XML but starts like it stays text";
    EXPECT_EQ (readXmlValue (*settings, "looksLikeXml"), nullptr);

    // Settings read, changed and written again read back as the framework reads them.
    settings->setValue ("volumeDb", -3.0);
    ASSERT_TRUE (settings->saveIfNeeded());
    EXPECT_EQ (readByTheFramework (file), valuesOf (*settings));
}

TEST (SettingsFile, EveryValueReadsBackAsTheTextItWas)
{
    juce::XmlElement device ("DEVICESETUP");
    device.setAttribute ("deviceType", "ALSA");
    device.setAttribute ("audioOutputDeviceName", utf8 ("Caf\xc3\xa9 <USB> & \"1\""));

    struct Case
    {
        const char* what;
        juce::String value;
        bool asXml; // held in the file as XML, as the framework holds XML values
    };

    const Case cases[] = {
        { "XML the program keeps", device.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), true },
        { "XML of texts and elements", "<a>x<b>y<c/>z</b>t</a>", true },
        // The reading leaves out text that is only blanks: read back as XML,
        // the first two would set the whole file aside, the third come back as "<a><b/></a>".
        { "blank CDATA sections around an element, after text", "<a>x<b><![CDATA[ ]]><c/><![CDATA[ ]]></b></a>", false },
        { "an empty CDATA section before an element, after text", "<a>x<b><![CDATA[]]><c/></b></a>", false },
        { "a blank CDATA section before an element", "<a><![CDATA[ ]]><b/></a>", false },
        { "a CDATA section of characters XML escapes", "<a><![CDATA[<raw> & ]]></a>", false },
        { "an element of blanks", "<a> </a>", false },
        // Texts that only start like XML.
        { "an unfinished element", "<none>", false },
        { "no XML at all", "<not xml", false },
        { "XML and more text", "<a/> and more text", false },
        { "XML after a blank", " <a/>", false },
        { "XML after a declaration", "<?xml version=\"1.0\"?><a/>", false },
        { "plain text", "Tom & Jerry <3>", false },
        { "nothing", "", false },
        // Held as XML, the control characters would be written as the
        // numbers they are here, which XML 1.0 forbids.
        { "XML holding control characters as numbers", "<a x=\"&#1;\">&#27;[31m</a>", false },
    };

    TempFolder folder;
    const auto file = folder / "Vellora.settings";
    std::map<juce::String, juce::String> values;
    std::set<juce::String> asXml;
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto key = "value" + juce::String ((int) i);
        values[key] = cases[i].value;
        if (cases[i].asXml)
            asXml.insert (key);
    }

    expectEveryValueBack (values, file);
    EXPECT_EQ (valuesHeldAsXml (file), asXml);
}

TEST (SettingsFile, RandomValuesOfOneLineOfXmlReadBackAsTheyWere)
{
    std::mt19937 random (4103);
    std::map<juce::String, juce::String> values;
    for (int i = 0; i < 400; ++i)
        values["value" + juce::String (i)] = randomXmlValue (random, 3);

    TempFolder folder;
    const auto file = folder / "Vellora.settings";
    expectEveryValueBack (values, file);
}

TEST (SettingsFile, AValueThatIsntXmlTextIsNeverWrittenAndTheFileKeepsWhatItHeldForIt)
{
    // The file's XML writer would read bytes that aren't UTF-8 as other
    // characters (0xE0 here as the end of the text), and write a character
    // XML 1.0 can't hold as a number that no XML reader but ours takes.
    const struct
    {
        const char* what;
        std::string value;
    } rows[] = {
        { "a Latin-1 byte", "/m/voil\xe0 2.wav" },
        { "a control character", "/m/take\x01.wav" },
        { "U+FFFE", "/m/take\xef\xbf\xbe.wav" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto odd = juce::String (juce::CharPointer_UTF8 (row.value.data()), juce::CharPointer_UTF8 (row.value.data() + row.value.size()));
        EXPECT_FALSE (readsBackAsText (odd));

        TempFolder folder;
        const auto file = folder / "Vellora.settings";
        {
            SettingsFile settings (file);
            settings.setValue ("lastFile", "/m/talk.wav");
            ASSERT_TRUE (settings.saveIfNeeded());
        }
        {
            const auto settings = openSettingsFile (file);
            settings->setValue ("lastFile", odd);
            settings->setValue ("newFile", odd);
            settings->setValue ("volumeDb", -7);
            ASSERT_TRUE (settings->saveIfNeeded());
            EXPECT_EQ (settings->getValuesNotWrittenAsXml().keptAsBefore, juce::StringArray ({ "lastFile", "newFile" }));
        }

        const auto values = readByTheFramework (file);
        EXPECT_EQ (values, (std::map<juce::String, juce::String> { { "lastFile", "/m/talk.wav" }, { "volumeDb", "-7" } }));
        EXPECT_EQ (valuesAsPythonReadsThem (file), "lastFile=/m/talk.wav\nvolumeDb=-7");
    }

    // An earlier version wrote a control character as a number: the value
    // reads, and the next write leaves it out, so that the file becomes one
    // any XML reader opens.
    TempFolder folder;
    const auto file = folder / "Vellora.settings";
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                       "  <VALUE name=\"lastFolder\" val=\"/m/take&#1;\"/>\n"
                                       "  <VALUE name=\"volumeDb\" val=\"-3\"/>\n</PROPERTIES>\n"));
    ASSERT_EQ (valuesAsPythonReadsThem (file), "not XML");
    {
        const auto settings = openSettingsFile (file);
        EXPECT_EQ (settings->getValue ("lastFolder"), juce::String ("/m/take") + juce::String::charToString (1));
        settings->setValue ("volumeDb", -7);
        ASSERT_TRUE (settings->saveIfNeeded());
        EXPECT_EQ (settings->getValuesNotWrittenAsXml().keptAsBefore, juce::StringArray ({ "lastFolder" }));
    }
    EXPECT_EQ (valuesAsPythonReadsThem (file), "volumeDb=-7");
}

TEST (SettingsFile, AFileWhoseXmlTheFrameworkCantWriteOnOneLineIsSetAside)
{
    // The framework's settings file turns a value's XML back into a single
    // line of text, and crashes on these; the first is 150 bytes.
    const std::string crashing[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"a\"><x>t<y><z/></y></x></VALUE>\n</PROPERTIES>\n",
        "<PROPERTIES><VALUE name=\"volumeDb\" val=\"-6\"/><VALUE name=\"audioDevice\"><DEVICESETUP>t<x a=\""
            + std::string (61, 'a') + "\" b=\"1\"/></DEVICESETUP></VALUE></PROPERTIES>",
    };

    for (const auto& bytes : crashing)
    {
        SCOPED_TRACE (bytes);
        TempFolder folder;
        const auto file = folder / "Vellora.settings";
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

        const auto settings = openSettingsFile (file);
        EXPECT_TRUE (settings->getAllProperties().getAllKeys().isEmpty()) << "every setting at its default";
        EXPECT_FALSE (file.exists());
        juce::MemoryBlock kept;
        ASSERT_TRUE (setAsideCopy (file).loadFileAsData (kept));
        EXPECT_EQ (kept.toString().toStdString(), bytes) << "the file kept as it was";
    }

    // Such XML given as a value is kept as lines of text, and the file
    // written with it reads back whole, here and in the framework.
    TempFolder folder;
    const auto file = folder / "Vellora.settings";
    const auto mixed = parsePlainXml ("<x>t<y a=\"" + juce::String::repeatedString ("a", 70) + "\" b=\"1\"><z/></y></x>");
    ASSERT_NE (mixed, nullptr);
    ASSERT_FALSE (canWriteOnOneLine (*mixed));
    {
        SettingsFile settings (file);
        writeXmlValue (settings, "audioDevice", *mixed);
    }
    const auto settings = openSettingsFile (file);
    EXPECT_FALSE (setAsideCopy (file).exists());
    const auto back = readXmlValue (*settings, "audioDevice");
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (mixed.get(), false));
    EXPECT_EQ (readByTheFramework (file), valuesOf (*settings));
}

TEST (SettingsFile, ALaterValueOfANameReplacesAnEarlierOneAndNamesKeepTheirCase)
{
    TempFolder folder;
    const auto file = folder / "Vellora.settings";
    file.replaceWithText ("<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VALUE name=\"A\" val=\"2\"/><VALUE name=\"a\" val=\"3\"/>"
                          "<VALUE val=\"nameless\"/><value name=\"b\" val=\"4\"/></PROPERTIES>");
    const auto settings = openSettingsFile (file);
    EXPECT_EQ (valuesOf (*settings), readByTheFramework (file));
    EXPECT_EQ (settings->getValue ("a"), "3");
    EXPECT_EQ (settings->getValue ("A"), "2");
    EXPECT_EQ (settings->getValue ("b"), "4");
}

TEST (SettingsFile, ValuesThatTheWholeFileCantHoldAsXmlGoInAsTextOrAreLeftOutAndTheRestReadsBack)
{
    const auto oneLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    const auto manyNames = [&] (const char* root, const char* stem, int count)
    {
        juce::XmlElement e (root);
        for (int i = 0; i < count; ++i)
            e.createNewChildElement (stem + juce::String (i));
        return e.toString (oneLine);
    };
    // As the framework writes them on one line: an element read back from
    // the file as XML comes back so.
    const auto nested = [&] (int levels) { return parsePlainXml (deeplyNested ("Deep", levels - 1))->toString (oneLine); };
    const auto deep = nested (deepestXmlNesting), lessDeep = nested (deepestXmlNesting - 1);

    // Beside the value nested as deep as the reader takes, which doesn't fit
    // as XML, values at the limits of the rest fit as XML, and one past them
    // doesn't: the file's own names (PROPERTIES, VALUE, name, val) and those
    // of A and 2,500 elements leave room for B and 1,590 more.
    const auto namesToTheLimit = mostDistinctNames - 4 - 2501 - 1;

    struct Case
    {
        const char* what;
        std::map<juce::String, juce::String> values;
        int keptAsText;               // how many values go in as text
        std::vector<juce::String> leftOut;
    };

    const Case cases[] = {
        // Alone each is well within the limit of different names; together, over it.
        { "two values of 2,500 element names each",
          { { "volumeDb", "-4.5" }, { "namesA", manyNames ("A", "a", 2500) }, { "namesB", manyNames ("B", "b", 2500) } }, 1, {} },
        // Two levels deeper in the file, under PROPERTIES and VALUE.
        { "a value nested as deep as the reader takes", { { "volumeDb", "-4.5" }, { "deep", deep } }, 1, {} },
        { "beside it, values whose names reach the limit",
          { { "deep", deep }, { "namesA", manyNames ("A", "a", 2500) }, { "namesB", manyNames ("B", "b", namesToTheLimit) } }, 1, {} },
        { "beside it, values whose names go one past the limit",
          { { "deep", deep }, { "namesA", manyNames ("A", "a", 2500) }, { "namesB", manyNames ("B", "b", namesToTheLimit + 1) } }, 2, {} },
        // Its innermost element is empty, written as "<a/>": no level deeper to read.
        { "beside it, a value one level less deep", { { "deep", deep }, { "lessDeep", lessDeep } }, 1, {} },
        { "a value as large as the whole file may be",
          { { "volumeDb", "-4.5" }, { "huge", juce::String::repeatedString ("x", (int) largestSettingsFileBytes) } }, 0, { "huge" } },
        { "values the file holds as they are", { { "volumeDb", "-4.5" }, { "namesA", manyNames ("A", "a", 2500) } }, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        const auto file = folder / "Vellora.settings";
        {
            SettingsFile settings (file);
            for (const auto& [key, value] : c.values)
                settings.setValue (key, value);
            ASSERT_TRUE (settings.saveIfNeeded());

            const auto notAsXml = settings.getValuesNotWrittenAsXml();
            EXPECT_EQ (notAsXml.keptAsText.size(), c.keptAsText) << notAsXml.keptAsText.joinIntoString (", ");
            EXPECT_EQ (notAsXml.leftOut, juce::StringArray (c.leftOut.data(), (int) c.leftOut.size()));
            EXPECT_EQ (valuesOf (settings), c.values) << "what is left out of the file is kept in memory";
        }

        // At the next start: the file read, nothing set aside, every value
        // but those left out back as it was, XML values readable as XML.
        auto expected = c.values;
        for (const auto& key : c.leftOut)
            expected.erase (key);

        const auto settings = openSettingsFile (file);
        EXPECT_FALSE (setAsideCopy (file).exists());
        EXPECT_EQ (valuesOf (*settings), expected);
        for (const auto& [key, value] : expected)
            EXPECT_EQ (readXmlValue (*settings, key) != nullptr, value.startsWith ("<")) << key;
    }
}

TEST (SettingsFile, AWriteThatFailsIsReportedAndMadeAgainAtTheClose)
{
    // Where the settings' folder should be stands a file: the folder can't be
    // made, and every write fails, as root too.
    TempFolder folder;
    const auto place = folder / "data";
    ASSERT_TRUE (place.replaceWithText ("a file where the folder should be"));
    const auto file = place.getChildFile ("Vellora.settings");
    {
        SettingsFile settings (file);
        settings.setValue ("volumeDb", -4.5);

        // The delayed write is under way, or has failed, when the save is asked for.
        SettingsFileProbe::runDelayedWrite (settings);
        EXPECT_FALSE (settings.saveIfNeeded());
        EXPECT_TRUE (settings.needsToBeSaved());
        EXPECT_FALSE (file.exists());

        // Another delayed write fails, or finds the cause gone; the object
        // goes while it may still be under way.
        settings.setValue ("volumeDb", "-6");
        SettingsFileProbe::runDelayedWrite (settings);
        ASSERT_TRUE (place.deleteFile());
    }

    EXPECT_EQ (readByTheFramework (file)["volumeDb"], "-6");
}
