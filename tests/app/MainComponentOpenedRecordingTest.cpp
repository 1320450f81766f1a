// The recording as the main window opened it, in process: every analysis
// that feeds the export measures the file opened even after another file was
// moved to its name; a reading that wasn't whole (a stretch of the file that
// fails with EIO, the file written over in place) is told once, keeps no
// result and fails the export before it writes; a failed read of the other
// speaker's track fails the bleed comparison alone; playback plays the file
// opened and nothing once it changed on disk; and no descriptor of a
// recording outlives its being open.

#include "analysis/BleedProfile.h"
#include "app/MainComponent.h"
#include "MainComponentFixture.h"
#include "render/FakeAudioDevice.h"
#include "support/MusicBed.h"
#include "support/ReferenceTools.h"
#include "support/ShareMount.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

//==============================================================================
/** Reaches the window's jobs and results, its timer and its playback. */
struct MainComponentTimerProbe
{
    static void tick (MainComponent& m) { m.timerCallback(); }
    /** The recording's name and its details in the top bar. */
    static std::array<juce::Component*, 2> nameAndDetails (MainComponent& m) { return { &m.nameLabel, &m.detailsLabel }; }
    static std::int32_t analysisGeneration (MainComponent& m) { return m.analysisJob.getGeneration(); }
    static void exportTo (MainComponent& m, const juce::File& f) { m.exportCommand.exportTo (f); }
    static juce::String trouble (MainComponent& m) { return m.getRecordingTrouble(); }

    /** True while any of the window's jobs runs, or work it will start by itself waits for its moment. */
    static bool isWorking (MainComponent& m)
    {
        const JobSlot<BackgroundJob>* const jobs[] = {
            &m.humScanJob, &m.humMeasurementJob, &m.cleanupJob, &m.bleedJob, &m.humTonesJob,
            &m.loudnessMeasurementJob, &m.loudnessRenderJob, &m.sibilanceDetectJob, &m.sibilanceAnalysisJob, &m.musicJob,
        };
        const DeferredWork waiting[] = { DeferredWork::playbackRebuild, DeferredWork::humMeasurement,
                                         DeferredWork::loudnessRender, DeferredWork::humRedetection };
        return m.analysisJob.isRunning()
            || std::any_of (std::begin (jobs), std::end (jobs), [] (auto* job) { return job->isRunning(); })
            || std::any_of (std::begin (waiting), std::end (waiting), [&] (auto kind) { return m.quiet.isRequested (kind); })
            || (! m.isLoudnessMeasured() && m.recordingFileExists());
    }

    /** The measurements an export waits for ("One moment") are under way. */
    static bool measuring (MainComponent& m)
    {
        return m.humScanJob.isRunning() || m.humTonesJob.isRunning() || m.loudnessMeasurementJob.isRunning()
            || m.loudnessRenderJob.isRunning() || m.isProcessedMeasurementPending() || m.isCleanupAnalysisRunning();
    }

    // The analyses' results.
    static const HumPanel& hum (MainComponent& m) { return m.humPanel; }
    static bool humBusy (MainComponent& m) { return m.humScanJob.isRunning() || m.humTonesJob.isRunning(); }
    static const std::vector<float>* sibilance (MainComponent& m) { return m.findSibilanceResult(); }
    static std::shared_ptr<const vellora::BleedProfile> bleedProfile (MainComponent& m) { return m.bleedProfile; }
    static BleedPanel& bleedPanel (MainComponent& m) { return m.bleedPanel; }
    static const vellora::LoudnessMeasurement& rendered (MainComponent& m) { return m.renderedLoudness; }
    static std::shared_ptr<const vellora::LoudnessCurve> curve (MainComponent& m) { return m.loudnessCurve; }
    static bool loudnessPending (MainComponent& m) { return m.isProcessedMeasurementPending(); }

    /** Loudness control on, aiming at `integrated` LUFS with one gain for the whole recording. */
    static void aimLoudnessAt (MainComponent& m, float integrated)
    {
        auto targets = m.loudnessPanel.getTargets();
        targets.on = true;
        targets.integrated = integrated;
        targets.truePeak = -1.0f;
        targets.shortTermOn = false;
        targets.evenOut = false;
        targets.tameStrays = false;
        targets.gate = true;
        m.loudnessPanel.setTargets (targets);
        m.saveLoudnessTargets (false);
    }

    // The analyses started again, as a change of the recording's settings starts them.
    static void analyseCleanupAgain (MainComponent& m)
    {
        m.cleanupFeatures.reset();
        m.startCleanupAnalysis();
    }
    static void scanHumAgain (MainComponent& m) { m.startHumScan(); }
    static std::int32_t sibilanceAnalyses (MainComponent& m) { return m.sibilanceAnalysisJob.getGeneration(); }
    /** Moves de-essing's Above frequency up by 1 kHz, as its slider does. */
    static void raiseSibilanceAbove (MainComponent& m)
    {
        auto settings = m.sibilancePanel.getSettings();
        settings.aboveHz += 1000.0f;
        m.sibilancePanel.setSettings (settings);
        if (m.sibilancePanel.onChange != nullptr)
            m.sibilancePanel.onChange();
    }
    static void compareBleedAgain (MainComponent& m) { m.startBleedAnalysis(); }

    // Playback.
    static juce::AudioSource& output (MainComponent& m) { return m.panSource; }
    /** Original: the recording as it is, as a click on the button chooses it. */
    static void playOriginal (MainComponent& m) { m.originalButton.setToggleState (true, juce::sendNotificationSync); }
    static bool isPlaying (MainComponent& m) { return m.transportSwitch.isPlaying(); }
    static void play (MainComponent& m)
    {
        m.seekTo (0);
        if (! m.transportSwitch.isPlaying())
            m.togglePlay();
    }
    static void stop (MainComponent& m)
    {
        if (m.transportSwitch.isPlaying())
            m.togglePlay();
    }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentTimerProbe;

constexpr double rate = 48000.0;

/** The speech recording's samples. */
const std::vector<float>& speech()
{
    static const auto samples = []
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (dataFile ("speech-48k-mono.wav")));
        std::vector<float> s;
        if (reader == nullptr)
            return s;
        juce::AudioBuffer<float> all (1, (int) reader->lengthInSamples);
        reader->read (&all, 0, all.getNumSamples(), 0, true, false);
        s.assign (all.getReadPointer (0), all.getReadPointer (0) + all.getNumSamples());
        return s;
    }();
    return samples;
}

/** Samples scaled so that their peak is `peakDb` dBFS. */
std::vector<float> atPeak (const std::vector<float>& samples, float peakDb)
{
    float peak = 0.0f;
    for (const auto s : samples)
        peak = std::max (peak, std::abs (s));
    auto out = samples;
    const auto gain = juce::Decibels::decibelsToGain (peakDb) / peak;
    for (auto& s : out)
        s *= gain;
    return out;
}

/** A mono WAV at 48 kHz (32 bits: floating point). */
void writeMono (const juce::File& file, const std::vector<float>& samples, int bits)
{
    writeWav (file, rate, 1, bits, (std::int64_t) samples.size(),
              [&] (int, std::int64_t i) { return samples[(size_t) i]; });
}

/** Writes `source` over `target` in place, as `cat source > target` does: the same file, truncated and written again. */
void writeOverInPlace (const juce::File& source, const juce::File& target)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (source.loadFileAsData (bytes));
    const auto fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE (fd, 0) << target.getFullPathName();
    ASSERT_EQ (::write (fd, bytes.getData(), bytes.getSize()), (ssize_t) bytes.getSize());
    ASSERT_EQ (::close (fd), 0);
}

/** Dates a file's last write an hour back: a write now is seen, however coarse the file system's clock. */
void writtenAnHourAgo (const juce::File& file)
{
    const timespec anHourAgo[] = { { ::time (nullptr) - 3600, 0 }, { ::time (nullptr) - 3600, 0 } };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), anHourAgo, 0), 0);
}

/** Moves `from` to the name `to` in one step, as a recorder or a sync tool saves. */
void moveOver (const juce::File& from, const juce::File& to)
{
    ASSERT_EQ (::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()), 0) << to.getFullPathName();
}

/** libebur128's integrated loudness of a WAV file, LUFS. */
double referenceLoudness (const juce::File& file)
{
    const auto reference = runProgram ({ juce::String (VELLORA_BINARY_DIR) + "/tests/vellora_loudness_reference",
                                         file.getFullPathName() });
    EXPECT_TRUE (reference.startsWith ("integrated=")) << reference;
    return reference.fromFirstOccurrenceOf ("integrated=", false, false).getDoubleValue();
}

juce::String alertTitle() { return currentAlert() != nullptr ? currentAlert()->getName() : juce::String(); }
/** The alert's title and text, as it tells them to a screen reader. */
juce::String alertText() { return currentAlert() != nullptr ? currentAlert()->getDescription() : juce::String(); }

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

//==============================================================================
/** The descriptors of this process: their numbers, and the device and number of the file each refers to. */
struct Descriptor
{
    int fd = -1;
    dev_t device = 0;
    ino_t number = 0;
};

std::vector<Descriptor> openDescriptors()
{
    std::vector<int> numbers;
    if (auto* folder = ::opendir ("/proc/self/fd"))
    {
        const auto own = ::dirfd (folder);
        while (const auto* entry = ::readdir (folder))
            if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != own)
                numbers.push_back (std::atoi (entry->d_name));
        ::closedir (folder);
    }
    std::vector<Descriptor> out;
    for (const auto fd : numbers)
    {
        struct stat info {};
        if (::fstat (fd, &info) == 0)
            out.push_back ({ fd, info.st_dev, info.st_ino });
    }
    return out;
}

/** The descriptors that refer to the file `info` describes. */
std::vector<int> descriptorsOf (const struct stat& info)
{
    std::vector<int> out;
    for (const auto& d : openDescriptors())
        if (d.device == info.st_dev && d.number == info.st_ino)
            out.push_back (d.fd);
    return out;
}

//==============================================================================
/** Runs a change of the recording's file at the moment the window first lays
    out the name of the recording it is opening: after it has opened the
    file, before playback and the first analysis read it. The window must not
    have shown a recording of a name as long before.
*/
class AtOpening final : private juce::ComponentListener
{
public:
    AtOpening (MainComponent& window, std::function<void()> changeToMake)
        : main (window), change (std::move (changeToMake)), generation (Probe::analysisGeneration (window))
    {
        for (auto* label : Probe::nameAndDetails (main))
            label->addComponentListener (this);
    }

    ~AtOpening() override
    {
        for (auto* label : Probe::nameAndDetails (main))
            label->removeComponentListener (this);
    }

    /** True once the change was made, before the first analysis started. */
    bool madeBeforeTheAnalysis() const noexcept { return made && beforeAnalysis; }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { make(); }
    void componentVisibilityChanged (juce::Component&) override { make(); }

    void make()
    {
        if (made)
            return;
        made = true;
        beforeAnalysis = Probe::analysisGeneration (main) == generation;
        change();
    }

    MainComponent& main;
    std::function<void()> change;
    std::int32_t generation;
    bool made = false, beforeAnalysis = false;
};

//==============================================================================
struct OpenedRecordingTest : ::testing::Test
{
    ScopedDataFolder data;
    TempFolder files; // outlives the window
    std::unique_ptr<MainComponent> main;
    int runs = 0;

    ~OpenedRecordingTest() override
    {
        main.reset();
        dismissAlerts();
    }

    void newWindow()
    {
        main.reset();
        dismissAlerts();
        main = std::make_unique<MainComponent>();
        main->setSize (2560, MainComponent::startHeight); // wide enough for the details line
    }

    /** A fresh folder for one opening: the window remembers each recording by its path. */
    juce::File newRunFolder()
    {
        const auto folder = files / ("run " + juce::String (++runs));
        EXPECT_TRUE (folder.createDirectory().wasOk());
        return folder;
    }

    /** Waits until every job of the window has ended and none waits to start. */
    void settle()
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! Probe::isWorking (*main); }, analysisTimeoutMs));
    }

    /** Exports through the export command and waits for its report; while the
        window says it is busy ("One moment"), waits for that work and asks again. */
    void exportAndWaitForItsReport (const juce::File& target)
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            ASSERT_TRUE (pumpUntil ([&] { return ! Probe::measuring (*main); }, analysisTimeoutMs));
            Probe::exportTo (*main, target);
            ASSERT_TRUE (pumpUntil ([&] { return alertTitle().isNotEmpty() && ! alertTitle().startsWith ("Exporting"); },
                                    analysisTimeoutMs));
            if (alertTitle() != "One moment")
                return;
            dismissAlerts();
        }
    }

    /** Waits for the one alert of a reading that wasn't whole; returns its title and text. */
    juce::String troubleAlert()
    {
        if (! pumpUntil ([&] { return alertTitle().isNotEmpty(); }, analysisTimeoutMs))
            return "no alert";
        return alertText();
    }

    /** After the first alert: no other comes once every job has ended and the timer has looked again. */
    void expectNoOtherAlert()
    {
        dismissAlerts();
        settle();
        for (int i = 0; i < 3; ++i)
            Probe::tick (*main);
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (alertTitle(), juce::String()) << alertText();
    }
};

//==============================================================================
/** The conversations of the bleed tests, made once by sox: "talk a.wav"
    hears the other speaker ("talk b.wav") 50 ms late at -20 dB; "quieter
    leak.wav" is the same speaker's track hearing them at -32 dB.
*/
struct Conversations
{
    TempFolder folder;
    juce::File a = folder / "talk a.wav", b = folder / "talk b.wav";
    juce::File quieterLeak = folder / "quieter leak.wav", bAgain = folder / "talk b again.wav";

    Conversations()
    {
        const auto script = juce::String (VELLORA_SOURCE_DIR) + "/tests/support/make-bleed-fixture.sh";
        const auto speechFile = dataFile ("speech-48k-mono.wav").getFullPathName();
        runProgram ({ "bash", script, speechFile, a.getFullPathName(), b.getFullPathName() });
        runProgram ({ "bash", script, speechFile, quieterLeak.getFullPathName(), bAgain.getFullPathName(), "-32" });
    }

    static const Conversations& get()
    {
        static const Conversations conversations;
        return conversations;
    }
};
} // namespace

//==============================================================================
TEST_F (OpenedRecordingTest, EachAnalysisMeasuresTheFileOpenedAfterAnotherWasMovedToItsName)
{
    // Each analysis runs three times: on the recording opened with another
    // file moved to its name at once (while the window was still opening
    // it), on that other file opened by itself (which must measure something
    // else, or the row would prove nothing), and, where no independent
    // figure is known, on the recording opened with nothing moved.
    const auto loud = atPeak (speech(), -6.0f), quiet = atPeak (speech(), -16.0f);
    const auto humOf = [] (double mainsHz)
    {
        // The speech near -18 dBFS, four harmonics of the mains at about -66 dBFS each.
        auto s = atPeak (speech(), -18.0f);
        for (size_t i = 0; i < s.size(); ++i)
            for (int h = 1; h <= 4; ++h)
                s[i] += 0.0005f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * mainsHz * h * (double) i / rate);
        return s;
    };
    const auto withMusic = musicUnderSpeech (12.0, -30.0), withoutMusic = musicUnderSpeech (12.0, -1000.0);
    const auto& talk = Conversations::get();
    ASSERT_TRUE (talk.a.existsAsFile() && talk.quieterLeak.existsAsFile()) << "sox is needed (scripts/setup.sh)";

    const auto firstAnalysisPeak = [] (MainComponent& m) -> std::optional<double>
    {
        const auto& peaks = m.getLevelAnalysis().samplePeaks;
        if (! m.isAnalysed() || peaks.empty())
            return std::nullopt;
        return *std::max_element (peaks.begin(), peaks.end());
    };

    const struct
    {
        const char* what;
        std::function<void (const juce::File& opened, const juce::File& other)> write;
        std::function<void (MainComponent&)> start; // once the first analysis is in; empty: the window starts it
        std::function<std::optional<double> (MainComponent&)> figure; // none until it is in
        std::function<std::optional<double> (const juce::File& opened)> reference; // empty: the opening without a move is the reference
        double tolerance;
        double otherDiffersBy; // at least
        const char* takeName = "take.wav";
        const juce::File* partner = nullptr; // the other speaker's track, beside the take
    } analyses[] = {
        { "the first analysis: the peak, dBFS",
          [&] (auto& o, auto& x) { writeMono (o, loud, 24); writeMono (x, quiet, 24); },
          {}, firstAnalysisPeak, [] (auto&) { return -6.0; }, 0.01, 9.0 },

        { "the loudness check of the rendered result, less the gain it rendered with: integrated LUFS",
          [&] (auto& o, auto& x) { writeMono (o, loud, 24); writeMono (x, quiet, 24); },
          [] (MainComponent& m) { Probe::aimLoudnessAt (m, -24.0f); },
          [] (MainComponent& m) -> std::optional<double>
          {
              const auto curve = Probe::curve (m);
              if (! Probe::rendered (m).measured || Probe::loudnessPending (m) || curve == nullptr || curve->gainDb.empty())
                  return std::nullopt;
              const auto [least, most] = std::minmax_element (curve->gainDb.begin(), curve->gainDb.end());
              EXPECT_LT (*most - *least, 0.01f) << "one gain for the whole recording";
              return Probe::rendered (m).integratedLufs - *most;
          },
          [] (auto& opened) { return referenceLoudness (opened); }, 0.2, 9.0 },

        { "the hum scan: the mains frequency found, Hz",
          [&] (auto& o, auto& x) { writeMono (o, humOf (50.0), 24); writeMono (x, humOf (60.0), 24); },
          {},
          [] (MainComponent& m) -> std::optional<double>
          {
              if (Probe::hum (m).getScan() == nullptr || Probe::humBusy (m))
                  return std::nullopt;
              return Probe::hum (m).getFinding().found ? Probe::hum (m).getFinding().fundamentalHz : 0.0;
          },
          [] (auto&) { return 50.0; }, 0.5, 5.0 },

        { "the sibilance analysis: the mean level above the Above frequency, dB",
          [&] (auto& o, auto& x) { writeMono (o, loud, 24); writeMono (x, quiet, 24); },
          {},
          [] (MainComponent& m) -> std::optional<double>
          {
              const auto* levels = Probe::sibilance (m);
              if (levels == nullptr || levels->empty())
                  return std::nullopt;
              return std::accumulate (levels->begin(), levels->end(), 0.0) / (double) levels->size();
          },
          {}, 0.01, 5.0 },

        { "the clean-up analysis: the loud level of the frames, dB",
          [&] (auto& o, auto& x) { writeMono (o, loud, 24); writeMono (x, quiet, 24); },
          {},
          [] (MainComponent& m) -> std::optional<double>
          {
              if (m.getCleanupFeatures() == nullptr)
                  return std::nullopt;
              return m.getCleanupFeatures()->loudLevelDb;
          },
          {}, 0.01, 9.0 },

        { "the music detection: the music's level in the pauses, dB (-200 for none)",
          [&] (auto& o, auto& x) { writeMono (o, withMusic.mixed, 24); writeMono (x, withoutMusic.mixed, 24); },
          [] (MainComponent& m) { m.startMusicDetection (m.getEdit().getSpeechMask(), nullptr); },
          [] (MainComponent& m) -> std::optional<double>
          {
              if (m.getMusicMap() == nullptr || m.isMusicRunning())
                  return std::nullopt;
              return m.getMusicMap()->found ? m.getMusicMap()->musicDb : -200.0;
          },
          {}, 0.01, 50.0 },

        { "the bleed comparison: how loud the other speaker leaks in, dB",
          [&] (auto& o, auto& x) { ASSERT_TRUE (talk.a.copyFileTo (o)); ASSERT_TRUE (talk.quieterLeak.copyFileTo (x)); },
          {},
          [] (MainComponent& m) -> std::optional<double>
          {
              const auto profile = Probe::bleedProfile (m);
              if (Probe::bleedPanel (m).getState() == BleedPanel::failed)
                  return -1000.0;
              if (profile == nullptr)
                  return std::nullopt;
              return profile->valid ? profile->leakDb : 0.0;
          },
          [] (auto&) { return -20.0; }, 2.0, 6.0, "talk Speaker 1.wav", &talk.b },
    };

    for (const auto& analysis : analyses)
    {
        SCOPED_TRACE (analysis.what);
        const auto sources = newRunFolder();
        const auto opened = sources.getChildFile ("opened.wav"), other = sources.getChildFile ("other.wav");
        analysis.write (opened, other);
        ASSERT_TRUE (opened.existsAsFile() && other.existsAsFile());

        /** Opens a copy of `recording` under the take's name, with a copy of
            `movedIn` (if any) moved to that name as the window opens it, and
            returns what the analysis measured. */
        const auto measure = [&] (const juce::File& recording, const juce::File* movedIn) -> double
        {
            const auto folder = newRunFolder();
            const auto take = folder.getChildFile (analysis.takeName);
            EXPECT_TRUE (recording.copyFileTo (take));
            if (analysis.partner != nullptr)
            {
                EXPECT_TRUE (analysis.partner->copyFileTo (folder.getChildFile ("talk Speaker 2.wav")));
            }

            newWindow();
            std::unique_ptr<AtOpening> move;
            if (movedIn != nullptr)
            {
                const auto incoming = folder.getChildFile ("incoming.wav");
                EXPECT_TRUE (movedIn->copyFileTo (incoming));
                move = std::make_unique<AtOpening> (*main, [incoming, take] { moveOver (incoming, take); });
            }
            main->openRecording (take);
            if (move != nullptr)
            {
                EXPECT_TRUE (move->madeBeforeTheAnalysis()) << "the other file came before any reading";
                move.reset();
            }
            EXPECT_EQ (main->getRecordingFile(), take);

            if (! pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs))
            {
                ADD_FAILURE() << "not analysed: " << alertText();
                return std::numeric_limits<double>::quiet_NaN();
            }
            if (analysis.start != nullptr)
                analysis.start (*main);
            std::optional<double> value;
            if (! pumpUntil ([&] { return (value = analysis.figure (*main)).has_value(); }, analysisTimeoutMs))
                ADD_FAILURE() << "no result";
            EXPECT_EQ (alertTitle(), juce::String()) << alertText();
            EXPECT_EQ (Probe::trouble (*main), juce::String());
            settle();
            main.reset();
            return value.value_or (std::numeric_limits<double>::quiet_NaN());
        };

        const auto afterMove = measure (opened, &other);
        const auto otherAlone = measure (other, nullptr);
        const auto expected = analysis.reference != nullptr ? analysis.reference (opened).value_or (0.0)
                                                             : measure (opened, nullptr);

        EXPECT_NEAR (afterMove, expected, analysis.tolerance) << "the file opened is measured";
        EXPECT_GE (std::abs (otherAlone - expected), analysis.otherDiffersBy)
            << "the other file measures " << otherAlone << ", the file opened " << expected;
    }
}

TEST_F (OpenedRecordingTest, AReadingThatWasntWholeIsToldOnceKeepsNoResultAndFailsTheExport)
{
    // The recording with 60 Hz hum, read whole once (its analyses in, an
    // export of it saved); then one analysis meets a stretch of it that
    // can't be read (on the test share), or finds it written over in place.
    ShareMount share (ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());
    const auto replacement = dataFile ("speech-48k-mono.wav");
    constexpr juce::int64 badFrom = 900000, badTo = 1000000; // bytes, about 6.2 s to 6.9 s into the recording

    enum class Fault
    {
        badStretch,
        writtenOver
    };
    const char* const cantRead = "Can't read recording";
    const char* const changed = "Recording changed";

    const struct
    {
        const char* what;
        Fault fault;
        std::function<void (OpenedRecordingTest&, const juce::File& take, const std::function<void()>& fault)> meet;
        std::function<bool (MainComponent&)> keptAResult;
    } cases[] = {
        { "the first analysis meets a bad stretch", Fault::badStretch,
          [] (OpenedRecordingTest& t, const juce::File& take, const std::function<void()>& fault)
          {
              fault();
              t.newWindow();
              t.main->openRecording (take);
          },
          [] (MainComponent& m) { return m.isAnalysed(); } },

        { "the first analysis finds the recording written over in place", Fault::writtenOver,
          [] (OpenedRecordingTest& t, const juce::File& take, const std::function<void()>& fault)
          {
              t.newWindow();
              AtOpening writeOver (*t.main, fault);
              t.main->openRecording (take);
              EXPECT_TRUE (writeOver.madeBeforeTheAnalysis());
          },
          [] (MainComponent& m) { return m.isAnalysed(); } },

        { "the clean-up analysis meets a bad stretch", Fault::badStretch,
          [] (OpenedRecordingTest& t, const juce::File&, const std::function<void()>& fault)
          {
              fault();
              Probe::analyseCleanupAgain (*t.main);
          },
          [] (MainComponent& m) { return m.getCleanupFeatures() != nullptr || m.isCleanupRunning(); } },

        { "the clean-up analysis finds the recording written over in place", Fault::writtenOver,
          [] (OpenedRecordingTest& t, const juce::File&, const std::function<void()>& fault)
          {
              fault();
              Probe::analyseCleanupAgain (*t.main);
          },
          [] (MainComponent& m) { return m.getCleanupFeatures() != nullptr || m.isCleanupRunning(); } },

        { "the hum scan meets a bad stretch", Fault::badStretch,
          [] (OpenedRecordingTest& t, const juce::File&, const std::function<void()>& fault)
          {
              fault();
              Probe::scanHumAgain (*t.main);
          },
          [] (MainComponent& m) { return Probe::hum (m).getFinding().found || Probe::hum (m).getScan() != nullptr; } },

        { "the loudness check of the rendered result meets a bad stretch", Fault::badStretch,
          [] (OpenedRecordingTest& t, const juce::File&, const std::function<void()>& fault)
          {
              fault();
              Probe::aimLoudnessAt (*t.main, -24.0f);
          },
          [] (MainComponent& m) { return Probe::rendered (m).measured; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto onShare = c.fault == Fault::badStretch;
        const auto folderName = "case " + juce::String (++runs);
        const auto folder = onShare ? share.folder().getChildFile (folderName) : files / folderName;
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto take = folder.getChildFile ("take.wav");
        ASSERT_TRUE (dataFile ("speech-hum60-48k-mono.wav").copyFileTo (take));
        writtenAnHourAgo (take);

        // Read whole: every analysis in, and an export saved.
        newWindow();
        main->openRecording (take);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
        settle();
        ASSERT_TRUE (Probe::hum (*main).getFinding().found);
        const auto target = files / (folderName + " export.wav");
        exportAndWaitForItsReport (target);
        ASSERT_EQ (alertTitle(), "Saved and checked") << alertText();
        dismissAlerts();
        const auto earlier = bytesOf (target);
        ASSERT_GT (earlier.getSize(), 0u);

        const auto fault = [&]
        {
            if (onShare)
                share.failReads (folderName + "/take.wav", badFrom, badTo);
            else
                writeOverInPlace (replacement, take);
        };
        c.meet (*this, take, fault);

        // Told once, naming the recording, and nothing of the reading kept.
        const auto told = troubleAlert();
        EXPECT_EQ (alertTitle(), onShare ? cantRead : changed) << told;
        EXPECT_TRUE (told.contains (onShare ? "Part of take.wav couldn't be read (Input/output error)"
                                            : "take.wav changed on disk after it was opened"))
            << told;
        EXPECT_TRUE (told.contains ("Open it again")) << told;
        expectNoOtherAlert();
        EXPECT_FALSE (c.keptAResult (*main));

        // The export fails before it writes, however the file reads now. (One
        // that went through would save the pauses muted this time, not cut
        // out: other bytes.)
        if (onShare)
            share.readsWork();
        auto& outputMode = main->getOutputModeChoice();
        outputMode.setSelectedId (outputMode.getSelectedId() == 1 ? 2 : 1, juce::sendNotificationSync);
        Probe::exportTo (*main, target);
        ASSERT_TRUE (pumpUntil ([] { return alertTitle().isNotEmpty() && ! alertTitle().startsWith ("Exporting"); },
                                analysisTimeoutMs));
        EXPECT_EQ (alertTitle(), "Export failed") << alertText();
        EXPECT_TRUE (alertText().contains (onShare ? "Part of take.wav couldn't be read" : "take.wav changed on disk"))
            << alertText();
        EXPECT_TRUE (alertText().contains ("nothing was saved")) << alertText();
        dismissAlerts();
        settle();
        EXPECT_TRUE (bytesOf (target) == earlier) << "the earlier export stays byte for byte";
        main.reset();
    }
}

TEST_F (OpenedRecordingTest, AFailedReadOfTheOtherSpeakersTrackFailsTheBleedComparisonAlone)
{
    // The conversation on the test share; a stretch of the other speaker's
    // track can't be read. Its silence there would pass for their not
    // talking: the comparison fails, saying so in the bleed panel, and the
    // recording itself (read whole) is no trouble.
    const auto& talk = Conversations::get();
    ASSERT_TRUE (talk.a.existsAsFile() && talk.b.existsAsFile()) << "sox is needed (scripts/setup.sh)";
    ShareMount share (ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());
    const auto own = share.folder().getChildFile ("talk Speaker 1.wav");
    const auto theirs = share.folder().getChildFile ("talk Speaker 2.wav");
    ASSERT_TRUE (talk.a.copyFileTo (own));
    ASSERT_TRUE (talk.b.copyFileTo (theirs));
    share.failReads (theirs.getFileName(), 3000000, 3200000); // about 20.8 s to 22.2 s into their track

    newWindow();
    main->openRecording (own);
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    ASSERT_EQ (main->getOtherTrack(), theirs);
    ASSERT_TRUE (pumpUntil ([&] { return Probe::bleedPanel (*main).getState() == BleedPanel::failed
                                         || Probe::bleedProfile (*main) != nullptr; },
                            analysisTimeoutMs));
    settle();

    const auto report = findById<juce::Label> (Probe::bleedPanel (*main), "bleedReport");
    ASSERT_NE (report, nullptr);
    EXPECT_EQ (Probe::bleedPanel (*main).getState(), BleedPanel::failed);
    EXPECT_TRUE (report->getText().contains ("Part of talk Speaker 2.wav couldn't be read (Input/output error)"))
        << report->getText();
    EXPECT_EQ (Probe::bleedProfile (*main), nullptr);
    EXPECT_EQ (alertTitle(), juce::String()) << alertText();
    EXPECT_EQ (Probe::trouble (*main), juce::String()) << "the recording itself was read whole";

    // Read whole, the same two tracks give the leak they were made with.
    share.readsWork();
    Probe::compareBleedAgain (*main);
    ASSERT_TRUE (pumpUntil ([&] { return Probe::bleedProfile (*main) != nullptr
                                         || Probe::bleedPanel (*main).getState() == BleedPanel::failed; },
                            analysisTimeoutMs));
    const auto profile = Probe::bleedProfile (*main);
    ASSERT_NE (profile, nullptr) << report->getText();
    ASSERT_TRUE (profile->valid);
    EXPECT_NEAR (profile->leakDb, -20.0, 2.0);
    EXPECT_NEAR (profile->delaySeconds, 0.05, 0.01);
}

TEST_F (OpenedRecordingTest, PlaybackPlaysTheFileOpenedAndNothingOnceItWasWrittenOverInPlace)
{
    // Five seconds of the speech: the take as 16 bits peaking at -9 dBFS;
    // the same words backwards, to move to its name; the same speech as
    // 32-bit float at full scale, to write over it in place.
    constexpr int length = 5 * 48000, played = 3 * 48000;
    const std::vector<float> words (speech().begin(), speech().begin() + length);
    const auto take16 = atPeak (words, -9.0f);
    const auto backwards = std::vector<float> (take16.rbegin(), take16.rend());
    const auto fullScale = atPeak (words, 0.0f);
    const auto sources = newRunFolder();
    const auto takeFile = sources.getChildFile ("take16.wav"), backwardsFile = sources.getChildFile ("backwards.wav"),
               floatFile = sources.getChildFile ("float.wav");
    writeMono (takeFile, take16, 16);
    writeMono (backwardsFile, backwards, 16);
    writeMono (floatFile, fullScale, 32);
    const auto ownPeak = juce::Decibels::decibelsToGain (-9.0f);

    const struct
    {
        const char* what;
        bool movedIn; // else written over in place
    } cases[] = {
        { "the speech backwards moved to its name", true },
        { "written over in place by the speech as 32-bit float at full scale", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = newRunFolder();
        const auto take = folder.getChildFile ("take.wav");
        ASSERT_TRUE (takeFile.copyFileTo (take));
        writtenAnHourAgo (take);

        newWindow();
        main->getDeviceManager().closeAudioDevice(); // the fake device below is the only one that plays
        main->openRecording (take);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
        settle();

        // The change comes before playback is made again (Original: the
        // recording as it is) or after, while it is not playing.
        if (c.movedIn)
        {
            const auto incoming = folder.getChildFile ("incoming.wav");
            ASSERT_TRUE (backwardsFile.copyFileTo (incoming));
            moveOver (incoming, take);
            Probe::playOriginal (*main);
            settle();
        }
        else
        {
            Probe::playOriginal (*main);
            settle();
            writeOverInPlace (floatFile, take);
        }

        FakeAudioDevice device (Probe::output (*main), rate, 512, played);
        device.start();
        Probe::play (*main);
        ASSERT_TRUE (pumpUntil ([&] { return device.getFramesPlayed() >= played; }, analysisTimeoutMs));
        device.stop();
        Probe::stop (*main);
        const auto& heard = device.getKept();

        float peak = 0.0f;
        for (const auto s : heard)
            peak = std::max (peak, std::abs (s));
        EXPECT_LE (peak, ownPeak * 1.001f) << "nothing louder than the recording's own peak";

        if (c.movedIn)
        {
            // The take from its start: lined up where it matches best, then
            // sample for sample (past the first 0.1 s, which playback fades in).
            const auto mismatch = [&] (const std::vector<float>& expected, int lag, int from)
            {
                float worst = 0.0f;
                for (int i = from; i < played; ++i)
                    worst = std::max (worst, std::abs (heard[(size_t) i] - expected[(size_t) (i - lag)]));
                return worst;
            };
            int lag = 0;
            double least = std::numeric_limits<double>::max();
            for (int l = 0; l < 4096; ++l)
            {
                double e = 0.0;
                for (int i = 24000; i < 72000; ++i)
                    e += juce::square ((double) heard[(size_t) i] - take16[(size_t) (i - l)]);
                if (e < least)
                {
                    least = e;
                    lag = l;
                }
            }
            const auto worst = mismatch (take16, lag, lag + 4800);
            EXPECT_LT (worst, 1.0e-4f) << "the file opened, not the one now at its name";
            EXPECT_EQ (alertTitle(), juce::String()) << alertText();
            EXPECT_EQ (Probe::trouble (*main), juce::String());
        }
        else
        {
            // What was read before the change may play; after it, silence.
            const auto lateSound = std::any_of (heard.begin() + 48000, heard.end(), [] (float s) { return s != 0.0f; });
            EXPECT_FALSE (lateSound) << "silence once the change was found";
            const auto told = troubleAlert();
            EXPECT_EQ (alertTitle(), "Recording changed") << told;
            EXPECT_TRUE (told.contains ("take.wav changed on disk after it was opened")) << told;
            expectNoOtherAlert();
        }
        main.reset();
    }
}

TEST_F (OpenedRecordingTest, NoDescriptorOfARecordingOutlivesItsBeingOpen)
{
    // Two recordings in a local folder: the speech, and three seconds of it.
    const auto folder = newRunFolder();
    const auto a = folder.getChildFile ("a.wav"), b = folder.getChildFile ("b.wav");
    const std::vector<float> words (speech().begin(), speech().begin() + 3 * 48000);
    writeMono (a, atPeak (speech(), -6.0f), 24);
    writeMono (b, atPeak (words, -12.0f), 16);
    struct stat aInfo {};
    ASSERT_EQ (::stat (a.getFullPathName().toRawUTF8(), &aInfo), 0);

    const auto expectEachOfAClosedOnExec = [&] (const char* when)
    {
        const auto held = descriptorsOf (aInfo);
        EXPECT_FALSE (held.empty()) << when;
        for (const auto fd : held)
            EXPECT_TRUE ((::fcntl (fd, F_GETFD) & FD_CLOEXEC) != 0) << when << ": descriptor " << fd;
    };

    // A open: analysed, and exported (the finished export stays kept).
    newWindow();
    main->openRecording (a);
    expectEachOfAClosedOnExec ("opening");
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    settle();
    expectEachOfAClosedOnExec ("analysed");
    Probe::exportTo (*main, files / "a export.wav");
    expectEachOfAClosedOnExec ("exporting");
    ASSERT_TRUE (pumpUntil ([&] { return alertTitle().isNotEmpty() && ! alertTitle().startsWith ("Exporting"); },
                            analysisTimeoutMs));
    ASSERT_EQ (alertTitle(), "Saved and checked") << alertText();
    dismissAlerts();

    // B open, with a music detection of A still running then (set aside,
    // it ends later, and nothing of B starts one): once its jobs have
    // ended, nothing refers to A.
    main->startMusicDetection (main->getEdit().getSpeechMask(), nullptr);
    main->openRecording (b);
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    settle();
    EXPECT_TRUE (pumpUntil ([&] { return descriptorsOf (aInfo).empty(); }, 10000))
        << descriptorsOf (aInfo).size() << " descriptors still refer to a.wav";

    // A and B a hundred times, each analysed: as many descriptors after as after the first few.
    std::size_t early = 0;
    for (int i = 0; i < 100; ++i)
    {
        main->openRecording (i % 2 == 0 ? a : b);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs)) << i;
        if (i == 3)
        {
            settle();
            early = openDescriptors().size();
        }
    }
    settle();
    EXPECT_TRUE (pumpUntil ([&] { return openDescriptors().size() <= early; }, 10000))
        << openDescriptors().size() << " descriptors after a hundred openings, " << early << " after four";
    EXPECT_EQ (alertTitle(), juce::String()) << alertText();
}

// A sibilance analysis that met a failed read clears the frequency it was
// started for; the window's timer, finding no levels for the Above
// frequency, would start it again at every tick (about thirty times a
// second, each reading the recording up to the bad stretch) until the
// recording is opened again.
TEST_F (OpenedRecordingTest, ASibilanceAnalysisThatMetAFailedReadIsNotStartedAgainAndAgain)
{
    ShareMount share (ShareMount::Rules::smb);
    ASSERT_TRUE (share.isMounted());
    const auto take = share.folder().getChildFile ("take.wav");
    ASSERT_TRUE (dataFile ("speech-hum60-48k-mono.wav").copyFileTo (take));
    newWindow();
    main->openRecording (take);
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    settle();

    share.failReads ("take.wav", 900000, 1000000);
    Probe::raiseSibilanceAbove (*main);
    const auto told = troubleAlert();
    EXPECT_EQ (alertTitle(), "Can't read recording") << told;
    dismissAlerts();

    // Nothing changed since: the window doesn't read the recording again and again.
    const auto analyses = Probe::sibilanceAnalyses (*main);
    EXPECT_FALSE (pumpUntil ([&] { return Probe::sibilanceAnalyses (*main) > analyses + 2; }, 3000))
        << Probe::sibilanceAnalyses (*main) - analyses << " more sibilance analyses";
}
