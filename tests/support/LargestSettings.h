#pragma once

#include "model/LoudnessTargets.h"
#include "model/WindowSettings.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>
#include <map>

namespace vellora::test
{
/** A path of `bytes` bytes of UTF-8 (or a letter more): folders of at most 255 bytes
    made of `letter` repeated, below `root`.
*/
inline juce::String longestPath (const juce::String& root, const juce::String& letter, int bytes)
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
inline std::map<juce::String, juce::String> largestSettings()
{
    constexpr int longestPathBytes = 4095; // PATH_MAX less its ending zero
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    const juce::String letters[] = { utf8 ("\xd0\x9f"), utf8 ("\xe4\xb8\xad"), utf8 ("\xf0\x9f\x98\x80"), "&", "\"", "<",
                                     utf8 ("\xd1\x91"), utf8 ("\xe6\x96\x87"), utf8 ("\xf0\x90\x8d\x88"), ">", "'", "a" };
    juce::StringArray recent;
    for (const auto& letter : letters)
        recent.add (longestPath ("/home", letter, longestPathBytes - 8) + ".wav");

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

} // namespace vellora::test
