// The settings file: what the program writes reads back whole, the largest
// it can write included; files of the framework's own settings format read
// as the framework reads them, and the framework reads ours; and a file
// whose XML values the framework couldn't turn back into text is set aside
// instead of crashing every start.

#include "model/PlainXml.h"
#include "model/SettingsFile.h"
#include "model/WindowSettings.h"

#include "support/TestData.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>

using namespace vellora::test;

namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** A path of exactly `bytes` bytes of UTF-8: folders of at most 255 bytes
    made of `letter` repeated, below `root`.
*/
juce::String longestPath (const juce::String& root, const juce::String& letter, int bytes)
{
    const auto letterBytes = (int) letter.getNumBytesAsUTF8();
    juce::String path = root;
    while ((int) path.getNumBytesAsUTF8() < bytes)
    {
        const auto left = bytes - (int) path.getNumBytesAsUTF8() - 1;
        const auto letters = std::min (255, left) / letterBytes;
        path << "/" << juce::String::repeatedString (letter, std::max (1, letters));
        if (letters == 0)
            break;
    }
    return path;
}

/** Every key the program keeps, each at its longest: twelve recent files and
    the last folder at the longest paths, in letters the framework writes as
    character numbers (Cyrillic, CJK, four-byte letters) and in the
    characters it writes as named references; the device's state, the
    loudness targets and a hundred presets with long names; numbers with
    every digit.
*/
std::map<juce::String, juce::String> largestSettings()
{
    constexpr int longestPathBytes = 4095;
    const juce::String letters[] = { utf8 ("\xd0\x9f"), utf8 ("\xe4\xb8\xad"), utf8 ("\xf0\x9f\x98\x80"), "&", "\"", "<",
                                     utf8 ("\xd1\x91"), utf8 ("\xe6\x96\x87"), utf8 ("\xf0\x90\x8d\x88"), ">", "'", "a" };
    juce::StringArray recent;
    for (const auto& letter : letters)
        recent.add (longestPath ("/home", letter, longestPathBytes) + ".wav");

    std::map<juce::String, juce::String> values;
    values[settingsKeys::recentFiles] = recent.joinIntoString ("\n");
    values[settingsKeys::lastFolder] = longestPath ("/home", letters[0], longestPathBytes);

    juce::XmlElement device ("DEVICESETUP");
    device.setAttribute ("deviceType", "ALSA");
    device.setAttribute ("audioOutputDeviceName", juce::String::repeatedString (letters[1], 200));
    device.setAttribute ("audioDeviceRate", 48000.0);
    device.setAttribute ("audioDeviceBufferSize", 512);
    values[settingsKeys::audioDevice] = device.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    juce::XmlElement targets ("LoudnessTargets");
    writeLoudnessTargets (targets, LoudnessTargets {});
    values[settingsKeys::loudnessTargets] = targets.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    juce::XmlElement presets ("LoudnessPresets");
    for (int i = 0; i < 100; ++i)
    {
        auto* p = presets.createNewChildElement ("Preset");
        p->setAttribute ("name", juce::String (i) + juce::String::repeatedString (letters[(size_t) i % 3], 500));
        writeLoudnessTargets (*p, LoudnessTargets {});
    }
    values[settingsKeys::loudnessPresets] = presets.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    for (const auto* key : { settingsKeys::volumeDb, settingsKeys::pan50, settingsKeys::enhanceStrength, settingsKeys::deEssSensitivity,
                             settingsKeys::deEssMaxDb, settingsKeys::deEssFromHz, settingsKeys::bleedSensitivity })
        values[key] = juce::String (-0.12345678901234567, 17);
    for (const auto* key : { settingsKeys::clockRemaining, settingsKeys::showColourKey, settingsKeys::hideInfo, settingsKeys::infoLine })
        values[key] = "1";
    for (const auto* key : { settingsKeys::outputMode, settingsKeys::overviewHeight, settingsKeys::saveRate, settingsKeys::bitDepth,
                             settingsKeys::exportChannels })
        values[key] = juce::String (std::numeric_limits<int>::min());
    for (const auto* stem : { "clicks", "plosives", "noise", "reverb", "breaths", "eq", "compressor", "tone", "mush", "boxiness", "consonants" })
        for (const auto* part : { "A", "B", "C" })
            values[juce::String ("clean") + stem + part] = juce::String (-0.12345678901234567, 17);

    return values;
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
    auto expected = readByTheFramework (file);
    expected.erase ("looksLikeXml");
    EXPECT_EQ (valuesOf (*settings), expected);
    EXPECT_EQ (settings->getValue ("lastFolder"), utf8 ("/home/ana/Caf\xc3\xa9 & \"Tom\" <3>\n\t"));
    const auto device = readXmlValue (*settings, "audioDevice");
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getStringAttribute ("deviceType"), "ALSA");
    EXPECT_FALSE (settings->getAllProperties().containsKey ("looksLikeXml")) << "a value that isn't XML but starts like it is dropped";

    // Settings read, changed and written again read back as the framework reads them.
    settings->setValue ("volumeDb", -3.0);
    ASSERT_TRUE (settings->saveIfNeeded());
    EXPECT_EQ (readByTheFramework (file), valuesOf (*settings));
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
