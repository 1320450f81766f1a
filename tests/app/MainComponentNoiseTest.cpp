// The noise reduction and the EQ fixes in the main window, in process, on the
// speech test recording (words peaking near -12 dBFS, room noise about 60 dB
// under them): their rows and panels in the dock, the switch and
// the Reduction as undo steps kept in the recording's memory and the
// settings file, the export report's line, and the Noise headphones, which
// play the pauses alone: as recorded while the tool is off, cleaned while on.

#include "app/MainComponent.h"
#include "MainComponentFixture.h"
#include "model/RecordingMemory.h"
#include "render/EditedAudioSource.h"
#include "render/RecordingFormats.h"
#include "render/RecordingReader.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>

//==============================================================================
/** Reaches the clean tools and the playback of the main window. */
struct MainComponentNoiseProbe
{
    static CleanupPanel& panel (MainComponent& m, int id) { return m.cleanSlots[(std::size_t) id]->panel; }
    static MainComponent::ToolRow& row (MainComponent& m, int id) { return m.cleanSlots[(std::size_t) id]->row; }
    static ListenTarget listenTarget (MainComponent& m) { return m.getListenTarget(); }
    static juce::String status (MainComponent& m) { return m.statusLabel.getText(); }
    static bool exportActive (MainComponent& m, int id) { return m.isCleanToolActive (id); }
    static juce::String exportLine (MainComponent& m, int id) { return m.getCleanToolDockStatus (id); }

    /** The render settings an export would take now. */
    static RenderSettings exportSnapshot (MainComponent& m) { return m.buildRenderSettings(); }

    /** The plan of the source that plays now. */
    static EditPlan playingPlan (MainComponent& m)
    {
        const auto* source = m.transportSwitch.getActiveSource();
        return source != nullptr ? source->getPlan() : EditPlan {};
    }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentNoiseProbe;

constexpr int cleanupTimeoutMs = 60000;
constexpr double rate = 48000.0;
constexpr int frameLength = 480; // 10 ms

double toDb (double power) { return 10.0 * std::log10 (power + 1e-30); }

struct MainComponentNoiseTest : MainComponentToolTest<Probe>
{
    juce::File recording = files / "talk in a room.wav";
    juce::AudioFormatManager formats;

    MainComponentNoiseTest()
    {
        main = std::make_unique<MainComponent>();
        registerRecordingFormats (formats);
    }

    CleanupPanel& panel (int id) { return Probe::panel (*main, id); }
    MainComponent::ToolRow& row (int id) { return Probe::row (*main, id); }

    void openAndWait()
    {
        ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (recording));
        main->openRecording (recording);
        ASSERT_TRUE (pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, cleanupTimeoutMs));
        pump (50);
    }

    /** Opens a clean tool's tab the way the user does: the Tools tab, then its row. */
    void openTab (int id)
    {
        if (! main->isDockOpen())
            click (controlIn (*main, "toolsTab"));
        click (row (id));
        ASSERT_EQ (main->getFrontTab(), toolTabs::firstCleanTool + id);
        ASSERT_TRUE (panel (id).isVisible());
    }

    juce::String memoryText() { return RecordingMemory::fileFor (recording, data.get()).loadFileAsString(); }

    /** What the playing source's plan and the current render settings play,
        rendered whole through a source of their own (the window's source is
        its transport's to pull).
    */
    std::vector<float> renderPlaying() { return renderPlaying (main->getPlaybackSettings()); }

    /** The playing source's plan rendered through other render settings. */
    std::vector<float> renderPlaying (const RenderSettings& settings)
    {
        const auto plan = Probe::playingPlan (*main);
        EditedAudioSource source (openRecordingFile (formats, recording),
                                  plan, settings, Probe::listenTarget (*main));
        constexpr int block = 4096;
        source.prepareToPlay (block, rate);
        source.setNextReadPosition (0);
        juce::AudioBuffer<float> buffer (2, block);
        std::vector<float> out;
        for (std::int64_t at = 0; at < plan.outputLength; at += block)
        {
            const auto n = (int) std::min<std::int64_t> (block, plan.outputLength - at);
            buffer.clear();
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }
};

/** The recording's samples, read straight from the file. */
std::vector<float> readRecording (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    return { audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples() };
}

double powerOf (const float* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return n > 0 ? sum / (double) n : 0.0;
}
} // namespace

TEST_F (MainComponentNoiseTest, NoiseIsLearnedAndSwitchedAndSetAsUndoStepsKeptWhereTheyBelong)
{
    EXPECT_EQ (row (cleanNoise).getButtonText(), "Noise...");
    openAndWait();

    // The Noise row and panel say what was learned: the level of the room
    // noise alone, as in the first 0.45 s.
    EXPECT_EQ (row (cleanNoise).getButtonText(), "Noise: off");
    EXPECT_TRUE (row (cleanNoise).getTooltip().startsWith ("Noise not reduced. Find the steady background noise"))
        << row (cleanNoise).getTooltip();
    openTab (cleanNoise);
    EXPECT_EQ (control (cleanNoise, "switch").getButtonText(), "Reduce noise");
    const auto status = control<juce::Label> (cleanNoise, "toolStatus").getText();
    EXPECT_TRUE (status.startsWith ("Room noise learned: about -")) << status;
    const auto recorded = readRecording (recording);
    const auto roomDb = toDb (powerOf (recorded.data(), (std::size_t) (0.45 * rate)));
    EXPECT_NEAR (status.fromFirstOccurrenceOf ("about ", false, false).getIntValue(), roomDb, 2.0) << status;
    EXPECT_FALSE (Probe::exportActive (*main, cleanNoise));

    // "Reduce noise": heard, in the row, the report and the recording's memory.
    click (control (cleanNoise, "switch"));
    EXPECT_TRUE (main->getPlaybackSettings().clean[cleanNoise].On);
    EXPECT_TRUE (noiseReverbSettingsFor (main->getPlaybackSettings(), listenNone).noiseOn);
    EXPECT_EQ (row (cleanNoise).getButtonText(), "Noise: on");
    EXPECT_EQ (row (cleanNoise).findColour (juce::TextButton::textColourOffId).getARGB(), 0xffb1b9f9u);
    EXPECT_TRUE (Probe::exportActive (*main, cleanNoise));
    EXPECT_EQ (Probe::exportLine (*main, cleanNoise), "Reducing noise by up to 10.0 dB");
    ASSERT_TRUE (pumpUntil ([&] { return lastStep() == "Reduce noise on"; })) << lastStep();
    EXPECT_TRUE (pumpUntil ([&] { return memoryText().contains ("cleannoiseOn=\"1\""); })) << memoryText();

    // The Reduction: an undo step of its own, kept for the recording and for the program.
    control<juce::Slider> (cleanNoise, "reduction").setValue (12.5, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return lastStep() == juce::CharPointer_UTF8 ("Noise reduction 10.0 \xe2\x86\x92 12.5 dB"); })) << lastStep();
    EXPECT_EQ (Probe::exportLine (*main, cleanNoise), "Reducing noise by up to 12.5 dB");
    EXPECT_TRUE (pumpUntil ([&] { return main->getPlaybackSettings().clean[cleanNoise].A == 12.5f; }));
    EXPECT_EQ (main->getSettingsFile().getDoubleValue ("cleannoiseA"), 12.5);
    EXPECT_FALSE (main->getSettingsFile().containsKey ("cleannoiseOn")) << "the switch is the recording's";
    EXPECT_TRUE (pumpUntil ([&] { return memoryText().contains ("cleannoiseA=\"12.5\""); })) << memoryText();

    // Ctrl+Z takes the Reduction back, then the switch.
    EXPECT_TRUE (main->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (panel (cleanNoise).getSettings().A, 10.0f);
    EXPECT_TRUE (main->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (panel (cleanNoise).getSettings().On);
    EXPECT_FALSE (main->getPlaybackSettings().clean[cleanNoise].On);
    EXPECT_EQ (row (cleanNoise).getButtonText(), "Noise: off");
    EXPECT_FALSE (Probe::exportActive (*main, cleanNoise));

    // A new window starts from the stored Reduction, switched off.
    main.reset();
    main = std::make_unique<MainComponent>();
    EXPECT_EQ (panel (cleanNoise).getSettings().A, 12.5f);
    EXPECT_FALSE (panel (cleanNoise).getSettings().On);
}

TEST_F (MainComponentNoiseTest, TheEqFixesOfAMuddyVoiceAreAppliedFromTheirPanel)
{
    // The speech with its low mids 9 dB up, by sox.
    const auto muddy = files / "muddy talk.wav";
    ASSERT_TRUE (dataFile ("speech-48k-mono.wav").copyFileTo (recording));
    runProgram ({ "sox", recording.getFullPathName(), "-b", "24", muddy.getFullPathName(), "equalizer", "350", "0.8q", "+9" });
    ASSERT_TRUE (muddy.existsAsFile());
    recording = muddy;
    EXPECT_EQ (row (cleanMush).getButtonText(), "EQ...");
    main->openRecording (recording);
    ASSERT_TRUE (pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, cleanupTimeoutMs));
    pump (50);

    // The EQ's panel holds its view, switched by "Apply the EQ", and has found the mud.
    EXPECT_EQ (row (cleanMush).getButtonText(), "EQ: off");
    openTab (cleanMush);
    ASSERT_NE (panel (cleanMush).getView(), nullptr);
    EXPECT_TRUE (panel (cleanMush).getView()->isVisible());
    EXPECT_EQ (control (cleanMush, "switch").getButtonText(), "Apply the EQ");
    const auto status = control<juce::Label> (cleanMush, "toolStatus").getText();
    EXPECT_TRUE (status.contains (" dB past muddy, most near ")) << status;
    EXPECT_TRUE (row (cleanMush).getTooltip().startsWith ("EQ not applied. ")) << row (cleanMush).getTooltip();
    EXPECT_FALSE (Probe::exportActive (*main, cleanMush));

    // The fixes recommended for this voice (it starts out set by hand, to
    // nothing), then "Apply the EQ": heard, an undo step, in the memory, the
    // row and the report.
    click (control (cleanMush, "recommended"));
    EXPECT_FALSE (panel (cleanMush).getSettings().Manual);
    click (control (cleanMush, "switch"));
    EXPECT_TRUE (main->getPlaybackSettings().eqFixesActive());
    EXPECT_FALSE (eqSettingsFor (main->getPlaybackSettings(), listenNone).fixBands.empty());
    ASSERT_TRUE (pumpUntil ([&] { return lastStep() == "Apply the EQ on"; })) << lastStep();
    EXPECT_TRUE (pumpUntil ([&] { return memoryText().contains ("cleanmushOn=\"1\""); })) << memoryText();
    EXPECT_EQ (row (cleanMush).getButtonText(), "EQ: on");
    EXPECT_TRUE (Probe::exportActive (*main, cleanMush));
    EXPECT_EQ (Probe::exportLine (*main, cleanMush), "EQ applied, 100 %");
}

TEST_F (MainComponentNoiseTest, TheHeadphonesPlayOnlyThePausesAsRecordedThenCleaned)
{
    openAndWait();
    openTab (cleanNoise);
    const auto recorded = readRecording (recording);
    const auto notListening = Probe::playingPlan (*main);

    click (control (cleanNoise, "listen"));
    ASSERT_EQ (Probe::listenTarget (*main), listenNoise);
    EXPECT_TRUE (Probe::status (*main).startsWith ("Hearing only the noise being removed")) << Probe::status (*main);

    // Every stretch played comes from between the words: the recording's
    // loudest 10 ms frame in it is more than 30 dB under the words' peak.
    const auto plan = Probe::playingPlan (*main);
    ASSERT_FALSE (plan.sections.empty());
    double loudestFrame = 0.0;
    for (std::size_t k = 0; k + frameLength <= recorded.size(); k += frameLength)
        loudestFrame = std::max (loudestFrame, powerOf (recorded.data() + k, frameLength));
    std::int64_t played = 0;
    for (const auto& section : plan.sections)
    {
        for (std::int64_t k = 0; k + frameLength <= section.length; k += frameLength)
            EXPECT_LT (toDb (powerOf (recorded.data() + section.sourceStart + k, frameLength)), toDb (loudestFrame) - 30.0)
                << "a word at " << (double) (section.sourceStart + k) / rate << " s";
        played += section.length;
    }
    // The pauses between the phrases and the room tone at both ends alone last 5 s.
    EXPECT_GT ((double) played / rate, 4.0);
    EXPECT_LT ((double) played, 0.6 * (double) recorded.size());

    // Away from the ends of each stretch (where the weights rise and the
    // stretches join), off plays the recording as it is, and on the noise
    // comes down by the Reduction, 10 dB.
    const auto margin = (std::int64_t) (0.12 * rate);
    const auto off = renderPlaying();
    ASSERT_EQ ((std::int64_t) off.size(), plan.outputLength);
    click (control (cleanNoise, "switch"));
    ASSERT_EQ (Probe::listenTarget (*main), listenNoise);
    EXPECT_EQ (Probe::playingPlan (*main), plan);
    const auto on = renderPlaying();
    ASSERT_EQ (on.size(), off.size());

    double offPower = 0.0, onPower = 0.0;
    std::int64_t inner = 0;
    for (const auto& section : plan.sections)
    {
        for (auto k = margin; k < section.length - margin; ++k)
        {
            const auto at = (std::size_t) (section.outputStart + k);
            ASSERT_NEAR (off[at], recorded[(std::size_t) (section.sourceStart + k)], 1e-6f)
                << (double) (section.sourceStart + k) / rate << " s";
            offPower += (double) off[at] * off[at];
            onPower += (double) on[at] * on[at];
            ++inner;
        }
    }
    ASSERT_GT ((double) inner / rate, 2.0);
    EXPECT_NEAR (toDb (onPower) - toDb (offPower), -10.0, 0.5);

    // Headphones off: what was played before.
    click (control (cleanNoise, "listen"));
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);
    EXPECT_EQ (Probe::playingPlan (*main).outputLength, notListening.outputLength);
}

TEST_F (MainComponentNoiseTest, WhatPlaysFollowsTheThresholdThatDecidesThePausesWhileNoiseIsOn)
{
    // The recording as it is (no edit to follow), cleaned: only the speech
    // mask ties what plays to the threshold.
    openAndWait();
    openTab (cleanNoise);
    click (control (cleanNoise, "switch"));
    click (*dynamic_cast<juce::Button*> (findById (*main, "original")));
    ASSERT_TRUE (pumpUntil ([&] { return main->getPlaybackSettings().clean[cleanNoise].On; }));
    ASSERT_EQ (Probe::playingPlan (*main).outputLength, (std::int64_t) readRecording (recording).size());
    const auto before = renderPlaying();

    // A higher threshold makes the quiet ends of the words pauses, where the
    // noise reduction goes all the way to its floor: an export now sounds different.
    auto* threshold = dynamic_cast<juce::Slider*> (findById (*main, "threshold"));
    ASSERT_NE (threshold, nullptr);
    threshold->setValue (threshold->getValue() + 15.0, juce::sendNotificationSync);
    const auto exported = renderPlaying (Probe::exportSnapshot (*main));
    ASSERT_EQ (exported.size(), before.size());
    float change = 0.0f;
    for (std::size_t i = 0; i < before.size(); ++i)
        change = std::max (change, std::abs (exported[i] - before[i]));
    ASSERT_GT (change, 1e-4f);

    // Playback catches up once things are quiet, and then plays what the export writes.
    pumpUntil ([&] { return main->getPlaybackSettings().speechMask == Probe::exportSnapshot (*main).speechMask; }, 5000);
    EXPECT_TRUE (renderPlaying() == exported) << "playback kept the pauses of the earlier threshold";
}
