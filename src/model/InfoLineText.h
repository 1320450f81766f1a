#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

//==============================================================================
/*  The texts of the main window's info line and of the Pauses row of the
    tools list: what is being heard, what the edit does to the recording, and
    the description of what lies under the mouse. Built from plain facts, so
    they read the same wherever the window shows them.
*/

/** A text with the longer explanation that goes with it. */
struct InfoText
{
    juce::String text;    /**< What the line shows. */
    juce::String tooltip; /**< The longer explanation; empty when none. */

    bool operator== (const InfoText&) const = default;
};

/** What is heard instead of the whole result, as far as the info line says it. */
struct ListeningState
{
    bool backgroundListen = false;   /**< Enhance plays only the background track. */
    bool musicListen = false;        /**< Enhance plays only the music track. */
    bool humListen = false;          /**< Only the hum being removed. */
    bool sibilanceListen = false;    /**< Only the sibilance being removed. */
    bool bleedListen = false;        /**< Only the bleed being removed. */
    bool otherListenTarget = false;  /**< Some other tool's headphones are on. */
    juce::String listeningToolName;  /**< What that tool plays, from listeningToolName(). */
    bool playOnlyMarks = false;      /**< A tool's marks play back to back. */
    bool cutsMode = false;           /**< The Cuts mode button is on. */
};

/** The start of the status text while something else than the result is
    heard, e.g. "Hearing only the cuts   |   "; empty when the result is heard.
    The first case that applies wins, in the order of the fields of ListeningState.
*/
juce::String listeningPrefix (const ListeningState& state);

/** The end of the listening prefix for a repair tool whose headphones are on:
    its plural mark word when it marks events ("clicks"), else its heading in
    lower case, followed by " being removed   |   "; "repair   |   " when no
    repair tool is named.

    @param cleanToolId  the first clean tool (in id order) whose headphones are on, if any
*/
juce::String listeningToolName (std::optional<std::int32_t> cleanToolId);

//==============================================================================
/** What the status text is made of. */
struct StatusFacts
{
    bool hasRecording = false;     /**< A recording (not a folder) is open. */
    bool editReady = false;        /**< Its first analysis has finished. */
    bool hasSound = false;         /**< The last pause detection found sound above the threshold. */
    bool pausesOff = false;        /**< The Pauses switch is off. */
    juce::String prefix;           /**< The listening prefix (listeningPrefix). */
    std::int32_t outputMode = 2;   /**< 1 cuts the pauses out, 2 mutes them. */
    int cuts = 0;                  /**< Number of pauses cut or muted. */
    double cutSeconds = 0.0;       /**< Their total length, seconds. */
    double lengthSeconds = 0.0;    /**< The recording's length, seconds. */
    double editedSeconds = 0.0;    /**< The saved file's length when pauses are cut out, seconds. */
    int keptByHand = 0;            /**< Pauses the user kept (wholly or in part). */
};

/** The status text of the info line and its tooltip.

    Empty without a recording; "Analysing..." until the first analysis is in;
    a hint to lower the threshold when no sound was found; the Pauses-off
    explanation; otherwise the pauses summary ("Muting 3 pauses: 0:04.5 of
    1:00.0", "Cutting 7 pauses: 0:15.5 → 0:11.2", with "  2 kept" when the user
    kept pauses), whose tooltip ends with " Mute or cut is chosen in the Export
    window.". Only the Pauses-off and summary texts carry the listening prefix.
*/
InfoText describeStatus (const StatusFacts& facts);

/** The status while no sound of the recording lies above the threshold. */
inline constexpr const char* nothingLouderHint = "Nothing is louder than the threshold. Lower it (or click the robot in Pauses).";

//==============================================================================
/** The Pauses row's text: "Pauses: off" while the switch is off; "Pauses: "
    followed by the number of pauses and " muted" or " cut" (by the output
    mode) once the edit is ready and sound was found; else "Pauses: ...".
*/
juce::String pausesRowText (bool pausesOff, bool editReady, bool hasSound, int cuts, std::int32_t outputMode);

/** The Pauses row's tooltip. */
inline constexpr const char* pausesRowTooltip = "Pauses: the threshold, what's done with each long pause, padding, fades and trimming. Its switch turns the editing on and off.";

//==============================================================================
/** What the info line says while the mouse is over the waveform of a recording
    whose edit is ready.
*/
inline constexpr const char* waveformHoverHint =
    "Click: move the playhead. Drag: select, then F keeps exactly that stretch of the cuts (gold, Kept by you; F again cuts it), "
    "G removes it (red, Removed by you; talking too; G again brings it back) or Ctrl+L loops it. "
    "Double-click a purple pause: keep it; again to let it be cut. Drag the magenta line: the threshold. "
    "Wheel: zoom. Shift + wheel: scroll. Middle button: drag the view.";

/** A tooltip as one line of the info line: paragraph breaks (two line feeds)
    and then single line feeds become one space each, and the ends are trimmed.
*/
juce::String infoLineHoverText (const juce::String& tooltip);
