// A session document from outside, fed any bytes: laid down both as the
// recording memory of a recording and as a project file beside it, and read
// as the program reads them when that recording or that project is opened
// (the memory's load and checks, the project's checks, its recording found
// beside it, and the settings read back). Nothing may crash, hang or read
// out of bounds. A short text our XML reader accepts must also read as the
// framework's own parser reads it.

#include "ScratchFolder.h"
#include "model/DataFolder.h"
#include "model/ProjectFile.h"
#include "storage/PlainXml.h"
#include "model/RecordingMemory.h"
#include "storage/Utf8Repair.h"
#include "support/XmlReference.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
/** The stand-in recording's size in bytes; a document stores it as size="1000". */
constexpr int recordingBytes = 1000;
/** Its length in samples, as a reader would tell it. */
constexpr std::int64_t recordingLength = 48000 * 60;

/** The window's part, as far as opening a memory or a project asks for it:
    any existing file opens as a recording, and nothing is shown.
*/
class QuietHost : public SessionHost
{
public:
    std::function<void()> onRecordingOpened;

    juce::File getRecordingFile() const override { return recording; }
    std::int64_t getRecordingLength() const override { return recording == juce::File() ? 0 : recordingLength; }
    bool isAnalysed() const override { return false; }
    SessionSettings captureSettings() const override { return {}; }
    SettingsChangeMark captureChangeMark() const override { return { {}, 0 }; }
    void applySettings (const SessionSettings&) override {}
    juce::String getOtherTrackPath() const override { return {}; }
    void setOtherTrack (const juce::File&) override {}
    void resetHistory (const juce::String&) override {}

    void openRecording (const juce::File& file) override
    {
        if (! file.existsAsFile())
            return;
        recording = file;
        onRecordingOpened();
    }

    void addRecentFile (const juce::File&) override {}
    void showWarning (const juce::String&, const juce::String&) override {}
    void askQuestion (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                      std::function<void (int)>) override {}
    void chooseFileToSave (const juce::String&, const juce::File&, const juce::String&,
                           std::function<void (const juce::File&)>) override {}

private:
    juce::File recording;
};

/** The longest text also read by the framework's parser, which costs the
    square of a value's references. */
constexpr size_t longestComparedBytes = 16384;

/** Ends the run when our reading of a text it accepts differs from the framework's. */
void compareWithTheFrameworksReading (const uint8_t* data, size_t size)
{
    if (size > longestComparedBytes)
        return;

    const auto text = readTextFromOutside (data, size).text;
    const auto ours = parsePlainXml (text);

    if (ours == nullptr || vellora::test::namesANonCharacter (text))
        return;

    const auto theirs = vellora::test::frameworkParse (text);

    if (theirs == nullptr || ! ours->isEquivalentTo (theirs.get(), false))
        std::abort();
}

struct Opening
{
    juce::File folder = vellora::fuzz::scratchFolder();
    juce::File dataFolder = folder.getChildFile ("data");
    juce::File recording = folder.getChildFile ("talk.wav");
    juce::File project = folder.getChildFile ("talk.vl");
    juce::File memoryFile = RecordingMemory::currentFileFor (recording, dataFolder);
    QuietHost host;
    RecordingMemory memory { host };
    ProjectFile projectFile { host, memory };

    Opening()
    {
        ::setenv (dataFolderVariable, dataFolder.getFullPathName().toRawUTF8(), 1);
        memoryFile.getParentDirectory().createDirectory();
        juce::MemoryBlock zeros ((size_t) recordingBytes, true);
        recording.replaceWithData (zeros.getData(), zeros.getSize());

        host.onRecordingOpened = [this]
        {
            projectFile.forget();
            memory.recordingOpened();
        };
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Opening opening;

    vellora::fuzz::layDown (opening.memoryFile, data, size);
    vellora::fuzz::layDown (opening.project, data, size);

    opening.host.openRecording (opening.recording); // reads the memory
    opening.projectFile.open (opening.project);
    compareWithTheFrameworksReading (data, size);
    return 0;
}
