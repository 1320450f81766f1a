/*
 * Builds the fixed table of words and slider ranges for the eleven clean tools and hands out its
 * entries by tool id. buildToolInfoTable lists one brace-initialised ToolInfo per tool, in id
 * order. getToolInfo builds that list once into a function-local static on its first call and
 * returns references into it, so every later caller shares the same objects. An id outside the
 * table gets a separate empty entry with kind -1 instead of an index past the end.
 */
#include "model/ToolInfo.h"

#include "model/CleanToolSettings.h"

// Each entry is filled by position, in the order of ToolInfo's fields: kind, heading, name, switch
// text and tooltip, listen tooltip, the singular and plural mark words, the slider rows, the
// option text and tooltip, the changes paragraph and the description. A string put in the wrong
// slot compiles and lands in another field, so the order must be kept. A slider row is likewise
// label, min, max, step, suffix, decimals, tooltip and showAsCut. For example, plosives' {
// "Reduction", 1, 30, 0.1, " dB", 1, ..., true } is a range of 1 to 30 dB in steps of 0.1, shown
// with one decimal and as a negative cut.
std::vector<ToolInfo> buildToolInfoTable()
{
    // Every text here is shown to the user as it stands.
    std::vector<ToolInfo> table {
        // 0: clicks
        {
            0, "Clicks", "Clicks", "Repair clicks",
            "Rebuild each marked click from the sound either side of it. Off by default: your audio is untouched until you turn it on.",
            "Play only the marked clicks, each with a moment either side, at their real level: as recorded while it's off, repaired while it's on. Switch it on and off while listening to hear them go. If what you hear isn't a click, lower the sensitivity.",
            "click", "clicks",
            {
                { "Sensitivity", 0, 100, 1, " %", 0,
                  "How readily a sharp tick counts as a click. Higher finds smaller ones too; lower only the loudest. The marks follow as you move it.", false },
            },
            "", "",
            "Each marked click (a few thousandths of a second) is rebuilt from the sound around it; every other sample stays exactly as recorded.\nChanges what you hear and the saved file.",
            "Find the wet ticks and snaps of a dry mouth (and other short clicks), step through them, and repair them.",
        },
        // 1: plosives
        {
            1, "Plosives", "Plosives", "Reduce plosives",
            "Turn down the low thump of each marked \"p\" or \"b\" pop. Off by default: your audio is untouched until you turn it on.",
            "Play only the marked pops, each one whole at its real level: the \"p\" or \"b\" and the start of the word after it. As recorded while it's off, turned down while it's on: switch it on and off while listening to hear the difference. If what you hear isn't a pop, lower the sensitivity.",
            "plosive", "plosives",
            {
                { "Sensitivity", 0, 100, 1, " %", 0,
                  "How readily a sudden low thump counts as a pop. Higher finds softer ones; lower only the worst.", false },
                { "Reduction", 1, 30, 0.1, " dB", 1,
                  "How much a pop's thump (its sound below Below) is turned down, at most. A pop that sticks out less over the voice there comes down less.", true },
                { "Below", 50, 400, 5, " Hz", 0,
                  "Only the sound below this is turned down, so the voice above it is untouched. All the way left: Auto, set by the voice (the Voice tool): 150 Hz for a bass up to 250 for a soprano. A pop's thump reaches about 200-250 Hz; lower keeps more of a deep voice.", false },
            },
            "", "",
            "Only the sound below the frequency set, in each marked pop, is turned down; everything else stays exactly as recorded.\nChanges what you hear and the saved file.",
            "Find the low thumps of \"p\" and \"b\" sounds hitting the microphone and turn them down.",
        },
        // 2: noise
        {
            2, "Noise", "Noise", "Reduce noise",
            "Turn down the steady background noise (hiss, fan, air conditioning, computer hum) everywhere. Off by default: your audio is untouched until you turn it on.",
            "Play only the pauses between words, at their real level: as recorded while it's off, cleaned while it's on. Switch it on and off while listening to hear the noise go.",
            "", "",
            {
                { "Reduction", 0, 30, 0.1, " dB", 1,
                  "How far the noise is turned down. 6-12 dB sounds natural; much more can make the voice watery.", true },
            },
            "", "",
            "For the steady noise behind the voice (hiss, fan, air conditioning), not the pauses (the Pauses tool does those). It's learned from the quietest moments, then taken out all the way through, under the words too: at each pitch, wherever the noise is louder than the voice there.\nChanges what you hear and the saved file.",
            "Find the steady background noise in the pauses and turn it down. (Low rumble: the EQ's Rumble.)",
        },
        // 3: reverb
        {
            3, "Reverb", "Reverb", "Reduce reverb",
            "Take out the room's echo: during the words and ringing on after them. Off by default: your audio is untouched until you turn it on.",
            "Play only the pauses between words (where the echo trails), at their real level: as recorded while it's off, drier while it's on. Switch it on and off while listening to hear the echo go.",
            "", "",
            {
                { "Amount", 0, 100, 1, " %", 0,
                  "How much of the room's echo to take out. Higher is drier; too high can sound clipped.", false },
                { "Room", 0.2, 2, 0.05, " s", 2,
                  "How long the room rings on: about 0.3 s for a small furnished room, 0.6-1 s for a bare or tiled one.", false },
            },
            "", "",
            "The room's echo is learned from your talking and predicted from what came just before; that's taken away, then what's left of the ringing.\nChanges what you hear and the saved file.",
            "Turn down the echo of the room ringing on after each word.",
        },
        // 4: breaths
        {
            4, "Breaths", "Breaths", "Turn breaths down",
            "Turn down each marked breath. Off by default: your audio is untouched until you turn it on.",
            "Play only the marked breaths, each one whole at its real level: as recorded while it's off, turned down while it's on. Switch it on and off while listening to hear the difference. If you hear soft words, lower the sensitivity.",
            "breath", "breaths",
            {
                { "Sensitivity", 0, 100, 1, " %", 0,
                  "How readily a soft, airy sound counts as a breath. Higher finds more; lower only the clearest.", false },
                { "Reduction", 1, 18, 0.1, " dB", 1,
                  "How far each breath is turned down. Breaths are part of natural speech: 3-6 dB softens them, 9-12 dB makes them faint; much more sounds like they were cut out.", true },
            },
            "", "",
            "Each marked breath is turned down as a whole; everything else stays exactly as recorded.\nChanges what you hear and the saved file.",
            "Find the breaths between phrases and turn them down.",
        },
        // 5: eq
        {
            5, "EQ", "EQ", "Shape the voice",
            "Apply the EQ worked out for this voice (and your body / presence below). Off by default: your audio is untouched until you turn it on.",
            "Works before it's on, to check first. Play only what the EQ changes: what it takes away and adds.",
            "", "",
            {
                { "Amount", 0, 100, 1, " %", 0,
                  "How much of the suggested correction to apply. 0 leaves only your body / presence settings.", false },
                { "Body", -6, 6, 0.1, " dB", 1,
                  "Warmth and fullness, around 250 Hz. Less if it sounds muddy or boomy.", false },
                { "Presence", -6, 6, 0.1, " dB", 1,
                  "Clarity and air, from 3 kHz up. Less if it sounds harsh or hissy.", false },
            },
            "", "",
            "Compared with a clear podcast voice: broad, gentle moves (cuts up to 8 dB, boosts up to 4 dB, none that would bring up noise) and a high-pass under the voice.",
            "Set the voice's tone from how it actually sounds: less mud or boxiness, more clarity, adjustable.",
        },
        // 6: compressor
        {
            6, "Compressor", "Compressor", "Even out the words",
            "Compress (after the EQ). Off by default: your audio is untouched until you turn it on.",
            "Works before it's on, to check first. Play only what the compressor changes: the loud words turned down (and everything brought back up by the make-up).",
            "", "",
            {
                { "Amount", 0, 100, 1, " %", 0,
                  "How much the loud words are brought down towards the soft ones. 30-60% sounds natural; more is punchier, radio-like.", false },
            },
            "", "",
            "Threshold and ratio come from how much this voice's level swings. RMS, soft knee, 5 ms attack, 150 ms release, 1 ms look-ahead; the typical loud word keeps its level (auto make-up).",
            "Even out loud and soft words, set from how much this voice's level varies.",
        },
        // 7: tone
        {
            7, "Tone", "Tone", "Add colour",
            "Add gentle saturation (harmonics), like tape or a warm preamp. Off by default: your audio is untouched until you turn it on.",
            "Works before it's on, to check first. Play only what the saturation adds: the harmonics, on the loudest moments.",
            "", "",
            {
                { "Amount", 0, 100, 1, " %", 0,
                  "How much colour. A little (20-40%) adds richness; a lot rounds the peaks off audibly.", false },
            },
            "", "",
            "Soft, tape-like saturation set from this voice's peaks: quiet parts untouched, the loudest rounded and enriched.",
            "Add warmth and richness with gentle saturation, so the voice doesn't sound flat.",
        },
        // 8: mush
        {
            8, "EQ", "EQ", "Apply the EQ",
            "Apply the fixes ticked below. Off by default: your audio is untouched until you turn it on.",
            "Works before it's on, to check first. Play only what the EQ changes: what its cuts take out and its boosts add.",
            "", "",
            {
                { "Amount", 0, 100, 1, " %", 0,
                  "How much of each fix's cut or boost is applied.", false },
                { "Fixes", -1, 2047, 1, "", 0,
                  "", false },
                { "Voice", 0, 39, 1, "", 0,
                  "", false },
            },
            "", "",
            "Tick a problem to fix it: each is a band placed for this voice.",
            "Fix common voice problems with a tick: mush, boxiness, nasal, presence and more, each placed for this voice.",
        },
        // 9: boxiness
        {
            9, "Boxiness", "Boxiness", "Remove boxiness",
            "Cut the boxy resonance found in the voice. Off by default: your audio is untouched until you turn it on.",
            "Works before it's on, to check first. Play only what the cut takes out: a hollow, boxy ring.",
            "", "",
            {
                { "Amount", 0, 100, 1, " %", 0,
                  "How much of the resonance found is cut (at most 6 dB). 50-80% takes the box away without thinning the voice.", false },
            },
            "", "",
            "Looks for a resonance standing out of the voice between 250 Hz and 1 kHz (a small room or a close microphone makes them) and cuts it with a band as narrow as it is.\nChanges what you hear and the saved file.",
            "Find a boxy, cardboard resonance in the voice and cut it.",
        },
        // 10: consonants
        {
            10, "Consonants", "Consonants", "Soften harsh consonants",
            "Turn down the top end of each marked harsh \"t\", \"k\" or \"ch\". Off by default: your audio is untouched until you turn it on.",
            "Play only the marked consonants, each one whole at its real level. As recorded while it's off, turned down while it's on: switch it on and off (or move Reduction) while listening to hear the difference. If what you hear isn't a sharp \"t\", \"k\" or \"ch\", lower the sensitivity.",
            "harsh consonant", "harsh consonants",
            {
                { "Sensitivity", 0, 100, 1, " %", 0,
                  "How harsh a consonant must be, next to this voice's usual ones, to be marked. Higher finds more; lower only the sharpest.", false },
                { "Reduction", 1, 20, 0.1, " dB", 1,
                  "How much each harsh consonant's top end (above 2.5 kHz) is turned down: all of it for a clearly harsh one, half for one that only just counts. Past about 10 dB a \"t\" can start to go soft.", true },
            },
            "", "",
            "Finds the sudden bursts of \"t\", \"k\" and \"ch\" (not \"s\": Sibilance does those) and turns down only their sound above 2.5 kHz, the harshest the most. Everything else stays exactly as recorded.\nChanges what you hear and the saved file.",
            "Find harsh, spitty \"t\", \"k\" and \"ch\" sounds and soften their top end.",
        },
    };

    // Only debug builds check this count against numCleanTools. The kind values are written by
    // hand in each entry, and getToolInfo returns table[kind], so an entry's kind and its position
    // must stay equal. Four entries have mark words (clicks, plosives, breaths, consonants), so
    // only they answer true to hasMarks. Entries 5 and 8 both use the heading and name "EQ". Entry
    // 8's Fixes and Voice rows have empty tooltips, and no entry has option text.
    jassert ((int) table.size() == numCleanTools);
    // The table is returned by value. Only the static in getToolInfo keeps it, so calling this
    // again builds a separate copy that no panel reads.
    return table;
}

// Returns a reference that stays valid until the program ends, because both possible targets are
// function-local statics. A caller may keep the reference or read its fields on any thread, since
// nothing writes to them after they are built.
const ToolInfo& getToolInfo (std::int32_t kind)
{
    // A function-local static is initialised once, on the first call. Concurrent first calls wait
    // for that initialisation to finish, so the eleven entries are built only once however many
    // threads ask.
    static const std::vector<ToolInfo> table = buildToolInfoTable();
    // The fallback for a bad id is built by an immediately invoked lambda, so it can be const and
    // still have a kind that differs from the default 0. Without it, a bad id would look like the
    // clicks tool.
    static const ToolInfo none = []
    {
        ToolInfo info;
        // -1 matches no tool id. All the other fields keep their defaults: empty words and no
        // slider rows, so hasMarks is false and a panel built from it shows nothing.
        info.kind = -1;
        return info;
    }();

    // Checks both ends before indexing, so a negative id or one of 11 and above never reaches the
    // vector. The size is cast to the signed id type so the comparison stays signed; a negative
    // kind compared with an unsigned size would wrap to a huge value.
    if (kind < 0 || kind >= (std::int32_t) table.size())
    {
        // In a debug build the bad id stops here in the debugger. A release build goes on and
        // returns the empty entry.
        jassertfalse;
        return none;
    }
    // The id is known to be between 0 and size minus 1 here, so the cast to size_t cannot wrap.
    // Entry n is the tool whose kind is n, which holds as long as the hand-written kinds in
    // buildToolInfoTable match their positions.
    return table[(size_t) kind];
}
