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

#include "storage/SafeFileWrite.h"
#include "storage/TemporaryInUse.h"
#include "support/TestData.h"

#include <benchmark/benchmark.h>

#include <future>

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
} // namespace
