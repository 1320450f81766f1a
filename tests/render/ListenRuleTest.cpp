/*
 * Checks the listen rule. stagePositionOf gives each listen target its place in the chain, and
 * stageSwitchesFor turns settings and a target into switches. With nothing listened to, each tool
 * follows its settings and the gains pass through. Listening to a target lets that stage and those
 * before it work, turns later stages and loudness off, and resets the gains. Tools that share a
 * position are ordered among themselves, some targets play only the pauses, and the background and
 * music targets pick a mix mode.
 */
#include "render/StageSwitches.h"

#include <gtest/gtest.h>

TEST (ListenRule, StagePositionsOfEveryTarget)
{
    // Noise and reverb share position 3, sibilance and consonants share 4, and eq, mush and
    // boxiness share 7. None, background, music and values outside the known targets (-1, 17,
    // 1000) all give 100.
    const std::vector<std::pair<ListenTarget, std::int32_t>> table {
        { listenNone, 100 }, { listenHum, 2 }, { listenSibilance, 4 }, { listenBleed, 6 },
        { listenClicks, 0 }, { listenPlosives, 1 }, { listenNoise, 3 }, { listenReverb, 3 },
        { listenBreaths, 5 }, { listenConsonants, 4 }, { listenEq, 7 }, { listenCompressor, 8 },
        { listenTone, 9 }, { listenMush, 7 }, { listenBoxiness, 7 }, { listenBackground, 100 },
        { listenMusic, 100 }, { -1, 100 }, { 17, 100 }, { 1000, 100 },
    };
    for (const auto& [target, position] : table)
        EXPECT_EQ (stagePositionOf (target), position) << "target " << target;
}

namespace
{
/** Every tool the listen rule looks at switched on. */
RenderSettings everythingOn()
{
    // Gains of 0.8, 0.3 and 0.5 differ from the 1, 0, 1 that listening forces, so the tests can
    // tell passing through from resetting.
    RenderSettings s;
    for (auto& block : s.clean)
        block.On = true;
    s.hum.on = true;
    s.sibilance.on = true;
    s.bleed.on = true;
    s.loudness.on = true;
    s.voiceGain = 0.8f;
    s.backgroundGain = 0.3f;
    s.musicGain = 0.5f;
    return s;
}
} // namespace

TEST (ListenRule, NothingListenedLetsEveryToolWork)
{
    // Listening to nothing lets every tool work, sets no listen flag, and keeps the settings'
    // gains and the normal mix.
    const auto s = stageSwitchesFor (everythingOn(), listenNone);
    EXPECT_TRUE (s.clickRepairOn && s.plosivesOn && s.humOn && s.noiseAllowed && s.reverbAllowed);
    EXPECT_TRUE (s.deEssOn && s.consonantsOn && s.breathsOn && s.bleedOn && s.eqAllowed);
    EXPECT_TRUE (s.compressorAllowed && s.toneAllowed && s.loudnessOn);
    EXPECT_FALSE (s.clickRepairListen || s.plosivesListen || s.deEssListen || s.consonantsListen
                  || s.breathsListen || s.bleedListen || s.eqListen || s.compressorListen || s.toneListen
                  || s.pauseOnly);
    EXPECT_EQ (s.voiceGain, 0.8f);
    EXPECT_EQ (s.backgroundGain, 0.3f);
    EXPECT_EQ (s.musicGain, 0.5f);
    EXPECT_EQ (s.mixMode, OutputMixer::normal);

    // Default settings turn every listed tool off.
    const auto off = stageSwitchesFor (RenderSettings(), listenNone);
    EXPECT_FALSE (off.clickRepairOn || off.plosivesOn || off.humOn || off.deEssOn || off.consonantsOn
                  || off.breathsOn || off.bleedOn || off.compressorAllowed || off.toneAllowed || off.loudnessOn);
}

TEST (ListenRule, ListenedStageAndThoseBeforeItWork)
{
    // For each target: which switches are on with every tool on.
    struct Case
    {
        ListenTarget listen;
        bool clicks, plosives, hum, noise, reverb, deEss, consonants, breaths, bleed, eq, compressor, tone;
    };
    // Noise and reverb share a position but each turns the other off when listened to. Listening
    // to sibilance bypasses consonants, while listening to consonants keeps de-essing. Background
    // plays every stage.
    const std::vector<Case> cases {
        { listenClicks,      true, false, false, false, false, false, false, false, false, false, false, false },
        { listenPlosives,    true, true,  false, false, false, false, false, false, false, false, false, false },
        { listenHum,         true, true,  true,  false, false, false, false, false, false, false, false, false },
        { listenNoise,       true, true,  true,  true,  false, false, false, false, false, false, false, false },
        { listenReverb,      true, true,  true,  false, true,  false, false, false, false, false, false, false },
        { listenSibilance,   true, true,  true,  true,  true,  true,  false, false, false, false, false, false },
        { listenConsonants,  true, true,  true,  true,  true,  true,  true,  false, false, false, false, false },
        { listenBreaths,     true, true,  true,  true,  true,  true,  true,  true,  false, false, false, false },
        { listenBleed,       true, true,  true,  true,  true,  true,  true,  true,  true,  false, false, false },
        { listenEq,          true, true,  true,  true,  true,  true,  true,  true,  true,  true,  false, false },
        { listenCompressor,  true, true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  false },
        { listenTone,        true, true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true },
        { listenBackground,  true, true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true },
    };

    for (const auto& c : cases)
    {
        const auto s = stageSwitchesFor (everythingOn(), c.listen);
        const auto target = "target " + std::to_string (c.listen);
        EXPECT_EQ (s.clickRepairOn, c.clicks) << target;
        EXPECT_EQ (s.plosivesOn, c.plosives) << target;
        EXPECT_EQ (s.humOn, c.hum) << target;
        EXPECT_EQ (s.noiseAllowed, c.noise) << target;
        EXPECT_EQ (s.reverbAllowed, c.reverb) << target;
        EXPECT_EQ (s.deEssOn, c.deEss) << target;
        EXPECT_EQ (s.consonantsOn, c.consonants) << target;
        EXPECT_EQ (s.breathsOn, c.breaths) << target;
        EXPECT_EQ (s.bleedOn, c.bleed) << target;
        EXPECT_EQ (s.eqAllowed, c.eq) << target;
        EXPECT_EQ (s.compressorAllowed, c.compressor) << target;
        EXPECT_EQ (s.toneAllowed, c.tone) << target;
        // Loudness control is off whenever any target is listened to.
        EXPECT_FALSE (s.loudnessOn) << target;
        // Gains are reset to 1, 0, 1 for every listen target, whatever the settings hold.
        EXPECT_EQ (s.voiceGain, 1.0f) << target;
        EXPECT_EQ (s.backgroundGain, 0.0f) << target;
        EXPECT_EQ (s.musicGain, 1.0f) << target;
    }
}

TEST (ListenRule, ListeningWithTheToolOff)
{
    const RenderSettings off;

    // The marked-event stages play their marks unprocessed; hum, de-essing
    // and bleed muting stay off; the voice tools switch on for their listen.
    for (const auto& [listen, on] : std::vector<std::pair<ListenTarget, bool StageSwitches::*>> {
             { listenClicks, &StageSwitches::clickRepairOn },
             { listenPlosives, &StageSwitches::plosivesOn },
             { listenConsonants, &StageSwitches::consonantsOn },
             { listenBreaths, &StageSwitches::breathsOn } })
        EXPECT_FALSE (stageSwitchesFor (off, listen).*on) << listen;

    // With click repair on, listening to clicks turns on both the repair and its listen flag.
    auto clicksOn = off;
    clicksOn.clean[cleanClicks].On = true;
    const auto clicks = stageSwitchesFor (clicksOn, listenClicks);
    EXPECT_TRUE (clicks.clickRepairOn);
    EXPECT_TRUE (clicks.clickRepairListen);

    // Hum stays off. De-essing and bleed muting stay off too, but their listen flags are still
    // set.
    EXPECT_FALSE (stageSwitchesFor (off, listenHum).humOn);
    EXPECT_FALSE (stageSwitchesFor (off, listenSibilance).deEssOn);
    EXPECT_TRUE (stageSwitchesFor (off, listenSibilance).deEssListen);
    EXPECT_FALSE (stageSwitchesFor (off, listenBleed).bleedOn);
    EXPECT_TRUE (stageSwitchesFor (off, listenBleed).bleedListen);

    // Compressor and tone work for their own listen even when off, but listening to tone does not
    // turn on the compressor.
    EXPECT_TRUE (stageSwitchesFor (off, listenCompressor).compressorAllowed);
    EXPECT_TRUE (stageSwitchesFor (off, listenCompressor).compressorListen);
    EXPECT_TRUE (stageSwitchesFor (off, listenTone).toneAllowed);
    EXPECT_FALSE (stageSwitchesFor (off, listenTone).compressorAllowed);
    // The eq listen flag is set for eq, mush and boxiness, and not for the compressor.
    for (const auto listen : { listenEq, listenMush, listenBoxiness })
        EXPECT_TRUE (stageSwitchesFor (off, listen).eqListen) << listen;
    EXPECT_FALSE (stageSwitchesFor (off, listenCompressor).eqListen);
}

TEST (ListenRule, TiesAndTheMixTargets)
{
    // Hum, de-essing and consonants on, with every other tool off.
    auto s = RenderSettings();
    s.hum.on = true;
    s.sibilance.on = true;
    s.clean[cleanConsonants].On = true;

    EXPECT_FALSE (stageSwitchesFor (s, listenPlosives).humOn);      // hum comes after the plosives
    EXPECT_TRUE (stageSwitchesFor (s, listenConsonants).deEssOn);   // the de-esser keeps working
    EXPECT_FALSE (stageSwitchesFor (s, listenSibilance).consonantsOn); // the consonant stage is bypassed

    // Hum, noise and reverb are listened to in the pauses only; none, clicks, sibilance and eq are
    // not.
    for (const auto listen : { listenHum, listenNoise, listenReverb })
        EXPECT_TRUE (stageSwitchesFor (s, listen).pauseOnly) << listen;
    for (const auto listen : { listenNone, listenClicks, listenSibilance, listenEq })
        EXPECT_FALSE (stageSwitchesFor (s, listen).pauseOnly) << listen;

    EXPECT_EQ (stageSwitchesFor (s, listenBackground).mixMode, OutputMixer::backgroundOnly);
    EXPECT_EQ (stageSwitchesFor (s, listenMusic).mixMode, OutputMixer::musicOnly);
    EXPECT_EQ (stageSwitchesFor (s, listenEq).mixMode, OutputMixer::normal);
}
