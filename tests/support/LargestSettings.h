#pragma once

#include "model/LoudnessTargets.h"
#include "model/WindowSettings.h"
#include "storage/PathValue.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>

namespace vellora::test
{
/** A path of `bytes` bytes: folders of at most 255 bytes below `root`, each
    made of `byte` repeated, which needn't be UTF-8, its bytes kept.
*/
inline juce::String longestPathOfByte (const std::string& root, char byte, int bytes)
{
    auto path = root;
    while ((int) path.size() + 1 < bytes)
    {
        const auto folderBytes = std::min (255, bytes - (int) path.size() - 1);
        path.push_back ('/');
        path.append ((size_t) folderBytes, byte);
    }
    return juce::String (juce::CharPointer_UTF8 (path.data()), juce::CharPointer_UTF8 (path.data() + path.size()));
}

/** Every key the program keeps, each at its longest: twelve recent files and
    the last folder at the longest paths, of Latin-1 bytes that aren't UTF-8
    (the largest a path can take: each byte kept as a character number in
    the text and escaped beside it; the characters the framework writes as
    character numbers or named references take less); the device's state,
    the loudness targets and a hundred presets with long names; numbers with
    every digit.
*/
inline std::map<juce::String, juce::String> largestSettings()
{
    constexpr int longestPathBytes = 4095; // PATH_MAX less its ending zero
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    const juce::String letters[] = { utf8 ("\xd0\x9f"), utf8 ("\xe4\xb8\xad"), utf8 ("\xf0\x9f\x98\x80") };

    juce::StringArray recent;
    for (const char byte : { '\xe9', '\xe0', '\x80', '\xc0', '\xea', '\xed', '\xe8', '\xf6', '\xfc', '\xe4', '\xf1', '\xa0' })
        recent.add (longestPathOfByte ("/home", byte, longestPathBytes - 4) + ".wav");

    juce::PropertySet paths;
    writePathListValue (paths, settingsKeys::recentFiles, settingsKeys::recentFilesBytes, recent);
    writePathValue (paths, settingsKeys::lastFolder, settingsKeys::lastFolderBytes,
                    longestPathOfByte ("/home", '\xe9', longestPathBytes));

    std::map<juce::String, juce::String> values;
    for (const auto* key : { settingsKeys::recentFiles, settingsKeys::recentFilesBytes, settingsKeys::lastFolder,
                             settingsKeys::lastFolderBytes })
        values[key] = paths.getValue (key);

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

} // namespace vellora::test
