#include "render/ReadBackCheck.h"

#include "analysis/Sse2.h"
#include "analysis/TruePeakMeter.h"
#include "render/BlockHandOff.h"
#include "render/EditedWavWriter.h"
#include "render/ExportRenderer.h"
#include "render/ParallelParts.h"
#include "render/RecordingReader.h"
#include "storage/StoredPath.h"
#include "storage/OpenedFile.h"
#include "storage/ReadFailure.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr std::int32_t checkBlockFrames = 65536;
constexpr double renderShare = 0.75; // of the progress, the rest goes to the kept audio
constexpr int progressIntervalMs = 20; // while waiting for the kept audio's comparison

constexpr double exactTolerance = 1.0e-9;
constexpr double relativeTolerance = 1.0e-7;
constexpr double sixteenBitTolerance = 1.5 / 32768.0;   // one and a half 16-bit steps (dither and rounding)
constexpr double twentyFourBitTolerance = 0.5 / 8388608.0; // half a 24-bit step (rounding)
constexpr float truePeakFloor = 0.00001f;
constexpr float silentDb = -100.0f;
constexpr const char* savedUnreadableText = "Check failed: couldn't read the saved file back.";

/** Opens readers of the saved file as it was when the check began, each
    read of them watched: a read that fails is told as such, never compared
    as samples. */
class SavedFileReaders
{
public:
    explicit SavedFileReaders (const juce::File& saved) : file (OpenedFile::open (saved)) {}

    /** A new reader of the saved file, or null when it can't be read as a WAV file. */
    std::unique_ptr<juce::AudioFormatReader> open()
    {
        if (file == nullptr)
            return {};
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (file->createStream (failure).release(), true));
        return failure.happened() ? nullptr : std::move (reader);
    }

    /** True once a read of any of its readers failed. */
    bool readFailed() const noexcept { return failure.happened(); }

private:
    std::shared_ptr<const OpenedFile> file;
    ReadFailure failure;
};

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

/** Samples of a and b that are not equal (a NaN is never equal). */
std::int64_t countDifferent (const float* a, const float* b, std::int32_t n) noexcept
{
    std::int64_t differ = 0;
    std::int32_t i = 0;
#if VELLORA_HAS_SSE2
    for (; i + 4 <= n; i += 4)
        if (const auto same = _mm_movemask_ps (_mm_cmpeq_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i))); same != 0xF)
            differ += 4 - ((same & 1) + ((same >> 1) & 1) + ((same >> 2) & 1) + ((same >> 3) & 1));
#endif
    for (; i < n; ++i)
        differ += ! (a[i] == b[i]);
    return differ;
}

/** The recording's sample times the gain (in single precision), limited to
    what the export can hold; a NaN stays a NaN. */
inline float keptValue (float x, float gain, float limit) noexcept
{
    const float product = x * gain;
    return product > limit ? limit : (product < -limit ? -limit : product);
}

/** Kept samples y read back that lie further than the tolerance from the
    recording's x times the gain, limited to +-limit. */
std::int64_t countKeptMismatches (const float* x, const float* y, std::int32_t n, float gain, float limit,
                                  double tolerance) noexcept
{
    const auto wrong = [&] (std::int32_t i)
    {
        const float value = keptValue (x[i], gain, limit);
        if (y[i] == value)
            return false;
        const auto expected = (double) value;
        // Written so that a NaN read back counts as wrong.
        return ! (std::abs (expected - (double) y[i]) <= std::abs (expected) * relativeTolerance + tolerance);
    };

    std::int64_t count = 0;
    std::int32_t i = 0;
#if VELLORA_HAS_SSE2
    // Most samples are the limited product exactly: four at a time settle
    // that. (A NaN product stays a NaN through the limits and goes to the
    // lane-by-lane comparison.)
    const __m128 g = _mm_set1_ps (gain), upper = _mm_set1_ps (limit), lower = _mm_set1_ps (-limit);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 value = _mm_min_ps (upper, _mm_max_ps (lower, _mm_mul_ps (_mm_loadu_ps (x + i), g)));
        if (_mm_movemask_ps (_mm_cmpeq_ps (_mm_loadu_ps (y + i), value)) != 0xF)
            for (std::int32_t k = i; k < i + 4; ++k)
                count += wrong (k);
    }
#endif
    for (; i < n; ++i)
        count += wrong (i);
    return count;
}

/** The largest value an export of this depth can hold: the largest code's
    step (the most negative code is never written either), or no limit for
    32-bit float. */
float keptLimit (std::int32_t exportDepth)
{
    if (exportDepth == 32)
        return std::numeric_limits<float>::infinity();
    const auto steps = exportDepth == 16 ? 32768.0f : 8388608.0f;
    return (steps - 1.0f) / steps;
}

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

//==============================================================================
/**
    Compares a plain copy with the recording: the interior of every section
    (fades and crossfades are not compared), then, for a mute layout, the
    pauses between the sections, which must be exact zeros.

    It reads the recording and the saved file through readers of its own and
    shares nothing with the comparison against the render, so it runs on a
    thread of its own beside it; the job's thread asks how far it came and
    can stop it. Stopping or destroying it waits for the thread.
*/
class KeptComparison
{
public:
    KeptComparison (std::unique_ptr<juce::AudioFormatReader> recordingReader,
                    std::unique_ptr<juce::AudioFormatReader> savedReader,
                    const EditPlan& editPlan, std::int32_t outputChannelCount, float keptLimit, double keptTolerance,
                    bool withPauses)
        : recording (std::move (recordingReader)),
          saved (std::move (savedReader)),
          plan (editPlan),
          recordingChannels (std::max (1, (std::int32_t) recording->numChannels)),
          outputChannels (outputChannelCount),
          limit (keptLimit),
          tolerance (keptTolerance),
          checkPauses (withPauses)
    {
        std::int64_t total = 0;
        for (const auto& s : plan.sections)
            total += s.length;
        divisor = total < 2 ? 1.0 : (double) total;
        worker = std::thread ([this] { run(); });
    }

    ~KeptComparison() { stop(); }

    /** Asks the thread to stop and waits for it. */
    void stop()
    {
        stopRequested = true;
        if (worker.joinable())
            worker.join();
    }

    /** Waits up to the given time for the comparison to finish; true when it has. */
    bool waitFor (int milliseconds) { return finished.wait ((double) milliseconds); }

    /** Frames compared so far as a share of all kept frames, 0 to 1. */
    double fraction() const noexcept { return (double) framesCompared.load() / divisor; }

    /** Adds what was found to the result; call once the comparison has finished. */
    void addTo (ExportCheckResult& result)
    {
        stop();
        result.keptSamplesChecked += keptSamplesChecked;
        result.keptMismatches += keptMismatches;
        result.pauseSamplesChecked += pauseSamplesChecked;
        result.pauseNonSilent += pauseNonSilent;
    }

private:
    void run()
    {
        if (compareKept() && checkPauses)
            checkMutedPauses();
        finished.signal();
    }

    bool compareKept()
    {
        for (const auto& section : plan.sections)
        {
            for (auto offset = section.fadeIn; offset < section.length - section.fadeOut; offset += checkBlockFrames)
            {
                if (stopRequested)
                    return false;

                const auto n = (std::int32_t) std::min<std::int64_t> (checkBlockFrames, section.length - section.fadeOut - offset);
                readRecordingBlock (*recording, section.sourceStart + offset, n, recordingBlock.pointers.data(), recordingChannels);
                saved->read (savedBlock.pointers.data(), outputChannels, section.outputStart + offset, n);

                for (std::int32_t c = 0; c < outputChannels; ++c)
                {
                    const float* x = recordingBlock.pointers[(std::size_t) std::min (c, recordingChannels - 1)];
                    const float* y = savedBlock.pointers[(std::size_t) c];
                    keptMismatches += countKeptMismatches (x, y, n, section.gain, limit, tolerance);
                }
                keptSamplesChecked += n;
                framesCompared += n;
            }
        }
        return true;
    }

    void checkMutedPauses()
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

    /** Counts the samples in [start, end) of the saved file that are not exactly 0.0 (a NaN counts). */
    void countNonSilentSamples (std::int64_t start, std::int64_t end)
    {
        for (auto pos = start; pos < end && ! stopRequested; pos += checkBlockFrames)
        {
            const auto n = (std::int32_t) std::min<std::int64_t> (checkBlockFrames, end - pos);
            saved->read (savedBlock.pointers.data(), outputChannels, pos, n);
            for (std::int32_t c = 0; c < outputChannels; ++c)
            {
                const float* y = savedBlock.pointers[(std::size_t) c];
                std::int64_t loud = 0;
                for (std::int32_t i = 0; i < n; ++i)
                    loud += ! (y[i] == 0.0f);
                pauseNonSilent += loud;
            }
            pauseSamplesChecked += n;
        }
    }

    std::unique_ptr<juce::AudioFormatReader> recording, saved;
    const EditPlan& plan;
    const std::int32_t recordingChannels, outputChannels;
    const float limit;
    const double tolerance;
    const bool checkPauses;
    double divisor = 1.0;
    Channels recordingBlock { recordingChannels, checkBlockFrames };
    Channels savedBlock { outputChannels, checkBlockFrames };

    std::int64_t keptSamplesChecked = 0, keptMismatches = 0, pauseSamplesChecked = 0, pauseNonSilent = 0;
    std::atomic<std::int64_t> framesCompared { 0 };
    std::atomic<bool> stopRequested { false };
    juce::WaitableEvent finished { true };
    std::thread worker; // started by the constructor once everything above is ready
};

//==============================================================================
enum class Compared
{
    all,
    stopped,
    unreadable
};

/** Renders the export again and compares it with the file read back, block
    by block: the file is read, metered and compared on a thread of its own
    while the next block is rendered. */
Compared compareInOrder (ExportRenderer& renderer, juce::AudioFormatReader& savedReader, const ExportProgress& progress,
                         std::int64_t& mismatches, float& runningMax)
{
    const auto channels = renderer.outputChannels();
    TruePeakMeter meter;
    meter.prepare (channels);
    Channels fromDisk (channels, checkBlockFrames);
    std::int64_t readPosition = 0;
    BlockHandOff comparer (channels, [&] (const float* const* rendered, std::int32_t n)
    {
        fromDisk.ensure (n);
        savedReader.read (fromDisk.pointers.data(), channels, readPosition, n);
        meter.processRunningMax (fromDisk.pointers.data(), channels, n, runningMax);
        for (std::int32_t c = 0; c < channels; ++c)
            mismatches += countDifferent (fromDisk.pointers[(std::size_t) c], rendered[c], n);
        readPosition += n;
        return true;
    });

    if (renderer.handOverAll (comparer, progress) != ExportRenderer::HandOver::all)
    {
        comparer.stop();
        return Compared::stopped;
    }
    comparer.finish();

    // The last samples are examined once zeros have come in behind them.
    for (int i = 0; i < TruePeakMeter::lookAhead; ++i)
    {
        meter.writeFlushZeros();
        meter.stepRunningMax (channels, runningMax);
    }
    return Compared::all;
}

/** The loudest peak a part of the file has shown so far. */
struct PeakSoFar
{
    float peak = 0.0f;
    float get (std::int64_t) const noexcept { return peak; }
    void note (std::int64_t, float e) noexcept { peak = std::max (peak, e); }
};

/** compareInOrder for an export rendered in parts: each part reads back,
    meters and compares the blocks it rendered, with a reader of the file of
    its own. The meter looks at each block with the samples just around it,
    so the parts find the peaks one pass through the file finds. */
Compared compareInParts (ExportRenderer& renderer, SavedFileReaders& saved, std::int64_t savedLength,
                         const ExportProgress& progress, std::int64_t& mismatches, float& runningMax)
{
    const auto channels = renderer.outputChannels();
    constexpr std::int32_t before = TruePeakMeter::lookAhead + 1, after = TruePeakMeter::lookAhead;
    const bool floatSamples = exportBitDepth (renderer.getOptions()) == 32;

    struct Part
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        Channels held;
        std::vector<float*> readPointers;
        PeakSoFar peak;
        std::int64_t mismatches = 0;
    };
    std::vector<Part> parts;
    parts.reserve ((std::size_t) renderer.numParts());
    for (int p = 0; p < renderer.numParts(); ++p)
    {
        auto reader = saved.open();
        if (reader == nullptr)
            return Compared::unreadable;
        parts.push_back ({ std::move (reader), Channels (channels, checkBlockFrames + before + after), {}, {}, 0 });
    }

    TruePeakMeter meter;
    meter.prepare (channels);
    const auto visit = [&] (int index, std::int64_t start, const float* const* rendered, std::int32_t n)
    {
        auto& part = parts[(std::size_t) index];
        auto& held = part.held;
        held.ensure (n + before + after);

        // The block with the samples around it; outside the file, silence.
        const auto heldStart = start - before;
        const auto first = std::max<std::int64_t> (heldStart, 0);
        const auto last = std::min<std::int64_t> (start + n + after, savedLength);
        const auto lead = (std::int32_t) (first - heldStart);
        const auto count = (std::int32_t) (last - first);
        part.readPointers.clear();
        for (auto* channel : held.pointers)
        {
            std::fill (channel, channel + lead, 0.0f);
            std::fill (channel + lead + count, channel + n + before + after, 0.0f);
            part.readPointers.push_back (channel + lead);
        }
        if (! part.reader->read (part.readPointers.data(), channels, first, count))
            for (auto* channel : part.readPointers)
                std::fill (channel, channel + count, 0.0f);

        for (std::int32_t c = 0; c < channels; ++c)
        {
            part.mismatches += countDifferent (held.pointers[(std::size_t) c] + before, rendered[c], n);
            if (floatSamples) // integer codes read back are always finite
                zeroNonFinite (held.pointers[(std::size_t) c], n + before + after); // the meter takes them as 0
        }
        meter.examineHeld (held.pointers.data(), channels, heldStart, start, start + n, savedLength, part.peak);
        return true;
    };

    if (renderer.visitParts (visit, progress) != ExportRenderer::HandOver::all)
        return Compared::stopped;

    for (const auto& part : parts)
    {
        mismatches += part.mismatches;
        runningMax = std::max (runningMax, part.peak.peak);
    }
    return Compared::all;
}

juce::String formatMessage (const juce::AudioFormatReader& saved, std::int64_t expected)
{
    return "Check failed: the saved file's format or length is wrong ("
         + juce::String ((juce::int64) std::llround (saved.sampleRate)) + " Hz, "
         + juce::String ((int) saved.bitsPerSample) + "-bit, "
         + juce::String ((juce::int64) saved.lengthInSamples) + " samples; expected "
         + juce::String ((juce::int64) expected) + ").";
}
} // namespace

ExportCheckResult checkSavedFile (RecordingAsOpened& recording,
                                  const juce::File& saved,
                                  const EditPlan& plan,
                                  const RenderSettings& settings,
                                  const ExportOptions& options,
                                  const ExportProgress& progress,
                                  int mostParts)
{
    ExportCheckResult result;

    // What couldn't be read is said as such, the saved file's and the
    // recording's reads apart; neither is ever counted as samples that differ.
    SavedFileReaders savedFile (saved);
    const auto recordingUnreadable = [&recording]
    {
        const auto why = recording.checkFailure();
        return why.isNotEmpty() ? why : "Check failed: couldn't read the recording " + readableFileName (recording.getFile()) + ".";
    };
    const auto readFailures = [&]
    {
        juce::StringArray why;
        if (savedFile.readFailed())
            why.add (savedUnreadableText);
        why.add (recording.checkFailure());
        why.removeEmptyStrings();
        return why.joinIntoString ("\n");
    };

    // A recording changed since it was opened is not compared at all.
    if (const auto why = recording.checkFailure(); why.isNotEmpty())
    {
        result.report = why;
        return result;
    }

    std::unique_ptr<juce::AudioFormatReader> savedReader (savedFile.open());
    if (savedReader == nullptr)
    {
        result.report = savedUnreadableText;
        return result;
    }
    std::unique_ptr<juce::AudioFormatReader> recordingReader (recording.openReader());
    if (recordingReader == nullptr)
    {
        result.report = recordingUnreadable();
        return result;
    }

    ExportRenderer renderer (*recordingReader, plan, settings, options);
    renderer.renderInParts ([&] { return recording.openReader(); }, ParallelParts::partsForThisComputer (mostParts));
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
    // A plain copy is compared with the recording itself as well, on a
    // thread of its own, beside the comparison of every sample with a fresh
    // render.
    const auto recordingChannels = std::max (1, (std::int32_t) recordingReader->numChannels);
    const bool plain = ! settings.changesAudio() && ! renderer.isResampling() && layoutKeepsSamples (options, recordingChannels);
    const bool sectionGains = hasSectionGains (plan);

    std::unique_ptr<KeptComparison> kept;
    if (plain)
    {
        auto keptRecording = recording.openReader();
        auto keptSaved = savedFile.open();
        if (keptRecording == nullptr || keptSaved == nullptr)
        {
            result.report = keptSaved == nullptr ? juce::String (savedUnreadableText) : recordingUnreadable();
            return result;
        }

        const bool muteLayout = ! plan.sections.empty()
                             && plan.sections.back().outputStart + plan.sections.back().length <= plan.outputLength
                             && plan.outputLength == plan.originalLength;
        kept = std::make_unique<KeptComparison> (std::move (keptRecording), std::move (keptSaved), plan, channels, keptLimit (depth),
                                                 keptTolerance (depth, depthOf (*recordingReader), sectionGains), muteLayout);
    }

    // A failed read stops the comparison at the next block.
    const auto readsFailed = [&] { return savedFile.readFailed() || recording.readFailed(); };
    const auto scaledProgress = [&] (double fraction) { return ! readsFailed() && (! progress || progress (renderShare * fraction)); };
    float runningMax = 0.0f;
    const auto compared = renderer.isRenderedInParts()
        ? compareInParts (renderer, savedFile, expected, scaledProgress, result.renderMismatches, runningMax)
        : compareInOrder (renderer, *savedReader, scaledProgress, result.renderMismatches, runningMax);
    if (compared == Compared::unreadable)
    {
        result.report = savedUnreadableText;
        return result;
    }
    if (const auto why = readFailures(); why.isNotEmpty())
    {
        result = ExportCheckResult();
        result.report = why;
        return result;
    }
    if (compared == Compared::stopped)
    {
        result.report = exportCancelledText;
        return result;
    }

    result.truePeakDb = runningMax > truePeakFloor ? 20.0f * std::log10 (runningMax) : silentDb;
    result.clippedSamples = (std::int64_t) renderer.clippedSamples();

    if (kept != nullptr)
    {
        while (! kept->waitFor (progressIntervalMs) && ! readsFailed())
        {
            if (progress && ! progress (renderShare + (1.0 - renderShare) * kept->fraction()))
            {
                result.report = exportCancelledText;
                return result;
            }
        }
        kept->addTo (result);
    }

    // Every read whole, and the recording still the file it was.
    if (const auto why = readFailures(); why.isNotEmpty())
    {
        result = ExportCheckResult();
        result.report = why;
        return result;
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

ExportCheckResult checkSavedFile (juce::AudioFormatManager& formatManager,
                                  const juce::File& recording,
                                  const juce::File& saved,
                                  const EditPlan& plan,
                                  const RenderSettings& settings,
                                  const ExportOptions& options,
                                  const ExportProgress& progress,
                                  int mostParts)
{
    RecordingAsOpened asItIs (formatManager, recording);
    return checkSavedFile (asItIs, saved, plan, settings, options, progress, mostParts);
}
