#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    Paths kept as settings values so that they read back byte for byte.

    A path is kept under its key as the text it is when it is XML text
    (UTF-8 holding only characters XML carries), and as its readable
    stand-in otherwise, with its bytes escaped under a second key (see
    StoredPath). Earlier versions read the first key only and see
    the stand-in, which names no file; they never read the second, which
    holds nothing for a path that is UTF-8 (and is then removed), so that
    such settings are written exactly as before.

    Before anything is set, what will be kept is read back as the settings
    file reads it (readsBackAsText()); what wouldn't read back as the path
    itself is never set.
*/

/** Keeps a path under `key` (and its bytes under `bytesKey`).
    @returns false, with nothing changed, when it can't be kept so that it
             reads back as itself
*/
bool writePathValue (juce::PropertySet& settings, const juce::String& key, const juce::String& bytesKey,
                     const juce::String& path);

/** The path kept by writePathValue(): the bytes under `bytesKey` where they
    agree with the text under `key` (an earlier version may have changed the
    one and kept the other), else that text.
*/
juce::String readPathValue (const juce::PropertySet& settings, const juce::String& key, const juce::String& bytesKey);

/** Keeps a list of paths under `key`, one a line (as the framework's list of
    recent files keeps them), and under `bytesKey` the escaped bytes of
    those that aren't UTF-8, one a line, in the list's order. A line break
    in a path shows as U+FFFD in its line, and its bytes are kept too, as
    are those of a path holding U+FFFD itself. A path that can't be kept so
    that it reads back as itself is left out alone; the others are kept.
    @returns the number of paths left out
*/
int writePathListValue (juce::PropertySet& settings, const juce::String& key, const juce::String& bytesKey,
                        const juce::StringArray& paths);

/** The paths kept by writePathListValue(): the lines under `key`, each line
    replaced by the first bytes under `bytesKey` not yet taken whose line it
    is, as this version or an earlier one wrote it (so that entries an
    earlier version added, moved or removed leave the others matched). Time
    and memory grow with the values' length.
*/
juce::StringArray readPathListValue (const juce::PropertySet& settings, const juce::String& key,
                                     const juce::String& bytesKey);
