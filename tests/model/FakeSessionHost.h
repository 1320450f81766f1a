#pragma once

#include "model/ProjectFile.h"
#include "model/RecordingMemory.h"
#include "model/SessionHost.h"
#include "model/SessionXml.h"
#include "support/FreshSettings.h"
#include "support/TestData.h"

#include <cstdlib>
#include <functional>
#include <vector>

namespace vellora::test
{
/** Gives a fake's settings record the change mark a window gives: the
    settings without the hand-edit lists, and a generation that moves on
    whenever the lists differ from the last time it was asked.
*/
class ChangeMarker
{
public:
    SettingsChangeMark markOf (const SessionSettings& s) const
    {
        if (s.keptPauses != listsSeen.keptPauses || s.keepRanges != listsSeen.keepRanges
            || s.removeRanges != listsSeen.removeRanges)
        {
            ++generation;
            listsSeen = s;
        }

        SettingsChangeMark mark { s, generation };
        mark.settings.keptPauses.clear();
        mark.settings.keepRanges.clear();
        mark.settings.removeRanges.clear();
        return mark;
    }

private:
    mutable SessionSettings listsSeen;
    mutable std::uint64_t generation = 0;
};

/** The length of the fakes' recordings, samples: past every position the tests store. */
inline constexpr std::int64_t anyRecordingLength = std::int64_t (1) << 50;

/** Writes a session document for a recording of a given path and size, as a
    save would, creating the file's folder; with `project` set, as a project.
*/
inline bool writeSession (const juce::File& file, const juce::String& recordingPath, juce::int64 size,
                          const SessionSettings& s, const juce::String& otherTrack = {}, bool project = false)
{
    auto root = SessionXml::create (s, { recordingPath, size, otherTrack });

    if (project)
        root->setAttribute ("project", 1);

    return file.getParentDirectory().createDirectory().wasOk() && SessionXml::writeFile (*root, file);
}

//==============================================================================
/** Stands in for the main component: controls are one settings record, and
    everything said to the user is recorded for the test to look at.
*/
class FakeSessionHost : public SessionHost
{
public:
    struct Question
    {
        juce::String title, message, firstButton, secondButton;
        std::function<void (int)> onAnswer;
    };

    struct Chooser
    {
        juce::String title;
        juce::File initialFile;
        juce::String pattern;
        std::function<void (const juce::File&)> onChosen;
    };

    juce::File recording;
    bool analysed = false;
    SessionSettings controls = freshSettings();
    juce::String otherTrack;
    std::int64_t length = anyRecordingLength;
    ChangeMarker marker;

    int applyCount = 0;
    std::vector<juce::String> histories;
    std::vector<std::pair<juce::String, juce::String>> warnings;
    std::vector<Question> questions;
    std::vector<Chooser> choosers;
    std::vector<juce::File> recentFiles;

    /** What opening a recording does besides taking the file (the fixture wires it). */
    std::function<void()> onRecordingOpened;

    juce::File getRecordingFile() const override { return recording; }
    bool isAnalysed() const override { return analysed; }
    SessionSettings captureSettings() const override { return controls; }
    SettingsChangeMark captureChangeMark() const override { return marker.markOf (controls); }
    std::int64_t getRecordingLength() const override { return length; }
    void applySettings (const SessionSettings& s) override { controls = s; ++applyCount; }
    juce::String getOtherTrackPath() const override { return otherTrack; }
    void setOtherTrack (const juce::File& f) override { otherTrack = f.getFullPathName(); }
    void resetHistory (const juce::String& d) override { histories.push_back (d); }

    /** Accepts existing ".wav" files, as a reader would accept audio. */
    void openRecording (const juce::File& file) override
    {
        if (! file.existsAsFile() || ! file.hasFileExtension (".wav"))
        {
            warnings.push_back ({ "Can't open file", file.getFileName() + " isn't an audio file this app can read." });
            return;
        }

        recording = file;
        analysed = false;
        otherTrack = {};

        if (onRecordingOpened)
            onRecordingOpened();
    }

    void addRecentFile (const juce::File& f) override { recentFiles.insert (recentFiles.begin(), f); }
    void showWarning (const juce::String& t, const juce::String& m) override { warnings.push_back ({ t, m }); }

    void askQuestion (const juce::String& t, const juce::String& m, const juce::String& b1, const juce::String& b2,
                      std::function<void (int)> onAnswer) override
    {
        questions.push_back ({ t, m, b1, b2, std::move (onAnswer) });
    }

    void chooseFileToSave (const juce::String& t, const juce::File& initial, const juce::String& pattern,
                           std::function<void (const juce::File&)> onChosen) override
    {
        choosers.push_back ({ t, initial, pattern, std::move (onChosen) });
    }
};

//==============================================================================
/** A data folder of its own (through VELLORA_DATA_DIR), a folder for
    recordings and projects, and the memory and project objects over a fake host,
    wired as the main component wires them.
*/
struct SessionFixture
{
    TempFolder data;
    TempFolder files;
    FakeSessionHost host;
    RecordingMemory memory { host };
    ProjectFile project { host, memory };

    SessionFixture()
    {
        ::setenv ("VELLORA_DATA_DIR", data.get().getFullPathName().toRawUTF8(), 1);

        host.onRecordingOpened = [this]
        {
            project.forget();
            memory.recordingOpened();
        };
    }

    ~SessionFixture() { ::unsetenv ("VELLORA_DATA_DIR"); }

    /** Makes a stand-in recording file of the given size in bytes. */
    juce::File makeRecording (const juce::String& name, int size = 1000) const
    {
        auto file = files / name;
        file.getParentDirectory().createDirectory();
        juce::MemoryBlock bytes ((size_t) size, true);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    /** Opens a recording and finishes its first analysis. */
    void openAndAnalyse (const juce::File& recording)
    {
        host.openRecording (recording);
        finishAnalysis();
    }

    void finishAnalysis()
    {
        host.analysed = true;
        memory.firstAnalysisFinished();
    }

    juce::File memoryFile() const { return RecordingMemory::currentFileFor (host.recording, data.get()); }

    /** A tick of the owner's timer, and then the wait for what it handed to the writer. */
    void tick (juce::uint32 nowMs)
    {
        memory.timerTick (nowMs);
        memory.waitForWrites();
    }

    /** Saves the memory at once and waits for it, as the owner does at shut-down. */
    void saveNow()
    {
        memory.save();
        memory.waitForWrites();
    }

    JUCE_DECLARE_NON_COPYABLE (SessionFixture)
};
} // namespace vellora::test
