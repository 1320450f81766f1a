#include "render/ReadBackCheck.h"

#include "model/TruePeakMeter.h"
#include "render/EditedWavWriter.h"
#include "render/ExportRenderer.h"
#include "render/RecordingReader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr std::int32_t checkBlockFrames = 65536;
constexpr double renderShare = 0.75; // of the progress, the rest goes to the kept audio

constexpr double exactTolerance = 1.0e-9;
constexpr double relativeTolerance = 1.0e-7;
constexpr double sixteenBitTolerance = 1.5 / 32768.0;   // one and a half 16-bit steps (dither and rounding)
constexpr double twentyFourBitTolerance = 0.5 / 8388608.0; // half a 24-bit step (rounding)
constexpr float truePeakFloor = 0.00001f;
constexpr float silentDb = -100.0f;

/** Float channel buffers of one block, growing when a longer block comes. */
struct Channels
{
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;

    Channels (std::int32_t channels, std::int32_t frames)
    {
        data.assign ((std::size_t) std::max (1, channels), std::vector<float> ((std::size_t) frames));
        point();
    }

    void ensure (std::int32_t frames)
    {
        if ((std::size_t) frames <= data.front().size())
            return;
        for (auto& channel : data)
            channel.resize ((std::size_t) frames);
        point();
    }

    void point()
    {
        pointers.clear();
        for (auto& channel : data)
            pointers.push_back (channel.data());
    }
};

std::int32_t depthOf (const juce::AudioFormatReader& reader)
{
    return reader.usesFloatingPointData ? 32 : (std::int32_t) reader.bitsPerSample;
}

bool hasSectionGains (const EditPlan& plan)
{
    return std::any_of (plan.sections.begin(), plan.sections.end(),
                        [] (const EditSection& s) { return s.gain != 1.0f; });
}

/** True when the channel layout leaves every sample as it was: no mixdown
    from several channels and no pan. */
bool layoutKeepsSamples (const ExportOptions& options, std::int32_t recordingChannels)
{
    const auto out = exportOutputChannels (options, recordingChannels);
    if (options.channels != 1 && options.channels != 2 && recordingChannels > 2)
        return true; // as recorded, many channels
    if (out == 1)
        return recordingChannels == 1;
    return recordingChannels <= 2 && std::abs (options.pan) <= ExportOptions::panDeadZone;
}

/** What a kept sample may differ from the recording's, beyond the relative part. */
double keptTolerance (std::int32_t exportDepth, std::int32_t recordingDepth, bool sectionGains)
{
    if (exportDepth == 32)
        return exactTolerance;
    if (exportDepth < recordingDepth || sectionGains)
        return exactTolerance + (exportDepth == 16 ? sixteenBitTolerance : twentyFourBitTolerance);
    // The samples lie on the export's steps already: they come out unchanged.
    return exactTolerance;
}

/** The saved file and the recording, read for the comparisons after the render. */
struct Comparison
{
    juce::AudioFormatReader& recording;
    juce::AudioFormatReader& saved;
    std::int32_t recordingChannels;
    std::int32_t outputChannels;
    ExportCheckResult& result;
    Channels recordingBlock { recordingChannels, checkBlockFrames };
    Channels savedBlock { outputChannels, checkBlockFrames };

    /** Counts the samples in [start, end) of the saved file that are not exactly 0.0 (a NaN counts). */
    void countNonSilentSamples (std::int64_t start, std::int64_t end)
    {
        for (auto pos = start; pos < end; pos += checkBlockFrames)
        {
            const auto n = (std::int32_t) std::min<std::int64_t> (checkBlockFrames, end - pos);
            saved.read (savedBlock.pointers.data(), outputChannels, pos, n);
            for (std::int32_t c = 0; c < outputChannels; ++c)
            {
                const float* y = savedBlock.pointers[(std::size_t) c];
                std::int64_t loud = 0;
                for (std::int32_t i = 0; i < n; ++i)
                    loud += ! (y[i] == 0.0f);
                result.pauseNonSilent += loud;
            }
            result.pauseSamplesChecked += n;
        }
    }

    /** Compares the interior of every section with the recording. False when stopped. */
    bool compareKept (const EditPlan& plan, double tolerance, const ExportProgress& progress)
    {
        std::int64_t total = 0;
        for (const auto& s : plan.sections)
            total += s.length;
        const double divisor = total < 2 ? 1.0 : (double) total;

        std::int64_t compared = 0;
        for (const auto& section : plan.sections)
        {
            for (auto offset = section.fadeIn; offset < section.length - section.fadeOut; offset += checkBlockFrames)
            {
                if (progress && ! progress (renderShare + (1.0 - renderShare) * ((double) compared / divisor)))
                    return false;

                const auto n = (std::int32_t) std::min<std::int64_t> (checkBlockFrames, section.length - section.fadeOut - offset);
                readRecordingBlock (recording, section.sourceStart + offset, n, recordingBlock.pointers.data(), recordingChannels);
                saved.read (savedBlock.pointers.data(), outputChannels, section.outputStart + offset, n);

                for (std::int32_t c = 0; c < outputChannels; ++c)
                {
                    const float* x = recordingBlock.pointers[(std::size_t) std::min (c, recordingChannels - 1)];
                    const float* y = savedBlock.pointers[(std::size_t) c];
                    std::int64_t wrong = 0;
                    for (std::int32_t i = 0; i < n; ++i)
                    {
                        const auto expected = (double) (x[i] * section.gain);
                        const auto difference = std::abs (expected - (double) y[i]);
                        // Written so that a NaN read back counts as wrong.
                        wrong += ! (difference <= std::abs (expected) * relativeTolerance + tolerance);
                    }
                    result.keptMismatches += wrong;
                }
                result.keptSamplesChecked += n;
                compared += n;
            }
        }
        return true;
    }

    /** Checks that the gaps between the sections of a mute layout are digital silence. */
    void checkMutedPauses (const EditPlan& plan)
    {
        std::int64_t cursor = 0;
        for (const auto& section : plan.sections)
        {
            if (section.outputStart > cursor)
                countNonSilentSamples (cursor, section.outputStart);
            cursor = std::max (cursor, section.outputStart + section.length);
        }
        countNonSilentSamples (cursor, plan.outputLength);
    }
};

juce::String formatMessage (const juce::AudioFormatReader& saved, std::int64_t expected)
{
    return "Check failed: the saved file's format or length is wrong ("
         + juce::String ((juce::int64) std::llround (saved.sampleRate)) + " Hz, "
         + juce::String ((int) saved.bitsPerSample) + "-bit, "
         + juce::String ((juce::int64) saved.lengthInSamples) + " samples; expected "
         + juce::String ((juce::int64) expected) + ").";
}
} // namespace

ExportCheckResult checkSavedFile (juce::AudioFormatManager& formatManager,
                                  const juce::File& recording,
                                  const juce::File& saved,
                                  const EditPlan& plan,
                                  const RenderSettings& settings,
                                  const ExportOptions& options,
                                  const ExportProgress& progress)
{
    ExportCheckResult result;

    std::unique_ptr<juce::AudioFormatReader> recordingReader (formatManager.createReaderFor (recording));
    std::unique_ptr<juce::AudioFormatReader> savedReader (formatManager.createReaderFor (saved));
    if (recordingReader == nullptr || savedReader == nullptr)
    {
        result.report = "Check failed: couldn't read the saved file back.";
        return result;
    }

    ExportRenderer renderer (*recordingReader, plan, settings, options);
    const auto depth = exportBitDepth (options);
    const auto channels = renderer.outputChannels();
    const auto expected = renderer.expectedLength();

    if (savedReader->sampleRate != renderer.outputRate()
        || (std::int32_t) savedReader->numChannels != channels
        || (std::int32_t) savedReader->bitsPerSample != depth
        || savedReader->usesFloatingPointData != (depth == 32)
        || savedReader->lengthInSamples != expected)
    {
        result.report = formatMessage (*savedReader, expected);
        return result;
    }

    //==============================================================================
    // Every sample against a fresh render, measuring the true peak on the way.
    TruePeakMeter meter;
    meter.prepare (channels);
    float runningMax = 0.0f;
    Channels fromDisk (channels, checkBlockFrames);
    std::int64_t readPosition = 0;

    for (;;)
    {
        if (progress && ! progress (renderShare * renderer.progress()))
        {
            result.report = exportCancelledText;
            return result;
        }

        const auto n = renderer.renderNextBlock();
        if (n == 0)
            break;

        fromDisk.ensure (n);
        savedReader->read (fromDisk.pointers.data(), channels, readPosition, n);
        meter.processRunningMax (fromDisk.pointers.data(), channels, n, runningMax);

        for (std::int32_t c = 0; c < channels; ++c)
        {
            const float* rendered = renderer.getOutput()[c];
            const float* read = fromDisk.pointers[(std::size_t) c];
            std::int64_t differ = 0;
            for (std::int32_t i = 0; i < n; ++i)
                differ += ! (read[i] == rendered[i]);
            result.renderMismatches += differ;
        }
        readPosition += n;
    }

    // The last samples are examined once zeros have come in behind them.
    for (int i = 0; i < TruePeakMeter::lookAhead; ++i)
    {
        meter.writeFlushZeros();
        meter.stepRunningMax (channels, runningMax);
    }
    result.truePeakDb = runningMax > truePeakFloor ? 20.0f * std::log10 (runningMax) : silentDb;
    result.clippedSamples = (std::int64_t) renderer.clippedSamples();

    //==============================================================================
    // A plain copy is compared with the recording itself as well.
    const auto recordingChannels = std::max (1, (std::int32_t) recordingReader->numChannels);
    const bool plain = ! settings.changesAudio() && ! renderer.isResampling() && layoutKeepsSamples (options, recordingChannels);
    const bool sectionGains = hasSectionGains (plan);

    if (plain)
    {
        Comparison comparison { *recordingReader, *savedReader, recordingChannels, channels, result };
        const auto tolerance = keptTolerance (depth, depthOf (*recordingReader), sectionGains);
        if (! comparison.compareKept (plan, tolerance, progress))
        {
            result.report = exportCancelledText;
            return result;
        }

        const bool muteLayout = ! plan.sections.empty()
                             && plan.sections.back().outputStart + plan.sections.back().length <= plan.outputLength
                             && plan.outputLength == plan.originalLength;
        if (muteLayout)
            comparison.checkMutedPauses (plan);
    }

    //==============================================================================
    result.passed = result.renderMismatches == 0 && result.keptMismatches == 0 && result.pauseNonSilent == 0;

    const auto total = (juce::int64) (expected * channels);
    juce::String report;
    if (result.renderMismatches > 0)
    {
        report << "Check FAILED: " << (juce::int64) result.renderMismatches << " of " << total
               << " samples on disk differ from the edit.";
    }
    else if (result.keptMismatches > 0)
    {
        report << "Check FAILED: " << (juce::int64) result.keptMismatches << " kept samples differ from the original recording.";
    }
    else if (result.pauseNonSilent > 0)
    {
        report << "Check FAILED: " << (juce::int64) result.pauseNonSilent << " samples in the muted pauses aren't silent.";
    }
    else
    {
        report << "Checked: read back from disk, all " << total << " samples match the edit.";
        if (plain)
        {
            report << (sectionGains ? "\nEvery kept sample is the original at its section's level"
                                    : "\nEvery kept sample is identical to the original");
            if (depth == 16 && ! recordingReader->usesFloatingPointData && recordingReader->bitsPerSample > 16)
                report << " (to 16-bit, dithered)";
            report << (result.pauseSamplesChecked > 0 ? "; the muted pauses are pure digital silence." : ".");
        }
    }

    report << "\nLoudest true peak in the file: " << juce::String (result.truePeakDb, 1) << " dBTP.";
    if (result.clippedSamples > 0)
    {
        report << "\nNote: " << (juce::int64) result.clippedSamples << " samples were over full scale and were clipped";
        if (depth != 32)
            report << " (32-bit float keeps them)";
        report << ".";
    }

    result.report = report;
    return result;
}
