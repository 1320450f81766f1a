/*
 * Tests writeEditedWav, which renders a recording through an EditPlan to a WAV file, and
 * checkSavedFile, which reads that file back from disk and compares it with the render and, for
 * plain copies, with the recording. The write goes through a hidden temporary file in the target's
 * folder that replaces the target only once it is complete, so a stop or failure leaves any
 * previous file as it was. The helpers build plans of three kept stretches, run a write followed
 * by a check, read whole files, ask the sox tool soxi for a file's facts, find the WAV data chunk
 * and change single bytes. The cases cover exact copies and dither, non-finite input, files
 * written in parts, planted faults, clipping, and how the target's name, permissions, links,
 * devices, size limits and folder are handled, then end with MP3 recordings.
 */
#include "analysis/SibilanceMap.h"
#include "analysis/TruePeakMeter.h"
#include "render/EditedWavWriter.h"
#include "render/ExportRenderer.h"
#include "render/ReadBackCheck.h"
#include "render/RecordingReader.h"

#include "RenderTestSupport.h"
#include "support/DatedLeftovers.h"
#include "support/FileSizeLimit.h"
#include "support/OtherUser.h"
#include "support/SpeechExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vellora::test;

namespace
{
// The rate of the speech recording and of most generated recordings.
constexpr double rate = 48000.0;
// The writer's exact answer whenever the target resolves to the recording itself.
const char* const refusedText = "Saving over the original recording isn't allowed.";


juce::File speech() { return dataFile ("speech-48k-mono.wav"); }

/** Three kept stretches of a recording of `length` samples, with 10 ms fades. */
EditPlan threeSections (std::int64_t length, std::int32_t layout, std::vector<float> gains = {})
{
    // Keeps [0, 2/15), [3/15, 7/15) and [8/15, 1) of the length, leaving two gaps of a fifteenth
    // each; for 60000 samples that is 0..8000, 12000..28000 and 32000..60000.
    const std::vector<Interval> kept { { 0, length * 2 / 15 }, { length * 3 / 15, length * 7 / 15 },
                                       { length * 8 / 15, length } };
    // 480 samples is 10 ms at 48 kHz, the fade length.
    return buildEditMap (kept, length, 480, layout, gains);
}

struct Outcome
{
    // Empty when the file was written, otherwise the writer's message.
    juce::String written;
    // Left default-constructed when the write failed.
    ExportCheckResult check;
};

Outcome exportAndCheck (const juce::File& recording, const juce::File& target, const EditPlan& plan,
                        const ExportOptions& options, const RenderSettings& settings = {})
{
    Outcome o;
    // No progress callback, so the write runs to the end.
    o.written = writeEditedWav (testFormats(), recording, target, plan, {}, settings, options);
    if (o.written.isEmpty())
        o.check = checkSavedFile (testFormats(), recording, target, plan, settings, options, {});
    return o;
}

Channels readAll (const juce::File& file)
{
    auto reader = openWav (file);
    // One vector per channel, sized for the whole file and read in one call.
    Channels audio (reader->numChannels, std::vector<float> ((size_t) reader->lengthInSamples));
    std::vector<float*> pointers;
    for (auto& c : audio)
        pointers.push_back (c.data());
    reader->read (pointers.data(), (int) pointers.size(), 0, (int) reader->lengthInSamples);
    return audio;
}

//==============================================================================
/** The sox package's soxi, a reader that shares no code with ours; empty when not installed. */
juce::File findSoxi()
{
    // Searches the PATH entries in order and takes the first soxi found.
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (auto f = juce::File::createFileWithoutCheckingPath (folder).getChildFile ("soxi"); f.existsAsFile())
            return f;
    return {};
}

/** One fact about a file as soxi reads it: -s frames, -r rate, -c channels, -b bits, -e encoding. */
juce::String soxi (const juce::File& tool, const char* flag, const juce::File& file)
{
    juce::ChildProcess process;
    // The arguments go straight to the process with no shell; failing to start gives an empty
    // answer.
    if (! process.start (juce::StringArray { tool.getFullPathName(), flag, file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        return {};
    const auto text = process.readAllProcessOutput().trim();
    process.waitForProcessToFinish (10000);
    return text;
}

/** Offset of the first sample byte of a WAV file written by the framework. */
std::int64_t dataOffset (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), 512);
    // Looks for the "data" tag from byte 12, past the RIFF header, within the first 512 bytes, and
    // returns the offset after the tag and its 4-byte size; -1 when it isn't found there.
    for (std::size_t i = 12; i + 8 < 512 && i + 8 < bytes.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + i, "data", 4) == 0)
            return (std::int64_t) i + 8;
    return -1;
}

/** Flips the top bits of one byte of the file. */
void corruptByte (const juce::File& file, std::int64_t offset)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The XOR always changes the byte, so the sample holding it no longer matches.
    static_cast<char*> (bytes.getData())[offset] ^= (char) 0x70;
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}
} // namespace

//==============================================================================
TEST (ExportWriteAndCheck, PlainCopiesPassAndSayWhatWasChecked)
{
    TempFolder folder;
    struct Case
    {
        const char* name;
        std::int32_t layout;
        std::vector<float> gains;
        std::int32_t depth;
        const char* sentence;
    };
    const Case cases[] = {
        { "same length", muteLayout, {}, 24,
          "\nEvery kept sample is identical to the original; the muted pauses are pure digital silence.\n" },
        { "shortened", cutLayout, {}, 24, "\nEvery kept sample is identical to the original.\n" },
        { "section gains widen the tolerance", cutLayout, { 1.0f, 0.5f, 1.0f }, 24,
          "\nEvery kept sample is the original at its section's level.\n" },
        { "16 bits from 24", muteLayout, {}, 16,
          "\nEvery kept sample is identical to the original (to 16-bit, dithered); the muted pauses are pure digital silence.\n" },
        { "32-bit float", cutLayout, {}, 32, "\nEvery kept sample is identical to the original.\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = folder / "out.wav";
        const auto plan = threeSections (speechLength, c.layout, c.gains);
        // A zero rate and zero channels keep the recording's own rate and channels.
        const auto o = exportAndCheck (speech(), target, plan, { 0.0, c.depth, 0, 0.0f });
        ASSERT_EQ (o.written, juce::String());
        EXPECT_TRUE (o.check.passed) << o.check.report;

        const auto total = juce::String (plan.outputLength);
        // For the mute layout the plan's output length equals the recording's length; for the cut
        // layout it is shorter.
        EXPECT_TRUE (o.check.report.startsWith ("Checked: read back from disk, all " + total + " samples match the edit."));
        EXPECT_TRUE (o.check.report.contains (c.sentence)) << o.check.report;
        EXPECT_TRUE (o.check.report.contains ("\nLoudest true peak in the file: -1")) << o.check.report; // about -12 dBTP
        EXPECT_TRUE (o.check.report.endsWith (" dBTP.")) << o.check.report;
        // Samples inside a fade are not expected to equal the original, so each section counts
        // only its length less its fades.
        EXPECT_EQ (o.check.keptSamplesChecked, std::accumulate (plan.sections.begin(), plan.sections.end(), std::int64_t { 0 },
                                                                [] (auto sum, const EditSection& s) { return sum + s.length - s.fadeIn - s.fadeOut; }));
        // Only the mute layout leaves pauses in the file to check for silence.
        EXPECT_EQ (o.check.pauseSamplesChecked > 0, c.layout == muteLayout);
        EXPECT_EQ (o.check.clippedSamples, 0);
        // The speech peaks at about -12 dBTP.
        EXPECT_NEAR (o.check.truePeakDb, -12.0f, 1.5f);
    }
}

TEST (ExportWriteAndCheck, AFileWrittenInPartsIsByteForByteTheFileWrittenInOneRun)
{
    // Each part writes its blocks at their own place in the file: the file
    // must come out as the one written in order, header and pad byte included.
    TempFolder folder;
    // An odd number of 3-byte frames gives an odd count of sample bytes, and WAV then needs a pad
    // byte after the data.
    constexpr std::int64_t length = 3 * ExportRenderer::blockFrames + 1001; // odd: 24-bit mono needs a pad byte
    const auto mono = folder / "mono.wav";
    writeWav (mono, *randomAudio (1, length, 8), rate, 24);
    const auto stereo = folder / "stereo.wav";
    writeWav (stereo, *randomAudio (2, length, 9), rate, 16);
    // One section covering the whole recording with no fades, so the file is a plain copy.
    const auto whole = buildEditMap ({ { 0, length } }, length, 0, muteLayout, {}, 0);
    const auto cut = threeSections (length, cutLayout);
    const struct
    {
        const char* name;
        juce::File recording;
        EditPlan plan;
        ExportOptions options;
    } cases[] = {
        { "24-bit mono, odd length", mono, whole, { 0.0, 24, 0, 0.0f } },
        { "24-bit mono, cuts", mono, cut, { 0.0, 24, 0, 0.0f } },
        { "float stereo from mono, cuts", mono, cut, { 0.0, 32, 2, 0.0f } },
        { "24-bit stereo, 44.1 kHz", stereo, whole, { 44100.0, 24, 0, 0.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto inOrder = folder / "in order.wav", inParts = folder / "in parts.wav";
        // The last argument is the number of parts: one run here, three below.
        ASSERT_EQ (writeEditedWav (testFormats(), c.recording, inOrder, c.plan, {}, {}, c.options, 1), juce::String());
        ASSERT_EQ (writeEditedWav (testFormats(), c.recording, inParts, c.plan, {}, {}, c.options, 3), juce::String());
        juce::MemoryBlock a, b;
        ASSERT_TRUE (inOrder.loadFileAsData (a) && inParts.loadFileAsData (b));
        EXPECT_GT (a.getSize(), (std::size_t) length);
        EXPECT_TRUE (a == b);
    }
    // Confirms the 24-bit mono data really is an odd number of bytes.
    EXPECT_EQ ((length * 3) % 2, 1);
}

TEST (ExportWriteAndCheck, ASecondReaderSeesTheExpectedLengthRateDepthAndChannels)
{
    const auto tool = findSoxi();
    // Skipped rather than failed when soxi isn't installed.
    if (tool == juce::File())
        GTEST_SKIP() << "soxi (from the sox package) is not installed: run scripts/setup.sh";

    TempFolder folder;
    const auto stereo16 = folder / "stereo16.wav";
    writeWav (stereo16, *randomAudio (2, 100000, 4), 44100.0, 16);

    const auto cut = threeSections (speechLength, cutLayout);
    struct Case
    {
        const char* name;
        juce::File recording;
        EditPlan plan;
        ExportOptions options;
        std::int64_t frames;
        const char *rate, *channels, *bits, *encoding;
    };
    // Converted frames are the output length scaled to the new rate and rounded up: 480000 frames
    // at 48 kHz become 441000 at 44.1 kHz.
    const auto converted = [&] (double to) { return (std::int64_t) std::ceil ((double) cut.outputLength * to / rate); };
    const Case cases[] = {
        { "mute layout keeps the recording's length", speech(), threeSections (speechLength, muteLayout), { 0.0, 24, 0, 0.0f },
          speechLength, "48000", "1", "24", "Signed Integer PCM" },
        { "cut layout is as long as the plan's output", speech(), cut, { 0.0, 24, 0, 0.0f },
          cut.outputLength, "48000", "1", "24", "Signed Integer PCM" },
        { "16-bit stereo from mono", speech(), cut, { 0.0, 16, 2, 0.0f }, cut.outputLength, "48000", "2", "16", "Signed Integer PCM" },
        { "44.1 kHz", speech(), cut, { 44100.0, 16, 0, 0.0f }, converted (44100.0), "44100", "1", "16", "Signed Integer PCM" },
        { "96 kHz float", speech(), cut, { 96000.0, 32, 0, 0.0f }, 2 * cut.outputLength, "96000", "1", "32", "Floating Point PCM" },
        { "mono mixdown of a 44.1 kHz recording", stereo16, threeSections (100000, muteLayout), { 0.0, 24, 1, 0.0f },
          100000, "44100", "1", "24", "Signed Integer PCM" },
    };
    // Each of the two cuts takes a fifteenth of the recording.
    EXPECT_LT (cut.outputLength, speechLength - 90000); // two cuts of about a second each

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = folder / "out.wav";
        const auto o = exportAndCheck (c.recording, target, c.plan, c.options);
        ASSERT_EQ (o.written, juce::String());
        EXPECT_TRUE (o.check.passed) << o.check.report;
        // soxi -s gives the number of frames.
        EXPECT_EQ (soxi (tool, "-s", target), juce::String (c.frames));
        EXPECT_EQ (soxi (tool, "-r", target), c.rate);
        EXPECT_EQ (soxi (tool, "-c", target), c.channels);
        EXPECT_EQ (soxi (tool, "-b", target), c.bits);
        EXPECT_EQ (soxi (tool, "-e", target), c.encoding);
    }
}

TEST (ExportWriteAndCheck, SixteenBitCopyOfASixteenBitRecordingIsExact)
{
    // Its samples lie on 16-bit steps already, so the dither leaves them
    // alone: the copy is bit for bit, and the check holds it to that.
    TempFolder folder;
    const auto recording = folder / "rec16.wav";
    // A 16-bit recording, so every sample already lies on a 16-bit step.
    writeWav (recording, *randomAudio (2, 60000, 8), rate, 16);
    const auto target = folder / "out.wav";
    const auto plan = threeSections (60000, muteLayout);

    const auto o = exportAndCheck (recording, target, plan, { 0.0, 16, 0, 0.0f });
    ASSERT_EQ (o.written, juce::String());
    EXPECT_TRUE (o.check.passed) << o.check.report;
    EXPECT_TRUE (o.check.report.contains ("\nEvery kept sample is identical to the original; the muted")) << o.check.report;
    EXPECT_FALSE (o.check.report.contains ("dithered"));

    const auto original = readAll (recording), saved = readAll (target);
    // In the mute layout output and source positions match, so the same index reads both files;
    // only the unfaded interior of each section is compared.
    for (const auto& s : plan.sections)
        for (auto i = s.sourceStart + s.fadeIn; i < s.sourceStart + s.length - s.fadeOut; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (saved[(size_t) c][(size_t) i], original[(size_t) c][(size_t) i]) << i;
}

TEST (ExportWriteAndCheck, SixteenBitExportOfTwentyFourBitsCarriesHalfAStepOfTriangularNoise)
{
    TempFolder folder;
    const auto target = folder / "out.wav";
    const auto plan = threeSections (speechLength, cutLayout);
    const auto o = exportAndCheck (speech(), target, plan, { 0.0, 16, 0, 0.0f });
    ASSERT_TRUE (o.check.passed) << o.check.report;

    // Rounding with triangular dither of +-1 step leaves an error of 1/4
    // step squared on average (0.5 step RMS, -96.3 dBFS), whatever the signal.
    const auto original = readAll (speech()), saved = readAll (target);
    double power = 0.0, worst = 0.0;
    std::int64_t count = 0;
    for (const auto& s : plan.sections)
        for (auto k = s.fadeIn; k < s.length - s.fadeOut; ++k)
        {
            // The error scaled by 32768 is measured in 16-bit steps; in the cut layout output and
            // source positions differ, so each uses its own start.
            const double e = ((double) saved[0][(size_t) (s.outputStart + k)] - original[0][(size_t) (s.sourceStart + k)]) * 32768.0;
            power += e * e;
            worst = std::max (worst, std::abs (e));
            ++count;
        }
    // Triangular dither of plus or minus one step adds a variance of 1/6 step squared and rounding
    // adds 1/12, together 0.25.
    EXPECT_NEAR (power / (double) count, 0.25, 0.01);
    // The dither stays within one step and rounding within half a step, so no error reaches 1.5.
    EXPECT_LT (worst, 1.5);
}

TEST (ExportWriteAndCheck, NonFiniteSamplesNeverReachTheFile)
{
    TempFolder folder;
    auto audio = std::make_shared<Channels> (2, std::vector<float> (48000));
    for (std::size_t i = 0; i < 48000; ++i)
        (*audio)[0][i] = (*audio)[1][i] = 0.3f * (float) std::sin (0.05 * (double) i);
    // Four bad samples spread over both channels: NaN and both infinities.
    const std::size_t bad[] = { 100, 5000, 20001, 40000 };
    (*audio)[0][bad[0]] = std::numeric_limits<float>::quiet_NaN();
    (*audio)[1][bad[1]] = std::numeric_limits<float>::infinity();
    (*audio)[0][bad[2]] = -std::numeric_limits<float>::infinity();
    (*audio)[1][bad[3]] = std::numeric_limits<float>::quiet_NaN();
    const auto recording = folder / "nan.wav";
    writeFloatWav (recording, *audio, rate);

    // 16-bit, 24-bit mixed to one channel, 32-bit float, and 16-bit converted to 44.1 kHz.
    for (const ExportOptions options : { ExportOptions { 0.0, 16, 0, 0.0f }, ExportOptions { 0.0, 24, 1, 0.0f },
                                         ExportOptions { 0.0, 32, 0, 0.0f }, ExportOptions { 44100.0, 16, 0, 0.0f } })
    {
        SCOPED_TRACE (juce::String (options.bitDepth) + "-bit at " + juce::String (options.sampleRate));
        const auto target = folder / "out.wav";
        const auto o = exportAndCheck (recording, target, threeSections (48000, muteLayout), options);
        ASSERT_EQ (o.written, juce::String());
        // The check also passes, so whatever stands in place of the bad samples is what the render
        // expects.
        EXPECT_TRUE (o.check.passed) << o.check.report;
        for (const auto& channel : readAll (target))
            for (float x : channel)
                ASSERT_TRUE (std::isfinite (x));
    }
}

TEST (ExportWriteAndCheck, TheCheckFindsWhatIsWrongWithTheFile)
{
    TempFolder folder;
    const auto target = folder / "out.wav";
    const auto plan = threeSections (speechLength, muteLayout);
    const ExportOptions options { 0.0, 24, 0, 0.0f };
    // The default options match the write; passing others is how the format mismatch below is
    // made.
    const auto check = [&] (const ExportOptions& o = { 0.0, 24, 0, 0.0f })
    {
        return checkSavedFile (testFormats(), speech(), target, plan, {}, o, {});
    };
    const auto total = juce::String (speechLength);
    // 24-bit mono takes 3 bytes per frame.
    constexpr int bytesPerFrame = 3;

    // One sample of speech changed on disk.
    ASSERT_EQ (writeEditedWav (testFormats(), speech(), target, plan, {}, {}, options), juce::String());
    const auto offset = dataOffset (target);
    ASSERT_GT (offset, 0);
    // Byte 2 is the top byte of frame 300000's little-endian sample, which falls in a kept
    // stretch, as keptMismatches shows.
    corruptByte (target, offset + 300000 * bytesPerFrame + 2);
    auto r = check();
    EXPECT_FALSE (r.passed);
    EXPECT_EQ (r.renderMismatches, 1);
    EXPECT_EQ (r.keptMismatches, 1);
    EXPECT_TRUE (r.report.startsWith ("Check FAILED: 1 of " + total + " samples on disk differ from the edit.\nLoudest true peak in the file: "))
        << r.report;

    // One sample of a muted pause no longer silent.
    ASSERT_EQ (writeEditedWav (testFormats(), speech(), target, plan, {}, {}, options), juce::String());
    // A thousand samples past the end of the first section is inside the first muted pause, which
    // in the mute layout stays in the file.
    const auto pause = plan.sections[0].outputStart + plan.sections[0].length + 1000;
    // Changing the lowest byte makes only a tiny value, yet the pause no longer counts as silent.
    corruptByte (target, offset + pause * bytesPerFrame);
    r = check();
    EXPECT_FALSE (r.passed);
    EXPECT_EQ (r.renderMismatches, 1);
    EXPECT_EQ (r.pauseNonSilent, 1);

    // Another depth than the file has, and a file one frame short.
    ASSERT_EQ (writeEditedWav (testFormats(), speech(), target, plan, {}, {}, options), juce::String());
    // The failure names the file's rate, depth and length and the expected length.
    EXPECT_EQ (check ({ 0.0, 16, 0, 0.0f }).report,
               "Check failed: the saved file's format or length is wrong (48000 Hz, 24-bit, " + total + " samples; expected " + total + ").");
    {
        const auto audio = readAll (target);
        // Rewrites the file one frame shorter at the same rate and depth.
        Channels shorter { std::vector<float> (audio[0].begin(), audio[0].end() - 1) };
        writeWav (target, shorter, rate, 24);
    }
    r = check();
    EXPECT_FALSE (r.passed);
    EXPECT_EQ (r.report, "Check failed: the saved file's format or length is wrong (48000 Hz, 24-bit, "
                             + juce::String (speechLength - 1) + " samples; expected " + total + ").");

    // No file at all.
    target.deleteFile();
    EXPECT_EQ (check().report, "Check failed: couldn't read the saved file back.");
}

TEST (ExportWriteAndCheck, ProcessedExportsAreOnlyComparedWithTheRender)
{
    TempFolder folder;
    const auto target = folder / "out.wav";
    RenderSettings quieter;
    quieter.voiceGain = 0.5f;
    // This setting changes the audio, so the file can no longer be compared with the original
    // recording.
    ASSERT_TRUE (quieter.changesAudio());

    // A gain, a rate conversion and a change of channels: each export differs from a plain copy,
    // so only the render is compared and no kept or pause sample is counted.
    for (const auto& [settings, options] : { std::pair { quieter, ExportOptions { 0.0, 24, 0, 0.0f } },
                                             std::pair { RenderSettings(), ExportOptions { 44100.0, 24, 0, 0.0f } },
                                             std::pair { RenderSettings(), ExportOptions { 0.0, 24, 2, 0.5f } } })
    {
        const auto o = exportAndCheck (speech(), target, threeSections (speechLength, muteLayout), options, settings);
        ASSERT_EQ (o.written, juce::String());
        EXPECT_TRUE (o.check.passed) << o.check.report;
        EXPECT_EQ (o.check.keptSamplesChecked, 0);
        EXPECT_EQ (o.check.pauseSamplesChecked, 0);
        EXPECT_TRUE (o.check.report.startsWith ("Checked: read back from disk, all "));
        EXPECT_TRUE (o.check.report.contains (" samples match the edit.\nLoudest true peak in the file: ")) << o.check.report;
    }
}

TEST (ExportWriteAndCheck, ClippingIsNotedAndSilenceReadsMinusOneHundred)
{
    TempFolder folder;
    const auto recording = folder / "loud.wav";
    // 4800 samples at 0.25 with twelve at 1.25, over full scale.
    Channels loud { std::vector<float> (4800, 0.25f) };
    for (int i = 0; i < 12; ++i)
        loud[0][(size_t) (100 + i * 300)] = 1.25f;
    writeFloatWav (recording, loud, rate);
    const auto target = folder / "out.wav";
    const auto plan = buildEditMap ({ { 0, 4800 } }, 4800, 0, muteLayout, {}, 0);

    // A 16-bit file can't hold 1.25, so the twelve are clipped and the report's note counts them.
    auto o = exportAndCheck (recording, target, plan, { 0.0, 16, 0, 0.0f });
    EXPECT_EQ (o.check.clippedSamples, 12);
    EXPECT_TRUE (o.check.report.endsWith ("\nNote: 12 samples were over full scale and were clipped (32-bit float keeps them).")) << o.check.report;

    // 32-bit float keeps them, so no note is written.
    o = exportAndCheck (recording, target, plan, { 0.0, 32, 0, 0.0f });
    EXPECT_TRUE (o.check.passed) << o.check.report;
    EXPECT_FALSE (o.check.report.contains ("Note:"));

    // An empty edit makes a valid file without samples.
    EditPlan empty;
    empty.originalLength = 4800;
    int calls = 0;
    double lastFraction = -1.0;
    const auto written = writeEditedWav (testFormats(), recording, target, empty,
                                         [&] (double f) { ++calls; lastFraction = f; return true; }, {}, { 0.0, 24, 0, 0.0f });
    EXPECT_EQ (written, juce::String());
    // The progress callback is called just once, with 1.0.
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (lastFraction, 1.0);
    const auto r = checkSavedFile (testFormats(), recording, target, empty, {}, { 0.0, 24, 0, 0.0f }, {});
    EXPECT_TRUE (r.passed);
    // A file with no samples reads -100 dBTP.
    EXPECT_EQ (r.truePeakDb, -100.0f);
    EXPECT_EQ (r.report, "Checked: read back from disk, all 0 samples match the edit.\n"
                         "Every kept sample is identical to the original.\nLoudest true peak in the file: -100.0 dBTP.");
}

TEST (ExportWriteAndCheck, ClippedRecordingsPassAndTheClippingIsNoted)
{
    // Clipped speech holds the most negative code of its depth, or samples
    // beyond full scale in a float file. No integer export holds those (the
    // most negative code is never written): the copy is right when it holds
    // the nearest value it can, and the clipping is told in the note.
    const struct
    {
        const char* what;
        int recordingDepth; // 32: float
        float extreme;
        int exportDepth;
    } cases[] = {
        { "16-bit at -32768, to 16 bits", 16, -1.0f, 16 },
        { "16-bit at -32768, to 24 bits", 16, -1.0f, 24 },
        { "24-bit at -8388608, to 16 bits", 24, -1.0f, 16 },
        { "24-bit at -8388608, to 24 bits", 24, -1.0f, 24 },
        { "float at 1.25, to 16 bits", 32, 1.25f, 16 },
        { "float at 1.25, to 24 bits", 32, 1.25f, 24 },
        { "float at -1.25, to 24 bits", 32, -1.25f, 24 },
    };
    constexpr int length = 48000, extremes = 12;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        const auto recording = folder / "clipped.wav";
        Channels audio { std::vector<float> ((size_t) length) };
        for (int i = 0; i < length; ++i)
            audio[0][(size_t) i] = 0.3f * (float) std::sin (0.05 * i);
        for (int k = 0; k < extremes; ++k)
            audio[0][(size_t) (1000 + k * 3000)] = c.extreme;
        if (c.recordingDepth == 32)
            writeFloatWav (recording, audio, rate);
        else
            writeWav (recording, audio, rate, c.recordingDepth);
        // Confirms the test recording stores the extreme value exactly; -1.0 is the most negative
        // code of an integer file.
        ASSERT_EQ (readAll (recording)[0][1000], c.extreme) << "the recording holds the extreme value";

        const auto plan = buildEditMap ({ { 0, length } }, length, 0, muteLayout, {}, 0);
        const auto o = exportAndCheck (recording, folder / "out.wav", plan, { 0.0, c.exportDepth, 0, 0.0f });
        ASSERT_EQ (o.written, juce::String());
        EXPECT_TRUE (o.check.passed) << o.check.report;
        EXPECT_EQ (o.check.keptMismatches, 0);
        EXPECT_EQ (o.check.keptSamplesChecked, length);
        EXPECT_EQ (o.check.clippedSamples, extremes);
        EXPECT_TRUE (o.check.report.contains ("\nEvery kept sample is identical to the original")) << o.check.report;
        EXPECT_TRUE (o.check.report.endsWith ("\nNote: 12 samples were over full scale and were clipped (32-bit float keeps them)."))
            << o.check.report;

        const auto target = folder / "out.wav";
        // The largest positive code over full scale: 32767/32768 at 16 bits, 8388607/8388608 at
        // 24; copysign turns it to its negative for a negative extreme, so -1.0 is stored as
        // -(32767/32768) at 16 bits.
        const auto largest = c.exportDepth == 16 ? 32767.0f / 32768.0f : 8388607.0f / 8388608.0f;
        EXPECT_EQ (readAll (target)[0][1000], std::copysign (largest, c.extreme));

        // The copy is still held to the recording there: another value at a
        // clipped sample is found.
        const auto bytesPerSample = c.exportDepth / 8;
        // The top byte of sample 1000 in this mono little-endian file, where an extreme value
        // sits.
        corruptByte (target, dataOffset (target) + 1000 * bytesPerSample + bytesPerSample - 1);
        const auto r = checkSavedFile (testFormats(), recording, target, plan, {}, { 0.0, c.exportDepth, 0, 0.0f }, {});
        EXPECT_FALSE (r.passed);
        EXPECT_EQ (r.keptMismatches, 1);
    }
}

//==============================================================================
TEST (ExportWriteAndCheck, AnyTargetNameFitsAndAKilledExportsLeftoverGoesAtTheNext)
{
    const vellora::test::DatedLeftovers datedLeftovers;
    TempFolder folder;
    const auto plan = threeSections (speechLength, cutLayout);
    const ExportOptions options { 0.0, 16, 0, 0.0f };

    // What a program killed while exporting or saving into this folder left
    // behind, an export of another program still being written, and files of
    // the user's.
    const auto killed = folder / ".vellora-export-0a1b2c3d.tmp";
    const auto killedSave = folder / ".vellora-save-0a1b2c3d.tmp";
    const auto running = folder / ".vellora-export-4e5f6a7b.tmp";
    // A name that only looks like a leftover, and an ordinary recording; both are aged as well.
    const auto usersOwn = { folder / ".vellora-export-notes.tmp", folder / "Take 1.wav" };
    for (const auto& f : { killed, killedSave, running })
        ASSERT_TRUE (f.replaceWithText ("part of an export"));
    for (const auto& f : usersOwn)
        ASSERT_TRUE (f.replaceWithText ("the user's"));
    for (const auto& f : { killed, killedSave })
        f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2));
    for (const auto& f : usersOwn)
        f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2));

    // Names from 238 to 255 bytes, the longest the file system allows.
    for (const int bytes : { 238, 251, 255 })
    {
        SCOPED_TRACE (bytes);
        // bytes - 4 letters plus ".wav" make a name of exactly that many bytes.
        const auto target = folder / (juce::String::repeatedString ("x", bytes - 4) + ".wav");
        EXPECT_EQ (writeEditedWav (testFormats(), speech(), target, plan, {}, {}, options), juce::String());
        EXPECT_EQ (openWav (target)->lengthInSamples, plan.outputLength);
    }

    EXPECT_FALSE (killed.exists());
    EXPECT_FALSE (killedSave.exists());
    EXPECT_TRUE (running.existsAsFile());
    for (const auto& f : usersOwn)
        EXPECT_TRUE (f.existsAsFile()) << f.getFileName();
    // The three exports, the fresh leftover and the user's two files.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 3 + 3) << "nothing else is left";
}

TEST (ExportWriteAndCheck, StoppingOrFailingLeavesThePreviousFileAndNothingElse)
{
    TempFolder folder;
    const auto target = folder / "out.wav";
    const auto plan = threeSections (speechLength, cutLayout);
    const ExportOptions options { 0.0, 24, 0, 0.0f };
    const auto stopAfter = [] (int blocks)
    {
        // Answers true for the first `blocks` calls and false after, so stopAfter (0) stops at the
        // very first progress call.
        return [blocks, calls = 0] (double) mutable { return ++calls <= blocks; };
    };

    // Nothing there before: nothing there after.
    EXPECT_EQ (writeEditedWav (testFormats(), speech(), target, plan, stopAfter (3), {}, options), juce::String ("cancelled"));
    // The first count leaves hidden files out and the second counts them, so no hidden temporary
    // file is left either.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

    // A previous file stays as it was.
    ASSERT_TRUE (target.replaceWithText ("the previous export"));
    EXPECT_EQ (writeEditedWav (testFormats(), speech(), target, plan, stopAfter (0), {}, options), juce::String ("cancelled"));
    EXPECT_EQ (writeEditedWav (testFormats(), speech(), target, plan, stopAfter (5), {}, options), juce::String ("cancelled"));
    EXPECT_EQ (target.loadFileAsString(), "the previous export");
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A recording that can't be read, or a folder that isn't there.
    EXPECT_EQ (writeEditedWav (testFormats(), folder / "missing.wav", target, plan, {}, {}, options),
               "Couldn't read " + (folder / "missing.wav").getFullPathName());
    const auto nowhere = folder.get().getChildFile ("no such folder/out.wav");
    EXPECT_EQ (writeEditedWav (testFormats(), speech(), nowhere, plan, {}, {}, options), "Couldn't write to " + nowhere.getFullPathName());
    EXPECT_EQ (target.loadFileAsString(), "the previous export");

    // A file that grows past what it may hold part way (the size limit
    // answers as a file system at its largest file does).
    {
        // While this is in scope, files may grow to only 1 MiB.
        FileSizeLimit limit (1 << 20);
        EXPECT_EQ (writeEditedWav (testFormats(), speech(), target, plan, {}, {}, options), "Writing failed (File too large)");
    }
    EXPECT_EQ (target.loadFileAsString(), "the previous export");
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // Finished, the export replaces the previous file whole, never appends to it.
    EXPECT_EQ (writeEditedWav (testFormats(), speech(), target, plan, {}, {}, options), juce::String());
    EXPECT_EQ (openWav (target)->lengthInSamples, plan.outputLength);
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A check told to stop says so and leaves the file.
    const auto r = checkSavedFile (testFormats(), speech(), target, plan, {}, options, stopAfter (2));
    EXPECT_EQ (r.report, juce::String ("cancelled"));
    EXPECT_FALSE (r.passed);
    EXPECT_TRUE (target.existsAsFile());
}

TEST (ExportWriteAndCheck, AnExportOverAFileKeepsItsPermissions)
{
    // A previous export the user made private (or open to the group) stays
    // so once the new one has replaced it.
    TempFolder folder;
    const auto target = folder / "talk.wav";
    const auto plan = threeSections (speechLength, cutLayout);
    const ExportOptions options { 0.0, 16, 0, 0.0f };

    for (const mode_t mode : { 0600, 0640 })
    {
        SCOPED_TRACE (mode);
        ASSERT_TRUE (target.replaceWithText ("the previous export"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);

        const auto outcome = exportAndCheck (speech(), target, plan, options);
        EXPECT_EQ (outcome.written, juce::String());
        EXPECT_TRUE (outcome.check.passed) << outcome.check.report;
        struct stat info {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        // 07777 keeps the permission bits and drops the file type.
        EXPECT_EQ (info.st_mode & 07777, mode);
    }
}

TEST (ExportWriteAndCheck, ADiskThatFillsUpNearTheEndNeverReplacesThePreviousFile)
{
    // One full block of samples and a short last one that ends in silence:
    // the last block waits in the stream's buffer until the file is finished,
    // and a tail of zeros missing from disk would still read back as a
    // muted pause.
    constexpr int lastBlock = 1000, length = 65536 + lastBlock;
    TempFolder folder;
    const auto recording = folder / "take.wav";
    Channels audio { std::vector<float> ((size_t) length, 0.0f) };
    for (int i = 0; i < 65536; ++i)
        audio[0][(size_t) i] = 0.25f * (float) std::sin (0.01 * i);
    writeWav (recording, audio, rate, 24);
    const auto plan = buildEditMap ({ { 0, 65536 } }, length, 0, muteLayout, {}, 0);
    const ExportOptions options { 0.0, 24, 0, 0.0f };

    const auto whole = folder / "whole.wav";
    ASSERT_EQ (writeEditedWav (testFormats(), recording, whole, plan, {}, {}, options), juce::String());
    const auto fullSize = whole.getSize();
    // 3 bytes per frame; the length is even, so there is no pad byte.
    ASSERT_EQ (fullSize, dataOffset (whole) + (std::int64_t) length * 3);
    whole.deleteFile();

    const auto target = folder / "out.wav";
    const struct
    {
        const char* what;
        std::int64_t limit;
        bool fits;
    } cases[] = {
        { "one byte short", fullSize - 1, false },
        { "a few bytes short", fullSize - 7, false },
        { "half the last block short", fullSize - lastBlock * 3 / 2, false },
        { "within the last block's first bytes", fullSize - lastBlock * 3 + 2, false },
        { "at the start of the last block", fullSize - lastBlock * 3, false },
        { "inside the full block", fullSize - lastBlock * 3 - 5000, false },
        { "inside the header", 40, false },
        { "exactly the file", fullSize, true },
        { "room to spare", fullSize + 1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ", limit " + juce::String (c.limit) + " of " + juce::String (fullSize));
        ASSERT_TRUE (target.replaceWithText ("the previous export"));
        juce::String result;
        {
            // The limit only lasts for this block, so the checks below run without it.
            FileSizeLimit limit ((rlim_t) c.limit);
            result = writeEditedWav (testFormats(), recording, target, plan, {}, {}, options);
        }
        if (c.fits)
        {
            EXPECT_EQ (result, juce::String());
            EXPECT_EQ (target.getSize(), fullSize);
            EXPECT_TRUE (checkSavedFile (testFormats(), recording, target, plan, {}, options, {}).passed);
        }
        else
        {
            EXPECT_EQ (result, juce::String ("Writing failed (File too large)"));
            EXPECT_EQ (target.loadFileAsString(), "the previous export");
        }
        // Only the recording and the target: no temporary file survives any case.
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "no temporary file is left";
    }
}

TEST (ExportWriteAndCheck, WhileWrittenTheNewFileIsItsOwnersAloneAndAFolderThatGoesIsSaidAsSuch)
{
    // Watched before every block: the temporary file's mode, and the
    // folder removed or renamed part way.
    TempFolder root;
    const auto folder = root / "exports";
    const auto moved = root / "moved";
    const auto target = folder.getChildFile ("talk.wav");
    const auto plan = threeSections (speechLength, cutLayout);
    const ExportOptions options { 0.0, 24, 0, 0.0f };
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    const auto mask = ::umask (0);
    ::umask (mask);

    struct Case
    {
        const char* what;
        std::function<void()> atThirdBlock;
        juce::String result;
    };
    const Case cases[] = {
        { "left alone", {}, {} },
        { "the folder is renamed", [&] { folder.moveFileTo (moved); },
          "The folder " + folder.getFullPathName() + " was renamed or moved while the file was being written, so nothing was saved there." },
        { "the folder is removed", [&] { folder.deleteRecursively(); },
          "The folder " + folder.getFullPathName() + " was removed while the file was being written, so nothing was saved there." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (target.replaceWithText ("the previous export"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);

        std::vector<mode_t> modes;
        int blocks = 0;
        // Called at each progress step; it records the mode of every temporary export file in the
        // folder.
        const auto watch = [&] (double)
        {
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".vellora-export-*"))
            {
                struct stat info {};
                if (::stat (f.getFullPathName().toRawUTF8(), &info) == 0)
                    modes.push_back (info.st_mode & 07777);
            }
            if (++blocks == 3 && c.atThirdBlock)
                c.atThirdBlock();
            return true;
        };
        // The last argument makes the write run as one part, so the callback runs in block order.
        EXPECT_EQ (writeEditedWav (testFormats(), speech(), target, plan, watch, {}, options, 1), c.result);
        EXPECT_GT (blocks, 3);
        ASSERT_FALSE (modes.empty());
        for (const auto mode : modes)
            EXPECT_EQ (mode, 0600 & ~mask);

        if (c.result.isEmpty())
        {
            EXPECT_EQ (openWav (target)->lengthInSamples, plan.outputLength);
            struct stat info {};
            ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
            // The old file's mode 0644 is given to the new file only after it is written.
            EXPECT_EQ (info.st_mode & 07777, 0644u) << "the old file's mode, given only once written";
        }
        else
        {
            // When the folder goes, the target goes with it and nothing is made in its place.
            EXPECT_FALSE (target.exists());
        }
        // Only the rename case leaves a moved folder.
        if (moved.exists())
        {
            EXPECT_EQ (moved.getNumberOfChildFiles (juce::File::findFiles), 1) << "the temporary went wherever its folder went";
        }
        moved.deleteRecursively();
        folder.deleteRecursively();
    }
}

TEST (ExportWriteAndCheck, AnExportThroughALinkWritesTheFileItLeadsToAndTheLinkStays)
{
    TempFolder folder;
    ASSERT_TRUE ((folder / "real").createDirectory().wasOk());
    const auto real = folder / "real/talk.wav";
    ASSERT_TRUE (real.replaceWithText ("the previous export"));
    // A relative link beside the real file's folder.
    ASSERT_EQ (::symlink ("real/talk.wav", (folder / "talk.wav").getFullPathName().toRawUTF8()), 0);
    const auto plan = threeSections (speechLength, cutLayout);

    const auto outcome = exportAndCheck (speech(), folder / "talk.wav", plan, { 0.0, 16, 0, 0.0f });
    EXPECT_EQ (outcome.written, juce::String());
    EXPECT_TRUE (outcome.check.passed) << outcome.check.report;
    // The link itself stays a link; the file it leads to gets the new content.
    EXPECT_TRUE ((folder / "talk.wav").isSymbolicLink());
    EXPECT_EQ (openWav (real)->lengthInSamples, plan.outputLength);
    EXPECT_EQ ((folder / "real").getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

TEST (ExportWriteAndCheck, AnExportReplacesNoDeviceAndFollowsNoOtherUsersLinkInASharedFolder)
{
    // Skipped unless the test can act as another user.
    if (! canPlayOtherUsers())
        GTEST_SKIP() << "needs root, to make a device and another user's link";

    // Run as root, an export to a device's name would once have removed the
    // device, and one through a link planted in a folder anyone may write
    // would have written whatever root-only file it led to.
    TempFolder folder;
    const auto shared = folder / "shared";
    ASSERT_TRUE (shared.createDirectory().wasOk());
    // 01777 lets anyone write in the folder while the sticky bit keeps users to their own entries.
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const auto secret = folder / "secret.wav";
    ASSERT_TRUE (secret.replaceWithText ("root's own file"));
    // A character device named like a WAV file.
    ASSERT_EQ (::mknod ((folder / "device.wav").getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)), 0);
    const auto planted = shared.getChildFile ("talk.wav");
    ASSERT_EQ (::symlink (secret.getFullPathName().toRawUTF8(), planted.getFullPathName().toRawUTF8()), 0);
    // The planted link belongs to another user, in the folder anyone may write.
    ASSERT_EQ (::lchown (planted.getFullPathName().toRawUTF8(), otherSpareUser, spareGroup), 0);

    struct Case
    {
        juce::File target;
        juce::String refusal;
    };
    const Case cases[] = {
        { folder / "device.wav", "device.wav is a device, not a file; nothing was saved." },
        { planted, "talk.wav is a link that another user (user " + juce::String ((int) otherSpareUser) + ") made in "
                       + shared.getFullPathName() + ", a folder anyone may write, so it wasn't followed and nothing was saved." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName());
        EXPECT_EQ (writeEditedWav (testFormats(), speech(), c.target, threeSections (speechLength, cutLayout), {}, {},
                                   { 0.0, 16, 0, 0.0f }),
                   c.refusal);
    }

    struct stat device {};
    ASSERT_EQ (::lstat ((folder / "device.wav").getFullPathName().toRawUTF8(), &device), 0);
    // The device node is still there, with its type and number.
    EXPECT_TRUE (S_ISCHR (device.st_mode) && device.st_rdev == makedev (1, 3)) << "the device is still there";
    EXPECT_EQ (secret.loadFileAsString(), "root's own file");
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 2) << "nothing made beside them";
    EXPECT_EQ (shared.getNumberOfChildFiles (juce::File::findFiles), 1) << "only the link";
}

TEST (ExportWriteAndCheck, TheRecordingItselfIsNeverWritten)
{
    TempFolder folder;
    const auto recording = folder / "Take 3.wav";
    ASSERT_TRUE (speech().copyFileTo (recording));
    juce::MemoryBlock before;
    recording.loadFileAsData (before);

    // A symbolic link and a hard link to the recording, and below, paths through ".." and "." that
    // lead to it too.
    ASSERT_TRUE (recording.createSymbolicLink (folder / "link.wav", true));
    ASSERT_EQ (::link (recording.getFullPathName().toRawUTF8(), (folder / "hard.wav").getFullPathName().toRawUTF8()), 0);
    (folder / "sub").createDirectory();

    for (const auto& target : { recording, folder / "link.wav", folder / "hard.wav",
                                juce::File (folder.get().getFullPathName() + "/sub/../Take 3.wav"),
                                juce::File (folder.get().getFullPathName() + "/./Take 3.wav") })
    {
        SCOPED_TRACE (target.getFullPathName());
        EXPECT_EQ (writeEditedWav (testFormats(), recording, target, threeSections (speechLength, cutLayout), {}, {}, { 0.0, 16, 0, 0.0f }),
                   refusedText);
        juce::MemoryBlock after;
        recording.loadFileAsData (after);
        // The recording is byte for byte as it was, whichever path named it.
        EXPECT_TRUE (after == before);
    }
}

TEST (ExportWriteAndCheck, ChecksInPartsFindThePeakAcrossBlockEdgesAndTheFaults)
{
    // Three export blocks and a bit of quiet noise, de-essed at one mark, with
    // a Hann-shaped burst of a quarter-rate sine at 45 degrees centred on the
    // edge between the second and third blocks: its loudest samples stand at
    // 0.3536, its true peak at 0.5 (-6.02 dBTP), half way between the last
    // sample of the one block and the first of the next. Written at the
    // recording's rate, and converted to 44.1 kHz, where the parts' blocks
    // are the converted frames of the same stretches of the timeline.
    TempFolder folder;
    // The sample where the second export block ends and the third begins.
    constexpr std::int64_t edge = 2 * ExportRenderer::blockFrames;
    constexpr std::int64_t length = edge + ExportRenderer::blockFrames + 500;
    auto audio = *randomAudio (1, length, 31);
    for (auto& x : audio[0])
        x *= 0.01f;
    constexpr std::int64_t halfBurst = 2000;
    for (auto i = edge - halfBurst; i < edge + halfBurst; ++i)
    {
        // A Hann window of 4000 samples centred half a sample before the edge, equal to 1 at the
        // midpoint and 0 at either end.
        const auto window = 0.5 + 0.5 * std::cos (M_PI * ((double) i - (double) edge + 0.5) / (double) halfBurst);
        audio[0][(std::size_t) i] = (float) (0.5 * window * std::sin (0.5 * M_PI * (double) i - 0.25 * M_PI));
    }
    const auto recording = folder / "in.wav";
    writeWav (recording, audio, rate, 24);

    auto map = std::make_shared<vellora::SibilanceMap>();
    map->blockSize = 480;
    // One value per 480-sample block; blocks 10 to 15 span samples 4800 to 7680, the same stretch
    // that is pushed next.
    map->values.assign ((std::size_t) (length / 480 + 1), 0.0f);
    std::fill (map->values.begin() + 10, map->values.begin() + 16, 9.0f);
    map->stretches.push_back ({ 4800, 7680 });
    RenderSettings settings;
    settings.sibilance.on = true;
    settings.sibilanceMap = map;

    // One section covering the whole recording with no fades.
    const auto plan = buildEditMap ({ { 0, length } }, length, 0, muteLayout);
    for (const double exportRate : { 0.0, 44100.0 })
    {
        SCOPED_TRACE (exportRate);
        const ExportOptions options { exportRate, 24, 0, 0.0f };
        const auto target = folder / "out.wav";
        const auto o = exportAndCheck (recording, target, plan, options, settings);
        ASSERT_EQ (o.written, juce::String());
        ASSERT_TRUE (o.check.passed) << o.check.report;
        // The converted file is allowed a looser tolerance than the one written at the recording's
        // rate.
        EXPECT_NEAR (o.check.truePeakDb, -6.02f, exportRate > 0.0 ? 0.1f : 0.05f);

        // The peak one meter finds reading the file through in order.
        const auto saved = readAll (target);
        TruePeakMeter meter;
        meter.prepare (1);
        float peak = 0.0f;
        const float* channel = saved[0].data();
        meter.processRunningMax (&channel, 1, (int) saved[0].size(), peak);
        // Zeros are fed for the meter's look-ahead so the last samples' peaks are measured too.
        for (int i = 0; i < TruePeakMeter::lookAhead; ++i)
        {
            meter.writeFlushZeros();
            meter.stepRunningMax (1, peak);
        }
        // The check's peak equals exactly the peak of one meter reading the file in order.
        EXPECT_EQ (o.check.truePeakDb, 20.0f * std::log10 (peak));

        // A byte changed in the last block is found.
        corruptByte (target, dataOffset (target) + 3 * (edge + 1000));
        const auto check = checkSavedFile (testFormats(), recording, target, plan, settings, options, {});
        EXPECT_FALSE (check.passed);
        EXPECT_EQ (check.renderMismatches, 1);
    }
}

//==============================================================================
namespace
{
/** The mono speech MP3s of tests/data/speech-mp3.py: each MPEG version,
    constant, average and variable rates down to the lowest, and layer II. */
const char* const speechMp3s[] = {
    "speech-44k1-mono-cbr.mp3",    "speech-44k1-mono-vbr.mp3",  "speech-44k1-mono-noinfo.mp3",
    "speech-48k-mono-vbr.mp3",     "speech-48k-mono-cbr32.mp3", "speech-22k05-mono-cbr.mp3",
    "speech-22k05-mono-abr.mp3",   "speech-22k05-mono-vbr.mp3", "speech-8k-mono-cbr.mp3",
    "speech-48k-mono-layer2.mp3",
};

/** The phrases of a speech MP3 without the pauses between them (at these
    shares of the 5.8 s clips; in the whole recording, stretches of it alike),
    with 10 ms fades. */
EditPlan phrasesOf (std::int64_t length, double rate, std::int32_t layout)
{
    // The five stretches kept, as shares of the recording's length.
    const double shares[][2] = { { 0.0, 0.27 }, { 0.43, 0.53 }, { 0.57, 0.69 }, { 0.74, 0.86 }, { 0.9, 1.0 } };
    std::vector<Interval> kept;
    for (const auto& s : shares)
        kept.push_back ({ (std::int64_t) (s[0] * (double) length), (std::int64_t) (s[1] * (double) length) });
    // A rate over 100 is 10 ms of samples, the fade length.
    return buildEditMap (kept, length, (std::int32_t) (rate / 100.0), layout);
}

struct Opened
{
    std::int64_t length = 0;
    double rate = 0.0;
    int frameSamples = 0;
};

Opened opened (const juce::File& recording)
{
    const auto reader = openRecordingFile (testFormats(), recording);
    // A zero length, which the callers' assertions reject.
    if (reader == nullptr)
        return {};
    // MPEG-1 frames hold 1152 samples and those of the lower MPEG-2 and 2.5 rates 576, which is
    // the shift used by the "a frame late" fault.
    return { (std::int64_t) reader->lengthInSamples, reader->sampleRate, reader->sampleRate < 32000.0 ? 576 : 1152 };
}
} // namespace

TEST (ExportWriteAndCheck, EditedMonoMp3sPassTheirCheckAndPartsWriteTheFileOneRunWrites)
{
    // Every sample of an MP3 is read the same whichever way the reads go: the
    // render, its parts (each opening a reader of its own where its stretch
    // starts) and the check (which reads the recording section by section)
    // all see the same samples, so a plain copy holds the recording's samples
    // to within rounding at every depth, and the check says so.
    TempFolder folder;
    struct Case
    {
        std::int32_t layout;
        std::int32_t depth;
        const char* sentence;
    };
    const Case cases[] = {
        { muteLayout, 24, "\nEvery kept sample is identical to the original; the muted pauses are pure digital silence.\n" },
        { cutLayout, 24, "\nEvery kept sample is identical to the original.\n" },
        { muteLayout, 32, "\nEvery kept sample is identical to the original; the muted pauses are pure digital silence.\n" },
        { cutLayout, 32, "\nEvery kept sample is identical to the original.\n" },
        { cutLayout, 16, "\nEvery kept sample is identical to the original.\n" },
    };

    for (const auto* file : speechMp3s)
    {
        const auto recording = dataFile (file);
        const auto mp3 = opened (recording);
        ASSERT_GT (mp3.length, 0) << file;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (file) + (c.layout == muteLayout ? ", pauses muted, " : ", pauses cut, ")
                          + juce::String (c.depth) + "-bit");
            const auto plan = phrasesOf (mp3.length, mp3.rate, c.layout);
            const ExportOptions options { 0.0, c.depth, 0, 0.0f };
            const auto inOneRun = folder / "one run.wav", inParts = folder / "parts.wav";

            ASSERT_EQ (writeEditedWav (testFormats(), recording, inOneRun, plan, {}, {}, options, 1), juce::String());
            ASSERT_EQ (writeEditedWav (testFormats(), recording, inParts, plan, {}, {}, options, 4), juce::String());
            juce::MemoryBlock a, b;
            ASSERT_TRUE (inOneRun.loadFileAsData (a) && inParts.loadFileAsData (b));
            EXPECT_TRUE (a == b) << "written in parts, the file is byte for byte the one written in one run";

            for (const int parts : { 1, 4 })
            {
                SCOPED_TRACE (juce::String ("checked in ") + (parts == 1 ? "one run" : "parts"));
                // The last argument is the number of parts the check reads in.
                const auto r = checkSavedFile (testFormats(), recording, inOneRun, plan, {}, options, {}, parts);
                EXPECT_TRUE (r.passed) << r.report;
                EXPECT_EQ (r.renderMismatches, 0);
                EXPECT_EQ (r.keptMismatches, 0);
                // More than half the recording lies in unfaded kept samples.
                EXPECT_GT (r.keptSamplesChecked, mp3.length / 2);
                EXPECT_TRUE (r.report.startsWith ("Checked: read back from disk, all " + juce::String (plan.outputLength)
                                                  + " samples match the edit.")) << r.report;
                EXPECT_TRUE (r.report.contains (c.sentence)) << r.report;
            }
        }
    }
}

TEST (ExportWriteAndCheck, TheCheckOfAnEditedMp3StillFindsAShiftAGainAndBlocksOff)
{
    // Exact reads leave the check no slack to hide in: a section a frame
    // late, 0.01 dB too loud, a block of samples repeated or left out, or a
    // single sample one 24-bit step off, planted in the written file, fails
    // it, read back in one run or in parts.
    TempFolder folder;
    // One 24-bit step at full scale.
    constexpr float step = 1.0f / 8388608.0f;
    constexpr int block = 4096;
    const ExportOptions options { 0.0, 24, 0, 0.0f };

    struct Fault
    {
        const char* what;
        void (*plant) (std::vector<float>& y, const EditSection& s, int frameSamples);
    };
    const Fault faults[] = {
        { "the section a frame late", [] (std::vector<float>& y, const EditSection& s, int frame)
          {
              // Runs backwards so each copy reads a sample not yet moved, shifting the unfaded
              // interior later by one frame.
              for (auto i = s.outputStart + s.length - s.fadeOut - 1; i >= s.outputStart + s.fadeIn + frame; --i)
                  y[(size_t) i] = y[(size_t) (i - frame)];
          } },
        { "the section 0.01 dB louder", [] (std::vector<float>& y, const EditSection& s, int)
          {
              for (auto i = s.outputStart; i < s.outputStart + s.length; ++i)
                  y[(size_t) i] *= std::pow (10.0f, 0.01f / 20.0f);
          } },
        { "a block of the section repeated", [] (std::vector<float>& y, const EditSection& s, int)
          {
              const auto at = s.outputStart + s.length / 2;
              // Copies the block before the midpoint over the block after it.
              std::copy (y.begin() + at - block, y.begin() + at, y.begin() + at);
          } },
        { "a block of the section left out", [] (std::vector<float>& y, const EditSection& s, int)
          {
              const auto at = s.outputStart + s.length / 2;
              // Moves the rest of the section a block earlier, so one block goes missing and the
              // end repeats.
              std::copy (y.begin() + at + block, y.begin() + s.outputStart + s.length, y.begin() + at);
          } },
        { "a sample of the section a step off", [] (std::vector<float>& y, const EditSection& s, int)
          {
              y[(size_t) (s.outputStart + s.length / 2)] += step;
          } },
    };

    for (const auto* file : { "speech-44k1-mono-cbr.mp3", "speech-22k05-mono-vbr.mp3" })
    {
        const auto recording = dataFile (file);
        const auto mp3 = opened (recording);
        ASSERT_GT (mp3.length, 0) << file;
        const auto plan = phrasesOf (mp3.length, mp3.rate, muteLayout);
        // The third phrase is the one faults are planted in.
        const auto& section = plan.sections[2];
        // Room for a whole block on each side of the midpoint, clear of the fades.
        ASSERT_GT (section.length, 2 * block + section.fadeIn + section.fadeOut);

        const auto target = folder / "out.wav";
        ASSERT_EQ (writeEditedWav (testFormats(), recording, target, plan, {}, {}, options), juce::String());
        const auto written = readAll (target);
        ASSERT_TRUE (checkSavedFile (testFormats(), recording, target, plan, {}, options, {}).passed);

        for (const auto& fault : faults)
        {
            SCOPED_TRACE (juce::String (file) + ": " + fault.what);
            auto planted = written;
            fault.plant (planted[0], section, mp3.frameSamples);
            // Confirms the fault actually changed the samples.
            ASSERT_NE (planted, written);
            // Rewritten at the recording's rate and 24 bits, the same format as the export.
            writeWav (target, planted, mp3.rate, 24);

            for (const int parts : { 1, 4 })
            {
                const auto r = checkSavedFile (testFormats(), recording, target, plan, {}, options, {}, parts);
                EXPECT_FALSE (r.passed) << r.report;
                EXPECT_TRUE (r.report.startsWith ("Check FAILED: ")) << r.report;
                EXPECT_GT (r.renderMismatches, 0);
                EXPECT_GT (r.keptMismatches, 0);
            }
        }
    }
}
