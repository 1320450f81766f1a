#include "model/ProjectFile.h"

#include "model/AbsolutePath.h"
#include "storage/FileNameBytes.h"
#include "storage/RegularFile.h"
#include "storage/SaveTarget.h"
#include "storage/StoredPath.h"
#include "model/SessionXml.h"

namespace
{
constexpr int replaceAnswer = 2;

/** Tells the user that a project couldn't be written under `target`, and why. */
void warnNotWritten (SessionHost& host, const juce::File& target, const juce::String& why)
{
    host.showWarning ("Couldn't save the project", "Couldn't write " + storePath (target.getFullPathName()).text + ". " + why);
}
} // namespace

//==============================================================================
bool ProjectFile::isProjectFile (const juce::File& file)
{
    // Decided among the bytes: the framework's hasFileExtension() walks a
    // name that isn't UTF-8 as other characters.
    return hasExtensionIn (file, extensions);
}

ProjectFile::ProjectFile (SessionHost& h, RecordingMemory& m) : host (h), memory (m) {}

void ProjectFile::save()
{
    if (! host.isAnalysed())
        return;

    if (projectFile == juce::File())
    {
        saveAs();
        return;
    }

    writeTo (projectFile);
    memory.save();
}

bool ProjectFile::writeTo (const juce::File& target)
{
    const auto recording = host.getRecordingFile();
    juce::String whyNot;
    auto root = SessionXml::create (host.captureSettings(),
                                    { recording.getFullPathName(), recording.getSize(), host.getOtherTrackPath() },
                                    &whyNot);

    if (root != nullptr)
    {
        root->setAttribute ("project", 1);

        if (SessionXml::writeFile (*root, target, &whyNot))
            return true;
    }

    warnNotWritten (host, target, whyNot);
    return false;
}

void ProjectFile::saveAs()
{
    if (! host.isAnalysed())
        return;

    // Proposed under its readable stand-in when the name isn't UTF-8: the
    // framework's file functions can't take such a name, nor can a save.
    // A stand-in takes more bytes than the name (three for each byte that
    // isn't UTF-8), and an extension may be longer than the recording's:
    // the name is cut to fit its folder.
    const auto& named = projectFile != juce::File() ? projectFile : host.getRecordingFile();
    const auto readable = readableFile (named);
    const auto initial = fileNamedToFit (folderOf (readable), namePartsOf (readable).base, extension);
    const auto recordingPath = host.getRecordingFile().getFullPathName();

    host.chooseFileToSave ("Save the project", initial, juce::String ("*") + extension,
                           [self = juce::WeakReference<ProjectFile> (this), recordingPath] (const juce::File& chosen)
                           {
                               if (self != nullptr)
                                   self->saveAsChosen (chosen, recordingPath);
                           });
}

void ProjectFile::saveAsChosen (const juce::File& chosen, const juce::String& recordingPathWhenAsked)
{
    if (chosen == juce::File() || ! samePath (host.getRecordingFile().getFullPathName(), recordingPathWhenAsked))
        return;

    // Refused before any of the framework's file functions reads the name.
    if (const auto notText = whyPathCantBeSavedUnder (chosen); notText.isNotEmpty())
    {
        warnNotWritten (host, chosen, notText);
        return;
    }

    const auto target = withExtension (chosen, extension);

    // The chooser warned about the name the user typed, not about this one.
    if (! sameBytes (target.getFullPathName(), chosen.getFullPathName()) && target.exists())
    {
        host.askQuestion ("Replace the existing project?",
                          readableFileName (target) + " already exists. Replace it with this project?",
                          "Cancel", "Replace",
                          [self = juce::WeakReference<ProjectFile> (this), target, recordingPathWhenAsked] (int answer)
                          {
                              if (self != nullptr && answer == replaceAnswer
                                  && samePath (self->host.getRecordingFile().getFullPathName(), recordingPathWhenAsked))
                                  self->saveTo (target);
                          });
        return;
    }

    saveTo (target);
}

void ProjectFile::saveTo (const juce::File& target)
{
    // Only a project that was written becomes the open work's project and a
    // recent file; a failed one leaves both as they were.
    if (writeTo (target))
    {
        projectFile = target;
        host.addRecentFile (projectFile);
    }

    memory.save();
}

void ProjectFile::open (const juce::File& project)
{
    const auto root = SessionXml::loadFile (project);

    if (root == nullptr)
    {
        host.showWarning ("Can't open project", readableFileName (project) + " isn't a Vellora project.");
        return;
    }

    // The recording at its stored path, else the file of that name beside the
    // project. Only a regular file counts: a pipe or a device is never opened.
    const auto storedPath = SessionXml::recordingPath (*root);
    auto recording = fileFromAbsolutePath (storedPath);

    if (! isRegularFile (recording))
        recording = fileInFolder (folderOf (project), lastPathComponent (storedPath));

    if (! isRegularFile (recording))
    {
        host.showWarning ("Recording not found",
                          "The project's recording, " + storePath (storedPath).text + ", isn't there any more (nor beside the project). "
                          "Put it back, or open the recording itself.");
        return;
    }

    const bool sameSize = SessionXml::sizeMatches (*root, recording);

    host.openRecording (recording);

    if (! sameBytes (host.getRecordingFile().getFullPathName(), recording.getFullPathName()))
        return;

    projectFile = project;
    host.addRecentFile (projectFile);

    if (! sameSize)
    {
        host.showWarning ("The recording has changed",
                          readableFileName (recording) + " has changed since the project was saved, "
                          "so its edits wouldn't line up. It opens fresh.");
        return;
    }

    auto contents = SessionXml::read (*root, host.captureSettings(), host.getRecordingLength());
    contents.settings.loudness.on = false;
    memory.rememberProject (contents.settings, readableFileName (project));

    if (const auto other = RecordingMemory::otherTrackToUse (contents.otherTrackPath, recording); other != juce::File())
        host.setOtherTrack (other);
}

void ProjectFile::saveBeforeSwitch()
{
    // The project itself is written only when the user saves it.
    memory.save();
    memory.restoreNextWithoutAsking();
}
