// The list of files worked on lately: every file an entry of its own, told
// apart by the bytes of its path.

#include "model/RecentFiles.h"

#include "support/NamesOfOtherBytes.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
juce::File fileOf (const std::string& path)
{
    return juce::File::createFileWithoutCheckingPath (juce::String (juce::CharPointer_UTF8 (path.data()),
                                                                    juce::CharPointer_UTF8 (path.data() + path.size())));
}

std::vector<std::string> entriesOf (const RecentFiles& list)
{
    std::vector<std::string> entries;
    for (int i = 0; i < list.getNumFiles(); ++i)
        entries.push_back (vellora::test::pathBytesOf (list.getFile (i)));
    return entries;
}
} // namespace

TEST (RecentFiles, TwoDifferentFilesAreNeverOneEntry)
{
    // Names that differ only after a byte that isn't UTF-8, or in what
    // follows the end of a name read as text: the framework's list took
    // each pair for one file and kept only the last.
    const std::vector<std::string> oldestFirst = {
        "/m/Rendez-vous \xe0 Paris 1.wav", "/m/Rendez-vous \xe0 Paris 2.wav",
        "/m/Voil\xe0/1.wav", "/m/Voil\xe0/2.wav", "/m/Voil\xe0/3.wav",
        "/m/caf\xe9 1.wav", "/m/caf\xe9 2.wav",
        "/m/take.wav", "/m/take.wav\n", "/m/~draft.wav",
    };

    RecentFiles list (12);
    for (const auto& path : oldestFirst)
        list.addFile (fileOf (path));

    const std::vector<std::string> newestFirst (oldestFirst.rbegin(), oldestFirst.rend());
    EXPECT_EQ (entriesOf (list), newestFirst);

    // The same bytes again move to the top, and are still one entry.
    list.addFile (fileOf (oldestFirst[0]));
    auto moved = newestFirst;
    moved.pop_back();
    moved.insert (moved.begin(), oldestFirst[0]);
    EXPECT_EQ (entriesOf (list), moved);

    // Past the most entries kept, the oldest go.
    RecentFiles three (3);
    for (const auto& path : oldestFirst)
        three.addFile (fileOf (path));
    EXPECT_EQ (entriesOf (three), std::vector<std::string> (newestFirst.begin(), newestFirst.begin() + 3));
}

TEST (RecentFiles, EntriesWhoseFilesAreGoneAreTakenOut)
{
    vellora::test::TempFolder folder;
    vellora::test::FilesOfOtherBytes made;
    const auto kept = vellora::test::fileOfBytes (folder.get(), "caf\xe9 1.wav");
    const auto gone = vellora::test::fileOfBytes (folder.get(), "caf\xe9 2.wav");
    ASSERT_TRUE (made.zeros (kept, 10));

    RecentFiles list (12);
    list.addFile (kept);
    list.addFile (gone);
    list.removeNonExistentFiles();
    EXPECT_EQ (entriesOf (list), std::vector<std::string> (1, vellora::test::pathBytesOf (kept)));
}
