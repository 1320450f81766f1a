// Speaker bleed in the main window, in process, on a two-microphone
// conversation made by sox (A talks from 0 s and 30 s, B from 15 s and 45 s,
// 14 s each; A hears B 50 ms late at -20 dB): two dropped
// files compared in the background, the leak and its stretches on the panel,
// the row, the waveform and the render settings, the automatic threshold
// lifted above the leak, the switch and the sensitivity as undo steps and in
// the recording's memory and a project, the other track found by its name or
// refused as the recording itself, the job's results (stale ones dropped),
// the headphones and "Play only these", and stepping through the stretches.

#include "analysis/AutoThreshold.h"
#include "analysis/BleedMap.h"
#include "analysis/BleedProfile.h"
#include "app/MainComponent.h"
#include "jobs/JobResultMessage.h"
#include "MainComponentFixture.h"
#include "model/RecordingMemory.h"
#include "support/ReferenceTools.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>

//==============================================================================
/** Reaches the bleed state of the main window and posts job results as the job does. */
struct MainComponentBleedProbe
{
    static BleedPanel& panel (MainComponent& m) { return m.bleedPanel; }
    static MainComponent::ToolRow& row (MainComponent& m) { return m.bleedRow; }
    static std::shared_ptr<const vellora::BleedProfile> profile (MainComponent& m) { return m.bleedProfile; }
    static std::shared_ptr<const vellora::BleedMap> map (MainComponent& m) { return m.bleedMap; }
    static bool comparing (MainComponent& m) { return m.bleedJob.isRunning(); }
    static std::int32_t generation (MainComponent& m) { return m.bleedJob.getGeneration(); }
    static RenderSettings renderSettings (MainComponent& m) { return m.buildRenderSettings(); }
    static ListenTarget listenTarget (MainComponent& m) { return m.getListenTarget(); }
    static std::vector<Interval> playOnlyMarks (MainComponent& m) { return m.getPlayOnlyMarks(); }
    static bool exportHasMarks (MainComponent& m) { return m.bleedHasMarks(); }
    static juce::String exportLine (MainComponent& m) { return m.getBleedDockStatus(); }
    static SessionSettings capture (MainComponent& m) { return m.captureSettings(); }
    static float threshold (MainComponent& m) { return (float) m.thresholdSlider.getValue(); }
    static bool autoThreshold (MainComponent& m) { return m.autoThreshold; }
    static void setThreshold (MainComponent& m, float db) { m.thresholdSlider.setValue (db, juce::sendNotificationSync); }
    static void stopTimer (MainComponent& m) { m.stopTimer(); }
    static void timerTick (MainComponent& m) { m.timerCallback(); }
    static void commitHistory (MainComponent& m)
    {
        // The first check sees the change, the second records it.
        m.history.commitHistory (UndoHistory::forcedCheck);
        m.history.commitHistory (UndoHistory::forcedCheck);
    }
    static void seek (MainComponent& m, std::int64_t position) { m.seekTo (position); }
    static std::int64_t stopPosition (MainComponent& m) { return m.transportCommands.getStopPosition(); }
    static void stopPlayback (MainComponent& m) { m.stopPlayback(); }
    static void setOtherTrack (MainComponent& m, const juce::File& f) { m.setOtherTrack (f); }
    static void otherTrackChosen (MainComponent& m, const juce::File& f) { m.otherTrackChosen (f); }
    static void saveMemory (MainComponent& m)
    {
        m.memory.save();
        m.memory.waitForWrites();
    }
    static void saveProject (MainComponent& m, const juce::File& f)
    {
        m.project.saveAsChosen (f, m.currentFile.getFullPathName());
    }

    static void post (MainComponent& m, std::int32_t generation, std::shared_ptr<const vellora::BleedProfile> profile,
                      juce::String error)
    {
        postJobResult (juce::Component::SafePointer<MainComponent> (&m), &MainComponent::bleedJob, generation,
                       MainComponent::BleedResult { std::move (profile), std::move (error) },
                       &MainComponent::applyBleedResult);
    }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentBleedProbe;

constexpr double rate = 48000.0;

/** The conversation, made once: A ("talk a.wav", this speaker) and B. */
struct Conversation
{
    TempFolder folder;
    juce::File a = folder / "talk a.wav", b = folder / "talk b.wav";

    Conversation()
    {
        runProgram ({ "bash", juce::String (VELLORA_SOURCE_DIR) + "/tests/support/make-bleed-fixture.sh",
                      dataFile ("speech-48k-mono.wav").getFullPathName(), a.getFullPathName(), b.getFullPathName() });
    }

    static const Conversation& get()
    {
        static const Conversation conversation;
        return conversation;
    }
};

struct MainComponentBleedTest : MainComponentToolTest<Probe>
{
    const Conversation& talk = Conversation::get();

    MainComponentBleedTest() { main = std::make_unique<MainComponent>(); }

    juce::String report() { return control<juce::Label> ("bleedReport").getText(); }

    /** Drops both tracks on the window and waits for the comparison. */
    void dropBoth()
    {
        ASSERT_TRUE (talk.a.existsAsFile() && talk.b.existsAsFile()) << "sox is needed (scripts/setup.sh)";
        main->filesDropped ({ talk.a.getFullPathName(), talk.b.getFullPathName() }, 0, 0);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
        ASSERT_TRUE (pumpUntil ([&] { return Probe::profile (*main) != nullptr; }, analysisTimeoutMs)) << report();
    }

    /** Opens A and waits for its first analysis, with no other track. */
    void openAlone()
    {
        openAndAnalyse (talk.a);
        ASSERT_EQ (main->getOtherTrack(), juce::File());
    }
};
} // namespace

TEST_F (MainComponentBleedTest, TwoDroppedTracksAreComparedAndTheLeakMarked)
{
    EXPECT_EQ (Probe::row (*main).getButtonText(), "Bleed...");
    dropBoth();
    EXPECT_EQ (main->getOtherTrack(), talk.b);

    // The leak as the conversation was made: 50 ms late, 20 dB down.
    const auto profile = Probe::profile (*main);
    ASSERT_TRUE (profile->valid);
    EXPECT_NEAR (profile->delaySeconds, 0.05, 0.01);
    EXPECT_NEAR (profile->leakDb, -20.0, 2.0);
    EXPECT_TRUE (report().startsWith ("They leak in about ")) << report();
    EXPECT_TRUE (report().contains (" s later than in their track.\nFound ")) << report();

    const auto map = Probe::map (*main);
    ASSERT_NE (map, nullptr);
    const auto n = (int) map->stretches.size();
    juce::String listed;
    for (const auto& [start, end] : map->stretches)
        listed << juce::String ((double) start / rate, 2) << "-" << juce::String ((double) end / rate, 2) << " ";
    ASSERT_GE (n, 2) << "a stretch in each of B's turns at the least: " << listed;
    EXPECT_EQ (map->samplesPerFrame, main->getLevelAnalysis().blockSize);
    for (const auto& [start, end] : map->stretches)
    {
        // A talks from 0 s and from 30 s for 14 s; B's turns, and the leak, lie between.
        const auto from = (double) start / rate, to = (double) end / rate;
        const auto turn = std::floor (from / 30.0) * 30.0;
        EXPECT_TRUE (from >= turn + 14.0 && to <= turn + 30.0) << listed;
    }

    EXPECT_EQ (Probe::row (*main).getButtonText(), "Bleed: " + juce::String (n) + " found");
    EXPECT_EQ (Probe::row (*main).findColour (juce::TextButton::textColourOffId).getARGB(), 0xfff6b99au);
    EXPECT_EQ (Probe::row (*main).getTooltip(),
               "Found " + juce::String (n) + " stretches of talk b.wav leaking in, not removed. Click to compare with "
               "the other speaker's track, see where they leak into this one, and mute it.");

    // Off: the snapshot carries the map, the sound is untouched, the levels too.
    auto settings = Probe::renderSettings (*main);
    EXPECT_EQ (settings.bleedMap, map);
    EXPECT_FALSE (settings.bleed.on);
    EXPECT_FALSE (settings.changesAudio());
    EXPECT_EQ (main->getEdit().activeBlockLevels(), main->getLevelAnalysis().levels);

    // The marks show along the top while the Bleed tab is in front.
    EXPECT_TRUE (main->getWaveformView().getBleedMarks().empty());
    main->openToolTab (toolTabs::bleed, true);
    EXPECT_EQ (main->getWaveformView().getBleedMarks().size(), (size_t) n);
    main->openToolTab (toolTabs::loudness, true);
    EXPECT_TRUE (main->getWaveformView().getBleedMarks().empty());
    main->openToolTab (toolTabs::bleed, true);

    // Remove bleed: muted in the snapshot; the blocks inside the stretches are silence for the pauses.
    click ("removeBleed");
    settings = Probe::renderSettings (*main);
    EXPECT_TRUE (settings.bleed.on);
    EXPECT_TRUE (settings.changesAudio());
    EXPECT_EQ (Probe::row (*main).getButtonText(), "Bleed: muting " + juce::String (n));
    EXPECT_EQ (Probe::row (*main).findColour (juce::TextButton::textColourOffId).getARGB(), 0xffb1b9f9u);
    EXPECT_EQ (Probe::exportLine (*main), "Muting " + juce::String (n) + " stretches of talk b.wav leaking in");
    const auto& active = main->getEdit().activeBlockLevels();
    const auto block = main->getLevelAnalysis().blockSize;
    const auto [first, last] = map->stretches.front();
    const auto inside = (size_t) ((first + block - 1) / block);
    ASSERT_LT (inside, active.size());
    EXPECT_EQ (active[inside], -200.0f);
    EXPECT_EQ (active[inside - 1], main->getLevelAnalysis().levels[inside - 1]);

    // A sensitivity that makes the same map keeps its object; another makes a new one.
    control<juce::Slider> ("sensitivity").setValue (50.0, juce::sendNotificationSync);
    EXPECT_EQ (Probe::map (*main), map);
    control<juce::Slider> ("sensitivity").setValue (100.0, juce::sendNotificationSync);
    EXPECT_NE (Probe::map (*main), map);
    EXPECT_EQ (main->getSettingsFile().getDoubleValue ("bleedSensitivity"), 100.0);
}

TEST_F (MainComponentBleedTest, AMeasuredLeakLiftsTheAutomaticThresholdOnce)
{
    // Three clear populations of block level: this speaker near -10 dBFS, a
    // quieter voice near -35 and the room near -70.
    const auto file = data / "three levels.wav";
    writeWav (file, rate, 1, 24, (std::int64_t) (30 * rate), [] (int, std::int64_t i)
    {
        const auto t = (double) i / rate, phase = std::fmod (t, 1.0);
        const auto amplitude = phase < 0.4 ? 0.316 : phase < 0.7 ? 0.0178 : 0.0;
        const auto noise = 0.0003 * ((double) ((std::uint32_t) i * 2654435761u % 1000u) / 500.0 - 1.0);
        return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 500.0 * t) + noise);
    });

    // A found leak, which marks nothing here.
    const auto leakFound = [&]
    {
        const auto blocks = main->getLevelAnalysis().levels.size();
        auto profile = std::make_shared<vellora::BleedProfile>();
        profile->valid = true;
        profile->ownMarginDb.assign (blocks, 99.0f);
        profile->leakAboveFloorDb.assign (blocks, -99.0f);
        profile->bandMarginDb.assign (blocks, 99.0f);
        Probe::post (*main, Probe::generation (*main), profile, {});
        ASSERT_TRUE (deliverPostedMessages());
    };
    const auto openAndWait = [&]
    {
        main->openRecording (file);
        ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed(); }, analysisTimeoutMs));
        Probe::stopTimer (*main);
    };
    const auto& entries = [&]() -> const std::vector<HistoryEntry>& { return main->getHistory().getEntries(); };

    openAndWait();
    const auto& levels = main->getLevelAnalysis().levels;
    const auto percentiles = pickThresholdFromPercentiles (levels), valley = pickAutoThreshold (levels);
    ASSERT_GE (std::abs (valley - percentiles), 0.5f) << "the recording should have a valley to find";
    EXPECT_NEAR (Probe::threshold (*main), percentiles, 0.05f) << "no leak measured yet";

    // Nothing changed yet: the opening's step says where the threshold went.
    leakFound();
    EXPECT_NEAR (Probe::threshold (*main), valley, 0.05f);
    EXPECT_TRUE (Probe::autoThreshold (*main));
    ASSERT_EQ (entries().size(), 1u);
    EXPECT_EQ (entries().front().description, "Opened three levels.wav (auto threshold "
                                                  + juce::String (Probe::threshold (*main), 1) + " dB, above the bleed)");

    // Already above the leak: a second result changes nothing.
    leakFound();
    EXPECT_EQ (entries().size(), 1u);

    // Moved by hand, the threshold is the user's: a later result leaves it alone.
    Probe::setThreshold (*main, -30.0f);
    Probe::timerTick (*main);
    EXPECT_FALSE (Probe::autoThreshold (*main));
    leakFound();
    EXPECT_EQ (Probe::threshold (*main), -30.0f);

    // After a change of the user's the opening's step stays as it was; the move is a step of its own.
    openAndWait();
    ASSERT_EQ (entries().size(), 1u);
    control<juce::Slider> ("sensitivity").setValue (30.0, juce::sendNotificationSync);
    Probe::commitHistory (*main);
    ASSERT_EQ (entries().size(), 2u);
    leakFound();
    EXPECT_NEAR (Probe::threshold (*main), valley, 0.05f);
    EXPECT_FALSE (entries().front().description.contains ("above the bleed")) << entries().front().description;
}

TEST_F (MainComponentBleedTest, SwitchAndSensitivityAreUndoStepsAndRemembered)
{
    dropBoth();
    click ("removeBleed");
    EXPECT_EQ (nextStep(), juce::String ("Bleed removal on"));
    control<juce::Slider> ("sensitivity").setValue (70.0, juce::sendNotificationSync);
    EXPECT_EQ (nextStep(), "Bleed sensitivity 50" + arrow + "70 %");

    // The recording's memory and a project keep the switch, the sensitivity and the other track.
    Probe::saveMemory (*main);
    const auto memory = RecordingMemory::currentFileFor (talk.a, data.get()).loadFileAsString();
    EXPECT_TRUE (memory.contains ("bleedOn=\"1\"")) << memory;
    EXPECT_TRUE (memory.contains ("bleedSensitivity=\"70")) << memory;
    EXPECT_TRUE (memory.contains ("bleedOther=\"" + talk.b.getFullPathName() + "\"")) << memory;
    const auto project = data / "show.vl";
    Probe::saveProject (*main, project);
    const auto projectText = project.loadFileAsString();
    EXPECT_TRUE (projectText.contains ("bleedOn=\"1\"")) << projectText;
    EXPECT_TRUE (projectText.contains ("bleedOther=\"" + talk.b.getFullPathName() + "\"")) << projectText;

    undo();
    EXPECT_EQ (panel().getSettings().sensitivity, 50.0f);
    undo();
    EXPECT_FALSE (panel().getSettings().on);
    EXPECT_FALSE (Probe::renderSettings (*main).bleed.on);
    EXPECT_EQ (main->getEdit().activeBlockLevels(), main->getLevelAnalysis().levels);

    // The project brings the other track and the settings back.
    main->openRecording (dataFile ("speech-48k-mono.wav"));
    EXPECT_EQ (main->getOtherTrack(), juce::File());
    main->openProject (project);
    ASSERT_TRUE (pumpUntil ([&] { return main->isAnalysed() && main->getProjectFile() == project; }, analysisTimeoutMs));
    EXPECT_EQ (main->getOtherTrack(), talk.b);
    ASSERT_TRUE (pumpUntil ([&] { return Probe::map (*main) != nullptr; }, analysisTimeoutMs));
    EXPECT_TRUE (panel().getSettings().on);
    EXPECT_EQ (panel().getSettings().sensitivity, 70.0f);
}

TEST_F (MainComponentBleedTest, ATrackChosenByHandIsBackAfterTheWindowClosesAndOpensAgain)
{
    // Chosen with "Choose..." or dropped with the recording, with nothing else changed.
    for (const bool dropped : { false, true })
    {
        SCOPED_TRACE (dropped ? "dropped with the recording" : "chosen");
        RecordingMemory::currentFileFor (talk.a, data.get()).deleteFile();
        main.reset();
        main = std::make_unique<MainComponent>();
        if (dropped)
            dropBoth();
        else
        {
            openAlone();
            Probe::otherTrackChosen (*main, talk.b);
        }
        ASSERT_EQ (main->getOtherTrack(), talk.b);

        main.reset();
        main = std::make_unique<MainComponent>();
        openAndAnalyse (talk.a);
        EXPECT_EQ (main->getOtherTrack(), talk.b);
    }
}

TEST_F (MainComponentBleedTest, WhichTrackIsTakenAsTheOtherSpeakers)
{
    openAlone();
    const auto sameName = talk.a.getParentDirectory().getChildFile ("TALK A.wav");
    const auto missing = talk.a.getSiblingFile ("gone.wav");
    const bool caseTold = juce::File::areFileNamesCaseSensitive();

    struct Case
    {
        const char* what;
        juce::File given, kept;
        const char* report;
    };
    const Case cases[] = {
        { "none", {}, {}, "Choose the other speaker's own track from the same\nsession. Vellora compares the two and finds "
                          "where\nthey leak into this one (through headphones or the room)." },
        // Another file (here a missing one) where names tell letter case apart.
        { "the recording in other letters", sameName, caseTold ? sameName : juce::File(),
          caseTold ? "Couldn't read TALK A.wav." : "That's this recording. Choose the other speaker's track." },
        { "the recording itself", talk.a, {}, "That's this recording. Choose the other speaker's track." },
        { "a file that is gone", missing, missing, "Couldn't read gone.wav." },
    };
    for (const auto& c : cases)
    {
        Probe::setOtherTrack (*main, c.given);
        ASSERT_TRUE (pumpUntil ([&] { return ! Probe::comparing (*main); }, analysisTimeoutMs));
        ASSERT_TRUE (deliverPostedMessages());
        EXPECT_EQ (main->getOtherTrack(), c.kept) << c.what;
        EXPECT_EQ (report(), c.report) << c.what;
        EXPECT_EQ (Probe::profile (*main), nullptr) << c.what;
        EXPECT_EQ (Probe::map (*main), nullptr) << c.what;
    }

    // A folder is no track: nothing changes. Chosen in the chooser, it is not taken either.
    Probe::setOtherTrack (*main, talk.b);
    ASSERT_TRUE (pumpUntil ([&] { return Probe::profile (*main) != nullptr; }, analysisTimeoutMs));
    Probe::setOtherTrack (*main, talk.a.getParentDirectory());
    EXPECT_EQ (main->getOtherTrack(), talk.b);
    EXPECT_NE (Probe::profile (*main), nullptr);
    Probe::otherTrackChosen (*main, talk.a.getParentDirectory());
    EXPECT_EQ (main->getOtherTrack(), talk.b);

    // The chooser takes only a file that is there; the Bleed tab then opens.
    Probe::otherTrackChosen (*main, missing);
    EXPECT_EQ (main->getOtherTrack(), talk.b);
    EXPECT_NE (main->getFrontTab(), toolTabs::bleed);
    Probe::setOtherTrack (*main, {});
    Probe::otherTrackChosen (*main, talk.b);
    EXPECT_EQ (main->getOtherTrack(), talk.b);
    EXPECT_EQ (main->getFrontTab(), toolTabs::bleed);
    EXPECT_TRUE (main->isDockOpen());
}

TEST_F (MainComponentBleedTest, ThePartnerBesideASpeakerOneRecordingIsTaken)
{
    TempFolder folder;
    const auto one = folder / "guest speaker 1.wav", two = folder / "guest speaker 2.wav";
    ASSERT_TRUE (talk.a.copyFileTo (one) && talk.b.copyFileTo (two));

    auto settings = panel().getSettings();
    settings.sensitivity = 60.0f;
    panel().setSettings (settings);

    main->openRecording (one);
    EXPECT_EQ (main->getOtherTrack(), two);
    EXPECT_EQ (panel().getOtherName(), "guest speaker 2.wav");
    EXPECT_EQ (control<juce::Label> ("bleedTrack").getText(), "Other speaker: guest speaker 2.wav");
    EXPECT_EQ (dynamic_cast<juce::Label*> (findById (*main, "details"))->getTooltip(), one.getFullPathName());

    // Compared once the first analysis is in; the sensitivity is kept, the switch off.
    ASSERT_TRUE (pumpUntil ([&] { return Probe::profile (*main) != nullptr; }, analysisTimeoutMs));
    EXPECT_TRUE (Probe::profile (*main)->valid);
    EXPECT_EQ (panel().getSettings().sensitivity, 60.0f);
    EXPECT_FALSE (panel().getSettings().on);
}

TEST_F (MainComponentBleedTest, ResultsOfAnOldComparisonOrAFailureLeaveNoStretches)
{
    dropBoth();
    const auto profile = Probe::profile (*main);
    const auto generation = Probe::generation (*main);

    // An older comparison's result is dropped.
    auto stale = std::make_shared<vellora::BleedProfile> (*profile);
    stale->leakDb = -40.0f;
    Probe::post (*main, generation - 1, stale, {});
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (Probe::profile (*main), profile);

    // A failure: no profile, no stretches, the message in the report and the row.
    click ("removeBleed");
    Probe::post (*main, generation, nullptr, "Couldn't read talk b.wav.");
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (Probe::profile (*main), nullptr);
    EXPECT_EQ (Probe::map (*main), nullptr);
    EXPECT_EQ (report(), "Couldn't read talk b.wav.");
    EXPECT_EQ (Probe::row (*main).getButtonText(), "Bleed...");
    EXPECT_FALSE (Probe::exportHasMarks (*main));
    EXPECT_EQ (main->getEdit().activeBlockLevels(), main->getLevelAnalysis().levels);
    EXPECT_TRUE (control ("removeBleed").isEnabled()) << "still on, so that it can be switched off";

    // A profile that found nothing: no stretches, the slider without effect.
    Probe::post (*main, generation, std::make_shared<vellora::BleedProfile>(), {});
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (Probe::map (*main), nullptr);
    EXPECT_EQ (Probe::row (*main).getButtonText(), "Bleed: none");
    EXPECT_FALSE (control<juce::Slider> ("sensitivity").isEnabled());
}

TEST_F (MainComponentBleedTest, HeadphonesPlayOnlyAndStepping)
{
    openAlone();
    Probe::stopTimer (*main);

    // A made-up leak with three stretches: other-speaker frames at 1-3 s (split
    // by this speaker's words at 2.0-2.05 s) and at 5-6 s.
    const auto blocks = main->getLevelAnalysis().levels.size();
    auto profile = std::make_shared<vellora::BleedProfile>();
    profile->valid = true;
    profile->ownMarginDb.assign (blocks, 0.0f);
    profile->leakAboveFloorDb.assign (blocks, -99.0f);
    profile->bandMarginDb.assign (blocks, 0.0f);
    for (size_t f = 100; f < 300; ++f)
        profile->leakAboveFloorDb[f] = 10.0f;
    for (size_t f = 500; f < 600; ++f)
        profile->leakAboveFloorDb[f] = 10.0f;
    for (size_t f = 200; f < 205; ++f)
        profile->ownMarginDb[f] = 30.0f;
    Probe::post (*main, Probe::generation (*main), profile, {});
    ASSERT_TRUE (deliverPostedMessages());
    const auto map = Probe::map (*main);
    ASSERT_NE (map, nullptr);
    ASSERT_EQ (map->stretches.size(), 3u);
    const auto marks = map->stretches;
    EXPECT_LT ((double) (marks[1].first - marks[0].second) / rate, 0.4);

    main->openToolTab (toolTabs::bleed, true);
    click ("listen");
    EXPECT_EQ (Probe::listenTarget (*main), listenBleed);
    click ("playOnly");
    ASSERT_EQ (Probe::playOnlyMarks (*main).size(), 3u);
    EXPECT_EQ (Probe::playOnlyMarks (*main).front().start, marks.front().first);

    // Closing the tab lets go of both.
    main->openToolTab (toolTabs::bleed, false);
    EXPECT_FALSE (panel().isListening());
    EXPECT_FALSE (panel().isPlayingOnlyMarks());
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);
    EXPECT_TRUE (Probe::playOnlyMarks (*main).empty());

    // Next from the start plays the first stretch to its end; from 0.2 s past
    // its end the next still counts from it, from 0.4 s past it the first
    // stretch starting after the playhead is taken (the playhead is already in the second).
    main->openToolTab (toolTabs::bleed, true);
    struct Case
    {
        double afterFirstEnd;
        size_t played;
    };
    for (const auto& c : { Case { 0.2, 1 }, Case { 0.4, 2 } })
    {
        Probe::seek (*main, 0);
        click ("nextStretch");
        EXPECT_EQ (Probe::stopPosition (*main), marks[0].second);
        Probe::stopPlayback (*main);
        Probe::seek (*main, marks[0].second + (std::int64_t) (c.afterFirstEnd * rate));
        click ("nextStretch");
        EXPECT_EQ (Probe::stopPosition (*main), marks[c.played].second) << c.afterFirstEnd;
        Probe::stopPlayback (*main);
    }

    // The hint follows the playhead while the tab is open, and not when it is closed.
    Probe::seek (*main, marks[2].first + 100);
    Probe::timerTick (*main);
    EXPECT_EQ (control<juce::Label> ("bleedStep").getText(), "Bleed 3 of 3");
    main->openToolTab (toolTabs::bleed, false);
    Probe::seek (*main, 0);
    Probe::timerTick (*main);
    EXPECT_EQ (control<juce::Label> ("bleedStep").getText(), "Bleed 3 of 3");
}
