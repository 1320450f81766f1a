/*
 * Checks EditUpdate, which holds an opened recording's analysis, the pause parameters, hand edits,
 * bypass and bleed marks. From these it builds the detection, the plans for saving and for
 * listening, the speech mask and the loudness mask, and tells a Host what to refresh. The calls
 * run in order: recordingOpened, analysisFinished, setPauseParams, then updateEdit. Before the
 * analysis only the info line is refreshed and the plans stay whole. FakeHost answers the window's
 * questions from fields each case sets and records the refresh calls by name, in order.
 */
#include "model/BleedAdjustedLevels.h"
#include "model/EditUpdate.h"
#include "model/LoudnessBlockMask.h"
#include "model/PauseControlValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
using Intervals = std::vector<Interval>;
using Calls = std::vector<std::string>;

// 48 kHz with 480-sample blocks, so each block is 10 ms.
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

/** A window that records what the edit asks of it. */
struct FakeHost : EditUpdate::Host
{
    int outputMode = 1;
    bool follows = true;
    bool deEsser = false;
    bool maskInUse = false;
    // Three gains of -1.5, so a case can check that the shown waveform gets this very pointer.
    std::shared_ptr<const std::vector<float>> applied = std::make_shared<const std::vector<float>> (3, -1.5f);
    std::shared_ptr<const std::vector<float>> compared;

    // Names of the refresh calls, in the order the edit makes them.
    Calls calls;
    WaveformData shown;

    int getOutputMode() const override { return outputMode; }
    bool playbackFollowsEdit() const override { return follows; }
    bool isDeEsserOn() const override { return deEsser; }
    bool isSpeechMaskInUse() const override { return maskInUse; }
    std::shared_ptr<const std::vector<float>> getAppliedLevelerGains() const override { return applied; }
    std::shared_ptr<const std::vector<float>> getComparedLevelerGains() const override { return compared; }
    void refreshLoudnessAndSibilance() override { calls.push_back ("loudness"); }
    void requestPlaybackRebuild() override { calls.push_back ("rebuild"); }
    void showWaveform (const WaveformData& data) override { calls.push_back ("waveform"); shown = data; }
    void refreshInfoLine() override { calls.push_back ("info"); }
};

/** Block levels of a 5 s recording at 48 kHz: a quiet lead-in, three
    stretches of talk with two long pauses between them, a quiet tail.
*/
struct Recording
{
    // 500 blocks of 480 samples make 240000 samples, 5 s at 48 kHz. The peaks are constant.
    std::vector<float> levels = std::vector<float> (500, -80.0f);
    std::vector<float> peaks = std::vector<float> (500, -6.0f);
    std::int64_t length = 500 * blockSize;

    Recording()
    {
        // Talk fills blocks [20, 100), [200, 300) and [400, 480); every other block stays at -80
        // dB.
        for (const auto& [from, to] : { std::pair { 20, 100 }, { 200, 300 }, { 400, 480 } })
            std::fill (levels.begin() + from, levels.begin() + to, -20.0f);
    }
};

/** An edit of the recording, analysed, with plain cut parameters. */
struct AnalysedEdit : ::testing::Test
{
    FakeHost host;
    Recording recording;
    EditUpdate edit { host };

    PauseParams params()
    {
        // Pauses are cut whole (keepPart false), with 100 ms of padding and a 10 ms fade.
        PauseParams p;
        p.keepPart = false;
        p.pad = 100.0f;
        p.fade = 10.0f;
        return p;
    }

    void SetUp() override
    {
        // recordingOpened comes first because it clears any analysis, as the last case shows.
        edit.recordingOpened (rate, recording.length);
        edit.analysisFinished (recording.levels, recording.peaks, blockSize);
        edit.setPauseParams (params());
    }

    // Sums interval lengths in 64 bits, starting from a zero of that type.
    static std::int64_t total (const Intervals& list)
    {
        return std::accumulate (list.begin(), list.end(), std::int64_t { 0 },
                                [] (std::int64_t sum, const Interval& i) { return sum + i.length(); });
    }
};

// True when the plan is one unfaded, unit-gain section covering the whole recording.
bool isIdentity (const EditPlan& plan, std::int64_t length)
{
    return plan.sections == std::vector<EditSection> { { 0, 0, length, 0, 0, 1.0f } } && plan.outputLength == length;
}
} // namespace

//==============================================================================
TEST (EditUpdate, BeforeTheAnalysisOnlyTheInfoLineIsRewritten)
{
    // Before analysisFinished, updateEdit refreshes only the info line. Both plans are the whole
    // recording, and the waveform data carries no level or edit pointers.
    FakeHost host;
    EditUpdate edit (host);
    edit.recordingOpened (rate, 144000);
    edit.updateEdit();

    EXPECT_EQ (host.calls, Calls { "info" });
    EXPECT_TRUE (isIdentity (edit.makeEditPlan (true, false), 144000));
    EXPECT_TRUE (isIdentity (edit.makeEditPlan (true, true), 144000));
    EXPECT_EQ (edit.getSpeechMask(), nullptr);
    EXPECT_TRUE (edit.activeBlockLevels().empty());

    const auto data = edit.makeWaveformData();
    EXPECT_TRUE (data.peakLevels == nullptr && data.levels == nullptr && data.editLists == nullptr);
    EXPECT_EQ (data.length, 144000);
    EXPECT_EQ (data.sampleRate, rate);

    // A zero-length recording gives an empty plan, not a zero-length section.
    edit.recordingOpened (rate, 0);
    const auto empty = edit.makeEditPlan (true, true);
    EXPECT_TRUE (empty.sections.empty());
    EXPECT_EQ (empty.outputLength, 0);
}

TEST_F (AnalysedEdit, UpdateHandsTheNewEditToTheWindow)
{
    struct Case
    {
        bool follows, deEsser;
        Calls calls;
    };
    // When playback follows the edit, the rebuild comes after the waveform. When it doesn't, a
    // rebuild still happens if the de-esser is on, and then it comes before the waveform.
    const Case cases[] = {
        { true, false, { "loudness", "waveform", "rebuild", "info" } },
        { true, true, { "loudness", "waveform", "rebuild", "info" } },
        { false, true, { "loudness", "rebuild", "waveform", "info" } },
        { false, false, { "loudness", "waveform", "info" } },
    };
    for (const auto& c : cases)
    {
        host.follows = c.follows;
        host.deEsser = c.deEsser;
        host.calls.clear();
        edit.updateEdit();
        EXPECT_EQ (host.calls, c.calls) << c.follows << c.deEsser;
    }

    // Lead-in, two pauses and the tail are cut.
    EXPECT_EQ (edit.getDetection().cuts.size(), 4u);
    // With no hand edits and no bypass, listening uses the detection's cuts and kept sections
    // unchanged.
    EXPECT_EQ (edit.getListeningCuts(), edit.getDetection().cuts);
    EXPECT_EQ (edit.getListeningSections(), edit.getDetection().keptSections);

    const auto& shown = host.shown;
    // The waveform gets pointers to the analysis vectors and the detection themselves, not copies.
    EXPECT_EQ (shown.peakLevels, &recording.peaks);
    EXPECT_EQ (shown.levels, &recording.levels);
    EXPECT_EQ (shown.editLists, &edit.getDetection());
    EXPECT_EQ (shown.blockSize, blockSize);
    EXPECT_EQ (shown.sampleRate, rate);
    EXPECT_EQ (shown.length, recording.length);
    EXPECT_EQ (shown.threshold, params().threshold);
    EXPECT_EQ (shown.rangeGains, nullptr);
    EXPECT_EQ (shown.appliedGains, host.applied);
    EXPECT_EQ (shown.comparedGains, nullptr);
}

TEST_F (AnalysedEdit, PausesSwitchOffKeepsTheSavedFileWholeButListeningSkipsThePauses)
{
    // A kept point at block 150 holds the first pause, blocks [100, 200), in place.
    edit.changeHandEdits().keptPoints = { 150 * blockSize };        // keeps the first pause
    edit.changeHandEdits().removeRanges.add ({ 60000, 61000 });     // cuts inside the talk
    edit.setBypass (true);
    // With the pauses switched off, the detection keeps the whole recording, while listening still
    // applies the detected pauses and the hand edits.
    edit.updateEdit();

    const auto& d = edit.getDetection();
    EXPECT_TRUE (d.cuts.empty() && d.keptPauses.empty() && d.removedStretches.empty());
    EXPECT_EQ (d.keptSections, (Intervals { { 0, recording.length } }));
    EXPECT_EQ (edit.getListeningCuts().size(), 4u); // lead-in, the second pause, the tail, the removed range

    EXPECT_TRUE (isIdentity (edit.makeEditPlan (true, false), recording.length));
    const auto listening = edit.makeEditPlan (true, true);
    EXPECT_EQ (listening.sections.size(), edit.getListeningSections().size());
    // Each join between listening sections overlaps by 480 samples, the 10 ms fade at 48 kHz.
    EXPECT_EQ (listening.outputLength, recording.length - total (edit.getListeningCuts())
                                           - 480 * (std::int64_t) (listening.sections.size() - 1));

    // Under bypass, every block plays in the loudness mask.
    const auto mask = edit.loudnessBlockMask (recording.levels.size());
    EXPECT_TRUE (std::all_of (mask.begin(), mask.end(), [] (auto b) { return b == blockPlays; }));
}

TEST_F (AnalysedEdit, OutputModeShapesTheSavedFileOnly)
{
    edit.updateEdit();
    // The crossfade length in samples for these params. Listening plans overlap by this much at
    // each of the two joins.
    const auto fade = msToSamples (effectiveFadeMs (params()), rate);
    const auto& kept = edit.getDetection().keptSections;
    ASSERT_EQ (kept.size(), 3u);

    for (const int mode : { 1, 2 })
    {
        host.outputMode = mode;
        const auto listening = edit.makeEditPlan (true, true);
        const auto saved = edit.makeEditPlan (true, false);

        // Listening always cuts: shorter by the cuts and by the crossfades' overlaps.
        EXPECT_EQ (listening.outputLength,
                   recording.length - total (edit.getDetection().cuts) - fade * (std::int64_t) (kept.size() - 1));
        // Mode 2 keeps the saved file at full length, with every section at its source position.
        // Mode 1 saves the same plan that is heard.
        if (mode == 2)
        {
            EXPECT_EQ (saved.outputLength, recording.length);
            for (const auto& s : saved.sections)
                EXPECT_EQ (s.outputStart, s.sourceStart);
        }
        else
        {
            EXPECT_EQ (saved, listening);
        }

        // With the first argument false, either plan is the unedited whole recording, in both
        // modes.
        EXPECT_TRUE (isIdentity (edit.makeEditPlan (false, false), recording.length));
        EXPECT_TRUE (isIdentity (edit.makeEditPlan (false, true), recording.length));
    }

    // The loudness mask leaves the cut pauses out, or keeps them as silence.
    for (const auto& [mode, role] : { std::pair { 1, blockLeftOut }, { 2, blockSilent } })
    {
        host.outputMode = mode;
        const auto mask = edit.loudnessBlockMask (recording.levels.size());
        // Block 150, in the first pause, is left out in mode 1 and kept as silence in mode 2.
        // Block 50, talk, plays in both.
        EXPECT_EQ (mask[150], role);
        EXPECT_EQ (mask[50], blockPlays);
    }
}

TEST (EditUpdate, EdgeFade)
{
    struct Case
    {
        float pad, fade;
        bool keepPart;
        float expectedMs;
    };
    // Without keepPart, the edge fade is the fade capped at half the padding: padding 60 with fade
    // 40 gives 30. With keepPart, the cases show at most half the padding and at least 10 ms, with
    // negative padding counted as 0.
    const Case cases[] = {
        { 100.0f, 10.0f, false, 10.0f },
        { 60.0f, 40.0f, false, 30.0f },
        { 10.0f, 2.0f, false, 2.0f },
        { 100.0f, 10.0f, true, 10.0f },
        { 300.0f, 200.0f, true, 150.0f },  // half the padding
        { 0.0f, 50.0f, true, 10.0f },      // at least 10 ms (the fade may reach 350 - 0 here)
        { -20.0f, 50.0f, true, 10.0f },    // negative padding counts as 0
    };
    for (const auto& c : cases)
    {
        PauseParams p;
        p.pad = c.pad;
        p.fade = c.fade;
        p.keepPart = c.keepPart;
        EXPECT_FLOAT_EQ (edgeFadeMs (p), c.expectedMs) << c.pad << " " << c.fade;
    }
}

TEST_F (AnalysedEdit, PlansFadeTheEdgesAndTheJoins)
{
    auto p = params();
    p.pad = 60.0f;
    p.fade = 40.0f;
    edit.setPauseParams (p);
    edit.updateEdit();

    // 30 ms and 40 ms at 48 kHz are 1440 and 1920 samples. The outer edges take the edge fade and
    // the joins the full fade.
    const auto plan = edit.makeEditPlan (true, true);
    ASSERT_EQ (plan.sections.size(), 3u);
    EXPECT_EQ (plan.sections.front().fadeIn, 1440); // 30 ms after the cut lead-in
    EXPECT_EQ (plan.sections.back().fadeOut, 1440); // before the cut tail
    EXPECT_EQ (plan.sections[1].fadeIn, 1920);      // 40 ms crossfades
}

//==============================================================================
TEST_F (AnalysedEdit, SpeechMaskIsReplacedOnlyWhenItChanges)
{
    // The mask is built only while the host reports it in use.
    host.maskInUse = true;
    edit.updateEdit();
    // One value per block: 0 for block 10 of the quiet lead-in and 1 for block 50 of talk at the
    // default threshold.
    const auto first = edit.getSpeechMask();
    ASSERT_NE (first, nullptr);
    ASSERT_EQ (first->size(), recording.levels.size());
    EXPECT_EQ ((*first)[10], 0);
    EXPECT_EQ ((*first)[50], 1);

    // A threshold that moves no block across it keeps the same vector.
    auto p = params();
    // -50 lies between the quiet -80 blocks and the -20 talk blocks, so no block changes side. The
    // same shared vector is kept and the host gets no calls.
    p.threshold = -50.0f;
    edit.setPauseParams (p);
    host.calls.clear();
    edit.updateSpeechMask();
    EXPECT_EQ (edit.getSpeechMask(), first);
    EXPECT_TRUE (host.calls.empty());

    // One that does makes a new vector; the old one stays as it was.
    p.threshold = -10.0f;
    // At -10 the talk blocks fall below the threshold, so a new vector is made and the host is
    // asked to rebuild. The earlier pointer still sees its old values.
    edit.setPauseParams (p);
    edit.updateSpeechMask();
    EXPECT_NE (edit.getSpeechMask(), first);
    EXPECT_EQ ((*first)[50], 1);
    EXPECT_EQ ((*edit.getSpeechMask())[50], 0);
    EXPECT_EQ (host.calls, Calls { "rebuild" }); // the de-reverb stage reads it

    // With the mask not in use, a threshold change makes no host calls.
    host.maskInUse = false;
    host.calls.clear();
    p.threshold = -45.0f;
    edit.setPauseParams (p);
    edit.updateSpeechMask();
    EXPECT_TRUE (host.calls.empty());
}

TEST_F (AnalysedEdit, BleedMarksSilenceTheLeak)
{
    edit.updateEdit();
    const auto sectionsBefore = edit.getDetection().keptSections.size();

    // The last stretch of talk is all leak from the other speaker; the mark
    // ends inside block 480.
    const Intervals marks { { 400 * blockSize - 100, 480 * blockSize + 7 } };
    // The mark covers samples 191900 to 230407: blocks 399 and 480 in part, and 400 to 479 wholly.
    // Across these calls, setBleedMarks returns whether the active levels changed; with removal
    // off they stay the analysis levels.
    EXPECT_FALSE (edit.setBleedMarks (marks, false)); // removal off: levels stay
    EXPECT_EQ (&edit.activeBlockLevels(), &recording.levels);

    // The speech mask silences every block the mark touches, removal or not.
    const auto mask = edit.getSpeechMask();
    EXPECT_EQ ((*mask)[399], 0);
    EXPECT_EQ ((*mask)[400], 0);
    EXPECT_EQ ((*mask)[480], 0);
    EXPECT_EQ ((*mask)[299], 1);

    EXPECT_TRUE (edit.setBleedMarks (marks, true));
    const auto& active = edit.activeBlockLevels();
    EXPECT_EQ (&active, &edit.getBleedAdjustedLevels());
    // Only blocks wholly inside a mark get bleedOnlyLevelDb, and partly covered ones keep their
    // level. The speech mask above, by contrast, zeroes every block the mark touches.
    EXPECT_EQ (active[399], -80.0f);           // partly outside the mark
    EXPECT_EQ (active[400], bleedOnlyLevelDb); // wholly inside
    EXPECT_EQ (active[479], bleedOnlyLevelDb);
    EXPECT_EQ (active[480], -80.0f);           // partly outside the mark
    EXPECT_EQ (recording.levels[400], -20.0f); // the analysis is untouched
    // Setting the same marks again changes nothing and returns false.
    EXPECT_FALSE (edit.setBleedMarks (marks, true));

    edit.updateEdit();
    EXPECT_EQ (host.shown.levels, &edit.getBleedAdjustedLevels());
    // The last talk stretch now reads as bleed, so the detection has one kept section fewer.
    EXPECT_EQ (edit.getDetection().keptSections.size(), sectionsBefore - 1);

    EXPECT_TRUE (edit.setBleedMarks ({}, true));
    EXPECT_EQ (&edit.activeBlockLevels(), &recording.levels);
}

TEST (EditUpdate, BleedLevelsAndMasksCoverTheRightBlocks)
{
    // Ten blocks of 100 samples.
    const std::vector<float> levels (10, -20.0f);
    struct Case
    {
        Interval mark;
        std::vector<int> inside, touched;
    };
    // Blocks of 100 samples. [150, 320) covers block 2 wholly and touches 1 and 3. [-250, 120)
    // covers block 0 wholly, the part before 0 not mattering, and touches block 1. An empty mark
    // touches nothing.
    const Case cases[] = {
        { { 100, 300 }, { 1, 2 }, { 1, 2 } },
        { { 150, 320 }, { 2 }, { 1, 2, 3 } },
        { { 150, 199 }, {}, { 1 } },
        { { -250, 120 }, { 0 }, { 0, 1 } },
        { { 950, 5000 }, {}, { 9 } },
        { { 900, 1000 }, { 9 }, { 9 } },
        { { 400, 400 }, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto adjusted = makeBleedAdjustedLevels (levels, { c.mark }, 100);
        const auto mask = makeSpeechMask (levels, -45.0f, { c.mark }, 100);
        ASSERT_EQ (adjusted.size(), 10u);
        for (int i = 0; i < 10; ++i)
        {
            const auto inside = std::find (c.inside.begin(), c.inside.end(), i) != c.inside.end();
            const auto touched = std::find (c.touched.begin(), c.touched.end(), i) != c.touched.end();
            EXPECT_EQ (adjusted[(size_t) i], inside ? bleedOnlyLevelDb : -20.0f) << c.mark.start << " block " << i;
            EXPECT_EQ (mask[(size_t) i], touched ? 0 : 1) << c.mark.start << " block " << i;
        }
    }
    // With no marks, the adjusted levels are an empty vector rather than a copy of the levels.
    EXPECT_TRUE (makeBleedAdjustedLevels (levels, {}, 100).empty());

    // NaN levels are quiet.
    EXPECT_EQ (makeSpeechMask (std::vector<float> { NAN, -10.0f }, -45.0f, {}, 100), (std::vector<std::uint8_t> { 0, 1 }));
}

TEST (EditUpdate, LoudnessBlockMaskMarksTouchedBlocks)
{
    // Nine blocks of 100: [0, 150) touches blocks 0 and 1, [420, 430) block 4, and [790, 2000)
    // blocks 7 and 8, ignoring the part past the end. Untouched blocks read 0 when the last
    // argument is false and 2 when it is true.
    const Intervals kept { { 0, 150 }, { 420, 430 }, { 790, 2000 } };
    EXPECT_EQ (loudnessBlockMask (kept, 9, 100, false), (std::vector<std::uint8_t> { 1, 1, 0, 0, 1, 0, 0, 1, 1 }));
    EXPECT_EQ (loudnessBlockMask (kept, 9, 100, true), (std::vector<std::uint8_t> { 1, 1, 2, 2, 1, 2, 2, 1, 1 }));
    EXPECT_EQ (loudnessBlockMask ({}, 3, 100, true), (std::vector<std::uint8_t> { 2, 2, 2 }));
}

TEST (EditUpdate, PauseParamsFromTheControls)
{
    PauseControlValues controls;
    controls.threshold = -38.25;
    controls.minSpeech = 30.0;
    controls.minGap = 700.0;
    controls.pad = 80.0;
    controls.keepPause = 200.0;
    controls.fade = 15.0;
    controls.trimEnds = false;

    // Mode id 1 keeps part of each pause and mode id 2 does not. The other control values come
    // through as floats, -38.25 exactly.
    for (const auto& [modeId, keepPart] : { std::pair { 1, true }, { 2, false } })
    {
        controls.pauseModeId = modeId;
        const auto p = readPauseParams (controls);
        EXPECT_EQ (p.keepPart, keepPart);
        EXPECT_EQ (p.threshold, -38.25f);
        EXPECT_EQ (p.minSpeech, 30.0f);
        EXPECT_EQ (p.minGap, 700.0f);
        EXPECT_EQ (p.pad, 80.0f);
        EXPECT_EQ (p.keepPause, 200.0f);
        EXPECT_EQ (p.fade, 15.0f);
        EXPECT_FALSE (p.trimEnds);
    }
}

TEST_F (AnalysedEdit, OpeningARecordingStartsAfresh)
{
    edit.changeHandEdits().keptPoints = { 1 };
    edit.setBypass (true);
    edit.setBleedMarks ({ { 0, 100 } }, true);
    edit.updateEdit();

    // Opening another recording clears the analysis, bypass, hand edits, detection, listening
    // lists, bleed levels and speech mask, but not the pause parameters.
    edit.recordingOpened (44100.0, 1000);
    EXPECT_FALSE (edit.isAnalysed());
    EXPECT_FALSE (edit.isBypassed());
    EXPECT_EQ (edit.getHandEdits(), EditUpdate::HandEdits());
    EXPECT_TRUE (edit.getDetection().cuts.empty() && edit.getDetection().keptSections.empty());
    EXPECT_TRUE (edit.getListeningCuts().empty() && edit.getListeningSections().empty());
    EXPECT_TRUE (edit.getBleedAdjustedLevels().empty());
    EXPECT_EQ (edit.getSpeechMask(), nullptr);
    EXPECT_EQ (edit.getPauseParams().pad, params().pad); // the controls keep their values
}
