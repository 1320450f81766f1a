#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    The list of files worked on lately, newest first, each path kept and
    compared as its bytes.

    (The framework's list compares paths as characters: in a name whose
    bytes aren't UTF-8 it reads 0xE0 or 0xC0 as the end of the text and
    0xE9 as a tab, so that two different files count as one entry and
    opening one drops the other; and it makes each entry's file with the
    path constructor, which reads a "~" or ".." in it.)

    Message thread only.
*/
class RecentFiles
{
public:
    /** An empty list that keeps at most `mostFiles` entries (at least one). */
    explicit RecentFiles (int mostFiles);

    /** How many entries the list holds. */
    int getNumFiles() const noexcept { return (int) paths.size(); }

    /** The file of entry `index` (0 is the newest), its path's bytes as
        kept; an empty File outside the list.
    */
    juce::File getFile (int index) const;

    /** Every entry's path, newest first. */
    juce::StringArray getAllFilenames() const;

    /** Puts a file at the top; an entry of the very same bytes moves there,
        and past the most entries kept the oldest go.
    */
    void addFile (const juce::File& file);

    /** Takes out the entries whose files no longer exist. */
    void removeNonExistentFiles();

    /** Empties the list. */
    void clear() noexcept { paths.clear(); }

private:
    size_t mostFiles;
    std::vector<juce::String> paths; // newest first

    JUCE_DECLARE_NON_COPYABLE (RecentFiles)
};
