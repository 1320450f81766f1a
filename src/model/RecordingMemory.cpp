#include "model/RecordingMemory.h"

#include "model/AbsolutePath.h"
#include "model/DataFolder.h"
#include "model/MemoryFileName.h"
#include "model/SessionXml.h"
#include "storage/FileIdentity.h"
#include "storage/FileNameBytes.h"
#include "storage/RegularFile.h"
#include "storage/StoredPath.h"
#include "storage/Utf8Repair.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
constexpr std::uint64_t keyMultiplier = 101;

// Put in a memory's name for each character some file system refuses there.
constexpr char32_t refusedCharacterStandIn = U'_';

juce::File sessionsFolder (const juce::File& dataFolder)
{
    return fileInFolder (dataFolder, sessionsFolderName);
}

/** The key of a path's code points (see pathKey()). */
juce::String keyOf (const std::u32string& codePoints)
{
    std::uint64_t h = 0;

    for (const auto c : codePoints)
        h = h * keyMultiplier + (std::uint64_t) c;

    return juce::String::toHexString ((juce::int64) h);
}

/** The keys a recording's memory may be named after: its own, and the one
    earlier versions gave every path (lower-cased) where that is another.
*/
juce::StringArray keysOf (const juce::String& path)
{
    juce::StringArray keys { RecordingMemory::pathKey (path) };
    keys.addIfNotAlreadyThere (keyOf (lowerCaseCodePointsKeepingBadBytes (path)));
    return keys;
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

/** The files of the Sessions folder named after one of the recording's
    keys, whatever was cut of the rest of their names and wherever they
    were written: the current name first, then the others, the most
    recently written first.
*/
juce::Array<juce::File> memoriesNamedAfter (const juce::File& recording, const juce::File& dataFolder)
{
    const auto keys = keysOf (recording.getFullPathName());
    const auto current = RecordingMemory::currentFileFor (recording, dataFolder).getFullPathName();
    juce::Array<juce::File> found;
    std::vector<std::pair<juce::Time, juce::File>> others;

    for (const auto& file : filesIn (sessionsFolder (dataFolder)))
    {
        const auto name = readMemoryFileName (lastPathComponent (file.getFullPathName()));

        if (! name || ! keys.contains (name->key))
            continue;

        if (sameBytes (file.getFullPathName(), current))
            found.add (file);
        else
            others.emplace_back (file.getLastModificationTime(), file);
    }

    std::stable_sort (others.begin(), others.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    for (const auto& other : others)
        found.add (other.second);

    return found;
}

/** A memory file's document when the memory belongs to the recording as it
    is now: it names the recording's path (see samePath()) and its size.
    Nothing otherwise.
*/
std::unique_ptr<juce::XmlElement> memoryOfRecording (const juce::File& file, const juce::File& recording)
{
    auto root = SessionXml::loadFile (file);

    if (root == nullptr)
        return nullptr;

    const auto storedRecording = fileFromAbsolutePath (SessionXml::recordingPath (*root));

    if (storedRecording == juce::File() || ! samePath (storedRecording.getFullPathName(), recording.getFullPathName())
        || ! SessionXml::sizeMatches (*root, recording))
        return nullptr;

    return root;
}

/** The recording's memory: its file and its document. */
struct FoundMemory
{
    juce::File file;                       /**< Empty when none belongs to the recording. */
    std::unique_ptr<juce::XmlElement> root;
};

// How many names with a number a memory may try where its own name holds
// another recording's memory.
constexpr int mostNumberedNames = 8;

/** True when `file` holds no other recording's memory: nothing, something
    no memory is read from, or a memory of this very path (of any size). */
bool isFreeFor (const juce::File& file, const juce::File& recording)
{
    if (! file.exists())
        return true;

    const auto root = SessionXml::loadFile (file);
    if (root == nullptr)
        return true;

    const auto stored = fileFromAbsolutePath (SessionXml::recordingPath (*root));
    return stored != juce::File() && samePath (stored.getFullPathName(), recording.getFullPathName());
}

/** The file the recording's memory is written to: its current name (or,
    with keyAlone, its key alone), unless another recording's memory is
    there. In a data folder that ignores letter case, an earlier version's
    memory of "Take.wav" has the very name of "take.wav"'s (earlier keys
    were those of the path lower-cased); the first of a few names with a
    number, which the lookup by key finds as well, is taken instead. */
juce::File memoryFileToWrite (const juce::File& recording, const juce::File& dataFolder, bool keyAlone)
{
    const auto key = RecordingMemory::pathKey (recording.getFullPathName());
    const auto readable = keyAlone ? juce::String() : readableBaseName (recording);

    for (int n = 1; n <= mostNumberedNames; ++n)
    {
        // The number leads, where cutting the name to fit can't reach it.
        const auto numbered = n == 1 ? readable : ("(" + juce::String (n) + ") " + readable).trimEnd();
        const auto file = memoryFileIn (sessionsFolder (dataFolder), { key, numbered, keyAlone && n == 1 });
        if (isFreeFor (file, recording))
            return file;
    }
    return memoryFileIn (sessionsFolder (dataFolder), { key, readable, keyAlone });
}

FoundMemory findMemory (const juce::File& recording, const juce::File& dataFolder)
{
    if (recording != juce::File())
        for (const auto& file : memoriesNamedAfter (recording, dataFolder))
            if (auto root = memoryOfRecording (file, recording))
                return { file, std::move (root) };

    return {};
}
} // namespace

//==============================================================================
juce::String RecordingMemory::pathKey (const juce::String& fullPath)
{
    // A byte of a file name that isn't UTF-8 counts as a code point of its
    // own, so that every path has one key, the same at every run, and one
    // that is UTF-8 keeps the key it always had. Where names tell letter
    // case apart, "Take.wav" and "take.wav" are two recordings: two keys.
    return keyOf (juce::File::areFileNamesCaseSensitive() ? codePointsKeepingBadBytes (fullPath)
                                                          : lowerCaseCodePointsKeepingBadBytes (fullPath));
}

juce::File RecordingMemory::currentFileFor (const juce::File& recording, const juce::File& dataFolder)
{
    // The key tells apart the recordings whose readable names are the same,
    // the same once cut to fit, or the same but for letter case.
    return memoryFileIn (sessionsFolder (dataFolder), { pathKey (recording.getFullPathName()), readableBaseName (recording), false });
}

juce::File RecordingMemory::keyOnlyFileFor (const juce::File& recording, const juce::File& dataFolder)
{
    return memoryFileIn (sessionsFolder (dataFolder), { pathKey (recording.getFullPathName()), {}, true });
}

juce::File RecordingMemory::fileFor (const juce::File& recording, const juce::File& dataFolder)
{
    auto found = findMemory (recording, dataFolder);
    return found.file != juce::File() ? found.file : currentFileFor (recording, dataFolder);
}

std::optional<RecordingMemory::Stored> RecordingMemory::load (const juce::File& recording,
                                                              std::int64_t recordingLength,
                                                              const SessionSettings& current,
                                                              const juce::File& dataFolder)
{
    const auto found = findMemory (recording, dataFolder);

    if (found.root == nullptr)
        return std::nullopt;

    auto contents = SessionXml::read (*found.root, current, recordingLength);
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

    // The names its memory is written to. It may have been handed over
    // moments ago (it was open before the one it replaces): it is read once
    // it is on disk.
    const auto dataFolder = getDataFolder();
    writtenTo = writtenWhereNameRefused = juce::File();
    if (recording != juce::File())
    {
        writtenTo = memoryFileToWrite (recording, dataFolder, false);
        writtenWhereNameRefused = memoryFileToWrite (recording, dataFolder, true);
        writer.waitFor (writtenTo);
        writer.waitFor (writtenWhereNameRefused);
    }
    auto stored = load (recording, host.getRecordingLength(), host.captureSettings(), dataFolder);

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

    // Always written under the current name (or one with a number, where
    // another recording's memory has it), or under the key alone where the
    // data folder's file system takes no file of that name; a memory found
    // under another name is left alone.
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
    writer.write (writtenTo, root->toString(),
                  [outcome] (bool written) { outcome->store (written ? Write::written : Write::notWritten); },
                  writtenWhereNameRefused);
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
