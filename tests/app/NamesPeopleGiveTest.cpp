// Recordings named as people name them, each through the command line, the
// window, its memory, a project and the recent list: every row's edits come
// back, and the file opened is always the file named, never a neighbour the
// framework's reading of the name as text would give.

#include "app/MainComponent.h"
#include "app/ProgramArguments.h"
#include "model/AbsolutePath.h"
#include "model/DataFolder.h"
#include "storage/PathValue.h"
#include "storage/SaveTarget.h"
#include "model/ProjectFile.h"
#include "model/RecordingMemory.h"
#include "storage/Utf8Repair.h"
#include "MainComponentTestSupport.h"
#include "model/FakeSessionHost.h"
#include "support/NamesOfOtherBytes.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <cstdlib>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

struct MainComponentNamesProbe
{
    /** The user's edits: a threshold and a shortest cut pause a fresh analysis doesn't pick. */
    static void edit (MainComponent& m)
    {
        auto s = m.captureSettings();
        s.threshold = editedThreshold;
        s.minGap = 800.0f;
        m.applySettings (s);
    }

    static float threshold (MainComponent& m) { return m.captureSettings().threshold; }
    static double sampleRate (MainComponent& m) { return m.sampleRate; }

    /** Writes the open recording's memory now, and waits for it. */
    static void keepEdits (MainComponent& m)
    {
        m.saveOpenWork();
        m.memory.waitForWrites();
    }

    static void saveProject (MainComponent& m, const juce::File& f) { m.project.saveAsChosen (f, m.currentFile.getFullPathName()); }
    static juce::File proposedExport (MainComponent& m) { return m.exportCommand.proposedFile(); }

    static constexpr float editedThreshold = -20.0f;
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentNamesProbe;

#define JAPANESE_CHARACTER "\xe7\xac\xac" // three bytes

/** A recording's place inside its row's folder, and what the program shows
    of its name without the extension (each byte that isn't UTF-8 and each
    control character as U+FFFD).
*/
struct NameRow
{
    const char* what;
    std::string relativePath;
    std::string readableBase;
    std::string readableFolder = {}; /**< The folder inside the row's, as shown; empty or ending in '/'. */
    std::string projectBase = {};    /**< The proposed project's name before ".vl", where cut to 255 bytes; else empty. */
    std::string exportBase = {};     /**< The proposed export's name before "_vl.wav", where cut to 255 bytes; else empty. */

    const std::string& proposedProjectBase() const { return projectBase.empty() ? readableBase : projectBase; }
    const std::string& proposedExportBase() const { return exportBase.empty() ? readableBase : exportBase; }
};

std::string repeated (const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

const std::string replaced = "\xef\xbf\xbd"; // U+FFFD

const NameRow nameRows[] = {
    { "a leading ~", "~draft.wav", "~draft" },
    { "255 bytes of ASCII", std::string (251, 'a') + ".wav", std::string (251, 'a'), "", "", std::string (248, 'a') },
    { "120 Latin-1 bytes, 360 as shown", std::string (120, '\xe9') + ".wav", repeated (replaced, 120), "", repeated (replaced, 84),
      repeated (replaced, 82) },
    { "80 Japanese characters", repeated (JAPANESE_CHARACTER, 80) + ".wav", repeated (JAPANESE_CHARACTER, 80) },
    { "a Latin-1 byte", "caf\xe9.wav", "caf" + replaced },
    { "a trailing line break", "take.wav\n", "take" },
    { "a trailing tab", "take.wav\t", "take" },
    { "a trailing quote", "take.wav\"", "take" },
    { "an overlong \"..\" folder", "in/\xc0\xae\xc0\xae/take 2.wav", "take 2", "in/" + repeated (replaced, 4) + "/" },
    { "a folder after an overlong \"..\"", "in/\xc0\xae\xc0\xae/sub/take 4.wav", "take 4", "in/" + repeated (replaced, 4) + "/sub/" },
    { "a folder ending in an overlong '/'", "x\xc0\xaf/take 5.wav", "take 5", "x" + repeated (replaced, 2) + "/" },
    { "a control character", "take\x01 3.wav", "take" + replaced + " 3" },
};

/** The neighbour the framework's reading of each name as text would open:
    the name without its last character, or its folder's folder's file.
*/
constexpr const char* decoyName = "take.wav";

/** The names in a folder, as the system lists them. */
std::set<std::string> namesIn (const juce::File& folder)
{
    std::set<std::string> names;
    if (auto* listing = ::opendir (pathBytesOf (folder).c_str()))
    {
        while (const auto* entry = ::readdir (listing))
            if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                names.insert (entry->d_name);
        ::closedir (listing);
    }
    return names;
}

/** The working folder of the process while it lives. */
class WorkingFolder
{
public:
    explicit WorkingFolder (const juce::File& folder) : before (::getcwd (nullptr, 0))
    {
        changed = ::chdir (pathBytesOf (folder).c_str()) == 0;
    }

    ~WorkingFolder()
    {
        if (before != nullptr)
            (void) ! ::chdir (before);
        std::free (before);
    }

    bool changed = false;

private:
    char* before;
};

/** HOME set to a folder while the object lives; as it was before after,
    however the test ends.
*/
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& home)
    {
        if (const auto* before = std::getenv ("HOME"))
            homeBefore = before;
        ::setenv ("HOME", pathBytesOf (home).c_str(), 1);
    }

    ~ScopedHome()
    {
        if (homeBefore)
            ::setenv ("HOME", homeBefore->c_str(), 1);
        else
            ::unsetenv ("HOME");
    }

private:
    std::optional<std::string> homeBefore;
    JUCE_DECLARE_NON_COPYABLE (ScopedHome)
};

/** The recording path a project names, as Python's XML reader reads the
    file (its escaped bytes decoded with Python's own percent decoding), in
    hexadecimal; empty when the file isn't XML to it.
*/
juce::String projectPathAsPythonReadsIt (const juce::File& project)
{
    const auto copy = juce::File::createTempFile (".vl");
    EXPECT_TRUE (project.copyFileTo (copy));
    const auto hex = runPython ("import sys, urllib.parse, xml.etree.ElementTree as ET\n"
                                "root = ET.parse(sys.argv[1]).getroot()\n"
                                "escaped = root.get('pathBytes')\n"
                                "path = urllib.parse.unquote_to_bytes(escaped) if escaped is not None else root.get('path').encode('utf-8')\n"
                                "print(path.hex())\n",
                                { copy.getFullPathName() });
    copy.deleteFile();
    return hex;
}

juce::String hexOf (const std::string& bytes)
{
    return juce::String::toHexString (bytes.data(), (int) bytes.size(), 0);
}

struct NamesPeopleGiveTest : ::testing::Test
{
    ScopedDataFolder data;
    TempFolder files;
    std::unique_ptr<MainComponent> main;

    ~NamesPeopleGiveTest() override
    {
        main.reset();
        dismissAlerts();
    }

    void startAndOpen (const juce::File& file)
    {
        main.reset(); // gone first, its settings written, as at a restart
        main = std::make_unique<MainComponent>();
        main->openFile (file);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs)) << pathBytesOf (file);
    }
};
} // namespace

//==============================================================================
TEST_F (NamesPeopleGiveTest, EachNameKeepsItsEditsThroughMemoryProjectRecentListAndCommandLine)
{
    FilesOfOtherBytes made;
    const auto speech = dataFile ("speech-48k-mono.wav");        // the recordings named
    const auto decoy = dataFile ("speech-44k1-stereo-16bit.wav"); // their neighbours, told apart by their rate
    constexpr double namedRate = 48000.0;
    const auto sessions = data / "Sessions";
    std::vector<std::string> recentNewestFirst;
    int rowNumber = 0;

    for (const auto& row : nameRows)
    {
        SCOPED_TRACE (row.what);
        const auto rowFolder = files / ("row " + juce::String (++rowNumber));
        ASSERT_TRUE (rowFolder.createDirectory().wasOk());
        ASSERT_TRUE (decoy.copyFileTo (rowFolder.getChildFile (decoyName)));

        // The recording, and the folders it lies in, made by the system's own calls.
        for (size_t slash = row.relativePath.find ('/'); slash != std::string::npos; slash = row.relativePath.find ('/', slash + 1))
            ASSERT_TRUE (made.folder (fileOfBytes (rowFolder, row.relativePath.substr (0, slash))));
        const auto named = fileOfBytes (rowFolder, row.relativePath);
        ASSERT_TRUE (made.copy (speech, named));

        // The command line: the argument's own bytes, relative to the working
        // folder, with or without "./", is the file named.
        {
            const WorkingFolder working (rowFolder);
            ASSERT_TRUE (working.changed);

            for (const auto& argument : { row.relativePath, "./" + row.relativePath })
            {
                const char* argv[] = { "vellora", argument.c_str() };
                const ProgramArguments arguments (2, argv);
                EXPECT_EQ (pathBytesOf (fileFromGivenPath (arguments.givenPath(), currentWorkingFolder())), pathBytesOf (named))
                    << argument;
            }
        }

        // Opened from the command line's path, edited and remembered under a
        // name that can exist anywhere.
        const auto sessionsBefore = namesIn (sessions);
        const auto dotted = "./" + row.relativePath;
        startAndOpen (fileFromGivenPath (textOfBytes (dotted.data(), dotted.data() + dotted.size()), rowFolder));
        EXPECT_EQ (pathBytesOf (main->getRecordingFile()), pathBytesOf (named));
        EXPECT_EQ (Probe::sampleRate (*main), namedRate) << "the file named, not its neighbour";
        Probe::edit (*main);
        Probe::keepEdits (*main);

        std::vector<std::string> added;
        for (const auto& name : namesIn (sessions))
            if (sessionsBefore.count (name) == 0)
                added.push_back (name);
        ASSERT_EQ (added.size(), 1u) << "one memory";
        EXPECT_LE (added[0].size(), 255u) << added[0];
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (added[0].data(), (int) added[0].size())) << added[0];
        EXPECT_EQ (added[0].rfind (row.readableBase.substr (0, 200), 0), 0u) << "named after the recording: " << added[0];

        // The export is proposed under the recording's readable name beside
        // it, cut to fit: a name the system takes.
        EXPECT_EQ (pathBytesOf (Probe::proposedExport (*main)),
                   pathBytesOf (rowFolder) + "/" + row.readableFolder + row.proposedExportBase() + "_vl.wav");
        const auto exportName = fileOfBytes (rowFolder, row.proposedExportBase() + "_vl.wav");
        EXPECT_TRUE (juce::FileOutputStream (exportName).openedOk());
        made.madeElsewhere (exportName);

        // Save Project As proposes the recording's readable name beside it
        // (in the readable form of a folder whose name isn't UTF-8, where
        // no project can be saved: the project goes in the row's folder).
        FakeSessionHost host;
        host.recording = named;
        host.analysed = true;
        RecordingMemory memory (host);
        ProjectFile proposer (host, memory);
        proposer.saveAs();
        ASSERT_EQ (host.choosers.size(), 1u);
        EXPECT_EQ (pathBytesOf (host.choosers[0].initialFile),
                   pathBytesOf (rowFolder) + "/" + row.readableFolder + row.proposedProjectBase() + ".vl");
        const auto project = fileOfBytes (rowFolder, row.proposedProjectBase() + ".vl");
        Probe::saveProject (*main, project);
        EXPECT_EQ (currentAlert(), nullptr);
        ASSERT_TRUE (project.existsAsFile());
        made.madeElsewhere (project);
        EXPECT_EQ (projectPathAsPythonReadsIt (project), hexOf (pathBytesOf (named))) << "any XML reader opens it";

        // Opened again by its full path: the edits are offered, and the
        // last folder is the recording's own.
        startAndOpen (named);
        EXPECT_EQ (pathBytesOf (main->getRecordingFile()), pathBytesOf (named));
        const auto slash = row.relativePath.rfind ('/');
        EXPECT_EQ (readPathValue (main->getSettingsFile(), "lastFolder", "lastFolderBytes").toStdString(),
                   pathBytesOf (rowFolder) + (slash == std::string::npos ? "" : "/" + row.relativePath.substr (0, slash)));
        ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, analysisTimeoutMs));
        EXPECT_EQ (currentAlert()->getName(), "Continue where you left off?");
        dismissAlerts();

        // The project opens the very file, with the edits.
        startAndOpen (project);
        EXPECT_EQ (pathBytesOf (main->getProjectFile()), pathBytesOf (project));
        EXPECT_EQ (pathBytesOf (main->getRecordingFile()), pathBytesOf (named));
        EXPECT_EQ (Probe::sampleRate (*main), namedRate);
        EXPECT_EQ (Probe::threshold (*main), Probe::editedThreshold);
        EXPECT_EQ (currentAlert(), nullptr);

        // At the next start the recent list holds every file of every row so
        // far, each one entry, byte for byte.
        recentNewestFirst.insert (recentNewestFirst.begin(), { pathBytesOf (project), pathBytesOf (named) });
        main.reset();
        main = std::make_unique<MainComponent>();
        const auto& recent = main->getRecentFiles();
        const auto expected = std::min ((int) recentNewestFirst.size(), MainComponent::maxRecentFiles);
        ASSERT_EQ (recent.getNumFiles(), expected);
        for (int i = 0; i < expected; ++i)
            EXPECT_EQ (pathBytesOf (recent.getFile (i)), recentNewestFirst[(size_t) i]) << i;
        main.reset();
    }

    // Every settings file the window wrote opens in an XML reader other than ours.
    EXPECT_EQ (runPython ("import sys, xml.etree.ElementTree as ET\n"
                          "print(len(ET.parse(sys.argv[1]).getroot().findall('VALUE')) > 0)\n",
                          { (data / "Vellora.settings").getFullPathName() }),
               "True");
}

TEST_F (NamesPeopleGiveTest, UnderAHomeFolderWhoseNameIsNotUtf8SettingsAreKeptOrTheWindowSaysOnceWhyNot)
{
    // The application-data folder is found among the home folder's bytes
    // (the framework reads them as other characters), and the settings are
    // written there as anywhere, or the window says once why they can't be.
    FilesOfOtherBytes made;
    const auto home = fileOfBytes (files.get(), "Jos\xe9");
    ASSERT_TRUE (made.folder (home));
    made.madeElsewhere (fileOfBytes (home, ".config"));
    made.madeElsewhere (fileOfBytes (home, ".config/Vellora"));
    made.madeElsewhere (fileOfBytes (home, ".config/Vellora/Vellora.settings"));

    const ScopedHome scopedHome (home);
    ::unsetenv ("VELLORA_DATA_DIR");

    const auto dataFolder = getDataFolder();
    EXPECT_EQ (pathBytesOf (dataFolder), pathBytesOf (home) + "/.config/Vellora");
    const auto settings = fileOfBytes (home, ".config/Vellora/Vellora.settings");
    const bool canBeKept = whyPathCantBeSavedUnder (settings).isEmpty();

    main = std::make_unique<MainComponent>();
    if (canBeKept)
    {
        main->getSettingsFile().setValue ("lastFolder", pathBytesOf (files.get()).c_str());
        main.reset();
        EXPECT_TRUE (settings.existsAsFile());
    }
    else
    {
        ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, analysisTimeoutMs));
        EXPECT_EQ (currentAlert()->getName(), "Settings can't be kept");
        dismissAlerts();
        pump (500);
        EXPECT_EQ (currentAlert(), nullptr) << "said once";
        main.reset();
    }
}

TEST_F (NamesPeopleGiveTest, PathsAnEarlierVersionKeptWithAControlCharacterComeBackAndTheSettingsOpenInAnyXmlReader)
{
    // Earlier versions wrote a control character in a path as a number XML
    // 1.0 forbids, and showed only the bytes that aren't UTF-8 as U+FFFD in
    // a path's stand-in, beside its bytes. The window reads every such path
    // byte for byte, and keeps them anew, so that the next settings file
    // opens in any XML reader and gives them back again.
    FilesOfOtherBytes made;
    const auto control = fileOfBytes (files.get(), "take\x01 3.wav");
    const auto both = fileOfBytes (files.get(), "caf\xe9\x01.wav");
    const auto folder = fileOfBytes (files.get(), "Jos\xe9\x01");
    ASSERT_TRUE (made.zeros (control, 10));
    ASSERT_TRUE (made.zeros (both, 10));
    ASSERT_TRUE (made.folder (folder));

    const auto in = pathBytesOf (files.get()); // plain ASCII
    const auto settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                          "  <VALUE name=\"recentFiles\" val=\"" + in + "/take&#1; 3.wav&#10;" + in + "/caf" + replaced + "&#1;.wav\"/>\n"
                          "  <VALUE name=\"recentFilesBytes\" val=\"" + in + "/caf%E9%01.wav\"/>\n"
                          "  <VALUE name=\"lastFolder\" val=\"" + in + "/Jos" + replaced + "&#1;\"/>\n"
                          "  <VALUE name=\"lastFolderBytes\" val=\"" + in + "/Jos%E9%01\"/>\n"
                          "</PROPERTIES>\n";
    ASSERT_TRUE ((data / "Vellora.settings").replaceWithText (juce::String::fromUTF8 (settings.data(), (int) settings.size())));

    const std::vector<std::string> recentNewestFirst { pathBytesOf (control), pathBytesOf (both) };
    for (const char* start : { "the first start", "the next start" })
    {
        SCOPED_TRACE (start);
        main = std::make_unique<MainComponent>();
        const auto& recent = main->getRecentFiles();
        ASSERT_EQ (recent.getNumFiles(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (pathBytesOf (recent.getFile (i)), recentNewestFirst[(size_t) i]) << i;
        EXPECT_EQ (readPathValue (main->getSettingsFile(), "lastFolder", "lastFolderBytes").toStdString(), pathBytesOf (folder));
        main.reset();

        EXPECT_EQ (runPython ("import sys, xml.etree.ElementTree as ET\n"
                              "print(len(ET.parse(sys.argv[1]).getroot().findall('VALUE')) > 0)\n",
                              { (data / "Vellora.settings").getFullPathName() }),
                   "True");
    }
}
