// Enhance in the main window, in process: the hidden panel's Enhance and Put
// back as single undo steps that Undo, Redo and the History list walk, the
// Strength setting kept in the settings file, the summary made from the
// stored results, the two track headphones, the recording's memory and a
// project, and an export after Enhance checked against independent measures.

#include "app/MainComponent.h"
#include "app/ListenSource.h"
#include "MainComponentFixture.h"
#include "model/RecordingMemory.h"
#include "support/ClickFixture.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

//==============================================================================
/** Reaches Enhance's state in the main window and the results it reads. */
struct MainComponentEnhanceProbe
{
    static EnhancePanel& panel (MainComponent& m) { return m.enhancePanel; }
    static MainComponent::ToolRow& row (MainComponent& m) { return m.enhanceRow; }
    static const std::optional<SessionSettings>& before (MainComponent& m) { return m.settingsBeforeEnhance; }
    static SessionSettings capture (MainComponent& m) { return m.captureSettings(); }
    static void apply (MainComponent& m, const SessionSettings& s) { m.applySettings (s); }
    static void enhance (MainComponent& m) { m.applyEnhanceStrength(); }
    static void putBack (MainComponent& m) { m.putBackBeforeEnhance(); }
    static void refresh (MainComponent& m) { m.updateInfoLine(); }
    static ListenTarget listenTarget (MainComponent& m) { return m.getListenTarget(); }
    static RenderSettings renderSettings (MainComponent& m) { return m.buildRenderSettings(); }
    static juce::PropertySet& settingsFile (MainComponent& m) { return *m.settingsFile; }
    static const HumPanel& hum (MainComponent& m) { return m.humPanel; }
    static bool humBusy (MainComponent& m) { return m.humScanJob.isRunning() || m.humTonesJob.isRunning(); }
    static std::int32_t sibilanceDetects (MainComponent& m) { return m.sibilanceDetectJob.getGeneration(); }
    static bool sibilanceDetecting (MainComponent& m) { return m.sibilanceDetectJob.isRunning(); }
    static const RecordingMemory& memory (MainComponent& m) { return m.memory; }
    static bool loudnessBusy (MainComponent& m)
    {
        return m.loudnessMeasurementJob.isRunning() || m.loudnessRenderJob.isRunning() || m.isProcessedMeasurementPending();
    }
    static void setSibilants (MainComponent& m, int count)
    {
        auto map = std::make_shared<vellora::SibilanceMap>();
        for (int i = 0; i < count; ++i)
            map->stretches.push_back ({ 10000 * (i + 1), 10000 * (i + 1) + 2400 });
        m.sibilanceMap = std::move (map);
    }
    static void setBleed (MainComponent& m, bool found)
    {
        auto map = std::make_shared<vellora::BleedMap>();
        if (found)
            map->stretches.push_back ({ 48000, 96000 });
        m.bleedMap = std::move (map);
    }
    static void setMusic (MainComponent& m, bool found)
    {
        auto map = std::make_shared<vellora::MusicMap>();
        map->found = found;
        m.musicMap = std::move (map);
    }
    static void dropFeatures (MainComponent& m) { m.cleanupFeatures.reset(); }
    static void exportTo (MainComponent& m, const juce::File& f) { m.exportCommand.exportTo (f); }
    static void saveMemory (MainComponent& m)
    {
        m.memory.save();
        m.memory.waitForWrites();
    }
    static void saveProject (MainComponent& m, const juce::File& f)
    {
        m.project.saveAsChosen (f, m.currentFile.getFullPathName());
    }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentEnhanceProbe;

constexpr auto enhanced100 = "Enhance (strength 100 %)";
constexpr auto enhanced40 = "Enhance (strength 40 %)";
constexpr auto putBackStep = "Put back (before Enhance)";

/** The repair settings that Enhance and Put back change, compared as a whole:
    `a` with the repairs of `b` is still `a`. */
bool sameRepairs (const SessionSettings& a, const SessionSettings& b)
{
    auto mixed = a;
    mixed.clean = b.clean;
    mixed.loudness = b.loudness;
    mixed.humOn = b.humOn;
    mixed.humFrequency = b.humFrequency;
    mixed.humHarmonics = b.humHarmonics;
    mixed.humTones = b.humTones;
    mixed.deEssOn = b.deEssOn;
    mixed.deEssSensitivity = b.deEssSensitivity;
    mixed.deEssMax = b.deEssMax;
    mixed.deEssFrom = b.deEssFrom;
    mixed.bleedOn = b.bleedOn;
    mixed.bleedSensitivity = b.bleedSensitivity;
    return mixed == a;
}

struct MainComponentEnhanceTest : MainComponentToolTest<Probe>
{
    juce::File recording;

    MainComponentEnhanceTest()
    {
        // The speech with 60 Hz hum (four harmonics near -66 dBFS) and two spikes of 0.8.
        recording = data / "hum-with-clicks.wav";
        EXPECT_TRUE (writeSpeechWithClicks (recording, "speech-hum60-48k-mono.wav"));
        main = std::make_unique<MainComponent>();
    }

    juce::String rowText() { return Probe::row (*main).getButtonText(); }
    juce::String status() { return panel().statusLabel.getText(); }

    /** Opens the recording and waits for the clean-up features, the hum scan and its tracking. */
    void openAndListen (const juce::File& file)
    {
        main->openRecording (file);
        waitForFindings();
    }

    void waitForFindings()
    {
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getCleanupFeatures() != nullptr
                                             && Probe::hum (*main).getScan() != nullptr && ! Probe::humBusy (*main); },
                                analysisTimeoutMs));
        ASSERT_TRUE (deliverPostedMessages());
    }

    bool press (int key, juce::ModifierKeys modifiers = juce::ModifierKeys::ctrlModifier)
    {
        return main->keyPressed (juce::KeyPress (key, modifiers, 0));
    }
};
} // namespace

//==============================================================================
TEST_F (MainComponentEnhanceTest, NothingToDoWithoutARecordingAndTheStrengthIsKeptInTheSettings)
{
    EXPECT_EQ (rowText(), "Enhance...");
    EXPECT_EQ (status(), "Open a recording, and Enhance turns on every tool with the settings found for it.");
    EXPECT_FALSE (panel().enhanceButton.isEnabled());
    EXPECT_FALSE (panel().putBackButton.isEnabled());
    EXPECT_EQ (panel().getMusicState(), EnhancePanel::noRecording);
    EXPECT_EQ (panel().strengthSlider.getValue(), 100.0);
    EXPECT_FALSE (panel().isVisible());

    // Enhance and Put back with nothing open change nothing.
    Probe::enhance (*main);
    Probe::putBack (*main);
    EXPECT_FALSE (Probe::before (*main).has_value());
    EXPECT_EQ (rowText(), "Enhance...");

    // A settled Strength is written to the settings file and read back at the next start.
    panel().strengthSlider.setValue (40.0, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return Probe::settingsFile (*main).getDoubleValue ("enhanceStrength") == 40.0; }, 3000));
    main.reset();
    main = std::make_unique<MainComponent>();
    EXPECT_EQ (panel().strengthSlider.getValue(), 40.0);
}

TEST_F (MainComponentEnhanceTest, EnhanceStrengthAndPutBackAreSingleStepsThatUndoRedoAndTheHistoryWalk)
{
    main->openRecording (recording);
    EXPECT_EQ (rowText(), "Enhance...");
    waitForFindings();
    ASSERT_TRUE (Probe::hum (*main).getFinding().found);
    const auto harmonics = Probe::hum (*main).getFinding().highestHarmonic;

    EXPECT_EQ (rowText(), "Enhance: ready");
    EXPECT_TRUE (panel().enhanceButton.isEnabled());
    EXPECT_EQ (panel().getMusicState(), EnhancePanel::listening);
    EXPECT_TRUE (status().startsWith ("Found ")) << status();
    EXPECT_TRUE (status().contains (" clicks, ")) << status();
    EXPECT_TRUE (status().contains ("hum at 60.0 Hz")) << status();

    const auto steps = main->getHistory().getEntries().size();
    const auto original = Probe::capture (*main);
    const auto detects = Probe::sibilanceDetects (*main);

    // Enhance at 100 %: one step, every tool set from the findings, one message.
    click (panel().enhanceButton);
    ASSERT_EQ (main->getHistory().getEntries().size(), steps + 1);
    EXPECT_EQ (lastStep(), enhanced100);
    auto s = Probe::capture (*main);
    EXPECT_TRUE (s.clean[cleanClicks].On);
    EXPECT_TRUE (s.humOn);
    EXPECT_EQ (s.humFrequency, 1);
    EXPECT_EQ (s.humHarmonics, std::max (harmonics, 1));
    EXPECT_TRUE (s.clean[cleanCompressor].On);
    EXPECT_EQ (s.clean[cleanCompressor].A, 50.0f);
    EXPECT_TRUE (s.loudness.on);
    EXPECT_EQ (s.loudness.integrated, -19.0f);   // one channel
    EXPECT_EQ (s.loudness.truePeak, -1.0f);
    EXPECT_TRUE (Probe::hum (*main).getSettings().on);
    EXPECT_TRUE (status().startsWith ("Turned on: Clicks, Hum, ")) << status();
    EXPECT_TRUE (status().endsWith ("Loudness -19 LUFS. Open any tool to see or change what it does.")) << status();
    EXPECT_EQ (panel().statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xffe7e9eau);
    EXPECT_EQ (rowText(), "Enhance: on");
    EXPECT_TRUE (panel().putBackButton.isEnabled());
    ASSERT_TRUE (Probe::before (*main).has_value());
    EXPECT_TRUE (sameRepairs (*Probe::before (*main), original));
    // De-essing coming on looks for the sibilants properly, once; what it
    // finds (a new Above frequency) lands as a step of its own.
    EXPECT_EQ (Probe::sibilanceDetects (*main) != detects, s.deEssOn);
    const auto detectsAfterFirst = Probe::sibilanceDetects (*main);
    ASSERT_TRUE (pumpUntil ([&] { return ! Probe::sibilanceDetecting (*main); }, analysisTimeoutMs));
    pump (1500);
    const auto settled = main->getHistory().getEntries().size();

    // Strength 40 sets the tools again once it settles, and keeps the first before-state.
    panel().strengthSlider.setValue (40.0, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return lastStep() == enhanced40; }, 3000));
    ASSERT_EQ (main->getHistory().getEntries().size(), settled + 1) << main->getHistory().getDescriptions().joinIntoString (" | ");
    s = Probe::capture (*main);
    EXPECT_EQ (s.clean[cleanCompressor].A, 20.0f);
    EXPECT_EQ (s.clean[cleanEq].A, 28.0f);
    EXPECT_TRUE (s.clean[cleanClicks].On);       // the clean-up side does not follow the Strength
    EXPECT_TRUE (sameRepairs (*Probe::before (*main), original));
    EXPECT_EQ (Probe::sibilanceDetects (*main), detectsAfterFirst);
    const auto at40 = s;

    // Put back: every tool as it was, in one step; the summary shows again.
    click (panel().putBackButton);
    ASSERT_EQ (main->getHistory().getEntries().size(), settled + 2);
    EXPECT_EQ (lastStep(), putBackStep);
    EXPECT_TRUE (sameRepairs (Probe::capture (*main), original));
    EXPECT_FALSE (Probe::hum (*main).getSettings().on);
    EXPECT_FALSE (Probe::before (*main).has_value());
    EXPECT_EQ (rowText(), "Enhance: ready");
    EXPECT_TRUE (status().startsWith ("Found ")) << status();
    EXPECT_EQ (panel().statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xffc5cacfu);
    EXPECT_FALSE (panel().putBackButton.isEnabled());
    Probe::putBack (*main); // nothing applied: nothing happens
    EXPECT_EQ (main->getHistory().getEntries().size(), settled + 2);

    // Ctrl+Z walks back through the steps, Ctrl+Y forward again.
    EXPECT_EQ (main->getHistory().getUndoText(), juce::String ("Undo ") + putBackStep);
    ASSERT_TRUE (press ('z'));
    EXPECT_TRUE (sameRepairs (Probe::capture (*main), at40));
    EXPECT_EQ (main->getHistory().getUndoText(), juce::String ("Undo ") + enhanced40);
    ASSERT_TRUE (press ('z'));
    EXPECT_EQ (Probe::capture (*main).clean[cleanCompressor].A, 50.0f);
    while (main->getHistory().canUndo())
        ASSERT_TRUE (press ('z'));
    EXPECT_TRUE (sameRepairs (Probe::capture (*main), original));
    EXPECT_EQ (main->getHistory().getRedoText(), juce::String ("Redo ") + enhanced100);
    ASSERT_TRUE (press ('y'));
    EXPECT_EQ (Probe::capture (*main).clean[cleanCompressor].A, 50.0f);
    while (main->getHistory().canRedo())
        ASSERT_TRUE (press ('y'));
    EXPECT_TRUE (sameRepairs (Probe::capture (*main), original));

    // The History list names the steps and jumps to one.
    const auto names = main->getHistory().getDescriptions();
    EXPECT_EQ (names[(int) steps], enhanced100);
    EXPECT_EQ (names[(int) settled], enhanced40);
    EXPECT_EQ (names[(int) settled + 1], putBackStep);
    main->menuItemSelected (commandIds::firstHistoryJump + (int) steps, mainMenus::editMenu);
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (Probe::capture (*main).clean[cleanCompressor].A, 50.0f);
    EXPECT_TRUE (Probe::capture (*main).humOn);
}

TEST_F (MainComponentEnhanceTest, EnhancedToolsComeBackFromTheMemoryAndAProject)
{
    openAndListen (recording);
    click (panel().enhanceButton);
    const auto enhanced = Probe::capture (*main);
    ASSERT_TRUE (enhanced.clean[cleanClicks].On);

    Probe::saveMemory (*main);
    EXPECT_TRUE (sameRepairs (Probe::memory (*main).getLastSaved(), enhanced));
    const auto project = data / "show.vl";
    Probe::saveProject (*main, project);
    ASSERT_TRUE (project.existsAsFile());

    // Opening again starts a new history: nothing to put back, no message.
    main->openRecording (dataFile ("speech-48k-mono.wav"));
    EXPECT_FALSE (Probe::before (*main).has_value());
    EXPECT_FALSE (panel().putBackButton.isEnabled());
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
    EXPECT_FALSE (Probe::capture (*main).clean[cleanClicks].On);

    // The project brings Enhance's settings back.
    main->openProject (project);
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getProjectFile() == project
                                         && Probe::hum (*main).getScan() != nullptr && ! Probe::humBusy (*main); },
                            analysisTimeoutMs));
    ASSERT_TRUE (deliverPostedMessages());
    const auto restored = Probe::capture (*main);
    EXPECT_TRUE (restored.clean[cleanClicks].On);
    // Loudness control always starts off, and so do the tools whose repair
    // the sound does not carry; the Detected hum frequency, applied before
    // the new scan is in, is taken as 60 Hz. Everything else comes back.
    auto expected = enhanced;
    expected.loudness.on = false;
    expected.humFrequency = 3;
    for (int n = 0; n < numCleanTools; ++n)
        expected.clean[(std::size_t) n].On = expected.clean[(std::size_t) n].On && toolTabs::cleanToolInDock (n);
    EXPECT_TRUE (sameRepairs (restored, expected));
    EXPECT_EQ (restored.loudness.integrated, -19.0f);
    EXPECT_FALSE (Probe::before (*main).has_value());
}

TEST_F (MainComponentEnhanceTest, SummaryAndMusicStateFollowTheStoredResults)
{
    openAndListen (recording);

    struct Case
    {
        int sibilants;
        bool bleed;
        const char* contains;
        bool hint;
    };
    const Case cases[] = {
        { 1, false, ", 1 loud \"s\", hum at", true },
        { 3, false, ", 3 loud \"s\" sounds, hum at", true },
        { 0, true, "hum at 60.0 Hz, the other speaker leaking in", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.contains);
        Probe::setSibilants (*main, c.sibilants);
        Probe::setBleed (*main, c.bleed);
        Probe::refresh (*main);
        EXPECT_TRUE (status().contains (c.contains)) << status();
        EXPECT_EQ (status().endsWith (" (For bleed, give Bleed the other speaker's track first.)"), c.hint) << status();
    }

    // The room's distance under the voice, from the features' own two levels.
    const auto& f = *main->getCleanupFeatures();
    const auto room = juce::roundToInt (f.loudLevelDb - f.quietLevelDb);
    if (room > 0)
    {
        EXPECT_TRUE (status().contains (", the room " + juce::String (room) + " dB under the voice.")) << status();
    }

    // Music: none found, then found (the music headphones work only then).
    Probe::setMusic (*main, false);
    Probe::refresh (*main);
    EXPECT_EQ (panel().getMusicState(), EnhancePanel::noneFound);
    EXPECT_FALSE (panel().musicListen.isEnabled());
    Probe::setMusic (*main, true);
    Probe::refresh (*main);
    EXPECT_EQ (panel().getMusicState(), EnhancePanel::found);
    EXPECT_TRUE (status().contains ("music under the voice")) << status();

    // Without the clean-up features Enhance waits and does nothing.
    Probe::dropFeatures (*main);
    Probe::refresh (*main);
    EXPECT_EQ (rowText(), "Enhance: listening...");
    EXPECT_EQ (status(), "Listening to the recording...");
    EXPECT_FALSE (panel().enhanceButton.isEnabled());
    const auto steps = main->getHistory().getEntries().size();
    Probe::enhance (*main);
    EXPECT_FALSE (Probe::before (*main).has_value());
    EXPECT_EQ (main->getHistory().getEntries().size(), steps);
}

TEST_F (MainComponentEnhanceTest, TrackHeadphonesExcludeTheOthersAndGoOffWithTheirTab)
{
    openAndListen (recording);
    Probe::setMusic (*main, true);
    Probe::refresh (*main);

    auto& background = panel().backgroundListen;
    auto& music = panel().musicListen;
    click (background);
    EXPECT_EQ (Probe::listenTarget (*main), listenBackground);
    click (music);
    EXPECT_FALSE (background.getToggleState());
    EXPECT_EQ (Probe::listenTarget (*main), listenMusic);
    click (music);
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);

    // Another tool's headphones turn Enhance's off, and the other way round.
    click (background);
    auto& humListen = *dynamic_cast<juce::Button*> (findById (const_cast<HumPanel&> (Probe::hum (*main)), "listen"));
    click (humListen);
    EXPECT_FALSE (background.getToggleState());
    EXPECT_EQ (Probe::listenTarget (*main), listenHum);
    click (background);
    EXPECT_FALSE (Probe::hum (*main).isListening());
    EXPECT_EQ (Probe::listenTarget (*main), listenBackground);

    // Tab 16 is in no list, but closing it turns its headphones off.
    main->openToolTab (toolTabs::enhance, true);
    main->openToolTab (toolTabs::enhance, false);
    EXPECT_FALSE (background.getToggleState());
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);

    // The track levels are what the settings record holds; they never reach the sound.
    panel().backgroundSlider.setValue (30.0, juce::sendNotificationSync);
    EXPECT_EQ (Probe::capture (*main).backgroundLevel, 30.0f);
    EXPECT_EQ (Probe::renderSettings (*main).backgroundGain, 0.0f);
    auto s = Probe::capture (*main);
    s.voiceLevel = 80.0f;
    Probe::apply (*main, s);
    EXPECT_EQ (panel().voiceSlider.getValue(), 80.0);
    EXPECT_EQ (Probe::renderSettings (*main).voiceGain, 1.0f);
}

TEST_F (MainComponentEnhanceTest, ManyChannelsGetTheStereoTarget)
{
    // The speech on six channels: "two or more channels" for the loudness target.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (dataFile ("speech-48k-mono.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> speech (1, (int) reader->lengthInSamples);
    reader->read (&speech, 0, speech.getNumSamples(), 0, true, false);
    const auto sixChannels = data / "six.wav";
    writeWav (sixChannels, 48000.0, 6, 24, speech.getNumSamples(),
              [&] (int, std::int64_t i) { return speech.getSample (0, (int) i) * 0.5f; });

    main->openRecording (sixChannels);
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getCleanupFeatures() != nullptr; }, analysisTimeoutMs));
    click (panel().enhanceButton);
    EXPECT_EQ (lastStep(), enhanced100);
    EXPECT_TRUE (Probe::capture (*main).loudness.on);
    EXPECT_EQ (Probe::capture (*main).loudness.integrated, -16.0f);
    EXPECT_TRUE (status().contains ("Loudness -16 LUFS.")) << status();
}

TEST_F (MainComponentEnhanceTest, AnExportAfterEnhanceHasNoClicksLessHumAndTheLoudnessTarget)
{
    openAndListen (recording);

    // The Pauses off, so that the export keeps the recording's timeline.
    click (controlIn (*main, "pausesSwitch"));
    ASSERT_TRUE (Probe::capture (*main).bypass);

    click (panel().enhanceButton);
    ASSERT_EQ (lastStep(), enhanced100);
    ASSERT_TRUE (status().startsWith ("Turned on: Clicks, Hum, ")) << status();

    // Export once the hum track and the loudness checks are in ("One moment" until then),
    // and wait for the report.
    const auto out = data / "enhanced.wav";
    const auto alertNamed = [] (const juce::String& prefix)
    {
        return currentAlert() != nullptr && currentAlert()->getName().startsWith (prefix);
    };
    for (int attempt = 0; attempt < 20 && ! out.existsAsFile(); ++attempt)
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! Probe::humBusy (*main) && ! Probe::loudnessBusy (*main); }, analysisTimeoutMs));
        Probe::exportTo (*main, out);
        ASSERT_TRUE (pumpUntil ([&] { return alertNamed ("One moment") || alertNamed ("Saved") || alertNamed ("Export failed"); },
                                120000));
        if (alertNamed ("One moment"))
        {
            dismissAlerts();
            pump (500);
        }
    }
    ASSERT_TRUE (alertNamed ("Saved and checked")) << currentAlert()->getName();
    dismissAlerts();
    ASSERT_TRUE (out.existsAsFile());

    // numpy: the clicks gone, the 60 Hz hum in the quiet stretches of the clean speech.
    const auto measured = numbersIn (runPython (R"(
import sys
import numpy as np
from scipy.io import wavfile

def read(path):
    rate, x = wavfile.read(path)
    scale = {np.dtype(np.int16): 2.0 ** 15, np.dtype(np.int32): 2.0 ** 31}.get(x.dtype, 1.0)
    x = x.astype(np.float64) / scale
    return x[:, 0] if x.ndim > 1 else x

clean, original, export = read(sys.argv[1]), read(sys.argv[2]), read(sys.argv[3])
n = min(len(clean), len(original), len(export))
print(len(original) - len(export))

def spike(x, p):
    d = np.abs(x[2:] - 0.5 * (x[1:-1] + x[:-2]))
    around = np.concatenate([d[p - 481:p - 4], d[p + 2:p + 479]])
    return d[p - 1] / around.max()

clicks = [96000, 264000]
print(' '.join('%.3f %.3f' % (spike(original, p), spike(export, p)) for p in clicks))

w = 4800
starts = [s for s in range(0, n - w, w) if all(abs(s + w // 2 - p) > w for p in clicks)]
rms = np.array([np.sqrt(np.mean(clean[s:s + w] ** 2)) for s in starts])
quiet = [s for s, r in zip(starts, rms) if r <= np.percentile(rms, 20)]
t = np.arange(w) / 48000.0
basis = np.stack([np.sin(2 * np.pi * 60 * t), np.cos(2 * np.pi * 60 * t), np.ones(w)], axis=1)
def hum(x):
    return sum(np.sum(np.linalg.lstsq(basis, x[s:s + w], rcond=None)[0][:2] ** 2) for s in quiet)
print('%.2f' % (10 * np.log10(hum(original) / hum(export))))
)", { dataFile ("speech-48k-mono.wav").getFullPathName(), recording.getFullPathName(), out.getFullPathName() }));
    ASSERT_EQ (measured.size(), 6u) << "python3 with numpy and scipy is needed (scripts/setup.sh)";
    EXPECT_EQ (measured[0], 0.0);                 // the same length: nothing cut
    EXPECT_GT (measured[1], 10.0);                // the spikes stand out of the original...
    EXPECT_LT (measured[2], 2.0);                 // ...and not out of the export
    EXPECT_GT (measured[3], 10.0);
    EXPECT_LT (measured[4], 2.0);
    EXPECT_GE (measured[5], 20.0);                // 60 Hz down by at least 20 dB where nobody talks

    // libebur128: the mono target Enhance set.
    const auto reference = runProgram ({ juce::String (VELLORA_BINARY_DIR) + "/tests/vellora_loudness_reference",
                                         out.getFullPathName() });
    ASSERT_TRUE (reference.startsWith ("integrated=")) << reference;
    EXPECT_NEAR (reference.fromFirstOccurrenceOf ("integrated=", false, false).getDoubleValue(), -19.0, 0.1) << reference;
}
