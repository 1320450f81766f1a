/*
 * Tests the music detection that builds a MusicMap of per-band music shares from audio read
 * through a callback and per-block speech labels. The helpers wrap an in-memory mono vector as the
 * reader and call detectMusic at 48 kHz with the label block size the bed generator uses. The
 * tests check band centres for two transform sizes, the share curve, how stored byte values are
 * read between frames, finding a bed under synthetic speech but not in silent pauses, and that a
 * stop request returns no map.
 */
#include "analysis/MusicDetection.h"
#include "support/MusicBed.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellora;
using namespace vellora::test;

namespace
{
/** Reads mono audio in memory. */
RecordingReader readerOf (const std::vector<float>& audio)
{
    // The lambda captures the vector by reference, so the vector must outlive the reader; each
    // requested channel gets the same mono samples, starting at the frame asked for.
    return [&audio] (std::int64_t start, std::int32_t count, float* const* channels, std::int32_t numChannels)
    {
        for (std::int32_t c = 0; c < numChannels; ++c)
            for (std::int32_t i = 0; i < count; ++i)
                channels[c][i] = audio[(std::size_t) (start + i)];
    };
}

// The default stop query never asks to stop; the audio is read as one channel at 48000 Hz, its
// length taken from the vector.
std::shared_ptr<const MusicMap> detect (const std::vector<float>& audio, const std::vector<std::uint8_t>& labels,
                                        const StopQuery& stop = [] { return false; })
{
    return detectMusic (readerOf (audio), 1, (std::int64_t) audio.size(), 48000.0, labels,
                        MusicUnderSpeech::labelBlock, stop);
}
} // namespace

TEST (MusicDetection, BandsAndSharesFollowTheTransformSize)
{
    // Each pair is a transform size and its band count: 2048 gives 119 bands and 4096 gives 135,
    // running strictly upward from bin 0 to bin size / 2.
    for (const auto& [size, bands] : std::vector<std::pair<int, size_t>> { { 2048, 119 }, { 4096, 135 } })
    {
        const auto centres = MusicMap::bandCentresFor (size);
        EXPECT_EQ (centres.size(), bands) << size;
        EXPECT_EQ (centres.front(), 0.0f);
        EXPECT_EQ (centres.back(), (float) (size / 2));
        for (size_t i = 1; i < centres.size(); ++i)
            EXPECT_GT (centres[i], centres[i - 1]);
    }

    // Up to the estimate the music explains all of a bin; at twice it, a fifth.
    EXPECT_FLOAT_EQ (musicShareOf (0.5f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (musicShareOf (1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (musicShareOf (2.0f, 1.0f), 0.2f);
    // A zero bin with a zero estimate yields a share of 0.
    EXPECT_EQ (musicShareOf (0.0f, 0.0f), 0.0f);
}

TEST (MusicDetection, ValuesAreReadBetweenFrames)
{
    // Values are stored frame after frame, one byte per band: frame 0 is (0, 255), frame 1 is
    // (255, 0) and frame 2 is (51, 51). A byte of 51 reads as 51 / 255 = 0.2.
    MusicMap map;
    map.hop = 100;
    map.frames = 3;
    map.bandCentres = { 0.0f, 1.0f };
    map.values = { 0, 255, 255, 0, 51, 51 };
    float shares[2] {};
    // Positions between frames blend the neighbours: at 150, halfway from frame 1 (1, 0) to frame
    // 2 (0.2, 0.2), the shares are 0.6 and 0.1. Positions before 0 read frame 0, and positions
    // past the last frame read frame 2.
    for (const auto& [position, first, second] : std::vector<std::tuple<std::int64_t, float, float>> {
             { -50, 0.0f, 1.0f }, { 0, 0.0f, 1.0f }, { 50, 0.5f, 0.5f }, { 150, 0.6f, 0.1f }, { 200, 0.2f, 0.2f },
             { 100000, 0.2f, 0.2f } })
    {
        map.valuesAt (position, shares);
        EXPECT_NEAR (shares[0], first, 1e-6f) << position;
        EXPECT_NEAR (shares[1], second, 1e-6f) << position;
    }

    MusicMap empty;
    empty.bandCentres = { 0.0f, 1.0f };
    // The buffer is filled with 7 first, so the check shows that a map with no frames writes zeros
    // rather than leaving the buffer as it was.
    shares[0] = shares[1] = 7.0f;
    empty.valuesAt (10, shares);
    EXPECT_EQ (shares[0], 0.0f);
    EXPECT_EQ (shares[1], 0.0f);
}

TEST (MusicDetection, ABedUnderSpeechIsFoundAndSilentPausesAreNot)
{
    const auto withBed = musicUnderSpeech (20.0, -30.0);
    const auto map = detect (withBed.mixed, withBed.labels);
    ASSERT_NE (map, nullptr);
    EXPECT_TRUE (map->found) << "music " << map->musicDb << " dB, floor " << map->floorDb << " dB, share "
                             << map->musicShare;
    // There is one frame per 1024-sample hop plus one, and each frame holds a byte for each of the
    // 119 bands of a 2048 transform.
    EXPECT_EQ (map->fftSize, 2048);
    EXPECT_EQ (map->hop, 1024);
    EXPECT_EQ (map->frames, (std::int32_t) (withBed.mixed.size() / 1024 + 1));
    EXPECT_EQ (map->values.size(), (size_t) map->frames * 119);
    EXPECT_GE (map->musicShare, 0.5f);

    // In the middle of a word, the chord's bands are music and the voice's are not.
    const auto frame = (size_t) ((1.5 * 4 + 0.6) * 48000 / 1024);
    const auto* row = map->values.data() + frame * 119;
    const auto bandOf = [] (double hz) { return (size_t) std::lround (hz * 2048 / 48000); }; // below bin 48
    EXPECT_GT (row[bandOf (329.63)], 150) << "the chord's third";
    EXPECT_LT (row[bandOf (140.0)], 100) << "the voice's fundamental";

    const auto silent = musicUnderSpeech (20.0, -1000.0);
    const auto none = detect (silent.mixed, silent.labels);
    ASSERT_NE (none, nullptr);
    EXPECT_FALSE (none->found);
    for (const auto v : none->values)
        ASSERT_EQ (v, 0);

    // Without a single pause nothing is found, but the floor is measured.
    const std::vector<std::uint8_t> allSpeech (withBed.labels.size(), 1);
    const auto talking = detect (withBed.mixed, allSpeech);
    EXPECT_FALSE (talking->found);
    EXPECT_GT (talking->floorDb, -100.0f);
}

TEST (MusicDetection, StoppingGivesNoMap)
{
    const auto m = musicUnderSpeech (8.0, -30.0);
    int asked = 0;
    // Asked at frames 0 and 256; true at 256 gives nothing, not a partial map.
    EXPECT_EQ (detect (m.mixed, m.labels, [&asked] { return ++asked == 2; }), nullptr);
    // The count stays at 2, so no further query is made once the stop query has returned true.
    EXPECT_EQ (asked, 2);
}
