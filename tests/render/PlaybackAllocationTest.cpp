#include "AllocationCounter.h"
#include "RenderTestSupport.h"

#include "render/EditedAudioSource.h"
#include "render/PanAudioSource.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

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

    for (const auto listen : { listenNone, listenBackground, listenHum })
    {
        EditedAudioSource source (openWav (file), plainEdit (length), RenderSettings(), listen);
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
