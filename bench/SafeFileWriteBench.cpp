// Saving a small file the safe way (writeFileSafely: a temporary beside it,
// readable by its owner alone, flushed, given the old file's owner, group,
// attributes and mode, moved over the target, and the folder synced), as the
// settings and the recording memory are saved, side by side with the same
// save while a clean-up on another thread is removing a file of a share that
// stalls: the save must not wait for that removal.
//   - BM_SaveSmallFile/0: the save alone;
//   - BM_SaveSmallFile/1: the save while a removal elsewhere is stalled for
//     the whole run;
//   - BM_SaveSmallFile/2: the framework's own way (juce::TemporaryFile and
//     its overwriteTargetFileWithTemporary()), the peer ours replaced: no
//     clean-up, no lock, no folder sync, nothing kept but the content, and a
//     move that may remove the old file first.
// And the same save into a folder shared by everyone (sticky, as /tmp) that
// holds 100,000 other names, side by side:
//   - BM_SaveAmongManyNames/0: ordinary names (recordings of other users);
//   - BM_SaveAmongManyNames/1: empty files of another user named as this
//     program's leftovers and two hours old, planted to slow every save
//     there: the clean-up skips them unopened and looks at a bounded
//     number, so this costs about what /0 does. Needs root, to plant them
//     as another user.

#include "storage/SafeFileWrite.h"
#include "storage/TemporaryInUse.h"
#include "support/TestData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
using namespace vellora::test;

void BM_SaveSmallFile (benchmark::State& state)
{
    TempFolder local, share;
    const auto target = local / "Vellora.settings";
    const auto text = juce::String::repeatedString ("<VALUE name=\"a\" val=\"1\"/>\n", 30);

    std::promise<void> removing, goOn;
    std::future<bool> removal;
    if (state.range (0) == 1)
    {
        const auto stale = share / ".vellora-save-0a1b2c3d.tmp";
        stale.replaceWithText ("left behind");
        removal = std::async (std::launch::async, [&, stale, stalled = goOn.get_future()]
        {
            return removeUnlessTemporaryInUse (stale, [&] (const juce::File& f)
            {
                removing.set_value();
                stalled.wait();
                return f.deleteFile();
            });
        });
        removing.get_future().wait();
    }

    if (state.range (0) == 2)
    {
        for (auto _ : state)
        {
            juce::TemporaryFile temp (target);
            if (! temp.getFile().replaceWithText (text) || ! temp.overwriteTargetFileWithTemporary())
                state.SkipWithError ("the save failed");
        }
        return;
    }

    for (auto _ : state)
        if (! writeFileSafely (target, text))
            state.SkipWithError ("the save failed");

    if (removal.valid())
    {
        goOn.set_value();
        removal.get();
    }
}
BENCHMARK (BM_SaveSmallFile)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_SaveAmongManyNames (benchmark::State& state)
{
    constexpr int names = 100000;
    constexpr uid_t anotherUser = 47102; // no account of a test machine has it
    if (state.range (0) == 1 && ::geteuid() != 0)
    {
        state.SkipWithError ("needs root, to plant files as another user");
        return;
    }

    TempFolder top;
    const auto shared = top / "shared";
    shared.createDirectory();
    ::chmod (shared.getFullPathName().toRawUTF8(), 01777);
    const struct timeval twoHoursAgo[2] = { { ::time (nullptr) - 7200, 0 }, { ::time (nullptr) - 7200, 0 } };
    for (int n = 0; n < names; ++n)
    {
        char name[64] {};
        std::snprintf (name, sizeof (name), state.range (0) == 1 ? ".vellora-save-%08x.tmp" : "take-%06d.wav", n);
        const auto path = shared.getChildFile (name).getFullPathName();
        const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            state.SkipWithError ("couldn't make the names");
            return;
        }
        ::close (fd);
        if (state.range (0) == 1 && (::chown (path.toRawUTF8(), anotherUser, anotherUser) != 0
                                     || ::utimes (path.toRawUTF8(), twoHoursAgo) != 0))
        {
            state.SkipWithError ("couldn't plant the names");
            return;
        }
    }

    const auto target = shared.getChildFile ("talk.vl");
    const auto text = juce::String::repeatedString ("<VALUE name=\"a\" val=\"1\"/>\n", 30);
    for (auto _ : state)
        if (! writeFileSafely (target, text))
            state.SkipWithError ("the save failed");
}
BENCHMARK (BM_SaveAmongManyNames)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
