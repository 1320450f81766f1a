// Hostile and odd files: how long each takes to be refused or opened, and
// what the stored files and the idle timer cost as the hand edits grow.
//   - BM_OpenHostileFile: MainComponent::openFile on each file of the table of
//     tests/app/HostileFilesTest.cpp (and a few bigger ones, among them a
//     32 MB project of references against its twin of plain letters, and
//     projects of names chosen to slow a reader's bookkeeping against their
//     twins of ordinary names, among them a root of 50 attribute names of
//     335 KB before elements of two-letter names), from
//     the call to the alert, or to the applied first analysis for a file
//     that opens;
//   - BM_OpenRecordingFile: one opening of each crafted recording of that
//     table for reading, as every job does it;
//   - BM_ReadWholeRecording: a recording read whole through the opened reader,
//     against the framework's reader alone;
//   - BM_HeaderWalk: the check of a recording's chunk headers that comes
//     before every opening, over an 8 MB file of empty chunks and a real
//     recording, against BM_ReadingTheFileOnce (each read once in 64 KB
//     blocks): the walk must cost little next to that reading;
//   - BM_StartWithSettingsFile: constructing the main component over
//     hostile settings files (among them one of names sharing one hash,
//     and one of 50 long attribute names before short element names, each
//     against its twin), and over one at the size limit;
//   - BM_SessionWrite / BM_SessionRead: a session document holding n kept
//     pauses, built and written as text / parsed and read; the write is also
//     timed the way it was built before (each child appended at the end of
//     the list), as a reference;
//   - BM_TimerTick: one undo-history check of the 33 ms timer while nothing
//     changes, with n kept pauses, against the same check comparing the
//     whole record (what every tick did before).
// There is no outside peer for these: the references are the program's
// earlier ways.

#include "BenchTools.h"

#include "app/MainComponent.h"
#include "model/DataFolder.h"
#include "storage/PlainXml.h"
#include "model/SessionXml.h"
#include "storage/SettingsFile.h"
#include "model/UndoHistory.h"
#include "render/HeaderSizeCheck.h"
#include "render/RecordingReader.h"
#include "support/HostileFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace vellora::test;
using vellora::bench::secondsSince;
using Clock = std::chrono::steady_clock;

juce::File speechFile()
{
    return juce::File (VELLORA_BENCH_DATA_DIR).getChildFile ("speech-48k-mono.wav");
}

/** Runs the message loop until a condition holds (or 60 s pass). */
bool runUntil (const std::function<bool()>& done)
{
    const auto start = Clock::now();
    while (! done())
    {
        if (secondsSince (start) > 60.0)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

juce::AlertWindow* currentAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

void dismissAlerts()
{
    while (auto* alert = currentAlert())
    {
        alert->exitModalState (0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

/** A fresh folder below the temporary folder, removed with the object. */
struct ScratchFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vellora-bench-hostile", {}, false);

    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    const juce::File& get() const noexcept { return folder; }
};

/** The framework, started once for every benchmark of this file and left
    running until the process ends: taking the window system down and up
    again between them is not what is timed, and shutting it down from a
    static destructor after the program's end crashes.
*/
void startFramework()
{
    [[maybe_unused]] static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
}

/** The framework, a data folder of its own and a folder for the files. */
struct Scene
{
    ScratchFolder data, files;

    Scene()
    {
        startFramework();
        ::setenv (dataFolderVariable, data.get().getFullPathName().toRawUTF8(), 1);
    }

    ~Scene() { ::unsetenv (dataFolderVariable); }
};

/** A session document with n kept pauses one second apart, and a few ranges. */
SessionSettings withKeptPauses (int n)
{
    SessionSettings s;
    s.keptPauses.reserve ((size_t) n);
    for (int i = 0; i < n; ++i)
        s.keptPauses.push_back ((std::int64_t) i * 48000);
    s.removeRanges.add ({ 100, 200 });
    s.keepRanges.add ({ 300, 400 });
    return s;
}

juce::File projectWithKeptPauses (const juce::File& project, const juce::File& recording, int n)
{
    auto s = withKeptPauses (0);
    for (int i = 0; i < n; ++i)
        s.keptPauses.push_back (i); // a recording of 15 s holds 743,261 distinct positions
    auto root = SessionXml::create (s, { recording.getFullPathName(), recording.getSize(), {} });
    root->setAttribute ("project", 1);
    SessionXml::writeFile (*root, project);
    return project;
}

/** A project just under 32 MB whose path (of a recording that isn't there)
    holds 1,024 "&amp;" spread through it, or plain letters in their place.
*/
juce::File projectOfSpreadReferences (const juce::File& project, bool withReferences)
{
    constexpr int bytes = 32 * 1024 * 1024 - 4096, references = 1024;
    const auto stretch = (bytes - 200) / references;
    juce::FileOutputStream out (project);
    out.setPosition (0);
    out.truncate();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelloraSession version=\"1\" path=\"/";
    for (int i = 0; i < references; ++i)
        out << juce::String::repeatedString ("a", stretch - 5) << (withReferences ? "&amp;" : "aaaaa");
    out << ".wav\" size=\"1000\" project=\"1\"/>\n";
    return project;
}

/** `text` written into `file`. */
juce::File textFile (const juce::File& file, const juce::String& text)
{
    file.replaceWithText (text);
    return file;
}

//==============================================================================
struct HostileCase
{
    const char* name;
    std::function<juce::File (const juce::File& folder)> make;
    bool opens;
};

const HostileCase hostileCases[] = {
    { "named pipe as a recording", [] (const juce::File& d) { return makeFifo (d.getChildFile ("pipe.wav")); }, false },
    { "named pipe as a project", [] (const juce::File& d) { return makeFifo (d.getChildFile ("pipe.vl")); }, false },
    { "link to /dev/zero as a recording", [] (const juce::File& d) { return linkToEndlessDevice (d.getChildFile ("zero.wav")); }, false },
    { "link to /dev/zero as a project", [] (const juce::File& d) { return linkToEndlessDevice (d.getChildFile ("zero.vl")); }, false },
    { "5 GB project (sparse)", [] (const juce::File& d) { return sparseFile (d.getChildFile ("huge.vl"), 5ull << 30, "<VelloraSession>"); }, false },
    { "project nested 300,000 deep",
      [] (const juce::File& d) { auto f = d.getChildFile ("deep.vl"); f.replaceWithText (deeplyNested ("VelloraSession", 300000)); return f; }, false },
    { "project of entities worth gigabytes",
      [] (const juce::File& d) { auto f = d.getChildFile ("bomb.vl"); f.replaceWithText (entityBomb ("VelloraSession")); return f; }, false },
    { "30 MB project path of entities",
      [] (const juce::File& d)
      {
          auto f = d.getChildFile ("amp.vl");
          f.replaceWithText ("<VelloraSession path=\"" + juce::String::repeatedString ("&amp;", 6000000) + "\"/>");
          return f;
      }, false },
    { "32 MB project, 1,024 &amp; spread through its path", [] (const juce::File& d) { return projectOfSpreadReferences (d.getChildFile ("spread.vl"), true); }, false },
    { "32 MB project, the same with plain letters", [] (const juce::File& d) { return projectOfSpreadReferences (d.getChildFile ("plain.vl"), false); }, false },
    { "32 MB project, 4,092 element names sharing one hash", [] (const juce::File& d) { return textFile (d.getChildFile ("colliding.vl"), projectOfManyNames (true)); }, false },
    { "32 MB project, the same with ordinary names", [] (const juce::File& d) { return textFile (d.getChildFile ("ordinary.vl"), projectOfManyNames (false)); }, false },
    { "32 MB project, 4,000 attribute names of 8,000 letters differing at their ends",
      [] (const juce::File& d) { return textFile (d.getChildFile ("long names.vl"), projectOfLongAttributeNames (true)); }, false },
    { "32 MB project, the same names differing at their start",
      [] (const juce::File& d) { return textFile (d.getChildFile ("long names twin.vl"), projectOfLongAttributeNames (false)); }, false },
    { "32 MB project, 50 attribute names of 335 KB, then elements of 50 two-letter names",
      [] (const juce::File& d) { return textFile (d.getChildFile ("long and short.vl"), projectOfLongNamesThenShortOnes (true)); }, false },
    { "32 MB project, the same bytes with short names and long values",
      [] (const juce::File& d) { return textFile (d.getChildFile ("long and short twin.vl"), projectOfLongNamesThenShortOnes (false)); }, false },
    { "1,921 channels of 24 bits", [] (const juce::File& d) { return wavOfFrameWidth (d.getChildFile ("wide.wav"), 1921, 24, 10); }, false },
    { "96 KB WAV declaring 2^62 bytes", [] (const juce::File& d) { return wavDeclaringLength (d.getChildFile ("rf64.wav"), 48000, 1ull << 62, true); }, true },
    { "96 KB WAV declaring 4 GB", [] (const juce::File& d) { return wavDeclaringLength (d.getChildFile ("4gb.wav"), 48000, 0xffffffffu); }, true },
    { "project of 400,000 kept pauses",
      [] (const juce::File& d) { return projectWithKeptPauses (d.getChildFile ("busy.vl"), speechFile(), 400000); }, true },
    { "568-byte RF64 ending next to the largest position",
      [] (const juce::File& d) { return rf64EndingNextToTheLargestPosition (d.getChildFile ("endless.wav")); }, false },
    { "8 MB WAV of empty chunks after its samples",
      [] (const juce::File& d) { return wavFollowedByEmptyChunks (d.getChildFile ("empty chunks.wav"), 48000, 8u << 20); }, true },
    { "8 MB AIFF of empty comment chunks",
      [] (const juce::File& d) { return aiffAfterEmptyChunks (d.getChildFile ("empty comments.aiff"), "COMT", 8u << 20, 48000); }, false },
    { "4-bit AIFF-C", [] (const juce::File& d) { return aiffcOfSampleWidth (d.getChildFile ("4 bit.aifc"), 1, 4, 800); }, false },
    { "AIFF claiming 65,535 notes",
      [] (const juce::File& d) { return aiffClaimingEntries (d.getChildFile ("notes.aiff"), "COMT", 65535, 404, 200); }, true },
    { "WAV of 20,000 empty cue notes",
      [] (const juce::File& d) { return wavWithEmptyNotes (d.getChildFile ("notes.wav"), 20000, 48000); }, true },
};

void BM_OpenHostileFile (benchmark::State& state)
{
    const auto& c = hostileCases[(size_t) state.range (0)];
    state.SetLabel (c.name);

    Scene scene;
    const auto file = c.make (scene.files.get());
    auto main = std::make_unique<MainComponent>();
    const auto speech = speechFile();
    const auto isProject = ProjectFile::isProjectFile (file);

    for (auto _ : state)
    {
        main->openFile (speech);
        runUntil ([&] { return main->isAnalysed() && main->getRecordingFile() == speech; });

        const auto start = Clock::now();
        main->openFile (file);
        const bool ended = c.opens ? runUntil ([&]
                                             {
                                                 return main->isAnalysed()
                                                        && (isProject ? main->getProjectFile() == file
                                                                      : main->getRecordingFile() == file);
                                             })
                                   : currentAlert() != nullptr;
        state.SetIterationTime (secondsSince (start));

        if (! ended)
            state.SkipWithError ("neither refused nor opened");
        state.counters["length"] = (double) main->getEdit().getLength();
        dismissAlerts();
    }

    main.reset();
    dismissAlerts();
}

//==============================================================================
/** The files whose chunk headers are walked, against reading each once. */
juce::File walkedFile (const juce::File& folder, std::int64_t which)
{
    return which == 0 ? wavFollowedByEmptyChunks (folder.getChildFile ("empty chunks.wav"), 48000, 8u << 20)
                      : juce::File (VELLORA_BENCH_DATA_DIR).getChildFile ("speech-44k1-stereo-16bit.wav");
}

/** The header walk that comes before every opening, alone, over an 8 MB WAV
    file of empty chunks (every 8 bytes a header) and over a real recording. */
void BM_HeaderWalk (benchmark::State& state)
{
    ScratchFolder folder;
    const auto file = walkedFile (folder.get(), state.range (0));
    state.SetLabel (file.getFileName().toStdString());

    for (auto _ : state)
    {
        juce::FileInputStream in (file);
        benchmark::DoNotOptimize (headerSizesCanBeTrue (in, file.getSize()));
    }
    state.counters["file_MB"] = (double) file.getSize() / (1 << 20);
}

/** The reference: the same file read once from start to end in 64 KB blocks. */
void BM_ReadingTheFileOnce (benchmark::State& state)
{
    ScratchFolder folder;
    const auto file = walkedFile (folder.get(), state.range (0));
    state.SetLabel (file.getFileName().toStdString());
    std::vector<char> block (64 * 1024);

    for (auto _ : state)
    {
        juce::FileInputStream in (file);
        while (in.read (block.data(), (int) block.size()) > 0)
            benchmark::ClobberMemory();
    }
}

/** One opening of a recording for reading, as every job and playback does
    it (header walk, the framework's reader over the view that hides its
    metadata chunks), over the crafted recordings of the table above. */
void BM_OpenRecordingFile (benchmark::State& state)
{
    const auto& c = hostileCases[(size_t) state.range (0)];
    state.SetLabel (c.name);

    ScratchFolder folder;
    const auto file = c.make (folder.get());
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto _ : state)
    {
        const auto reader = openRecordingFile (formats, file);
        state.counters["length"] = reader != nullptr ? (double) reader->lengthInSamples : -1.0;
    }
}

/** Reading a whole recording in blocks of 4096 frames through the opened
    reader (/0), against the framework's reader reading the file directly
    (/1): what the view that hides the metadata chunks costs each read. */
void BM_ReadWholeRecording (benchmark::State& state)
{
    const auto file = juce::File (VELLORA_BENCH_DATA_DIR).getChildFile ("speech-44k1-stereo-16bit.wav");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioBuffer<float> block (2, 4096);

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            state.range (0) == 0 ? openRecordingFile (formats, file).release() : formats.createReaderFor (file));
        for (juce::int64 at = 0; at < reader->lengthInSamples; at += block.getNumSamples())
            reader->read (&block, 0, block.getNumSamples(), at, true, true);
        benchmark::DoNotOptimize (block.getSample (0, 0));
    }
    state.SetLabel (state.range (0) == 0 ? "opened for reading" : "the framework's reader alone");
}

//==============================================================================
struct SettingsCase
{
    const char* name;
    std::function<void (const juce::File& settings)> make;
};

/** A settings file of `count` values, each the given text (written escaped). */
juce::String settingsWithValues (const juce::String& value, int count = 1)
{
    juce::XmlElement properties ("PROPERTIES");
    for (int i = 0; i < count; ++i)
    {
        auto* v = properties.createNewChildElement ("VALUE");
        v->setAttribute ("name", "value" + juce::String (i));
        v->setAttribute ("val", value);
    }
    return properties.toString();
}

const SettingsCase settingsCases[] = {
    { "81 MB (sparse)", [] (const juce::File& f) { sparseFile (f, 81ull << 20, "<?xml version=\"1.0\"?><PROPERTIES>"); } },
    { "nested 300,000 deep", [] (const juce::File& f) { f.replaceWithText (deeplyNested ("PROPERTIES", 300000)); } },
    { "entities worth gigabytes", [] (const juce::File& f) { f.replaceWithText (entityBomb ("PROPERTIES")); } },
    { "a 3.8 MB escaped value", [] (const juce::File& f)
      { f.replaceWithText (settingsWithValues (juce::String::repeatedString ("<a b=\"&amp;\"/>", 3800000 / 14))); } },
    { "a value of 0.7 MB escaped", [] (const juce::File& f)
      { f.replaceWithText (settingsWithValues (juce::String::repeatedString ("<a/>", 70000))); } },
    { "4 MB: one value of 580,000 character numbers", [] (const juce::File& f)
      { f.replaceWithText (settingsWithValues (juce::String::repeatedString (juce::String::fromUTF8 ("\xd0\x9f"), 580000))); } },
    { "named pipe", [] (const juce::File& f) { makeFifo (f); } },
    { "4 MB of element names sharing one hash", [] (const juce::File& f) { f.replaceWithText (settingsOfManyNames (true)); } },
    { "4 MB of ordinary element names, the same otherwise", [] (const juce::File& f) { f.replaceWithText (settingsOfManyNames (false)); } },
    { "4 MB: 50 attribute names of 42 KB, then elements of 50 two-letter names",
      [] (const juce::File& f) { f.replaceWithText (settingsOfLongNamesThenShortOnes (true)); } },
    { "4 MB: the same bytes with short names and long values",
      [] (const juce::File& f) { f.replaceWithText (settingsOfLongNamesThenShortOnes (false)); } },
    { "an ordinary one", [] (const juce::File& f) { f.replaceWithText (settingsWithValues ("x", 20)); } },
};

void BM_StartWithSettingsFile (benchmark::State& state)
{
    const auto& c = settingsCases[(size_t) state.range (0)];
    state.SetLabel (c.name);

    Scene scene;
    const auto settings = scene.data.get().getChildFile (settingsFileName);

    for (auto _ : state)
    {
        c.make (settings);
        state.counters["file_MB"] = settings.existsAsFile() ? (double) settings.getSize() / (1 << 20) : 0.0;

        const auto start = Clock::now();
        auto main = std::make_unique<MainComponent>();
        state.SetIterationTime (secondsSince (start));
        state.counters["values_kept"] = (double) main->getSettingsFile().getAllProperties().size();

        main.reset();
        dismissAlerts();
        settings.deleteFile();
        settings.getSiblingFile (juce::String (settingsFileName) + unreadableSuffix).deleteFile();
    }
}

//==============================================================================
void BM_SessionWrite (benchmark::State& state)
{
    const auto s = withKeptPauses ((int) state.range (0));

    for (auto _ : state)
    {
        const auto root = SessionXml::create (s, { "/media/talk.wav", 123456789, {} });
        const auto text = root->toString();
        benchmark::DoNotOptimize (text.length());
        state.counters["MB"] = (double) text.getNumBytesAsUTF8() / (1 << 20);
    }
}

void BM_SessionWriteAppendingEachChild (benchmark::State& state)
{
    const auto s = withKeptPauses ((int) state.range (0));

    for (auto _ : state)
    {
        auto root = SessionXml::create (SessionSettings(), { "/media/talk.wav", 123456789, {} });
        for (auto at : s.keptPauses)
            root->createNewChildElement ("Keep")->setAttribute ("at", juce::String (at));
        const auto text = root->toString();
        benchmark::DoNotOptimize (text.length());
    }
}

void BM_SessionRead (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto text = SessionXml::create (withKeptPauses (n), { "/media/talk.wav", 123456789, {} })->toString();

    for (auto _ : state)
    {
        const auto root = SessionXml::parse (text);
        const auto contents = SessionXml::read (*root, SessionSettings(), std::numeric_limits<std::int64_t>::max());
        if (contents.settings.keptPauses.size() != (size_t) n)
            state.SkipWithError ("kept pauses lost");
    }
}

//==============================================================================
/** A window whose controls hold n kept pauses: it captures them as the main
    component does (a copy of every list), and gives a change mark that
    either moves only with the lists, or always (the whole-record check).
*/
struct TickHost : HistoryHost
{
    SessionSettings controls;
    bool markAlwaysMoves = false;
    mutable std::uint64_t generation = 0;

    SessionSettings captureSettings() const override { return controls; }
    SettingsChangeMark captureChangeMark() const override
    {
        SettingsChangeMark mark;
        mark.settings.threshold = controls.threshold;
        mark.handEditsGeneration = markAlwaysMoves ? ++generation : generation;
        return mark;
    }
    void applySettings (const SessionSettings& s) override { controls = s; }
    bool isAnalysed() const override { return true; }
    bool isMouseButtonDown() const override { return false; }
    void refreshHistoryMenu() override {}
    void stopListening() override {}
    void updateEdit() override {}
    void rebuildPlayback() override {}
    void followAutoThreshold() override {}
    void updateInfoLine() override {}
    ChangeWording getChangeWording() const override { return {}; }
};

void tickWithKeptPauses (benchmark::State& state, bool wholeRecord)
{
    TickHost host;
    host.controls = withKeptPauses ((int) state.range (0));
    host.markAlwaysMoves = wholeRecord;
    UndoHistory history (host);
    history.resetHistory ("Opened");

    std::uint32_t now = 1000;
    history.commitHistory (now);

    const auto start = Clock::now();
    for (auto _ : state)
        history.commitHistory (now += 33);

    // The share of one core that a tick every 33 ms takes.
    constexpr double tickSeconds = 0.033;
    state.counters["core_percent"] = secondsSince (start) / (double) state.iterations() / tickSeconds * 100.0;
}

void BM_TimerTick (benchmark::State& state) { tickWithKeptPauses (state, false); }
void BM_TimerTickComparingTheWholeRecord (benchmark::State& state) { tickWithKeptPauses (state, true); }
} // namespace

BENCHMARK (BM_OpenHostileFile)->DenseRange (0, (int) std::size (hostileCases) - 1)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenRecordingFile)->DenseRange (18, (int) std::size (hostileCases) - 1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadWholeRecording)->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_HeaderWalk)->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadingTheFileOnce)->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StartWithSettingsFile)->DenseRange (0, (int) std::size (settingsCases) - 1)->Iterations (2)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SessionWrite)->Arg (60000)->Arg (400000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SessionWriteAppendingEachChild)->Arg (60000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SessionRead)->Arg (60000)->Arg (400000)->Arg (1000000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TimerTick)->Arg (4000000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TimerTickComparingTheWholeRecord)->Arg (4000000)->Unit (benchmark::kMicrosecond);
