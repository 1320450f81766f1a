/*
 * Builds the preset lists the loudness panel offers and converts user presets to and from the
 * settings XML. Built-in presets are derived from the live targets. Stored presets are read back
 * child by child, and makeLoudnessPresetsElement writes the form that readLoudnessPresets reads.
 */
#include "panels/LoudnessPresets.h"

#include "storage/SettingsNumber.h"
#include "model/WindowSettings.h"

std::vector<LoudnessPreset> builtInLoudnessPresets (const LoudnessTargets& current)
{
    const struct { const char* name; float integrated, truePeak; } table[] = {
        { "ATSC A/85: -24 LKFS, -2 dBTP", -24.0f, -2.0f },
        { "EBU R128: -23 LUFS, -1 dBTP", -23.0f, -1.0f },
        { "Podcast: -16 LUFS, -1 dBTP", -16.0f, -1.0f },
        { "Podcast mono: -19 LUFS, -1 dBTP", -19.0f, -1.0f },
    };

    std::vector<LoudnessPreset> presets;
    for (const auto& entry : table)
    {
        // Starting from the current targets keeps the cap, leveler, gate and stray settings, so
        // choosing a standard changes only the loudness and the peak.
        auto targets = current;
        targets.integrated = entry.integrated;
        targets.truePeak = entry.truePeak;
        presets.push_back ({ entry.name, targets });
    }
    return presets;
}

std::vector<LoudnessPreset> readLoudnessPresets (const juce::XmlElement& element)
{
    const auto number = [] (const juce::XmlElement& e, const char* attribute, float& field)
    {
        // Replaces the field only when readSettingsNumber yields a value; otherwise the default
        // stays.
        if (const auto value = readSettingsNumber (e, attribute))
            field = (float) *value;
    };
    const auto flag = [] (const juce::XmlElement& e, const char* attribute, bool& field)
    {
        // The presence check keeps the default for a missing flag, and the field's current value
        // is also the fallback for an unreadable one.
        if (e.hasAttribute (attribute))
            field = e.getBoolAttribute (attribute, field);
    };

    std::vector<LoudnessPreset> presets;
    for (auto* child : element.getChildWithTagNameIterator ("Preset"))
    {
        LoudnessPreset p;
        p.name = child->getStringAttribute ("name");
        // A nameless preset could not be shown in the choice, so it is skipped; duplicate names
        // are kept as read.
        if (p.name.isEmpty())
            continue;

        auto& t = p.targets;
        number (*child, "integrated", t.integrated);
        number (*child, "truePeak", t.truePeak);
        flag (*child, "shortTermOn", t.shortTermOn);
        flag (*child, "momentary", t.momentary);
        number (*child, "shortTerm", t.shortTerm);
        number (*child, "tolerance", t.tolerance);
        flag (*child, "evenOut", t.evenOut);
        flag (*child, "gate", t.gate);
        flag (*child, "tameStrays", t.tameStrays);
        number (*child, "strayDb", t.strayDb);
        presets.push_back (std::move (p));
    }
    return presets;
}

std::unique_ptr<juce::XmlElement> makeLoudnessPresetsElement (const std::vector<LoudnessPreset>& presets)
{
    auto root = std::make_unique<juce::XmlElement> ("LoudnessPresets");
    for (const auto& p : presets)
    {
        auto* e = root->createNewChildElement ("Preset");
        e->setAttribute ("name", p.name);
        writeLoudnessTargets (*e, p.targets);
    }
    return root;
}
