// The texts of the main window's info line and Pauses row: the listening
// prefix, the status of the edit with its pauses summary, and tooltips made
// into one line.

#include "model/DisplayText.h"
#include "model/InfoLineText.h"

#include <gtest/gtest.h>

namespace
{
// Separator placed between a length before and after cutting; it is built from its UTF-8 bytes,
// and each expected cut text and tooltip below joins it with plain text.
const juce::String arrow = juce::String::fromUTF8 (" \xe2\x86\x92 ");

// Facts for a loaded, analysed recording that has sound. Each case below starts from this and
// changes one or two fields, so only that change can explain the text expected.
StatusFacts readyFacts()
{
    StatusFacts f;
    f.hasRecording = true;
    f.editReady = true;
    f.hasSound = true;
    return f;
}
} // namespace

TEST (InfoLineText, ListeningPrefixFirstCaseWins)
{
    ListeningState none;
    EXPECT_EQ (listeningPrefix (none), juce::String());

    // Each step turns on one more flag while the earlier ones stay on, and the newest flag's text
    // always wins. This shows the order in which listeningPrefix checks them: background, music,
    // hum, sibilance, bleed, other target, marks only, cuts.
    ListeningState s;
    s.cutsMode = true;
    EXPECT_EQ (listeningPrefix (s), juce::String ("Hearing only the cuts   |   "));
    s.playOnlyMarks = true;
    EXPECT_EQ (listeningPrefix (s), juce::String ("Playing only the marked ones, back to back   |   "));
    s.otherListenTarget = true;
    // With otherListenTarget set, the prefix is "Hearing only the " followed by
    // listeningToolName's text; tool 0 gives the clicks wording.
    s.listeningToolName = listeningToolName (0);
    EXPECT_EQ (listeningPrefix (s), juce::String ("Hearing only the clicks being removed   |   "));
    s.bleedListen = true;
    EXPECT_EQ (listeningPrefix (s), juce::String ("Hearing only the bleed being removed   |   "));
    s.sibilanceListen = true;
    EXPECT_EQ (listeningPrefix (s), juce::String ("Hearing only the sibilance being removed   |   "));
    s.humListen = true;
    EXPECT_EQ (listeningPrefix (s), juce::String ("Hearing only the hum being removed   |   "));
    s.musicListen = true;
    EXPECT_EQ (listeningPrefix (s), juce::String ("Hearing only the music track   |   "));
    s.backgroundListen = true;
    EXPECT_EQ (listeningPrefix (s), juce::String ("Hearing only the background track   |   "));

    // A tool without marks is named by its heading; no tool at all is "repair".
    EXPECT_EQ (listeningToolName (2), juce::String ("noise being removed   |   "));
    EXPECT_EQ (listeningToolName (std::nullopt), juce::String ("repair   |   "));
}

TEST (InfoLineText, StatusOfTheEdit)
{
    StatusFacts noFile;
    // With no recording, describeStatus returns a default InfoText, with no text and no tooltip.
    EXPECT_EQ (describeStatus (noFile), InfoText {});

    auto analysing = readyFacts();
    analysing.editReady = false;
    EXPECT_EQ (describeStatus (analysing).text, juce::String ("Analysing..."));

    auto silent = readyFacts();
    silent.hasSound = false;
    silent.prefix = "Hearing only the cuts   |   ";
    // The no-sound hint stands alone: the listening prefix set just above does not appear in the
    // text.
    EXPECT_EQ (describeStatus (silent).text,
               juce::String ("Nothing is louder than the threshold. Lower it (or click the robot in Pauses)."));

    auto off = readyFacts();
    off.pausesOff = true;
    off.prefix = "Hearing only the cuts   |   ";
    // When Pauses is off, the prefix is still kept in front of the text.
    const auto offStatus = describeStatus (off);
    EXPECT_TRUE (offStatus.text.startsWith ("Hearing only the cuts   |   Pauses off: the saved file is the recording as it is"));
    EXPECT_TRUE (offStatus.tooltip.startsWith ("Pauses is off: nothing is cut, muted, padded, faded or trimmed"));

    // Muting 3 pauses of 1.5 s each in a 60 s recording.
    auto muting = readyFacts();
    // outputMode 2 gives the Muting wording and 1 the Cutting wording. Times show as m:ss.s, so
    // 4.5 s reads 0:04.5 and 60 s reads 1:00.0. Muting keeps the length, so the tooltip repeats
    // 1:00.0.
    muting.outputMode = 2;
    muting.cuts = 3;
    muting.cutSeconds = 4.5;
    muting.lengthSeconds = 60.0;
    const auto muted = describeStatus (muting);
    EXPECT_EQ (muted.text, juce::String ("Muting 3 pauses: 0:04.5 of 1:00.0"));
    EXPECT_EQ (muted.tooltip, juce::String ("Muting 3 pauses, 0:04.5 in all, of the recording's 1:00.0. The length stays 1:00.0."
                                            " Mute or cut is chosen in the Export window."));

    auto cutting = readyFacts();
    cutting.outputMode = 1;
    cutting.cuts = 7;
    cutting.lengthSeconds = 15.5;
    // cutSeconds is left unset here. The removed time in the tooltip is length minus edited, 15.5
    // - 11.25 = 4.25 s, which shows as 0:04.3, and 11.25 s shows as 0:11.3. keptByHand 2 adds "2
    // kept" to the text and a sentence to the tooltip.
    cutting.editedSeconds = 11.25;
    cutting.keptByHand = 2;
    cutting.prefix = "Hearing only the cuts   |   ";
    const auto cut = describeStatus (cutting);
    EXPECT_EQ (cut.text, "Hearing only the cuts   |   Cutting 7 pauses: 0:15.5" + arrow + "0:11.3  2 kept");
    EXPECT_EQ (cut.tooltip, "0:15.5" + arrow + "0:11.3: 0:04.3 removed across 7 pauses. 2 kept by hand."
                            " Mute or cut is chosen in the Export window.");
}

TEST (InfoLineText, PausesRowAndHoverText)
{
    // When the first flag is true, the row reads "off" whatever the counts are. Otherwise the last
    // argument picks the word, 2 for muted and 1 for cut, as in the status above. The two rows
    // with the third flag false show the waiting text instead of a count.
    EXPECT_EQ (pausesRowText (true, true, true, 7, 2), juce::String ("Pauses: off"));
    EXPECT_EQ (pausesRowText (false, true, true, 7, 2), juce::String ("Pauses: 7 muted"));
    EXPECT_EQ (pausesRowText (false, true, true, 7, 1), juce::String ("Pauses: 7 cut"));
    EXPECT_EQ (pausesRowText (false, false, false, 0, 1), juce::String ("Pauses: ..."));
    EXPECT_EQ (pausesRowText (false, true, false, 0, 1), juce::String ("Pauses: ..."));

    // Hover text is trimmed at both ends, and each run of line breaks, blank lines included,
    // becomes one space.
    EXPECT_EQ (infoLineHoverText ("  First part.\n\nSecond part,\nstill.  "), juce::String ("First part. Second part, still."));
    EXPECT_EQ (infoLineHoverText ({}), juce::String());
}
