/*
 * Words a RecordingTrouble for each place that tells the user: a failed export, an export's check,
 * the main window and a read of another file. Each wording method switches on the kind and returns
 * empty for none. partNotRead builds the shared phrase for unreadable, which callers capitalise
 * when it starts a sentence and which forCheck places after "Check failed: ".
 */
#include "render/RecordingTrouble.h"

#include "model/DisplayText.h"
#include "storage/StoredPath.h"

namespace
{
// Upper-cases only the first character; empty text stays empty.
juce::String capitalised (const juce::String& text)
{
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

// Appended after each forWindow message's full stop, hence its leading space.
const char* const openAgain = " Open it again to go on working on it: until then it can't be exported.";
} // namespace

// Starts lower-case so callers can put it mid-sentence; the reason is bracketed only when given.
juce::String RecordingTrouble::partNotRead (const juce::File& file, bool inTheRecording) const
{
    juce::String text;
    text << "part of " << readableFileName (file) << " couldn't be read";
    if (reason.isNotEmpty())
        text << " (" << reason << ")";
    // A negative value means the place is unknown, so no time is named; inTheRecording adds "in
    // the recording" after the time.
    if (seconds >= 0.0)
        text << " near " << formatDuration (seconds) << (inTheRecording ? " in the recording" : "");
    return text;
}

juce::String RecordingTrouble::forExport (const juce::File& file) const
{
    const auto name = readableFileName (file);
    switch (kind)
    {
        case Kind::none: return {};
        // Only this case names the file by its stored full path rather than its readable name.
        case Kind::notOpened: return "Couldn't read " + storePath (file.getFullPathName()).text;
        case Kind::changed: return name + " changed on disk after it was opened. Open it again to export it; nothing was saved.";
        case Kind::gone: return name + " can't be reached any more; nothing was saved.";
        case Kind::unreadable: return capitalised (partNotRead (file, true)) + "; nothing was saved.";
    }
    // Reached only by a value outside the enum.
    return {};
}

juce::String RecordingTrouble::forCheck (const juce::File& file) const
{
    const auto name = readableFileName (file);
    switch (kind)
    {
        case Kind::none: return {};
        case Kind::notOpened: return "Check failed: couldn't read the recording " + name + ".";
        case Kind::changed: return "Check failed: " + name + " changed on disk after it was opened.";
        case Kind::gone: return "Check failed: " + name + " can't be reached any more.";
        case Kind::unreadable: return "Check failed: " + partNotRead (file, true) + ".";
    }
    return {};
}

juce::String RecordingTrouble::forWindow (const juce::File& file) const
{
    const auto name = readableFileName (file);
    switch (kind)
    {
        case Kind::none: return {};
        case Kind::notOpened: return "Couldn't read " + name + "." + openAgain;
        case Kind::changed: return name + " changed on disk after it was opened." + openAgain;
        case Kind::gone: return name + " can't be reached any more." + openAgain;
        case Kind::unreadable: return capitalised (partNotRead (file, true)) + "." + openAgain;
    }
    return {};
}

juce::String RecordingTrouble::windowTitle() const
{
    return kind == Kind::changed ? "Recording changed" : "Can't read recording";
}

juce::String RecordingTrouble::forOtherFile (const juce::File& file) const
{
    const auto name = readableFileName (file);
    switch (kind)
    {
        case Kind::none: return {};
        case Kind::changed: return name + " changed on disk while it was read.";
        case Kind::unreadable: return capitalised (partNotRead (file, false)) + ".";
        case Kind::notOpened:
        // For another file, both read alike, since nothing asks the user to open it again.
        case Kind::gone: return "Couldn't read " + name + ".";
    }
    return {};
}
