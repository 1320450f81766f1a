// Paths given by the user, made absolute among their bytes: a relative one
// joined to the working folder, every name kept as it is ("~", overlong
// bytes, a trailing line break), and only what the system itself would
// step over or through changed: repeated separators, ".", and ".." as the
// system resolves it, through a link to where the link leads.

#include "model/AbsolutePath.h"

#include "storage/Utf8Repair.h"
#include "support/NamesOfOtherBytes.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

using namespace vellora::test;

TEST (AbsolutePath, AGivenPathIsJoinedToTheWorkingFolderAndResolvedOnlyAsTheSystemWouldResolveIt)
{
    // top/work is the working folder; top/work/link leads to top/other/deep/inner.
    TempFolder temporary;
    const std::unique_ptr<char, void (*) (void*)> real (::realpath (pathBytesOf (temporary.get()).c_str(), nullptr), std::free);
    ASSERT_NE (real, nullptr);
    const std::string top = real.get();
    ASSERT_TRUE (juce::File (top + "/work").createDirectory().wasOk());
    ASSERT_TRUE (juce::File (top + "/other/deep/inner").createDirectory().wasOk());
    ASSERT_EQ (::symlink ((top + "/other/deep/inner").c_str(), (top + "/work/link").c_str()), 0);
    const auto working = juce::File (top + "/work");

    const struct
    {
        const char* what;
        std::string given, file; // the file: empty for none
    } rows[] = {
        { "a leading ~, a name like any other", "~draft.wav", top + "/work/~draft.wav" },
        { "a leading ./", "./~draft.wav", top + "/work/~draft.wav" },
        { "repeated separators and a . inside", "a//b/./c.wav", top + "/work/a/b/c.wav" },
        { "a folder, its separator kept", "dir/", top + "/work/dir/" },
        { "the working folder itself", ".", top + "/work/" },
        { "the folder above it", "..", top + "/" },
        { ".. after a link: beside where the link leads", "link/../x.wav", top + "/other/deep/x.wav" },
        { "two .. after a link", "link/../../y.wav", top + "/other/y.wav" },
        { ".. after a link, a folder", "link/..", top + "/other/deep/" },
        { ".. after a folder that isn't there: left for the system to refuse", "gone/../x.wav", top + "/work/gone/../x.wav" },
        { "an overlong \"..\"", "\xc0\xae\xc0\xae/x.wav", top + "/work/\xc0\xae\xc0\xae/x.wav" },
        { "a name ending in an overlong '/'", "x\xc0\xaf", top + "/work/x\xc0\xaf" },
        { "a trailing line break", "take.wav\n", top + "/work/take.wav\n" },
        { "an absolute path, whatever the working folder", "/m/./in//take.wav", "/m/in/take.wav" },
        { "nothing", "", "" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto file = fileFromGivenPath (textOfBytes (row.given.data(), row.given.data() + row.given.size()), working);
        EXPECT_EQ (pathBytesOf (file), row.file) << row.given;
    }

    EXPECT_EQ (fileFromGivenPath ("take.wav", juce::File()), juce::File()) << "no working folder to join it to";
    EXPECT_EQ (fileFromAbsolutePath ("take.wav"), juce::File()) << "not absolute";
}
