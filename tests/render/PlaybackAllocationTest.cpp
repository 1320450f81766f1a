#include "AllocationCounter.h"
#include "RenderTestSupport.h"
#include "SpectralTestSupport.h"

#include "render/EditedAudioSource.h"
#include "render/PanAudioSource.h"
#include "render/ReadAheadTransport.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vellora::test;

namespace
{
float* volatile escaped = nullptr; // keeps the compiler from leaving out an allocation
} // namespace

// The read-ahead threads render playback while the device plays; once a source
// is prepared, rendering must not reach the allocator, whatever the block.
TEST (PlaybackAllocation, RenderingAPreparedSourceNeverAllocates)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer of this build owns the allocator";

    constexpr double rate = 48000.0;
    constexpr std::int64_t length = 10 * 48000;
    constexpr int blockSize = 2048;

    TempFolder temp;
    const auto file = temp / "speech.wav";
    writeFloatWav (file, *randomAudio (2, length), rate);

    // The sanity check of the counter itself.
    {
        AllocationCounter counter;
        // Direct calls: the compiler may leave out a new-expression's allocation.
        auto* p = ::operator new (16);
        ::operator delete (p);
        juce::HeapBlock<float> block (16); // the framework's buffers allocate with malloc
        escaped = block.get();
        ASSERT_EQ (counter.count(), 2u);
    }

    // Clicks repaired across the blocks, and listened to.
    RenderSettings clicks;
    clicks.clean[cleanClicks].On = true;
    std::vector<vellora::ClickCandidate> marked;
    for (std::int64_t at = 1000; at < length; at += 9973)
        marked.push_back (flatClick (at, 40, 0.0f, 2));
    clicks.clickMap = markEveryClick (std::move (marked));

    // The compressor set by hand with its longest look-back (a 2000 ms
    // release on the log envelope), with the tone shaping after it.
    RenderSettings compressor;
    compressor.clean[cleanCompressor] = defaultCleanToolSettings (cleanCompressor);
    compressor.clean[cleanCompressor].On = true;
    for (const auto& [slot, value] : { std::pair { 0, -30.0f }, { 1, 4.0f }, { 4, 2000.0f }, { 7, 10.0f }, { 11, 1.0f } })
        compressor.clean[cleanCompressor].Values[(size_t) slot] = value;
    compressor.clean[cleanTone] = defaultCleanToolSettings (cleanTone);
    compressor.clean[cleanTone].On = true;
    compressor.clean[cleanTone].Values[0] = 6.0f;
    compressor.compressorMeter = std::make_shared<vellora::CompressorMeter>();
    ASSERT_TRUE (compressor.compressorActive() && compressor.toneActive());

    // Sibilants turned down across the blocks, and listened to.
    RenderSettings sibilants;
    sibilants.sibilance.on = true;
    {
        auto map = std::make_shared<vellora::SibilanceMap>();
        map->blockSize = 480;
        map->values.assign ((std::size_t) (length / 480), 0.0f);
        for (std::int64_t at = 7; at + 6 < (std::int64_t) map->values.size(); at += 29)
        {
            for (auto b = at; b < at + 5; ++b)
                map->values[(std::size_t) b] = 8.0f;
            map->stretches.emplace_back (at * 480, (at + 5) * 480);
        }
        sibilants.sibilanceMap = map;
    }

    // Noise reduction and de-reverberation over a learned noise floor and
    // room echo, with speech and pauses taking turns every half second.
    RenderSettings noise;
    noise.clean[cleanNoise].On = true;
    noise.clean[cleanNoise].A = 10.0f;
    noise.clean[cleanReverb].On = true;
    noise.clean[cleanReverb].A = 40.0f;
    noise.clean[cleanReverb].B = 0.5f;
    noise.cleanupFeatures = spectralFeatures (length, rate, 2, 0.01f, true);
    auto talking = std::make_shared<std::vector<std::uint8_t>> ((size_t) (length / 480), 0);
    for (size_t k = 0; k < talking->size(); ++k)
        (*talking)[k] = (k / 50) % 2 == 0 ? 1 : 0;
    noise.speechMask = talking;
    ASSERT_TRUE (noise.noiseActive() && noise.reverbActive());

    // Plosives, harsh consonants and breaths turned down across the blocks,
    // each tool with its band filter, and each listened to.
    RenderSettings events;
    {
        auto mapOf = [&] (float bandHz, bool upper, std::int64_t offset) {
            auto map = std::make_shared<vellora::GainEventMap>();
            map->bandHz = bandHz;
            map->upperBand = upper;
            map->reductionDb.assign ((std::size_t) (length / 480), 0.0f);
            for (auto at = offset; at + 8 < (std::int64_t) map->reductionDb.size(); at += 37)
                for (auto b = at; b < at + 6; ++b)
                    map->reductionDb[(std::size_t) b] = 12.0f;
            map->events = vellora::reductionStretches (map->reductionDb, 480);
            return map;
        };
        events.plosiveMap = mapOf (170.0f, false, 3);
        events.consonantMap = mapOf (2300.0f, true, 15);
        events.breathMap = mapOf (0.0f, false, 27);
        for (auto id : { cleanPlosives, cleanConsonants, cleanBreaths })
            events.clean[(std::size_t) id].On = true;
        ASSERT_TRUE (events.repairsActive());
    }

    // Bleed muted across the blocks, and listened to.
    RenderSettings bleed;
    bleed.bleed.on = true;
    {
        auto map = std::make_shared<vellora::BleedMap>();
        map->samplesPerFrame = 480;
        for (std::int64_t at = 1000; at + 3000 < length; at += 7919)
            map->stretches.emplace_back (at, at + 3000);
        bleed.bleedMap = map;
    }

    for (const auto& [settings, listen] : std::vector<std::pair<RenderSettings, ListenTarget>> {
             { RenderSettings(), listenNone }, { RenderSettings(), listenBackground }, { RenderSettings(), listenHum },
             { clicks, listenNone }, { clicks, listenClicks },
             { noise, listenNone }, { noise, listenNoise }, { noise, listenReverb },
             { compressor, listenNone }, { compressor, listenCompressor }, { compressor, listenTone },
             { sibilants, listenNone }, { sibilants, listenSibilance },
             { events, listenNone }, { events, listenPlosives }, { events, listenConsonants }, { events, listenBreaths },
             { bleed, listenNone }, { bleed, listenBleed } })
    {
        EditedAudioSource source (openWav (file), plainEdit (length), settings, listen);
        PanAudioSource pan (source);
        pan.prepareToPlay (blockSize, rate);
        pan.setPan (-0.3f);

        juce::AudioBuffer<float> buffer (2, blockSize);
        std::size_t allocations = 0;
        {
            AllocationCounter counter;
            // Forward, across every crossfade, in blocks of every size up to
            // the prepared one, then a seek back and on again.
            std::int64_t played = 0;
            for (int n = 1; played < source.getTotalLength(); n = (n + 61) % blockSize + 1)
            {
                pan.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
                played += n;
            }
            source.setNextReadPosition (1000);
            for (int i = 0; i < 50; ++i)
                pan.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u) << "listen target " << listen;
        EXPECT_GT (source.getRenderedEnd(), 1000);
    }
}

// The read-ahead thread renders into the ring while the device reads it, the
// way playback runs: neither may reach the allocator, through seeks, stops,
// a new source, a device at another rate than the recording's, and blocks of
// every size.
TEST (PlaybackAllocation, TheReadAheadAndTheDeviceNeverAllocate)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer of this build owns the allocator";

    constexpr double rate = 48000.0;
    constexpr std::int64_t length = 10 * 48000;
    constexpr int largestBlock = 2048;
    const auto audio = randomAudio (2, length);
    auto source = [&] {
        return std::make_shared<EditedAudioSource> (makeReader (audio, rate), plainEdit (length), RenderSettings(), listenNone);
    };

    // Its thread is not started: the thread below does its work.
    ReadAheadTransport transport ("test read-ahead");
    transport.prepareToPlay (512, 44100.0);
    transport.setSource (source(), rate);
    transport.setGain (0.8f);

    std::atomic<bool> done { false };
    std::atomic<std::size_t> readAheadAllocations { 0 };
    std::thread readAhead ([&] {
        while (! done)
        {
            const auto before = AllocationCounter::countOnThisThread();
            const auto worked = transport.renderAhead();
            readAheadAllocations += AllocationCounter::countOnThisThread() - before;
            if (! worked)
                std::this_thread::yield();
        }
    });

    // This thread is the device, and between blocks the window.
    juce::AudioBuffer<float> buffer (2, largestBlock);
    std::size_t deviceAllocations = 0;
    transport.start();
    for (int i = 0; i < 3000; ++i)
    {
        if (i % 400 == 100)
            transport.setReadPosition (i * 311);
        if (i % 400 == 200)
            transport.stop();
        if (i % 400 == 210)
            transport.start();
        if (i == 1500)
        {
            transport.stop();
            transport.setSource (source(), rate);
            transport.start();
        }

        const auto n = 1 + (i * 97) % largestBlock;
        const auto before = AllocationCounter::countOnThisThread();
        transport.addNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
        deviceAllocations += AllocationCounter::countOnThisThread() - before;
        if (i % 8 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (300));
    }

    done = true;
    readAhead.join();
    EXPECT_EQ (deviceAllocations, 0u);
    EXPECT_EQ (readAheadAllocations.load(), 0u);
    EXPECT_GT (transport.getReadPosition(), 0);
}
