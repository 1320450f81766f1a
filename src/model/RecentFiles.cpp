/*
 * Keeps recent file paths as strings, newest first, capped at mostFiles entries. Paths are
 * compared byte for byte and turned into File objects without path parsing.
 */
#include "model/RecentFiles.h"

#include "storage/StoredPath.h"

#include <algorithm>

// A limit below one is raised to one, so the newest file is always kept.
RecentFiles::RecentFiles (int most) : mostFiles ((size_t) std::max (1, most)) {}

juce::File RecentFiles::getFile (int index) const
{
    if (index < 0 || index >= getNumFiles())
        return {};

    return juce::File::createFileWithoutCheckingPath (paths[(size_t) index]);
}

juce::StringArray RecentFiles::getAllFilenames() const
{
    juce::StringArray all;

    // Added one by one: the list's own constructors read each path as characters.
    for (const auto& path : paths)
        all.add (path);

    return all;
}

void RecentFiles::addFile (const juce::File& file)
{
    const auto& path = file.getFullPathName();

    if (path.isEmpty())
        return;

    // Any entry with the same bytes is removed before inserting at the front, so a reopened file
    // moves up instead of appearing twice.
    paths.erase (std::remove_if (paths.begin(), paths.end(), [&path] (const juce::String& p) { return sameBytes (p, path); }),
                 paths.end());
    paths.insert (paths.begin(), path);

    if (paths.size() > mostFiles)
        paths.resize (mostFiles);
}

void RecentFiles::removeNonExistentFiles()
{
    // The system is asked about each path's own bytes.
    paths.erase (std::remove_if (paths.begin(), paths.end(),
                                 [] (const juce::String& p) { return ! juce::File::createFileWithoutCheckingPath (p).exists(); }),
                 paths.end());
}
