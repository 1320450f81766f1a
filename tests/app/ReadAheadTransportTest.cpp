/*
 * Checks that ReadAheadTransport, given a TransportSource and a read-ahead thread, reports
 * positions and lengths in the source's own samples. The fixture reads a 48 kHz speech recording
 * and wraps it in an EditedAudioSource whose edit map is one range over the whole file. The test
 * then sets positions through the playback object and reads them back while the transport counts
 * at different rates: 44.1 kHz before any prepareToPlay, then 48 and 96 kHz.
 */
#include "app/ReadAheadTransport.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** A transport over the speech recording, played as recorded. */
struct ReadAheadTransportTest : ::testing::Test
{
    ReadAheadTransportTest()
    {
        formats.registerBasicFormats();
        thread.startThread();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (vellora::test::dataFile ("speech-48k-mono.wav")));
        // A file that can't be read leaves the reader null; the length falls back to 0 so the
        // fixture still builds, and the test's first assertion reports it.
        const auto length = reader != nullptr ? reader->lengthInSamples : 0;
        // One range from 0 to the file's length, so the edited source keeps every sample of the
        // recording.
        source = std::make_unique<EditedAudioSource> (std::move (reader), buildEditMap ({ { 0, length } }, length, 0, cutLayout),
                                                      RenderSettings(), listenNone);
    }

    // The body runs before any member is destroyed, so the playback lets go of the source
    // (declared last, so freed first) while it still exists. The thread is stopped last, with up
    // to 2 s to finish.
    ~ReadAheadTransportTest() override
    {
        playback.setSource (nullptr, 0.0);
        transport.releaseResources();
        thread.stopThread (2000);
    }

    juce::AudioFormatManager formats;
    juce::TimeSliceThread thread { "Vellora read-ahead" };
    TransportSource transport;
    ReadAheadTransport playback { transport, thread };
    std::unique_ptr<EditedAudioSource> source;
};
} // namespace

TEST_F (ReadAheadTransportTest, PositionsAreInTheSourcesSamplesWithOrWithoutADevice)
{
    ASSERT_GT (source->getTotalLength(), 0);
    EXPECT_EQ (playback.getReadPosition(), 0);
    EXPECT_EQ (playback.getTotalLength(), 0);

    playback.setSource (source.get(), 48000.0);
    EXPECT_EQ (playback.getSourceSampleRate(), 48000.0);
    EXPECT_EQ (playback.getTotalLength(), source->getTotalLength());

    // No device has prepared the transport: the framework counts at 44.1 kHz
    // and truncates, so a position comes back within a sample.
    EXPECT_EQ (transport.getCountingRate(), 44100.0);
    // 12345 samples at 48 kHz is about 11341.4 transport samples at 44.1 kHz; truncating and
    // converting back can lose one, hence the tolerance.
    playback.setReadPosition (12345);
    EXPECT_NEAR ((double) playback.getReadPosition(), 12345.0, 1.0);
    EXPECT_FALSE (playback.isPlaying());

    // A device at the source's rate, or at twice it: exact.
    for (const auto deviceRate : { 48000.0, 96000.0 })
    {
        transport.prepareToPlay (512, deviceRate);
        EXPECT_EQ (transport.getCountingRate(), deviceRate);
        for (const std::int64_t position : { 0, 1, 24000, 700001 })
        {
            playback.setReadPosition (position);
            // The transport's own position is the source position scaled by the device rate over
            // 48000. For example, 700001 at 96 kHz is 1400002, and 24000 at 48 kHz stays 24000.
            EXPECT_EQ (transport.getNextReadPosition(), (juce::int64) ((double) position * deviceRate / 48000.0));
            EXPECT_EQ (playback.getReadPosition(), position) << deviceRate;
        }
    }

    // Taking the source away brings the rate, length and position all back to 0.
    playback.setSource (nullptr, 0.0);
    EXPECT_EQ (playback.getSourceSampleRate(), 0.0);
    EXPECT_EQ (playback.getTotalLength(), 0);
    EXPECT_EQ (playback.getReadPosition(), 0);
}
