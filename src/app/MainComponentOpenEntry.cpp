// MainComponent: the ways of picking a file to open from the window: the
// Open dialog, the "Worked on lately" list under the recording's name, and
// files dropped onto the window. Each ends in openProject or openRecording,
// which keep the open recording's memory before anything else opens.

#include "app/MainComponent.h"

#include "app/OpeningChoices.h"
#include "model/AbsolutePath.h"
#include "storage/PathValue.h"
#include "storage/PlainXml.h"
#include "storage/StoredPath.h"

namespace
{
/** True for a path that names an existing file (not a folder). */
bool isExistingFile (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile();
}

} // namespace

//==============================================================================
void MainComponent::restoreRecentFiles()
{
    // The paths are put in one by one, oldest first, each read back with
    // its bytes; one that isn't absolute (set by hand) names no file.
    const auto paths = readPathListValue (*settingsFile, settingsKeys::recentFiles, settingsKeys::recentFilesBytes);
    recentFiles.clear();

    for (int i = paths.size(); --i >= 0;)
        if (const auto file = fileFromAbsolutePath (paths[i]); file != juce::File())
            recentFiles.addFile (file);

    // Earlier versions kept a name holding a control character as it is,
    // which the settings file no longer writes (no XML reader but ours
    // takes it): such paths are kept anew, each as its stand-in beside its
    // bytes, before anything is written.
    if (! isXmlText (settingsFile->getValue (settingsKeys::recentFiles)))
        storeRecentFiles();

    if (! isXmlText (settingsFile->getValue (settingsKeys::lastFolder)))
        writePathValue (*settingsFile, settingsKeys::lastFolder, settingsKeys::lastFolderBytes,
                        readPathValue (*settingsFile, settingsKeys::lastFolder, settingsKeys::lastFolderBytes));
}

void MainComponent::storeRecentFiles()
{
    // The entries as the list holds them, never joined into one text and
    // split again: a path may hold a line break.
    writePathListValue (*settingsFile, settingsKeys::recentFiles, settingsKeys::recentFilesBytes,
                        recentFiles.getAllFilenames());
}

bool MainComponent::cleanRecentFiles()
{
    // Entries are only ever taken out here, so the count tells whether any was.
    const auto before = recentFiles.getNumFiles();
    recentFiles.removeNonExistentFiles();

    if (recentFiles.getNumFiles() == before)
        return false;

    storeRecentFiles();
    return true;
}

juce::StringArray MainComponent::getRecentPaths() const
{
    return recentFiles.getAllFilenames();
}

juce::String MainComponent::currentWorkPath() const
{
    const auto& projectFile = project.getFile();
    return (projectFile != juce::File() ? projectFile : currentFile).getFullPathName();
}

//==============================================================================
void MainComponent::showOpenDialog()
{
    const auto start = openingChoices::openDialogStart (currentFile,
                                                        readPathValue (*settingsFile, settingsKeys::lastFolder,
                                                                       settingsKeys::lastFolderBytes),
                                                        getRecentPaths());

    openChooser = std::make_unique<juce::FileChooser> (openingChoices::openDialogTitle, start,
                                                       openingChoices::openDialogPatterns (formatManager));

    // The chooser belongs to this component, so its callback cannot outlive it.
    openChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser)
                              {
                                  const auto chosen = chooser.getResult();
                                  if (isExistingFile (chosen))
                                      openFile (chosen);
                              });
}

void MainComponent::showRecentPopup()
{
    cleanRecentFiles();

    const auto pathWhenOpened = currentWorkPath();
    auto menu = makePopupMenu (openingChoices::recentPopup (getRecentPaths(), pathWhenOpened));

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&nameLabel)
                             .withMinimumWidth (std::max (openingChoices::recentPopupMinWidth, nameLabel.getWidth()));

    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<MainComponent> (this), pathWhenOpened] (int itemId)
                        {
                            if (safe != nullptr)
                                safe->switchToRecent (itemId, pathWhenOpened);
                        });
}

void MainComponent::switchToRecent (int itemId, const juce::String& pathWhenOpened)
{
    if (itemId == 0)
        return;

    if (itemId == openingChoices::openDialogItem)
    {
        showOpenDialog();
        return;
    }

    const auto index = itemId - 1;
    if (index < 0 || index >= recentFiles.getNumFiles())
        return;

    const auto file = recentFiles.getFile (index);
    if (sameBytes (file.getFullPathName(), pathWhenOpened) || ! isExistingFile (file))
        return;

    // The work open now is kept, and the edits remembered for the picked file
    // come back without asking.
    project.saveBeforeSwitch();
    openFile (file);

    // A file that did not open must not spare the next one the question.
    if (! sameBytes (currentWorkPath(), file.getFullPathName()))
        memory.restoreNextWithoutAsking (false);
}

//==============================================================================
bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return openingChoices::acceptsDrop (files, formatManager);
}

void MainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // The window refuses any other drop while it is dragged over, but a drop
    // may still arrive without that question having been asked.
    if (files.isEmpty() || ! openingChoices::acceptsDrop (files, formatManager))
        return;

    const auto first = fileFromAbsolutePath (files[0]);

    if (ProjectFile::isProjectFile (first))
    {
        openProject (first);
        return;
    }

    openRecording (first);

    if (files.size() == 2 && sameBytes (currentFile.getFullPathName(), first.getFullPathName()))
        setOtherTrack (fileFromAbsolutePath (files[1]));
}
