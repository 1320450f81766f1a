// Reading the program's XML files: our reader (parsePlainXml) side by side
// with the framework's parser (juce::XmlDocument), the peer it replaced, on
// the same texts, and the settings file opened by openSettingsFile() against
// the framework's settings file reading the same file.
//   - BM_ReadXml/0: the largest settings file the program writes (twelve
//     recent files and the last folder at the longest paths, every letter of
//     them a character number, a hundred long loudness presets);
//   - BM_ReadXml/1: a project of 32 MB, less a little, whose one attribute
//     holds 1,024 "&amp;" spread through it;
//   - BM_ReadXml/2: the same project with plain letters in their place;
//   - BM_ReadXml/3: a settings file of 4 MB, one value of 580,000 character
//     numbers (the framework's parser would take minutes: ours only);
//   - BM_ReadXml/4: a project of 32 MB whose 4,092 element names share one
//     hash of the standard library (tests/data/colliding-names.py), over
//     and over; BM_ReadXml/5: its twin of ordinary names of the same length;
//   - BM_ReadXml/6: a project of 32 MB whose root holds 4,000 attribute
//     names of 8,000 letters that differ only at their ends;
//     BM_ReadXml/7: its twin whose names differ at their start;
//   - BM_ReadXml/8: a settings file of 4 MB of colliding names;
//     BM_ReadXml/9: its twin of ordinary names;
//   - BM_ReadXml/10: a project of 32 MB whose root holds 50 attribute names
//     of 335 KB each, then empty elements of 50 two-letter names;
//     BM_ReadXml/11: its twin, the same bytes with names of three letters
//     and the lengths in the values; BM_ReadXml/12 and 13: the same shape
//     and twin as a settings file of 4 MB (names of 42 KB);
//   - BM_OpenSettings: the largest settings file opened for the program.
//   - BM_SaveSettings/0: the largest settings saved, the write waited for
//     (no peer); BM_SaveSettings/n: n values of XML (of 1,000 to 40,000)
//     whose names together are more than the reader takes, so that each
//     value's form is decided in turn: the time must grow as n does.
// Argument 1 of each is the reader: 0 ours, 1 the framework's.

#include "storage/PlainXml.h"
#include "storage/SettingsFile.h"
#include "support/HostileFiles.h"
#include "support/LargestSettings.h"
#include "support/TestData.h"

#include <benchmark/benchmark.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace
{
using namespace vellora::test;

/** The largest settings file the program writes, as its text. */
const juce::String& largestSettingsText()
{
    static const juce::String text = []
    {
        TempFolder folder;
        const auto file = folder / "Vellora.settings";
        {
            SettingsFile settings (file);
            for (const auto& [key, value] : largestSettings())
                settings.setValue (key, value);
        }
        return file.loadFileAsString();
    }();
    return text;
}

/** A project of about 32 MB whose path attribute holds `references` "&amp;" spread through it, or plain letters. */
juce::String bigProject (bool withReferences)
{
    constexpr int bytes = 32 * 1024 * 1024 - 4096, references = 1024;
    const auto stretch = (bytes - 200) / references;
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelloraSession version=\"1\" path=\"/";
    for (int i = 0; i < references; ++i)
        text << juce::String::repeatedString ("a", stretch - 5) << (withReferences ? "&amp;" : "aaaaa");
    text << ".wav\" size=\"1000\" project=\"1\"/>\n";
    return text.toString();
}

/** A settings file of one value of `count` Cyrillic letters, each written as a character number. */
juce::String settingsOfCharacterNumbers (int count)
{
    juce::XmlElement properties ("PROPERTIES");
    auto* v = properties.createNewChildElement ("VALUE");
    v->setAttribute ("name", "recentFiles");
    v->setAttribute ("val", juce::String::repeatedString (juce::String::fromUTF8 ("\xd0\x9f"), count));
    return properties.toString();
}

const juce::String& textOf (int which)
{
    static const juce::String project = bigProject (true), plainProject = bigProject (false),
                              numbers = settingsOfCharacterNumbers (580000);
    switch (which)
    {
        case 0: return largestSettingsText();
        case 1: return project;
        case 2: return plainProject;
        case 3: return numbers;
        default: break;
    }

    // Made only when asked for: each takes its 32 MB.
    static std::map<int, juce::String> hostile;
    auto& text = hostile[which];
    if (text.isEmpty())
    {
        switch (which)
        {
            case 4: text = projectOfManyNames (true); break;
            case 5: text = projectOfManyNames (false); break;
            case 6: text = projectOfLongAttributeNames (true); break;
            case 7: text = projectOfLongAttributeNames (false); break;
            case 8: text = settingsOfManyNames (true); break;
            case 9: text = settingsOfManyNames (false); break;
            case 10: text = projectOfLongNamesThenShortOnes (true); break;
            case 11: text = projectOfLongNamesThenShortOnes (false); break;
            case 12: text = settingsOfLongNamesThenShortOnes (true); break;
            default: text = settingsOfLongNamesThenShortOnes (false); break;
        }
    }
    return text;
}

void BM_ReadXml (benchmark::State& state)
{
    const auto& text = textOf ((int) state.range (0));
    const bool ours = state.range (1) == 0;
    state.SetLabel (ours ? "ours" : "the framework's");
    state.counters["MB"] = (double) text.getNumBytesAsUTF8() / (1 << 20);

    for (auto _ : state)
    {
        const auto root = ours ? parsePlainXml (text) : juce::XmlDocument (text).getDocumentElement();
        if (root == nullptr)
            state.SkipWithError ("not read");
        benchmark::DoNotOptimize (root.get());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}

void BM_OpenSettings (benchmark::State& state)
{
    TempFolder folder;
    const auto file = folder / "Vellora.settings";
    file.replaceWithText (largestSettingsText());
    const bool ours = state.range (0) == 0;
    state.SetLabel (ours ? "openSettingsFile" : "the framework's settings file");
    state.counters["KB"] = (double) file.getSize() / 1024;

    for (auto _ : state)
    {
        if (ours)
        {
            const auto settings = openSettingsFile (file);
            benchmark::DoNotOptimize (settings->getAllProperties().size());
        }
        else
        {
            juce::PropertiesFile::Options options;
            options.millisecondsBeforeSaving = -1;
            juce::PropertiesFile settings (file, options);
            benchmark::DoNotOptimize (settings.getAllProperties().size());
        }
    }
}
void BM_SaveSettings (benchmark::State& state)
{
    TempFolder folder;
    SettingsFile settings (folder / "Vellora.settings");

    if (state.range (0) == 0)
    {
        for (const auto& [key, value] : largestSettings())
            settings.setValue (key, value);
    }
    else
    {
        for (int i = 0; i < state.range (0); ++i)
            settings.setValue ("value" + juce::String (i), "<V" + juce::String (i) + " a=\"1\"/>");
    }

    for (auto _ : state)
        if (! settings.save())
            state.SkipWithError ("not written");

    state.counters["KB"] = (double) settings.getFile().getSize() / 1024;
    state.counters["as_text"] = (double) settings.getValuesNotWrittenAsXml().keptAsText.size();
}
} // namespace

BENCHMARK (BM_ReadXml)->Args ({ 0, 0 })->Args ({ 0, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadXml)->Args ({ 1, 0 })->Args ({ 1, 1 })->Args ({ 2, 0 })->Args ({ 2, 1 })->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadXml)->Args ({ 3, 0 })->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadXml)->ArgsProduct ({ { 4, 5, 6, 7 }, { 0, 1 } })->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadXml)->ArgsProduct ({ { 8, 9 }, { 0, 1 } })->Iterations (4)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadXml)->ArgsProduct ({ { 10, 11 }, { 0, 1 } })->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadXml)->ArgsProduct ({ { 12, 13 }, { 0, 1 } })->Iterations (4)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenSettings)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveSettings)->Arg (0)->Arg (1000)->Arg (10000)->Arg (40000)->Unit (benchmark::kMillisecond);
