/*
 * Builds the texts of the info line and the Pauses row from plain facts. describeStatus checks the
 * facts in a fixed order and, in the common case, hands the numbers to pausesSummary. The
 * listening prefix comes from listeningPrefix, which may take its end from listeningToolName, and
 * is passed in through StatusFacts::prefix. Nothing here keeps state between calls.
 */
#include "model/InfoLineText.h"

#include "model/DisplayText.h"
#include "model/PauseModeTexts.h"
#include "model/ToolInfo.h"

namespace
{
// Put between the listening prefix and the status text. listeningToolName ends with it too, so its
// result can stand in the prefix without another separator.
const char* const separator = "   |   ";

const char* const pausesOffText =
    "Pauses off: the saved file is the recording as it is (plus any tools on); Edited still skips the pauses as you listen";

const char* const pausesOffTooltip =
    "Pauses is off: nothing is cut, muted, padded, faded or trimmed in the saved file: it's the recording exactly as it is, "
    "changed only by the tools you turn on. Listening to Edited still jumps from talking to talking (skipping the pauses "
    "found), so it never stops for the silence. Switch Pauses on to edit again.";

const char* const exportNote = " Mute or cut is chosen in the Export window.";

// Muting keeps the length, so the summary gives the muted total against the length. Cutting gives
// the length and the edited length, and its tooltip gives their difference: 15.5 s and 11.2 s give
// 4.3 s removed.
InfoText pausesSummary (const StatusFacts& f)
{
    const auto length = formatDuration (f.lengthSeconds);
    const auto count = juce::String (f.cuts);
    InfoText summary;

    // Any output mode other than mute is described as cutting.
    if (f.outputMode == outputModeMute)
    {
        const auto total = formatDuration (f.cutSeconds);
        summary.text = "Muting " + count + " pauses: " + total + " of " + length;
        summary.tooltip = "Muting " + count + " pauses, " + total + " in all, of the recording's " + length
                          + ". The length stays " + length + ".";
    }
    else
    {
        const auto edited = formatDuration (f.editedSeconds);
        summary.text = "Cutting " + count + " pauses: " + length + arrowSeparator() + edited;
        summary.tooltip = length + arrowSeparator() + edited + ": " + formatDuration (f.lengthSeconds - f.editedSeconds)
                          + " removed across " + count + " pauses.";
    }

    // Pauses kept by hand are mentioned only when there is at least one.
    if (f.keptByHand > 0)
    {
        summary.text << "  " << f.keptByHand << " kept";
        summary.tooltip << " " << f.keptByHand << " kept by hand.";
    }

    return summary;
}
} // namespace

//==============================================================================
juce::String listeningPrefix (const ListeningState& s)
{
    // Each fixed case appends the separator here. The other-tool case does not, since its name
    // already ends with one.
    const auto hearingOnly = [] (const juce::String& what) { return "Hearing only the " + what + separator; };

    // The first flag that is set wins. With both the hum and cuts flags on, only the hum text is
    // shown.
    if (s.backgroundListen)
        return hearingOnly ("background track");
    if (s.musicListen)
        return hearingOnly ("music track");
    if (s.humListen)
        return hearingOnly ("hum being removed");
    if (s.sibilanceListen)
        return hearingOnly ("sibilance being removed");
    if (s.bleedListen)
        return hearingOnly ("bleed being removed");
    if (s.otherListenTarget)
        return "Hearing only the " + s.listeningToolName;
    // A plain juce::String is built first so that the separator is appended to a String and not to
    // a bare character pointer.
    if (s.playOnlyMarks)
        return juce::String ("Playing only the marked ones, back to back") + separator;
    if (s.cutsMode)
        return hearingOnly ("cuts");
    return {};
}

// No clean tool means the generic word "repair".
juce::String listeningToolName (std::optional<std::int32_t> cleanToolId)
{
    if (! cleanToolId.has_value())
        return juce::String ("repair") + separator;

    const auto& tool = getToolInfo (*cleanToolId);
    // A tool that marks events is named by its plural mark word. Any other tool is named by its
    // heading in lower case.
    const auto what = tool.hasMarks() ? tool.markPlural : tool.heading.toLowerCase();
    return what + " being removed" + separator;
}

InfoText describeStatus (const StatusFacts& f)
{
    // The checks run in order, so an unfinished analysis hides the silence and Pauses-off texts.
    if (! f.hasRecording)
        return {};
    if (! f.editReady)
        return { "Analysing...", {} };
    if (! f.hasSound)
        return { nothingLouderHint, {} };
    if (f.pausesOff)
        return { f.prefix + pausesOffText, pausesOffTooltip };

    // Only the summary tooltip gets the export note. The Pauses-off tooltip stays as it is.
    const auto summary = pausesSummary (f);
    return { f.prefix + summary.text, summary.tooltip + exportNote };
}

juce::String pausesRowText (bool pausesOff, bool editReady, bool hasSound, int cuts, std::int32_t outputMode)
{
    if (pausesOff)
        return "Pauses: off";
    // The count is shown only when it is meaningful: after the first analysis and with sound
    // found.
    if (editReady && hasSound)
        return "Pauses: " + juce::String (cuts) + (outputMode == outputModeMute ? " muted" : " cut");
    return "Pauses: ...";
}

juce::String infoLineHoverText (const juce::String& tooltip)
{
    // Double line feeds are replaced first, so a paragraph break becomes one space and not two.
    return tooltip.replace ("\n\n", " ").replace ("\n", " ").trim();
}
