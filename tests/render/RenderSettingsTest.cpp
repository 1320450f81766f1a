/*
 * Tests the yes-or-no queries of RenderSettings and its rendersSameAs comparison against snapshots
 * built by the small helpers in the anonymous namespace. Each helper switches one tool and
 * attaches the analysis it reads, so a case can show that a tool counts as working only when its
 * switch, its settings and its analysis all allow it. The table-driven tests apply each case's
 * change to fresh default snapshots and name the case on failure. In the comparison cases, shared
 * analyses count as the same only when both snapshots hold the same object: two separate objects
 * with equal contents compare as different.
 */
#include "RenderTestSupport.h"
#include "VoiceToolsTestSupport.h"

#include "render/RenderSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using Query = bool (RenderSettings::*)() const noexcept;

// Every query called through a pointer to member, so the default-snapshot test can check each one
// is false; a query added to RenderSettings is only covered there once it is listed here.
const std::vector<std::pair<const char*, Query>> allQueries {
    { "humActive", &RenderSettings::humActive },
    { "noiseActive", &RenderSettings::noiseActive },
    { "reverbActive", &RenderSettings::reverbActive },
    { "eqShapeActive", &RenderSettings::eqShapeActive },
    { "compressorActive", &RenderSettings::compressorActive },
    { "toneActive", &RenderSettings::toneActive },
    { "eqFixesActive", &RenderSettings::eqFixesActive },
    { "boxinessActive", &RenderSettings::boxinessActive },
    { "voiceToolsActive", &RenderSettings::voiceToolsActive },
    { "repairsActive", &RenderSettings::repairsActive },
    { "separationActive", &RenderSettings::separationActive },
    { "mixChangesAudio", &RenderSettings::mixChangesAudio },
    { "changesAudio", &RenderSettings::changesAudio },
};

// The click tool switched on or off over a map in which every given candidate is marked; with an
// empty vector the map exists but marks nothing, which the query cases expect to count as no
// repair.
RenderSettings withClicks (bool on, std::vector<vellora::ClickCandidate> marked)
{
    RenderSettings s;
    s.clean[cleanClicks].On = on;
    // The map is made by the test support's markEveryClick, and a fresh map is made on each call,
    // so two calls give equal maps that are not the same object.
    s.clickMap = vellora::test::markEveryClick (std::move (marked));
    return s;
}

/** A gain event map with one event, or none. */
std::shared_ptr<const vellora::GainEventMap> eventMap (bool withEvent)
{
    // Built as a non-const map so its fields can be filled, then handed out as a pointer to const.
    auto map = std::make_shared<vellora::GainEventMap>();
    // Two hop values, the second 6 dB of reduction when an event is wanted; with both at 0 the
    // cases expect no event and no working tool.
    map->reductionDb = { 0.0f, withEvent ? 6.0f : 0.0f };
    // The events are derived from the reduction curve with the map's own hop, so curve and events
    // always agree.
    map->events = vellora::reductionStretches (map->reductionDb, map->hop);
    return map;
}

/** Plosives, breaths or consonants (by clean tool id) switched and marked. */
RenderSettings withEvents (CleanToolId id, bool on, bool withEvent)
{
    RenderSettings s;
    s.clean[(size_t) id].On = on;
    auto map = eventMap (withEvent);
    (id == cleanPlosives ? s.plosiveMap : id == cleanBreaths ? s.breathMap : s.consonantMap) = map;
    return s;
}

/** A hum track measured at a fundamental, with harmonics and frames (values all zero). */
std::shared_ptr<const vellora::HumTrack> humTrackAt (double fundamentalHz, std::int32_t harmonics = 16,
                                                     std::int64_t frames = 12)
{
    // Only the track's shape is set: its values and kernel are sized but left zero, and the cases
    // vary just the frequency, harmonic count and frame count.
    auto track = std::make_shared<vellora::HumTrack>();
    track->fundamentalHz = fundamentalHz;
    track->channels = 1;
    track->harmonics = harmonics;
    track->frameCount = frames;
    // One value per harmonic per frame, so 16 harmonics over 12 frames give 192 values, and 0
    // harmonics give none.
    track->values.resize ((std::size_t) (harmonics * frames));
    // The kernel is sized from the track's own default hop, which this helper does not set.
    track->kernel.resize ((std::size_t) (harmonics * track->hop));
    return track;
}

/** Hum removal on at a mains frequency over a track. */
RenderSettings withHum (double mainsHz, std::shared_ptr<const vellora::HumTrack> track)
{
    RenderSettings s;
    s.hum.on = true;
    // The mains frequency is set apart from the track's fundamental, so a case can pair a 60 Hz
    // setting with a 50 Hz track, which the cases expect to leave hum inactive.
    s.hum.mainsHz = mainsHz;
    s.humTrack = std::move (track);
    return s;
}

// The noise tool on at amount A over a features record holding one measured noise-power spectrum
// of 1025 flat bins at 1e-6; the cases expect amount 0, or features without a spectrum, to leave
// noise inactive.
RenderSettings withNoiseFloor (float amount)
{
    RenderSettings s;
    s.clean[cleanNoise].On = true;
    s.clean[cleanNoise].A = amount;
    auto features = std::make_shared<vellora::CleanupFeatures>();
    features->noisePower = { std::vector<float> (1025, 1e-6f) };
    s.cleanupFeatures = features;
    return s;
}

/** The de-esser with one marked sibilant (or none). */
RenderSettings withSibilants (bool on, bool marked)
{
    // The de-esser over a map of 480-sample blocks whose middle block reads 8; the one marked
    // stretch, 480 to 960, covers exactly that second block.
    RenderSettings s;
    s.sibilance.on = on;
    auto map = std::make_shared<vellora::SibilanceMap>();
    map->blockSize = 480;
    map->values = { 0.0f, 8.0f, 0.0f };
    // Without a stretch the map is still attached, but the cases expect the de-esser to count as
    // inactive.
    if (marked)
        map->stretches = { { 480, 960 } };
    s.sibilanceMap = map;
    return s;
}

// The noise tool on with its Option set and no features at all; the cases expect this alone to
// make noise active.
RenderSettings withNoiseOption()
{
    RenderSettings s;
    s.clean[cleanNoise].On = true;
    s.clean[cleanNoise].Option = true;
    return s;
}
} // namespace

// A default snapshot must report every query false and render the same as another default one; the
// field checks below pin the defaults, so changing one of them fails here.
TEST (RenderSettings, DefaultSnapshotChangesNothingAndSoundsLikeItself)
{
    const RenderSettings s;
    // The structured binding gives each query's name and member pointer, called on s through .*.
    for (const auto& [name, query] : allQueries)
        EXPECT_FALSE ((s.*query)()) << name;
    EXPECT_TRUE (s.rendersSameAs (RenderSettings()));

    EXPECT_FALSE (s.hum.on);
    EXPECT_EQ (s.hum.mainsHz, 60.0);
    EXPECT_EQ (s.hum.harmonics, 4);
    EXPECT_EQ (s.sibilance.aboveHz, 5000.0f);
    // The loudness target is checked although loudness is off, since copies and builders carry it
    // along.
    EXPECT_EQ (s.loudness.integrated, -24.0f);
    for (const auto& block : s.clean)
    {
        EXPECT_FALSE (block.On);
        EXPECT_EQ (block.A, 50.0f);
        EXPECT_EQ (block.B, 0.0f);
    }
    EXPECT_EQ (s.voiceGain, 1.0f);
    // Background at 0 and voice and music at 1 are the gains at which the mix is left unchanged.
    EXPECT_EQ (s.backgroundGain, 0.0f);
    EXPECT_EQ (s.musicGain, 1.0f);
}

// Each case names a change and the expected answers of five queries; the cases show that hum
// removal and the de-esser change the audio without counting as repairs, and that a background
// gain changes the mix only when something is taken out.
TEST (RenderSettings, QueriesFollowTheBlocksTheyRead)
{
    struct Case
    {
        const char* name;
        std::function<void (RenderSettings&)> change;
        // Expected results of noiseActive, reverbActive, repairsActive, mixChangesAudio and
        // changesAudio, in that order.
        bool noise, reverb, repairs, mix, changes;
    };

    // A voice gain of NaN is expected to count as a mix change, while a music gain of 0 without a
    // music map is not.
    const std::vector<Case> cases {
        { "noise on without option or noise floor", [] (auto& s) { s.clean[cleanNoise].On = true; }, false, false, false, false, false },
        { "noise on with option", [] (auto& s) { s = withNoiseOption(); }, true, false, true, false, true },
        { "reverb on with amount", [] (auto& s) { s.clean[cleanReverb].On = true; s.clean[cleanReverb].A = 40.0f; }, false, true, true, false, true },
        { "reverb on with amount 0", [] (auto& s) { s.clean[cleanReverb].On = true; s.clean[cleanReverb].A = 0.0f; }, false, false, false, false, false },
        { "clicks on without marks", [] (auto& s) { s.clean[cleanClicks].On = true; }, false, false, false, false, false },
        { "clicks on with an empty map", [] (auto& s) { s = withClicks (true, {}); }, false, false, false, false, false },
        { "clicks on with one marked click", [] (auto& s) { s = withClicks (true, { vellora::test::flatClick (100, 5, 0.0f) }); }, false, false, true, false, true },
        { "clicks off with one marked click", [] (auto& s) { s = withClicks (false, { vellora::test::flatClick (100, 5, 0.0f) }); }, false, false, false, false, false },
        { "background 0.5 with clicks repaired", [] (auto& s) { s = withClicks (true, { vellora::test::flatClick (100, 5, 0.0f) }); s.backgroundGain = 0.5f; }, false, false, true, true, true },
        { "noise with a measured floor", [] (auto& s) { s = withNoiseFloor (10.0f); }, true, false, true, false, true },
        { "noise with a measured floor, amount 0", [] (auto& s) { s = withNoiseFloor (0.0f); }, false, false, false, false, false },
        { "noise with features but no floor", [] (auto& s) { s = withNoiseFloor (10.0f); s.cleanupFeatures = std::make_shared<vellora::CleanupFeatures>(); }, false, false, false, false, false },
        { "hum on without a track", [] (auto& s) { s.hum.on = true; }, false, false, false, false, false },
        { "hum on over a track for its frequency", [] (auto& s) { s = withHum (60.0, humTrackAt (60.0)); }, false, false, false, false, true },
        { "hum on over a track for 50 Hz at 60 Hz", [] (auto& s) { s = withHum (60.0, humTrackAt (50.0)); }, false, false, false, false, false },
        { "hum off over a track", [] (auto& s) { s = withHum (60.0, humTrackAt (60.0)); s.hum.on = false; }, false, false, false, false, false },
        { "hum with no harmonic chosen", [] (auto& s) { s = withHum (60.0, humTrackAt (60.0)); s.hum.harmonics = 0; }, false, false, false, false, false },
        { "a track with one frame", [] (auto& s) { s = withHum (60.0, humTrackAt (60.0, 16, 1)); }, false, false, false, false, false },
        { "a track without harmonics", [] (auto& s) { s = withHum (60.0, humTrackAt (60.0, 0)); }, false, false, false, false, false },
        { "a NaN mains frequency", [] (auto& s) { s = withHum (std::nan (""), humTrackAt (std::nan (""))); }, false, false, false, false, false },
        { "background 0.5 with hum removed", [] (auto& s) { s = withHum (60.0, humTrackAt (60.0)); s.backgroundGain = 0.5f; }, false, false, false, true, true },
        { "background 0.5, nothing taken out", [] (auto& s) { s.backgroundGain = 0.5f; }, false, false, false, false, false },
        { "background 0.5 with noise removed", [] (auto& s) { s = withNoiseOption(); s.backgroundGain = 0.5f; }, true, false, true, true, true },
        { "voice gain 0.5", [] (auto& s) { s.voiceGain = 0.5f; }, false, false, false, true, true },
        { "voice gain NaN", [] (auto& s) { s.voiceGain = std::numeric_limits<float>::quiet_NaN(); }, false, false, false, true, true },
        { "music gain 0 without a music map", [] (auto& s) { s.musicGain = 0.0f; }, false, false, false, false, false },
        { "loudness on without a curve", [] (auto& s) { s.loudness.on = true; }, false, false, false, false, false },
        { "de-esser on with a marked sibilant", [] (auto& s) { s = withSibilants (true, true); }, false, false, false, false, true },
        { "de-esser on with no marks", [] (auto& s) { s = withSibilants (true, false); }, false, false, false, false, false },
        { "de-esser off with a marked sibilant", [] (auto& s) { s = withSibilants (false, true); }, false, false, false, false, false },
        { "plosives on with an event", [] (auto& s) { s = withEvents (cleanPlosives, true, true); }, false, false, true, false, true },
        { "breaths on with an event", [] (auto& s) { s = withEvents (cleanBreaths, true, true); }, false, false, true, false, true },
        { "consonants on with an event", [] (auto& s) { s = withEvents (cleanConsonants, true, true); }, false, false, true, false, true },
        { "consonants on without events", [] (auto& s) { s = withEvents (cleanConsonants, true, false); }, false, false, false, false, false },
        { "breaths off with an event", [] (auto& s) { s = withEvents (cleanBreaths, false, true); }, false, false, false, false, false },
        { "plosives on with no map", [] (auto& s) { s.clean[cleanPlosives].On = true; }, false, false, false, false, false },
        { "background 0.5 with breaths turned down", [] (auto& s) { s = withEvents (cleanBreaths, true, true); s.backgroundGain = 0.5f; }, false, false, true, true, true },
        { "background 0.5 with sibilants turned down", [] (auto& s) { s = withSibilants (true, true); s.backgroundGain = 0.5f; }, false, false, false, true, true },
    };

    // Every case starts from a default snapshot, so only its own change decides the five answers.
    for (const auto& c : cases)
    {
        RenderSettings s;
        c.change (s);
        EXPECT_EQ (s.noiseActive(), c.noise) << c.name;
        EXPECT_EQ (s.reverbActive(), c.reverb) << c.name;
        EXPECT_EQ (s.repairsActive(), c.repairs) << c.name;
        EXPECT_EQ (s.mixChangesAudio(), c.mix) << c.name;
        EXPECT_EQ (s.changesAudio(), c.changes) << c.name;
    }
}

// Each case changes a pair of default snapshots and states whether they should render alike;
// settings of tools that are off or not working are ignored, while shared analyses a working tool
// reads are compared by object.
TEST (RenderSettings, RendersSameAsComparesOnlyWhatReachesTheChain)
{
    struct Case
    {
        const char* name;
        std::function<void (RenderSettings&, RenderSettings&)> change;
        bool same;
    };

    // Two speech masks with equal contents in separate objects, to show that equality of contents
    // is not enough.
    const auto mask = std::make_shared<const std::vector<std::uint8_t>> (10, 1);
    const auto clicks = withClicks (true, { vellora::test::flatClick (100, 5, 0.0f) });
    const auto otherMask = std::make_shared<const std::vector<std::uint8_t>> (10, 1);
    // A music map marked as found, a separate copy of it, and an empty map whose found stays
    // false.
    auto found = std::make_shared<vellora::MusicMap>();
    found->found = true;
    const std::shared_ptr<const vellora::MusicMap> music = found;
    const std::shared_ptr<const vellora::MusicMap> otherMusic = std::make_shared<vellora::MusicMap> (*found);
    const std::shared_ptr<const vellora::MusicMap> silentMusic = std::make_shared<vellora::MusicMap>();
    // One track shared by the cases that need the same object in both snapshots.
    const auto track60 = humTrackAt (60.0);

    // NaN gains or tones in both snapshots are expected to compare as different, as NaN never
    // equals itself; a click sensitivity change over one shared map is expected to compare as the
    // same.
    const std::vector<Case> cases {
        { "loudness targets differ", [] (auto&, auto& b) { b.loudness.integrated = -16.0f; b.loudness.maxBoost = 3.0f; }, true },
        { "block 5 differs while off in both", [] (auto&, auto& b) { b.clean[cleanEq].A = 10.0f; }, true },
        { "block 5 on in both with a changed A", [] (auto& a, auto& b) { a.clean[cleanEq].On = b.clean[cleanEq].On = true; b.clean[cleanEq].A = 10.0f; }, false },
        { "block 5 on in both, hand values differ while not manual", [] (auto& a, auto& b) { a.clean[cleanEq].On = b.clean[cleanEq].On = true; b.clean[cleanEq].Values[3] = 2.0f; }, true },
        { "noise works in one only", [] (auto& a, auto&) { a = withNoiseOption(); }, false },
        { "noise works in both with other amounts", [] (auto& a, auto& b) { a = b = withNoiseOption(); b.clean[cleanNoise].A = 20.0f; }, false },
        { "noise works in both, one speech mask", [&] (auto& a, auto& b) { a = b = withNoiseOption(); a.speechMask = b.speechMask = mask; }, true },
        { "noise works in both, equal masks that are not the same", [&] (auto& a, auto& b) { a = b = withNoiseOption(); a.speechMask = mask; b.speechMask = otherMask; }, false },
        { "speech mask differs, nothing uses it", [&] (auto& a, auto& b) { a.speechMask = mask; b.speechMask = otherMask; }, true },
        { "voice gains differ", [] (auto& a, auto& b) { a.voiceGain = 0.5f; b.voiceGain = 0.25f; }, false },
        { "both voice gains NaN", [] (auto& a, auto& b) { a.voiceGain = b.voiceGain = std::nanf (""); }, false },
        { "background gains differ with nothing taken out", [] (auto& a, auto& b) { a.backgroundGain = 0.5f; }, true },
        { "hum settings differ with no track", [] (auto& a, auto& b) { a.hum.on = true; b.hum.mainsHz = 50.0; }, true },
        { "hum removed in both over one track", [&] (auto& a, auto& b) { a = b = withHum (60.0, track60); }, true },
        { "hum removed over equal tracks that are not the same", [&] (auto& a, auto& b) { a = withHum (60.0, track60); b = withHum (60.0, humTrackAt (60.0)); }, false },
        { "hum removed in one only", [&] (auto& a, auto& b) { a = withHum (60.0, track60); b = withHum (60.0, humTrackAt (50.0)); }, false },
        { "hum harmonics differ", [&] (auto& a, auto& b) { a = b = withHum (60.0, track60); b.hum.harmonics = 8; }, false },
        { "other tones differ", [&] (auto& a, auto& b) { a = b = withHum (60.0, track60); b.hum.otherToneHz = { 440.0 }; }, false },
        { "a NaN tone in both", [&] (auto& a, auto& b) { a = b = withHum (60.0, track60); a.hum.otherToneHz = b.hum.otherToneHz = { std::nan ("") }; }, false },
        { "tracks differ while hum is off", [&] (auto& a, auto& b) { a = withHum (60.0, track60); b = withHum (60.0, humTrackAt (60.0)); a.hum.on = b.hum.on = false; }, true },
        { "bleed sensitivity differs", [] (auto& a, auto& b) { a.bleed.sensitivity = 20.0f; }, true },
        { "one click map, sensitivities differ", [&] (auto& a, auto& b) { a = b = clicks; b.clean[cleanClicks].A = 10.0f; }, true },
        { "equal click maps that are not the same", [&] (auto& a, auto& b) { a = b = clicks; b.clickMap = withClicks (true, { vellora::test::flatClick (100, 5, 0.0f) }).clickMap; }, false },
        { "clicks repaired in one only", [&] (auto& a, auto& b) { a = b = clicks; b.clean[cleanClicks].On = false; }, false },
        { "click maps differ, both off", [&] (auto& a, auto& b) { a = b = clicks; a.clean[cleanClicks].On = b.clean[cleanClicks].On = false; b.clickMap = nullptr; }, true },
        { "plosives over one map", [] (auto& a, auto& b) { a = b = withEvents (cleanPlosives, true, true); }, true },
        { "plosives over equal maps that are not the same", [] (auto& a, auto& b) { a = withEvents (cleanPlosives, true, true); b = withEvents (cleanPlosives, true, true); }, false },
        { "breaths turned down in one only", [] (auto& a, auto& b) { a = b = withEvents (cleanBreaths, true, true); b.clean[cleanBreaths].On = false; }, false },
        { "consonant maps differ, both off", [] (auto& a, auto& b) { a = withEvents (cleanConsonants, false, true); b = withEvents (cleanConsonants, false, true); }, true },
        { "noise floors from other features", [&] (auto& a, auto& b) { a = withNoiseFloor (10.0f); b = withNoiseFloor (10.0f); }, false },
        { "noise floor from one record", [&] (auto& a, auto& b) { a = withNoiseFloor (10.0f); b = a; }, true },
        { "de-esser on in one only", [] (auto& a, auto& b) { a = b = withSibilants (true, true); b.sibilance.on = false; }, false },
        { "de-esser on in both over one map", [] (auto& a, auto& b) { a = b = withSibilants (true, true); }, true },
        { "de-esser with another Above", [] (auto& a, auto& b) { a = b = withSibilants (true, true); b.sibilance.aboveHz = 6000.0f; }, false },
        { "de-esser with another sensitivity", [] (auto& a, auto& b) { a = b = withSibilants (true, true); b.sibilance.sensitivity = 60.0f; }, false },
        { "de-esser with another reduction", [] (auto& a, auto& b) { a = b = withSibilants (true, true); b.sibilance.reduction = 6.0f; }, false },
        { "de-esser over equal maps that are not the same", [] (auto& a, auto& b) { a = withSibilants (true, true); b = withSibilants (true, true); }, false },
        { "de-esser settings differ while off", [] (auto& a, auto& b) { a = b = withSibilants (false, true); b.sibilance.aboveHz = 6000.0f; }, true },
        { "music gains equal, maps differ, no separation", [&] (auto& a, auto& b) { a.musicMap = music; b.musicMap = otherMusic; }, true },
        { "one music map taken out", [&] (auto& a, auto& b) { a.musicMap = b.musicMap = music; a.musicGain = b.musicGain = 0.5f; }, true },
        { "equal music maps that are not the same", [&] (auto& a, auto& b) { a.musicMap = music; b.musicMap = otherMusic; a.musicGain = b.musicGain = 0.5f; }, false },
        { "a music map without music", [&] (auto& a, auto& b) { a.musicMap = b.musicMap = silentMusic; a.musicGain = 0.5f; }, true },
        { "voice tool on over other features", [] (auto& a, auto& b) { a.clean[cleanCompressor].On = b.clean[cleanCompressor].On = true; a.cleanupFeatures = std::make_shared<vellora::CleanupFeatures>(); }, false },
    };

    // Pairs start from defaults each time, so one case's change never leaks into the next.
    for (const auto& c : cases)
    {
        RenderSettings a, b;
        c.change (a, b);
        EXPECT_EQ (a.rendersSameAs (b), c.same) << c.name;
    }
}

// fromHumSettings copies the hum block into an otherwise default snapshot, and copyWithoutLoudness
// switches loudness off in a copy while the original keeps it.
TEST (RenderSettings, BuildersAndCopies)
{
    HumSettings hum;
    hum.on = true;
    hum.mainsHz = 50.0;
    hum.harmonics = 6;
    hum.otherToneHz = { 120.0, 15625.0 };

    const auto s = RenderSettings::fromHumSettings (hum);
    EXPECT_EQ (s.hum, hum);
    // Hum on at 50 Hz still renders like the default because no track is attached.
    EXPECT_TRUE (s.rendersSameAs (RenderSettings())); // no track: the hum changes nothing yet

    auto loud = s;
    loud.loudness.on = true;
    loud.speechMask = std::make_shared<const std::vector<std::uint8_t>> (4, 1);
    // The copy is taken after the speech mask is set, so the check below can see whether the mask
    // pointer was carried over.
    const auto quiet = loud.copyWithoutLoudness();
    EXPECT_FALSE (quiet.loudness.on);
    EXPECT_TRUE (loud.loudness.on);
    // EXPECT_EQ on two shared pointers compares their addresses, so this passes only if both
    // snapshots hold one mask object.
    EXPECT_EQ (quiet.speechMask, loud.speechMask); // shared, never duplicated
    EXPECT_EQ (quiet.hum, hum);
}

// The voice tools' blocks against the parameters they would run on.
TEST (RenderSettings, VoiceToolQueries)
{
    // Speech levels enough for a recommendation, typical speech of a low
    // voice, and a resonance at 500 Hz.
    auto features = vellora::test::plainFeatures (120.0f);
    // 200 level frames: the first 100 at -70 dB, then a ramp of 0.1 dB per frame from -30 dB at
    // frame 100 to -20.1 dB at frame 199.
    for (int i = 0; i < 200; ++i)
        features->levelDb.push_back (i < 100 ? -70.0f : -30.0f + 0.1f * (float) (i - 100));
    // The quiet and loud levels sit at the bottom of those frames and just above their top.
    features->quietLevelDb = -70.0f;
    features->loudLevelDb = -21.0f;
    // Twenty-six band levels forming the typical speech the comment above describes.
    ThirdOctaveArray typical { 40.0f, 45.0f, 50.0f, 54.4f, 57.7f, 56.8f, 60.2f, 60.3f, 59.0f, 62.1f, 62.1f, 60.5f, 56.8f,
                               53.7f, 53.0f, 52.0f, 48.7f, 48.1f, 46.8f, 45.6f, 44.5f, 44.3f, 43.7f, 43.4f, 41.3f, 38.0f };
    features->speechPower = vellora::test::spectrumWithBandLevels (typical);
    features->speechDb = vellora::test::spectrumWithPlateau (-40.0f, 20, 6, 8.0f);
    // One const record shared by every case that asks for features, so the copy compared below is
    // the only other object.
    const std::shared_ptr<const vellora::CleanupFeatures> shared = features;

    // Returns a change that first resets the tool's block to that tool's own defaults, then sets
    // its switch, then applies an optional further change, so each case starts from the defaults a
    // new recording gets.
    const auto block = [] (CleanToolId id, bool on, std::function<void (CleanToolSettings&)> set = {}) {
        return [=] (RenderSettings& s) {
            s.clean[(size_t) id] = defaultCleanToolSettings (id);
            s.clean[(size_t) id].On = on;
            if (set)
                set (s.clean[(size_t) id]);
        };
    };
    // A recommended block is not manual and carries only an amount; the cases expect
    // recommendations to work only when features are attached.
    const auto recommended = [] (float amount) {
        return [=] (CleanToolSettings& b) { b.Manual = false; b.A = amount; };
    };

    struct Case
    {
        const char* name;
        std::function<void (RenderSettings&)> change;
        // Whether the shared features are attached before the change runs.
        bool withFeatures;
        bool shape, compressor, tone, fixes, boxiness;
    };

    // The cases show that the compressor's default block works without features, while default
    // tone (drive 0 dB), flat shape and fixes without bands do not, and boxiness needs features
    // with an amount above 4.
    const std::vector<Case> cases {
        { "compressor on, the new recording's block", block (cleanCompressor, true), false, false, true, false, false, false },
        { "compressor off, the new recording's block", block (cleanCompressor, false), false, false, false, false, false, false },
        { "compressor recommended without features", block (cleanCompressor, true, recommended (50.0f)), false, false, false, false, false, false },
        { "compressor recommended for this voice", block (cleanCompressor, true, recommended (50.0f)), true, false, true, false, false, false },
        { "tone on, the new recording's block (drive 0 dB)", block (cleanTone, true), true, false, false, false, false, false },
        { "tone on, driven 6 dB", block (cleanTone, true, [] (auto& b) { b.Values[0] = 6.0f; }), false, false, false, true, false, false },
        { "tone recommended for this voice", block (cleanTone, true, recommended (30.0f)), true, false, false, true, false, false },
        { "shape on, the new recording's block (flat)", block (cleanEq, true), true, false, false, false, false, false },
        { "shape on, 3 dB at 1 kHz by hand", block (cleanEq, true, [] (auto& b) { b.Values[13] = 3.0f; }), false, true, false, false, false, false },
        { "shape recommended for this voice", block (cleanEq, true, recommended (70.0f)), true, true, false, false, false, false },
        { "fixes on, the new recording's block (no bands)", block (cleanMush, true), true, false, false, false, false, false },
        { "fixes on, one band by hand", block (cleanMush, true, [] (auto& b) { b.Values[0] = 1.0f; b.Values[3] = -3.0f; }), false, false, false, false, true, false },
        { "fixes recommended without features", block (cleanMush, true, recommended (100.0f)), false, false, false, false, false, false },
        { "fixes recommended for this voice: the rumble cut", block (cleanMush, true, recommended (100.0f)), true, false, false, false, true, false },
        { "boxiness without features", block (cleanBoxiness, true), false, false, false, false, false, false },
        { "boxiness over a resonance", block (cleanBoxiness, true), true, false, false, false, false, true },
        { "boxiness too small to cut", block (cleanBoxiness, true, [] (auto& b) { b.A = 4.0f; }), true, false, false, false, false, false },
        { "boxiness off over a resonance", block (cleanBoxiness, false), true, false, false, false, false, false },
    };

    // Features go in before the change, since the change only touches the clean blocks.
    for (const auto& c : cases)
    {
        RenderSettings s;
        if (c.withFeatures)
            s.cleanupFeatures = shared;
        c.change (s);
        EXPECT_EQ (s.eqShapeActive(), c.shape) << c.name;
        EXPECT_EQ (s.compressorActive(), c.compressor) << c.name;
        EXPECT_EQ (s.toneActive(), c.tone) << c.name;
        EXPECT_EQ (s.eqFixesActive(), c.fixes) << c.name;
        EXPECT_EQ (s.boxinessActive(), c.boxiness) << c.name;
        // The five voice-tool queries must decide the combined ones, and voice tools never change
        // the mix.
        const bool any = c.shape || c.compressor || c.tone || c.fixes || c.boxiness;
        EXPECT_EQ (s.voiceToolsActive(), any) << c.name;
        EXPECT_EQ (s.repairsActive(), any) << c.name;
        EXPECT_EQ (s.changesAudio(), any) << c.name;
        EXPECT_FALSE (s.mixChangesAudio()) << c.name;

        // The same snapshot sounds like itself; a voice tool switched on
        // over another features record may not, working or not.
        auto other = s;
        EXPECT_TRUE (s.rendersSameAs (other)) << c.name;
        // Another features object with equal contents; the comparison is expected to fail whenever
        // any block is switched on, even one such as tone at drive 0 that changes nothing.
        other.cleanupFeatures = std::make_shared<vellora::CleanupFeatures> (*features);
        // Checks all clean blocks, not only the one the case changed, since the expectation is
        // about any block switched on.
        const bool switchedOn = std::any_of (s.clean.begin(), s.clean.end(), [] (const auto& b) { return b.On; });
        EXPECT_EQ (s.rendersSameAs (other), ! switchedOn) << c.name;
    }

    // The compressor's default block switched on, with Values[0] read as the threshold as in the
    // render chain's compressor test.
    RenderSettings a;
    block (cleanCompressor, true) (a);
    auto b = a;
    b.clean[cleanCompressor].Values[0] = -20.0f;
    EXPECT_FALSE (a.rendersSameAs (b));
    // b is reset to a first, so only the value at index 40 differs in the second comparison.
    b = a;
    b.clean[cleanCompressor].Values[40] = 1.0f; // a value the compressor does not read still counts
    EXPECT_FALSE (a.rendersSameAs (b));
}
