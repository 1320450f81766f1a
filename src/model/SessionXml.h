#pragma once

#include "model/SessionSettings.h"

#include <juce_core/juce_core.h>

#include <memory>

//==============================================================================
/**
    The session document: one recording's settings as XML, shared by the
    recording memory files and the project files.

    The root element `VelloraSession` carries every setting as an attribute,
    the hand edits as `Keep`, `KeepRange` and `RemoveRange` children, and three
    things that are not settings: the recording's path and size and the other
    speaker's track. A project file adds the attribute `project`.

    A path whose bytes are not UTF-8 (a Latin-1 file name) is kept so that
    it reads back byte for byte: "path" and "bleedOther" hold a readable
    stand-in, which earlier versions read, and "pathBytes" and
    "bleedOtherBytes" its bytes escaped (StoredPath). A path that is UTF-8
    is written exactly as before, without a second attribute.

    Files come from disk and may be damaged or hostile. Reading never trusts
    them: numbers that are not finite count as missing, positions are read as
    64-bit integers, values are clamped before any conversion to an integer,
    and paths count only when absolute.
*/
namespace SessionXml
{
/** Name of the root element (matched ignoring case on reading). */
inline constexpr const char* rootName = "VelloraSession";

/** The facts about the open recording that a document stores beside the settings. */
struct Recording
{
    juce::String path;           /**< Full path of the recording. */
    juce::int64 size = 0;        /**< Size of the recording file, bytes. */
    juce::String otherTrackPath; /**< Full path of the other speaker's track; empty when none. */
};

/** What a document gives back: the settings and the other speaker's track. */
struct Contents
{
    SessionSettings settings;    /**< The stored settings, over the current ones. */
    juce::String otherTrackPath; /**< Full path of the other track; empty when none, or not absolute. */
};

//==============================================================================
/** Builds the document of a settings record and its recording.
    Numbers that are not finite are left out, so they read back as missing.

    The two paths are checked as they will be read: written as the file is
    written, read back by the file's reader, and compared byte for byte.
    A path that would read back as any other is refused, never written.

    @param whyNot  when given, set to a sentence for the user when refused
    @returns a new root element, owned by the caller; null when refused
*/
std::unique_ptr<juce::XmlElement> create (const SessionSettings& settings, const Recording& recording,
                                          juce::String* whyNot = nullptr);

/** The recording's full path a document stores, byte for byte (its bytes
    where they are kept beside the text); empty when none is stored.
*/
juce::String recordingPath (const juce::XmlElement& root);

/** Reads a document into a settings record.

    Starts from `current` (what the controls hold now): every stored value
    replaces the current one, with the defaults and clamps of the format;
    fields that the format does not store keep their current values. A
    document without the Auto flag (an early one) reads as Auto off. The
    tools that never process sound are switched off, a stored boxiness tool
    is folded into the EQ fixes, and the track levels are reset.

    The hand edits keep only what lies on the recording: kept points outside
    it are dropped and a point kept twice counts once; kept and removed
    ranges are cut to the recording and merged where they overlap or touch.

    It does not look at the element's name, version, path, size or project
    attributes: callers check those first (recordingPath(), sizeMatches()).

    @param recordingLength  the recording's length in samples
*/
Contents read (const juce::XmlElement& root, const SessionSettings& current, std::int64_t recordingLength);

/** True when the stored size is exactly the decimal size of the file as it is now
    (a leading zero or a plus sign does not match).
*/
bool sizeMatches (const juce::XmlElement& root, const juce::File& recording);

//==============================================================================
/** The largest session file read, in bytes. A real one holds a few KB; this
    leaves room for about a million hand edits, while a file of any size can
    never hold the program up for long or fill its memory.
*/
inline constexpr juce::int64 largestFileBytes = 32 * 1024 * 1024;

/** Parses a whole file as a session document.
    @returns the root element, or nullptr when the file is missing, not a
             regular file (a folder, a pipe, a device), larger than
             largestFileBytes, empty, not XML, damaged, truncated, nested
             deeper than a session ever is, carries a document type
             declaration, or has a root element of another name
*/
std::unique_ptr<juce::XmlElement> loadFile (const juce::File& file);

/** Parses a text as a session document, with the checks of loadFile(). */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

/** Writes a document to a file in the framework's default XML text format
    (UTF-8 declaration, CR LF line ends, long root lines wrapped), through a
    temporary file so that a failed write leaves the previous file intact.
    The file's folder must exist.
    @param whyNot  when given, set to a sentence for the user saying why the
                   document was not written (see writeFileSafely())
    @returns true when the file now holds the whole document
*/
bool writeFile (const juce::XmlElement& root, const juce::File& file, juce::String* whyNot = nullptr);
} // namespace SessionXml
