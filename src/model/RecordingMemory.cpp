#include "model/RecordingMemory.h"

#include "model/AbsolutePath.h"
#include "model/DataFolder.h"
#include "storage/FileIdentity.h"
#include "storage/RegularFile.h"
#include "storage/StoredPath.h"
#include "storage/Utf8Repair.h"
#include "model/SessionXml.h"
#include "storage/FileNameBytes.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace
{
constexpr std::uint64_t keyMultiplier = 101;

// A memory's name: a readable form of the recording's name, then these and the key.
constexpr const char* keySeparator = " - ";
constexpr const char* memoryExtension = ".xml";

// The most bytes a file's name took on any file system earlier versions wrote to.
constexpr size_t mostEarlierNameBytes = 255;

// Put in a memory's name for each character some file system refuses there.
constexpr char32_t refusedCharacterStandIn = U'_';

juce::File sessionsFolder (const juce::File& dataFolder)
{
    return fileInFolder (dataFolder, sessionsFolderName);
}

size_t byteCount (const juce::String& text)
{
    return std::strlen (text.toRawUTF8());
}

/** True for a character that one of the file systems a data folder may lie
    on (those of memory cards, USB sticks and other systems) refuses in a
    file's name: a control character, a double quote, '*', '/', ':', '<',
    '>', '?', a backslash or '|'.
*/
bool isRefusedInNames (char32_t c)
{
    constexpr char32_t firstPrintable = 0x20, deleteCharacter = 0x7f;
    return c < firstPrintable || c == deleteCharacter || std::u32string_view (U"\"*/:<>?\\|").find (c) != std::u32string_view::npos;
}

/** The recording's name without its extension as a memory's name shows it:
    its readable stand-in (see StoredPath), each character a file system
    refuses in names as '_'.
*/
juce::String readableBaseName (const juce::File& recording)
{
    auto shown = codePointsKeepingBadBytes (namePartsOf (readableFile (recording)).base);

    for (auto& c : shown)
        if (isRefusedInNames (c))
            c = refusedCharacterStandIn;

    return textOfCodePoints (shown);
}

/** The memory file an earlier version named after the recording: its whole
    name without extension, each byte that isn't UTF-8 as U+FFFD, then the
    key. Earlier versions took a name's extension only from a '.' after its
    first character: ".take" was all base. Empty where no such name can
    exist (it would be too long).
*/
juce::File earlierFileFor (const juce::File& recording, const juce::File& dataFolder)
{
    const auto& path = recording.getFullPathName();
    const auto shown = juce::File::createFileWithoutCheckingPath (standInOfEarlierVersions (path));
    const auto base = namePartsOf (shown).base;
    const auto name = (base.isEmpty() ? lastPathComponent (shown.getFullPathName()) : base)
                    + keySeparator + RecordingMemory::pathKey (path) + memoryExtension;

    return byteCount (name) <= mostEarlierNameBytes ? fileInFolder (sessionsFolder (dataFolder), name) : juce::File();
}
} // namespace

//==============================================================================
juce::String RecordingMemory::pathKey (const juce::String& fullPath)
{
    // A byte of a file name that isn't UTF-8 counts as a code point of its
    // own, so that every path has one key, the same at every run, and one
    // that is UTF-8 keeps the key it always had.
    std::uint64_t h = 0;

    for (const auto c : lowerCaseCodePointsKeepingBadBytes (fullPath))
        h = h * keyMultiplier + (std::uint64_t) c;

    return juce::String::toHexString ((juce::int64) h);
}

juce::File RecordingMemory::currentFileFor (const juce::File& recording, const juce::File& dataFolder)
{
    // Joined among the bytes, never resolved as a path: a name that starts
    // with "~" is just a name. The key tells apart the recordings whose
    // readable names are the same, or the same once cut to fit.
    const auto ending = keySeparator + pathKey (recording.getFullPathName()) + memoryExtension;
    return fileNamedToFit (sessionsFolder (dataFolder), readableBaseName (recording), ending);
}

juce::File RecordingMemory::olderFileFor (const juce::File& recording, const juce::File& dataFolder)
{
    return fileInFolder (sessionsFolder (dataFolder), pathKey (recording.getFullPathName()) + memoryExtension);
}

juce::File RecordingMemory::fileFor (const juce::File& recording, const juce::File& dataFolder)
{
    const auto current = currentFileFor (recording, dataFolder);

    if (current.existsAsFile())
        return current;

    for (const auto& earlier : { earlierFileFor (recording, dataFolder), olderFileFor (recording, dataFolder) })
        if (earlier != juce::File() && earlier.existsAsFile())
            return earlier;

    return current;
}

std::optional<RecordingMemory::Stored> RecordingMemory::load (const juce::File& recording,
                                                              std::int64_t recordingLength,
                                                              const SessionSettings& current,
                                                              const juce::File& dataFolder)
{
    if (recording == juce::File())
        return std::nullopt;

    const auto root = SessionXml::loadFile (fileFor (recording, dataFolder));

    if (root == nullptr)
        return std::nullopt;

    // The memory must name this recording and match its size now.
    const auto storedRecording = fileFromAbsolutePath (SessionXml::recordingPath (*root));

    if (storedRecording == juce::File()
        || ! samePathIgnoringCase (storedRecording.getFullPathName(), recording.getFullPathName())
        || ! SessionXml::sizeMatches (*root, recording))
        return std::nullopt;

    auto contents = SessionXml::read (*root, current, recordingLength);
    return Stored { std::move (contents.settings), contents.otherTrackPath };
}

juce::File RecordingMemory::otherTrackToUse (const juce::String& storedPath, const juce::File& recording)
{
    const auto other = fileFromAbsolutePath (storedPath);

    if (! isRegularFile (other) || refersToSameFile (other, recording))
        return {};

    return other;
}

//==============================================================================
RecordingMemory::RecordingMemory (SessionHost& h) : host (h) {}

void RecordingMemory::recordingOpened()
{
    remembered.reset();
    openedAsProject = false;
    restorePromptOpen = false;
    memorySaved = false;
    markAtLastSave.reset();
    lastWrite.reset(); // a write still under way belongs to the recording open before

    const auto recording = host.getRecordingFile();

    // This recording's memory may have been handed over moments ago (it was
    // open before the one it replaces): it is read once it is on disk.
    if (recording != juce::File())
        writer.waitFor (currentFileFor (recording, getDataFolder()));
    auto stored = load (recording, host.getRecordingLength(), host.captureSettings(), getDataFolder());

    if (stored)
    {
        // Loudness control always starts off; its targets come back.
        stored->settings.loudness.on = false;
        remembered = std::move (stored->settings);

        if (const auto other = otherTrackToUse (stored->otherTrackPath, recording); other != juce::File())
            host.setOtherTrack (other);
    }

    // The track the recording opens with is no change of the user's; any
    // other one chosen from now on is.
    lastSavedOtherTrack = host.getOtherTrackPath();
}

void RecordingMemory::rememberProject (const SessionSettings& settings, const juce::String& name)
{
    remembered = settings;
    openedAsProject = true;
    projectName = name;
}

void RecordingMemory::firstAnalysisFinished()
{
    // A recording opened fresh writes nothing until something changes.
    lastSavedMemory = host.captureSettings();
    memorySaved = true;
    markAtLastSave.reset();

    const bool withoutAsking = std::exchange (restoreWithoutAsking, false);

    if (! remembered)
    {
        openedAsProject = false;
        return;
    }

    if (openedAsProject)
    {
        openedAsProject = false;

        if (*remembered != lastSavedMemory)
            host.applySettings (*remembered);

        host.resetHistory ("Opened project " + projectName);

        // The memory is rewritten with the project's settings at the next tick.
        lastSavedMemory = host.captureSettings();
        memorySaved = false;
        markAtLastSave.reset();
        return;
    }

    if (*remembered == lastSavedMemory)
        return;

    restorePromptOpen = true;
    promptRecording = host.getRecordingFile();

    if (withoutAsking)
    {
        restoreRemembered (continueEdits);
        return;
    }

    const auto name = readableFileName (promptRecording);
    host.askQuestion ("Continue where you left off?",
                      "You worked on " + name + " before. Its edits were kept: the threshold and settings, "
                      "the pauses you kept or cut by hand, and the tools you turned on.\n\n"
                      "Continue with them, or start fresh?",
                      "Start Fresh", "Continue",
                      [self = juce::WeakReference<RecordingMemory> (this)] (int answer)
                      {
                          if (self != nullptr)
                              self->restoreRemembered (answer);
                      });
}

void RecordingMemory::restoreRemembered (int answer)
{
    const auto recording = host.getRecordingFile();

    if (recording != promptRecording)
        return;

    restorePromptOpen = false;

    if (answer != continueEdits || ! host.isAnalysed() || ! remembered)
        return;

    host.applySettings (*remembered);
    host.resetHistory ("Opened " + readableFileName (recording) + " (your edits from last time)");
    lastSavedMemory = host.captureSettings();
    memorySaved = true;
    markAtLastSave.reset();
}

void RecordingMemory::save()
{
    noteFinishedWrite();

    if (! host.isAnalysed() || restorePromptOpen)
        return;

    const auto recording = host.getRecordingFile();

    if (recording == juce::File() || ! recording.existsAsFile())
        return;

    // What the file holds once the write under way (if any) is done. The
    // other track lives outside the settings, so it is compared on its own.
    const auto* coming = lastWrite ? &lastWrite->settings : (memorySaved ? &lastSavedMemory : nullptr);
    const auto otherTrack = host.getOtherTrackPath();
    const auto sameTrack = otherTrack == (lastWrite ? lastWrite->otherTrackPath : lastSavedOtherTrack);

    // The mark spares the timer's saves a copy and a comparison of every
    // hand edit while nothing changes.
    auto mark = host.captureChangeMark();

    if (coming != nullptr && sameTrack && markAtLastSave == mark)
        return;

    const auto captured = host.captureSettings();

    if (coming != nullptr && sameTrack && *coming == captured)
    {
        markAtLastSave = std::move (mark);
        return;
    }

    // Always written under the current name; an older key-only file is left alone.
    const auto target = currentFileFor (recording, getDataFolder());
    const auto root = SessionXml::create (captured, { recording.getFullPathName(), recording.getSize(), otherTrack });

    if (root == nullptr)
    {
        // A path that can't be kept exactly is never written as another
        // one: the memory stays as it was until something changes.
        juce::Logger::writeToLog ("The edits of " + storePath (recording.getFullPathName()).text
                                  + " can't be remembered: its path or its other track's can't be kept as it is.");
        markAtLastSave = std::move (mark);
        return;
    }

    auto outcome = std::make_shared<std::atomic<int>> (Write::underWay);
    writer.write (target, root->toString(),
                  [outcome] (bool written) { outcome->store (written ? Write::written : Write::notWritten); });
    lastWrite = Write { captured, otherTrack, std::move (outcome) };
    markAtLastSave = std::move (mark);
}

void RecordingMemory::amendLastSaved (const std::function<void (SessionSettings&)>& change)
{
    change (lastSavedMemory);
    markAtLastSave.reset();
}

void RecordingMemory::waitForWrites()
{
    writer.waitUntilIdle();
    noteFinishedWrite();
}

void RecordingMemory::noteFinishedWrite()
{
    if (! lastWrite)
        return;

    const auto outcome = lastWrite->outcome->load();
    if (outcome == Write::underWay)
        return;

    if (outcome == Write::written)
    {
        lastSavedMemory = lastWrite->settings;
        lastSavedOtherTrack = lastWrite->otherTrackPath;
        memorySaved = true;
    }
    else
    {
        // A failed write changes nothing: the next save compares in full and tries again.
        markAtLastSave.reset();
    }
    lastWrite.reset();
}

void RecordingMemory::timerTick (juce::uint32 nowMs)
{
    if (! host.isAnalysed() || ! QuietPeriods::hasPassed (DeferredWork::memorySave, lastMemorySaveTime, nowMs))
        return;

    lastMemorySaveTime = nowMs;
    save();
}
