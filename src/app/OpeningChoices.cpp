/*
 * Decides how the main window picks a file to open: where the Open dialog starts, which patterns
 * it offers, what the "Worked on lately" popup lists and which drops are taken. Every path given
 * as text goes through fileOf first, so an empty or relative path becomes an empty File that the
 * checks below pass over. The functions keep no state between calls; recentPopup builds each line
 * with recentEntryText.
 */
#include "app/OpeningChoices.h"

#include "model/AbsolutePath.h"
#include "model/ProjectFile.h"
#include "storage/FileNameBytes.h"
#include "storage/StoredPath.h"

namespace
{
// Limits drops of audio files only; a single project file is accepted before this count is
// checked.
constexpr int maxDroppedFiles = 2;

/** A path given as text as a File, among its bytes (an empty File for an empty or relative text). */
juce::File fileOf (const juce::String& path)
{
    return fileFromAbsolutePath (path);
}
} // namespace

//==============================================================================
juce::File openingChoices::openDialogStart (const juce::File& openRecording, const juce::String& lastFolder,
                                            const juce::StringArray& recentPaths)
{
    if (openRecording != juce::File() && openRecording.existsAsFile())
        return openRecording;

    if (const auto folder = fileOf (lastFolder); folder.isDirectory())
        return folder;

    // recentPaths is newest first, so the first path whose folder still exists wins; paths that
    // give an empty File are skipped.
    for (const auto& path : recentPaths)
    {
        const auto file = fileOf (path);
        if (file != juce::File() && folderOf (file).isDirectory())
            return folderOf (file);
    }

    return {};
}

juce::String openingChoices::openDialogPatterns (const juce::AudioFormatManager& formats)
{
    juce::String projects;
    // Each project extension adds one pattern of ";*" plus the extension, after the audio formats'
    // list.
    for (const auto& extension : juce::StringArray::fromTokens (ProjectFile::extensions, ";", {}))
        projects << ";*" << extension;
    return formats.getWildcardForAllFormats() + projects;
}

juce::String openingChoices::recentEntryText (const juce::File& file)
{
    // Four spaces between the file's name and its folder's name.
    auto text = readableFileName (file) + "    " + readableFileName (folderOf (file));
    if (ProjectFile::isProjectFile (file))
        text << "  (project)";
    return text;
}

std::vector<MenuEntry> openingChoices::recentPopup (const juce::StringArray& recentPaths, const juce::String& currentPath)
{
    std::vector<MenuEntry> entries;

    MenuEntry header;
    header.kind = MenuEntry::Kind::header;
    header.text = "Worked on lately";
    entries.push_back (header);

    for (int i = 0; i < recentPaths.size(); ++i)
    {
        MenuEntry entry;
        // Ids count from 1 in list order, so the first recent path has id 1.
        entry.id = i + 1;
        entry.text = recentEntryText (fileOf (recentPaths[i]));
        // Compared by bytes, and only with a non-empty current path, so nothing is ticked when no
        // work is open.
        entry.ticked = currentPath.isNotEmpty() && sameBytes (recentPaths[i], currentPath);
        entries.push_back (entry);
    }

    if (recentPaths.isEmpty())
    {
        MenuEntry nothing;
        nothing.id = nothingYetItem;
        nothing.text = "Nothing yet: what you open is listed here";
        nothing.enabled = false;
        // Greyed and not choosable; its id is nothingYetItem.
        entries.push_back (nothing);
    }

    MenuEntry line;
    line.kind = MenuEntry::Kind::separator;
    entries.push_back (line);

    MenuEntry open;
    open.id = openDialogItem;
    open.text = "Open...";
    entries.push_back (open);
    return entries;
}

bool openingChoices::acceptsDrop (const juce::StringArray& paths, const juce::AudioFormatManager& formats)
{
    // The project check comes before the count check: one project file is always taken, while a
    // project file dropped with another file must pass the audio extension test below like any
    // other.
    if (paths.size() == 1 && ProjectFile::isProjectFile (fileOf (paths[0])))
        return true;

    if (paths.isEmpty() || paths.size() > maxDroppedFiles)
        return false;

    for (const auto& path : paths)
    {
        // The extension of the name itself, among its bytes: a dot in a
        // folder's name is not one.
        const auto extension = namePartsOf (fileOf (path)).extension;
        // A name without an extension is refused, as is one no format of the manager reads.
        if (extension.isEmpty() || formats.findFormatForFileExtension (extension) == nullptr)
            return false;
    }
    return true;
}
