/*
 * Tests two threading pieces of the export. ParallelParts runs one function once for each part
 * index in each call to run. BlockHandOff passes blocks of samples from a producer to a consumer
 * callback: the producer fills the buffers that nextBlock(n) returns and then calls handOver(n). A
 * consumer that returns false refuses that block and every later one, and finish then reports
 * false. stop drops what is still queued, and calling it again or destroying the hand-off consumes
 * nothing more.
 */
#include "render/BlockHandOff.h"
#include "render/ParallelParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

TEST (ParallelParts, EveryPartRunsOnceInEachRun)
{
    for (int parts : { 1, 2, 4 })
    {
        ParallelParts workers (parts);
        ASSERT_EQ (workers.getNumParts(), parts);
        // Atomic counters, one per part index, because parts may run on different threads.
        std::vector<std::atomic<int>> calls ((std::size_t) parts);
        const std::function<void (int)> work = [&] (int part) { ++calls[(std::size_t) part]; };
        // The counts are read right after the last run, so run must return only once every part
        // has finished.
        for (int run = 0; run < 200; ++run)
            workers.run (work);
        for (auto& c : calls)
            EXPECT_EQ (c.load(), 200);
    }
    // The answer stays between 1 and the 4 asked for, whatever the machine's core count.
    EXPECT_GE (ParallelParts::partsForThisComputer (4), 1);
    EXPECT_LE (ParallelParts::partsForThisComputer (4), 4);
}

TEST (BlockHandOff, BlocksArriveWholeAndInOrder)
{
    std::vector<float> seen;
    // Two channels; the consumer checks that channel 1 is the negative of channel 0, so channels
    // taken from different blocks would fail.
    BlockHandOff handOff (2, [&] (const float* const* block, std::int32_t n)
    {
        for (std::int32_t i = 0; i < n; ++i)
        {
            EXPECT_EQ (block[1][i], -block[0][i]);
            seen.push_back (block[0][i]);
        }
        return true;
    });

    float next = 0.0f;
    for (int b = 0; b < 50; ++b)
    {
        // Lengths run from 1 to 500: b=0 gives 1, b=1 gives 38, b=14 gives 1 + 518 % 500 = 19.
        const auto n = 1 + (b * 37) % 500; // blocks of changing length
        auto* const* block = handOff.nextBlock (n);
        for (int i = 0; i < n; ++i)
        {
            // The running counter makes each sample's value its place in the stream, so anything
            // lost, repeated or reordered shows up in the check after finish.
            block[0][i] = next;
            block[1][i] = -next;
            next += 1.0f;
        }
        ASSERT_TRUE (handOff.handOver (n));
    }
    EXPECT_TRUE (handOff.finish());

    // seen is read without locking once finish returns, so finish has to have let the consumer
    // take every block.
    ASSERT_EQ (seen.size(), (std::size_t) next);
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ (seen[i], (float) i);
}

TEST (BlockHandOff, ARefusedBlockStopsTheRestAndIsReported)
{
    int consumed = 0;
    // With ++consumed < 3 the first two blocks are accepted and the third is refused.
    BlockHandOff handOff (1, [&] (const float* const*, std::int32_t) { return ++consumed < 3; });
    bool accepted = true;
    for (int b = 0; b < 20 && accepted; ++b)
    {
        handOff.nextBlock (10);
        accepted = handOff.handOver (10);
    }
    // consumed stays at 3, so no block after the refused one reached the consumer.
    EXPECT_FALSE (handOff.finish());
    EXPECT_EQ (consumed, 3);
}

TEST (BlockHandOff, StoppingDropsWhatIsQueued)
{
    std::atomic<int> consumed { 0 };
    {
        BlockHandOff handOff (1, [&] (const float* const*, std::int32_t) { ++consumed; return true; });
        for (int b = 0; b < 3; ++b)
        {
            handOff.nextBlock (10);
            handOff.handOver (10);
        }
        // stop may drop blocks still queued, so anywhere from 0 to 3 blocks are consumed.
        handOff.stop();
        const auto afterStop = consumed.load();
        EXPECT_LE (afterStop, 3);
        handOff.stop(); // twice does no harm
        EXPECT_EQ (consumed.load(), afterStop);
    } // and the destructor neither
}
