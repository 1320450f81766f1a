#include "storage/SetAsideBeside.h"

#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

using vellora::test::TempFolder;

namespace
{
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    return file.loadFileAsData (block) ? std::string (static_cast<const char*> (block.getData()), block.getSize())
                                       : std::string ("(none)");
}
} // namespace

TEST (SetAsideBeside, TheFileGoesToTheFirstFreeNameAndNothingThereIsReplaced)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> files, links, folders; // names taken, after "Vellora.settings"
        int mostCopies;
        const char* movedTo; // after "Vellora.settings"; nullptr when the file stays
    };
    const Case cases[] = {
        { "nothing there", {}, {}, {}, 1000, ".unreadable" },
        { "an earlier copy", { ".unreadable" }, {}, {}, 1000, ".unreadable.2" },
        { "a link leading nowhere and a folder on the way", { ".unreadable" }, { ".unreadable.2" }, { ".unreadable.3" }, 1000, ".unreadable.4" },
        { "a gap before a later copy", { ".unreadable.2" }, {}, {}, 1000, ".unreadable" },
        { "as many copies as are kept", { ".unreadable", ".unreadable.2" }, { ".unreadable.3" }, {}, 3, nullptr },
        { "one kept, none there", {}, {}, {}, 1, ".unreadable" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        const auto file = folder / "Vellora.settings";
        const auto named = [&] (const char* suffix) { return folder / (juce::String ("Vellora.settings") + suffix); };
        ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><?x?>"));
        for (auto* f : c.files)
            ASSERT_TRUE (named (f).replaceWithText (f));
        for (auto* l : c.links)
            ASSERT_TRUE ((folder / "nowhere").createSymbolicLink (named (l), false));
        for (auto* d : c.folders)
            ASSERT_TRUE (named (d).createDirectory().wasOk());

        EXPECT_EQ (setAsideBeside (file, ".unreadable", c.mostCopies), c.movedTo != nullptr);

        if (c.movedTo != nullptr)
        {
            EXPECT_FALSE (file.exists());
            EXPECT_EQ (named (c.movedTo).loadFileAsString(), "<PROPERTIES><?x?>");
        }
        else
        {
            EXPECT_EQ (file.loadFileAsString(), "<PROPERTIES><?x?>") << "stays where it was";
        }
        for (auto* f : c.files)
            EXPECT_EQ (named (f).loadFileAsString(), f);
        for (auto* l : c.links)
            EXPECT_TRUE (named (l).isSymbolicLink() && ! named (l).exists()) << l;
        for (auto* d : c.folders)
            EXPECT_TRUE (named (d).isDirectory()) << d;
    }

    TempFolder folder;
    EXPECT_FALSE (setAsideBeside (folder / "missing", ".unreadable", 1000));
    EXPECT_FALSE ((folder / "missing.unreadable").exists());
}

TEST (SetAsideBeside, TwoProgramsSettingAsideAtOnceEachKeepTheirCopies)
{
    // Two programs set files aside round after round, each round at the same
    // moment. Their files differ, but the names of their copies are one and
    // the same series, so both look for the same free name at once.
    TempFolder folder;
    constexpr int programs = 2, rounds = 100;
    const juce::File files[programs] = { folder / "Vellora.settings", folder / "Vellora" };
    const juce::String suffixes[programs] = { ".unreadable", ".settings.unreadable" };
    const auto bytesFor = [] (int program, int round)
    {
        // With a zero byte and bytes no text reading keeps as they are.
        return std::string ("program ") + std::to_string (program) + ", round " + std::to_string (round)
             + std::string ("\0\xff\xfe", 3);
    };

    pid_t children[programs] {};
    int ready[programs][2] {}, go[programs][2] {};
    for (int p = 0; p < programs; ++p)
    {
        ASSERT_EQ (::pipe (ready[p]), 0);
        ASSERT_EQ (::pipe (go[p]), 0);
        // Everything the child uses is made before it starts.
        std::vector<std::string> contents;
        for (int r = 0; r < rounds; ++r)
            contents.push_back (bytesFor (p, r));
        const auto path = files[p].getFullPathName().toStdString();

        children[p] = ::fork();
        ASSERT_GE (children[p], 0);
        if (children[p] == 0)
        {
            // Only its own pipes stay open, so that the other program sees the end of its own.
            for (int q = 0; q < p; ++q)
            {
                ::close (ready[q][0]);
                ::close (go[q][1]);
            }
            bool allSetAside = true;
            for (const auto& content : contents)
            {
                const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                const bool written = fd >= 0 && ::write (fd, content.data(), content.size()) == (ssize_t) content.size();
                if (fd >= 0)
                    ::close (fd);

                char byte = 'r';
                if (! written || ::write (ready[p][1], &byte, 1) != 1 || ::read (go[p][0], &byte, 1) != 1)
                    ::_exit (2);
                allSetAside = setAsideBeside (files[p], suffixes[p], 1000) && allSetAside;
            }
            ::_exit (allSetAside ? 0 : 1);
        }
        ::close (ready[p][1]);
        ::close (go[p][0]);
    }

    // Each round starts once both files are there.
    bool inStep = true;
    for (int r = 0; r < rounds && inStep; ++r)
    {
        for (int p = 0; p < programs && inStep; ++p)
        {
            char byte = 0;
            ssize_t got = 0;
            do
                got = ::read (ready[p][0], &byte, 1);
            while (got < 0 && errno == EINTR);
            inStep = got == 1;
        }
        for (int p = 0; p < programs && inStep; ++p)
            inStep = ::write (go[p][1], "g", 1) == 1;
    }
    for (int p = 0; p < programs; ++p)
    {
        ::close (ready[p][0]);
        ::close (go[p][1]);
        int status = 0;
        while (::waitpid (children[p], &status, 0) < 0 && errno == EINTR) {}
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "program " << p << " set every file aside";
    }
    ASSERT_TRUE (inStep);

    // Every file set aside is there as it was, each under a name of its own.
    std::multiset<std::string> kept;
    for (int n = 1; n <= programs * rounds; ++n)
        kept.insert (bytesOf (folder / (juce::String ("Vellora.settings.unreadable") + (n == 1 ? "" : "." + juce::String (n)))));
    std::multiset<std::string> expected;
    for (int p = 0; p < programs; ++p)
        for (int r = 0; r < rounds; ++r)
            expected.insert (bytesFor (p, r));
    EXPECT_EQ (kept, expected);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), programs * rounds)
        << "nothing else, the files themselves gone";
}
