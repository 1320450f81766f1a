// The two searches the music detection runs for every frame, against plain
// references: the most alike pause frames by a loop over every frame with a
// stable sort, the median by nth_element.

#include "analysis/BinMedian.h"
#include "analysis/PauseFrameSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace vellora;

TEST (MusicSearch, TheMedianIsTheMiddleValueOfEveryBin)
{
    // The fixed seeds keep the random data the same on every run, so a failure can be reproduced.
    std::mt19937 random (7);
    // Few distinct values, so that ties are common.
    std::uniform_int_distribution<int> level (0, 5);
    // The bin counts cover a single bin, small odd and even counts, and a large count, each with
    // every row count from 1 to medianRowsMost.
    for (const int bins : { 1, 7, 8, 13, 1025 })
        for (int count = 1; count <= medianRowsMost; ++count)
        {
            std::vector<std::vector<float>> rows ((std::size_t) count, std::vector<float> ((std::size_t) bins));
            std::vector<const float*> pointers;
            for (auto& row : rows)
            {
                for (auto& v : row)
                    v = 0.25f * (float) level (random);
                pointers.push_back (row.data());
            }
            // The median is filled with -1 first, so a bin the function leaves unwritten fails the
            // comparison.
            std::vector<float> median ((std::size_t) bins, -1.0f);
            medianAcrossRows (pointers.data(), count, bins, median.data());

            for (int k = 0; k < bins; ++k)
            {
                std::vector<float> column;
                for (const auto& row : rows)
                    column.push_back (row[(std::size_t) k]);
                // For an even count the reference takes element count / 2, the upper of the two
                // middle values. With 4 rows, for example, it is index 2 of the sorted column.
                std::nth_element (column.begin(), column.begin() + count / 2, column.end());
                ASSERT_EQ (median[(std::size_t) k], column[(std::size_t) count / 2])
                    << count << " rows, " << bins << " bins, bin " << k;
            }
        }
}

TEST (MusicSearch, TheMostAlikePauseFramesAreTheOnesAPlainLoopFinds)
{
    constexpr int frames = 600;
    std::mt19937 random (11);
    std::uniform_int_distribution<int> coarse (0, 3); // ties between frames' products
    std::bernoulli_distribution isPause (0.6);
    std::vector<bool> pause (frames);
    std::vector<std::array<float, PauseFrameSearch::bands>> energy (frames);
    for (int f = 0; f < frames; ++f)
    {
        pause[(std::size_t) f] = isPause (random);
        for (auto& e : energy[(std::size_t) f])
            e = 0.1f * (float) coarse (random) + (f % 5 == 0 ? 0.013f : 0.0f);
    }

    PauseFrameSearch search (pause);
    int added = 0;
    for (const auto& [frame, from, to, apart] : std::vector<std::array<std::int64_t, 4>> {
             { 0, 0, 80, 5 },         // only later frames
             { 300, 150, 450, 47 },   // both sides, a wide gap
             { 300, 290, 310, 3 },    // fewer candidates than wanted
             { 599, 450, 599, 1 },    // up to the last frame
             { 100, 0, 599, 200 },    // nothing before, most after
             { 50, 60, 40, 1 } })     // an empty range
    {
        // Before each query, frames are added in order only up to the end of its range. The count
        // carries over between cases, so the last case, whose range ends at 40, adds nothing.
        while (added <= to)
        {
            search.add (added, energy[(std::size_t) added]);
            ++added;
        }

        struct Candidate { std::int64_t frame; float dot; };
        std::vector<Candidate> candidates;
        // The reference scores every pause frame in [from, to] that lies at least `apart` frames
        // from the query frame by the dot product of their band energies.
        for (auto g = from; g <= to; ++g)
        {
            if (! pause[(std::size_t) g] || std::abs (g - frame) < apart)
                continue;
            float dot = 0.0f;
            for (int b = 0; b < PauseFrameSearch::bands; ++b)
                dot += energy[(std::size_t) frame][(std::size_t) b] * energy[(std::size_t) g][(std::size_t) b];
            candidates.push_back ({ g, dot });
        }
        // The stable sort keeps the lower frame first among equal dots, so the search must break
        // ties the same way for the ranks to match.
        std::stable_sort (candidates.begin(), candidates.end(),
                          [] (const Candidate& a, const Candidate& b) { return a.dot > b.dot; });
        candidates.resize (std::min<std::size_t> (candidates.size(), PauseFrameSearch::mostAlike));

        std::array<std::int64_t, PauseFrameSearch::mostAlike> alike {};
        const auto found = search.findMostAlike (frame, energy[(std::size_t) frame], from, to, apart, alike);
        // The found count must equal the number of candidates kept, including 0 for the empty
        // range and fewer than mostAlike where the range is narrow.
        ASSERT_EQ (found, (int) candidates.size()) << "frame " << frame;
        for (int j = 0; j < found; ++j)
            EXPECT_EQ (alike[(std::size_t) j], candidates[(std::size_t) j].frame) << "frame " << frame << ", rank " << j;
    }
}
