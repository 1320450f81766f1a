// The plosive, breath and consonant tools in the main window, in process, on
// the speech recording with a thump, a breath and a harsh burst at known
// samples: each marks its sound, its row counts the marks, its switch turns
// them down in the render settings, the colour key and the waveform's bars
// and mark levels; the breaths' description; which maps a slider replaces;
// the picked voice's bands; the headphones, "Play only these" and stepping.

#include "app/MainComponent.h"
#include "MainComponentFixture.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cmath>

//==============================================================================
/** Reaches the event tools' state in the main window. */
struct MainComponentGainEventsProbe
{
    static MainComponent::CleanToolSlot& slot (MainComponent& m, int id) { return *m.cleanSlots[(std::size_t) id]; }
    static CleanupPanel& panel (MainComponent& m, int id) { return slot (m, id).panel; }
    static RenderSettings renderSettings (MainComponent& m) { return m.buildRenderSettings(); }
    static ListenTarget listenTarget (MainComponent& m) { return m.getListenTarget(); }
    static std::vector<Interval> playOnlyMarks (MainComponent& m) { return m.getPlayOnlyMarks(); }
    static const MarkList* marks (MainComponent& m, int id) { return m.getCleanToolMarks (id); }
    static std::shared_ptr<const vellora::GainEventMap> map (MainComponent& m, int id) { return m.gainEventMaps.mapOf (id); }
    static bool exportActive (MainComponent& m, int id) { return m.isCleanToolActive (id); }
    static juce::String exportLine (MainComponent& m, int id) { return m.getCleanToolDockStatus (id); }
    static SessionSettings capture (MainComponent& m) { return m.captureSettings(); }
    static void apply (MainComponent& m, const SessionSettings& s) { m.applySettings (s); }
    static ColourKey& colourKey (MainComponent& m) { return m.colourKey; }
    static std::int64_t stopPosition (MainComponent& m) { return m.transportCommands.getStopPosition(); }
    static void stopPlayback (MainComponent& m) { m.stopPlayback(); }
    static void timerTick (MainComponent& m) { m.timerCallback(); }
};

namespace
{
using namespace vellora::test;
using Probe = MainComponentGainEventsProbe;

constexpr int cleanupTimeoutMs = 60000;

// Where speech-events.py put its sounds, in samples.
constexpr std::int64_t thumpAt = 464640 + 960, breathMiddle = 417600, burstAt = 229920 + 480;

struct MainComponentGainEventsTest : MainComponentToolTest<Probe>
{
    MainComponentGainEventsTest() { main = std::make_unique<MainComponent>(); }

    CleanupPanel& panel (int id) { return Probe::panel (*main, id); }
    MainComponent::ToolRow& row (int id) { return Probe::slot (*main, id).row; }

    void openAndWait()
    {
        main->openRecording (dataFile ("speech-events-48k-mono.wav"));
        ASSERT_TRUE (pumpUntil ([&] { return main->getCleanupFeatures() != nullptr; }, cleanupTimeoutMs));
    }

    /** Opens a tool's tab the way the user does: the Tools tab, then the row. */
    void openTab (int id)
    {
        click (controlIn (*main, "toolsTab"));
        if (main->getFrontTab() != toolTabs::toolsList)
            click (controlIn (*main, "toolsTab"));
        click (row (id));
        ASSERT_EQ (main->getFrontTab(), toolTabs::firstCleanTool + id);
    }

    static int indexOfMarkAt (const MarkList& marks, std::int64_t at)
    {
        for (size_t i = 0; i < marks.size(); ++i)
            if (marks[i].first <= at && at < marks[i].second)
                return (int) i;
        return -1;
    }
};

struct Tool
{
    int id;
    std::int64_t soundAt;
    const char* name;   // on the row
    const char* mark;   // in the colour key
    const char* line;   // the export report's line begins so
};

const Tool tools[] = {
    { cleanPlosives, thumpAt, "Plosives", "Plosive", "Turning down " },
    { cleanBreaths, breathMiddle, "Breaths", "Breath", "Turning down " },
    { cleanConsonants, burstAt, "Consonants", "Harsh consonant", "Turning down " },
};
} // namespace

TEST_F (MainComponentGainEventsTest, EachToolMarksItsSoundAndTurnsItDownWhenSwitchedOn)
{
    for (const auto& t : tools)
        EXPECT_EQ (row (t.id).getButtonText(), juce::String (t.name) + "...") << t.name;

    openAndWait();
    for (const auto& t : tools)
    {
        SCOPED_TRACE (t.name);
        const auto* marks = Probe::marks (*main, t.id);
        ASSERT_NE (marks, nullptr);
        const auto index = indexOfMarkAt (*marks, t.soundAt);
        EXPECT_GE (index, 0) << "the inserted sound is marked";
        for (const auto& [start, end] : *marks)
            EXPECT_LE (end, main->getCleanupFeatures()->length) << "marks stop at the recording's end";

        const auto n = juce::String ((int) marks->size());
        EXPECT_TRUE (panel (t.id).isReady());
        EXPECT_EQ (row (t.id).getButtonText(), juce::String (t.name) + ": " + n + " found");
        EXPECT_EQ (row (t.id).findColour (juce::TextButton::textColourOffId).getARGB(), 0xfff6b99au);
        EXPECT_FALSE (Probe::exportActive (*main, t.id));

        openTab (t.id);
        EXPECT_TRUE (keyNames().contains (t.mark)) << keyNames();
        EXPECT_FALSE (keyNames().contains ("(turned down)")) << keyNames();
        EXPECT_TRUE (main->getWaveformView().getReductionLayer().empty());

        click (control (t.id, "switch"));
        const auto settings = Probe::renderSettings (*main);
        EXPECT_TRUE (settings.clean[(size_t) t.id].On);
        EXPECT_TRUE (settings.repairsActive());
        EXPECT_TRUE (main->getPlaybackSettings().clean[(size_t) t.id].On) << "playback was rebuilt with it";
        EXPECT_EQ (row (t.id).getButtonText(), juce::String (t.name) + ": reducing " + n);
        EXPECT_EQ (row (t.id).findColour (juce::TextButton::textColourOffId).getARGB(), 0xffb1b9f9u);
        EXPECT_TRUE (keyNames().contains (juce::String (t.mark) + " (turned down)")) << keyNames();
        EXPECT_TRUE (Probe::exportActive (*main, t.id));
        EXPECT_TRUE (Probe::exportLine (*main, t.id).startsWith (t.line)) << Probe::exportLine (*main, t.id);

        // The waveform darkens the sound's block; each mark has its level.
        const auto& curve = main->getWaveformView().getReductionLayer();
        const auto block = (size_t) (t.soundAt / main->getLevelAnalysis().blockSize);
        ASSERT_LT (block, curve.size());
        EXPECT_LT (curve[block], 0.0f);
        const auto& levels = main->getWaveformView().getToolMarkReductions();
        ASSERT_EQ (levels.size(), marks->size());
        if (index >= 0)
        {
            EXPECT_GT (levels[(size_t) index], 0.0f);
        }

        click (control (t.id, "switch"));
        EXPECT_TRUE (main->getWaveformView().getReductionLayer().empty());
    }
}

TEST_F (MainComponentGainEventsTest, TheBreathsAreDescribedAndTurnedDownByTheirReduction)
{
    openAndWait();
    const auto* marks = Probe::marks (*main, cleanBreaths);
    ASSERT_NE (marks, nullptr);
    ASSERT_EQ (marks->size(), 1u) << "only the inserted breath";

    // The talking (95th percentile of the 10 ms frame levels) stands about
    // 21.7 dB over the breath's loudest frame (numpy on the recording).
    const auto status = control<juce::Label> (cleanBreaths, "toolStatus").getText();
    EXPECT_TRUE (status.contains ("Your breaths are already about 22 dB under your talking, so a few dB is a subtle "
                                  "change: listen with headphones, or step to a breath and toggle Turn breaths down."))
        << status;

    // The whole sound is turned down by the reduction (6 dB): its middle block shows -6 dB, its mark 6 dB.
    openTab (cleanBreaths);
    click (control (cleanBreaths, "switch"));
    const auto& curve = main->getWaveformView().getReductionLayer();
    ASSERT_FALSE (curve.empty());
    EXPECT_NEAR (curve[(size_t) (breathMiddle / main->getLevelAnalysis().blockSize)], -6.0f, 1e-3);
    ASSERT_EQ (main->getWaveformView().getToolMarkReductions().size(), 1u);
    EXPECT_FLOAT_EQ (main->getWaveformView().getToolMarkReductions()[0], 6.0f);
}

TEST_F (MainComponentGainEventsTest, ASliderReplacesOnlyTheMapsItChanges)
{
    openAndWait();
    const auto plosives = Probe::map (*main, cleanPlosives);
    const auto breaths = Probe::map (*main, cleanBreaths);
    const auto consonants = Probe::map (*main, cleanConsonants);
    ASSERT_NE (plosives, nullptr);

    // The clicks' sensitivity: none of the three.
    control<juce::Slider> (cleanClicks, "sensitivity").setValue (80.0, juce::sendNotificationSync);
    EXPECT_EQ (Probe::map (*main, cleanPlosives), plosives);
    EXPECT_EQ (Probe::map (*main, cleanBreaths), breaths);
    EXPECT_EQ (Probe::map (*main, cleanConsonants), consonants);

    // The breaths' reduction: only theirs.
    control<juce::Slider> (cleanBreaths, "reduction").setValue (10.0, juce::sendNotificationSync);
    EXPECT_EQ (Probe::map (*main, cleanPlosives), plosives);
    EXPECT_NE (Probe::map (*main, cleanBreaths), breaths);
    EXPECT_EQ (Probe::map (*main, cleanConsonants), consonants);
    EXPECT_EQ (main->getSettingsFile().getDoubleValue ("cleanbreathsB"), 10.0);
}

TEST_F (MainComponentGainEventsTest, ThePickedVoiceSetsTheBandsWhileBelowIsAtItsLowest)
{
    openAndWait();
    struct Case { float voice; float plosivesC; float plosiveHz, consonantHz; };
    const Case cases[] = {
        { 1.0f, 50.0f, 150.0f, 2200.0f },   // Bass, Below on Auto
        { 6.0f, 50.0f, 250.0f, 3200.0f },   // Soprano
        { 1.0f, 120.0f, 120.0f, 2200.0f },  // Below set by hand
    };
    for (const auto& c : cases)
    {
        auto s = Probe::capture (*main);
        s.clean[cleanMush].C = c.voice;
        s.clean[cleanPlosives].C = c.plosivesC;
        Probe::apply (*main, s);
        EXPECT_EQ (Probe::map (*main, cleanPlosives)->bandHz, c.plosiveHz) << c.voice << " " << c.plosivesC;
        EXPECT_EQ (Probe::map (*main, cleanConsonants)->bandHz, c.consonantHz) << c.voice;
    }
}

TEST_F (MainComponentGainEventsTest, HeadphonesPlayOnlyAndStepping)
{
    openAndWait();

    // One tool's headphones at a time, each its own target.
    struct Case { int id; ListenTarget target; };
    for (const auto& c : { Case { cleanConsonants, listenConsonants }, Case { cleanBreaths, listenBreaths },
                           Case { cleanPlosives, listenPlosives } })
    {
        openTab (c.id);
        click (control (c.id, "listen"));
        EXPECT_EQ (Probe::listenTarget (*main), c.target) << c.id;
        for (const auto& t : tools)
            EXPECT_EQ (panel (t.id).isListening(), t.id == c.id) << c.id << " " << t.id;
    }
    click (control (cleanPlosives, "listen"));
    EXPECT_EQ (Probe::listenTarget (*main), listenNone);

    // "Play only these" plays the breaths' marks.
    openTab (cleanBreaths);
    click (control (cleanBreaths, "playOnly"));
    const auto* breaths = Probe::marks (*main, cleanBreaths);
    const auto played = Probe::playOnlyMarks (*main);
    ASSERT_EQ (played.size(), breaths->size());
    EXPECT_EQ (played.front().start, breaths->front().first);
    EXPECT_EQ (played.front().end, breaths->front().second);
    click (control (cleanBreaths, "playOnly"));

    // Next plays the first plosive up to its end; the step text names it.
    openTab (cleanPlosives);
    const auto* plosives = Probe::marks (*main, cleanPlosives);
    click (control (cleanPlosives, "nextMark"));
    EXPECT_EQ (Probe::stopPosition (*main), plosives->front().second);
    Probe::timerTick (*main);
    const auto step = control<juce::Label> (cleanPlosives, "stepText").getText();
    EXPECT_TRUE (step.startsWith ("Plosive 1 of " + juce::String ((int) plosives->size()))) << step;
    Probe::stopPlayback (*main);
}
