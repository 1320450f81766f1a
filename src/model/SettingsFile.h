#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

//==============================================================================
/**
    Opening the settings file "Vellora.settings" so that no file found at its
    place can hold up the start, fill the memory or crash the program.

    The framework's settings file reads whatever is at its path in its
    constructor, and parses every value as XML again each time it saves. So
    the file is looked at first, and only read when it is a regular file of
    at most largestSettingsFileBytes holding plain XML (isPlainXml). Anything
    else counts as unreadable, and so does a file the framework then fails to
    read for any reason: it is set aside under the name of the file followed
    by unreadableSuffix (or, when an earlier copy has that name, followed by
    unreadableSuffix, "." and the copy's number: ".2", ".3" and on), every
    setting starts at its default, and a new file is written at the first
    change. Nothing the user had is deleted, no copy set aside is ever
    replaced, and no file is ever written over unread.

    A file that is readable but for a few bytes that are not UTF-8 (a Latin-1
    editor's "é") keeps its settings: it is set aside as it was, and the
    settings are read from its text with each such byte replaced by U+FFFD
    (Utf8Repair), which is written in its place.

    After reading, a value that is not plain XML itself (the audio device's
    state and the loudness targets are XML kept as text) is dropped, so it
    falls back to its default and is never parsed.
*/

/** The largest settings file read, in bytes. A real one holds a few KB. */
inline constexpr juce::int64 largestSettingsFileBytes = 1024 * 1024;

/** Added to the name of a settings file that couldn't be read, when it is set aside. */
inline constexpr const char* unreadableSuffix = ".unreadable";

/** The most copies set aside kept side by side. Past it, a file that can't
    be read stays where it is, and the settings are neither read nor written.
*/
inline constexpr int mostSetAsideCopies = 1000;

/** Opens the settings file at `file` with the given options (see above).
    @returns the settings, never null; empty when the file was missing or unreadable
*/
std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file,
                                                        const juce::PropertiesFile::Options& options);
