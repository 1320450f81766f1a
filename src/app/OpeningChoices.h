#pragma once

#include "app/MainMenus.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

//==============================================================================
/**
    The decisions behind the ways of picking a file to open from the main
    window: where the Open dialog starts and what it offers, what the
    "Worked on lately" list shows, and which drops the window takes. Plain
    functions of what they are given; the window does the opening.
*/
namespace openingChoices
{
/** Id of the "Worked on lately" list's "Open..." item. */
inline constexpr int openDialogItem = 1000;
/** Id of the list's greyed line when nothing was opened yet. */
inline constexpr int nothingYetItem = -1;
/** The list is at least this wide, pixels. */
inline constexpr int recentPopupMinWidth = 260;

/** Title of the Open dialog. */
inline constexpr const char* openDialogTitle = "Open a recording or a Vellora project";

/** Where the Open dialog starts: the open recording when its file exists;
    else the stored last folder when it exists; else the folder of the newest
    recent file whose folder exists; else nowhere in particular (an empty File).
*/
juce::File openDialogStart (const juce::File& openRecording, const juce::String& lastFolder,
                            const juce::StringArray& recentPaths);

/** What the Open dialog offers: every audio format the manager reads, then the project files. */
juce::String openDialogPatterns (const juce::AudioFormatManager& formats);

/** A line of the "Worked on lately" list: the file's name, four spaces and
    its folder's name, with "  (project)" after a project file.
*/
juce::String recentEntryText (const juce::File& file);

/** The "Worked on lately" list: a header, one item per recent file (id =
    place + 1, ticked when it is the work open now), or a greyed line when
    there is none; a separator and "Open..." (id 1000).

    @param recentPaths  full paths, newest first, missing files already taken out
    @param currentPath  the open project's path, else the open recording's; may be empty
*/
std::vector<MenuEntry> recentPopup (const juce::StringArray& recentPaths, const juce::String& currentPath);

/** True for a drop the window takes: exactly one project file, or one or two
    files that all have an extension some audio format of the manager reads.
*/
bool acceptsDrop (const juce::StringArray& paths, const juce::AudioFormatManager& formats);
} // namespace openingChoices
