#pragma once

#include "storage/BackgroundFileWriter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <memory>

//==============================================================================
/**
    The settings file "Vellora.settings": the user's preferences as named
    text values, kept in memory and written back a while after they change.

    The file is the framework's XML settings format: a root element
    PROPERTIES holding one VALUE element per setting, its name in the
    attribute "name" and its text in "val", or, for a value that is XML
    itself (the audio device's state, the loudness targets and presets),
    that XML as the VALUE's child. Files written by earlier versions read
    the same, and earlier versions read these. Every value written reads
    back as the same text: a value goes in as XML only where it reads back
    from there as itself, and any other (text that merely starts with '<',
    such as "<none>"; XML holding CDATA sections of blanks) goes in "val",
    which is read as it is.

    It is read by our own XML reader (PlainXml), never by the framework's
    parser, so that what the program writes always reads back whole and no
    file costs much more than its size to read; see openSettingsFile().

    Changes are written 3 s after the last one (saveDelayMs) on a thread of
    their own (BackgroundFileWriter: a temporary file beside the file, moved
    over it when complete), so that the message thread never waits for the
    disk; at once, waiting for the write, on saveIfNeeded() or save() and
    when the object goes. A write that fails leaves the change to be written
    at the next of these. The delayed write needs the message loop;
    everything else may be called on any thread, one at a time, as for the
    framework's property sets.

    A value whose bytes aren't UTF-8 (a file name from another system, kept
    as the framework keeps it) can't be held as XML text: the writer would
    read its bytes as other characters and store a cut or changed value.
    Nor can one holding a character XML 1.0 forbids (a control character
    other than tab, line feed and carriage return): the writer would write
    it as a character number that no other XML reader takes. Such a value
    is never written; the file keeps what it held for it
    before (what was last handed to the writer, or read from the file) when
    that is XML text, and else nothing (an earlier version wrote control
    characters as such numbers), and it is logged and listed by
    getValuesNotWrittenAsXml(). Paths are kept
    so that they read back byte for byte with writePathValue().

    The file is never written in a form its reading would refuse as a whole
    (the reader's limits hold for the whole text, not for each value): when
    the values as they are would overflow them, a value that is XML goes in
    as text instead of as elements, and one that doesn't fit even so is left
    out of the file (it stays in memory). Each such value is logged and
    listed by getValuesNotWrittenAsXml().
*/
class SettingsFile final : public juce::PropertySet, private juce::Timer
{
public:
    /** How long after the last change the settings are written, in milliseconds. */
    static constexpr int saveDelayMs = 3000;

    /** Holds the given values for `file`, with nothing to write yet. With an
        empty file the settings are kept in memory only and never written.
    */
    SettingsFile (const juce::File& file, const std::map<juce::String, juce::String>& values = {});

    /** Writes what changed, if anything did. */
    ~SettingsFile() override;

    /** The file the settings are written to; empty when they are never written. */
    const juce::File& getFile() const noexcept { return file; }

    /** True when a change hasn't been written yet. */
    bool needsToBeSaved() const;

    /** Says whether the settings are to be written at the next saveIfNeeded(). */
    void setNeedsToBeSaved (bool needed);

    /** Waits for a delayed write that is under way, then writes the settings
        if a change hasn't been written yet (that write's failed, or a change
        came after it), and waits for that write.
        @returns false when the settings with every change aren't in the file
                 (the change stays to be written)
    */
    bool saveIfNeeded();

    /** Writes the settings now, changed or not, and waits for the write.
        @returns false when there is no file or it couldn't be written
    */
    bool save();

    /** What the last text handed to the writer holds of the values in a
        form other than their own, so that the file reads back whole.
    */
    struct ValuesNotWrittenAsXml
    {
        juce::StringArray keptAsText;   /**< Names of XML values written as text. */
        juce::StringArray leftOut;      /**< Names of values not written at all. */
        juce::StringArray keptAsBefore; /**< Names of values that aren't XML text (isXmlText()), which the
                                             file can't hold: what it held for them before was written
                                             instead, or nothing when it held nothing that is XML text. */
    };

    /** The values of the last text handed to the writer that went in as text
        though they are XML, or were left out; both empty when none.
    */
    ValuesNotWrittenAsXml getValuesNotWrittenAsXml() const;

private:
    void propertyChanged() override;
    void timerCallback() override;

    /** Hands the file's text, made of the values held now, to the writer,
        with nothing left to write; false when there is no file to write. */
    bool handOver (BackgroundFileWriter::WhenDone whenDone);

    friend struct SettingsFileProbe;

    const juce::File file;
    std::atomic<bool> needsWriting { false };
    std::map<juce::String, juce::String> heldInFile; // what the last text handed to the writer held; guarded by getLock()
    ValuesNotWrittenAsXml notWrittenAsXml; // guarded by getLock()
    BackgroundFileWriter writer; // declared last, so it goes first: it waits for the writes, which touch needsWriting

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

//==============================================================================
/** The largest settings file read, in bytes. A real one holds a few KB.
    Twelve recent files and the last folder at the longest paths take at
    most 590 KB: paths of bytes that aren't UTF-8 are the largest, each such
    byte kept as a character number (8 bytes) in the text and escaped (3
    bytes) beside it. The rest is room for the loudness presets, the one list
    that has no bound (a hundred with names of 500 letters take 300 KB more).
*/
inline constexpr juce::int64 largestSettingsFileBytes = 4 * 1024 * 1024;

/** Added to the name of a settings file that couldn't be read, when it is set aside. */
inline constexpr const char* unreadableSuffix = ".unreadable";

/** The most copies set aside kept side by side. Past it, a file that can't
    be read stays where it is, and the settings are neither read nor written.
*/
inline constexpr int mostSetAsideCopies = 1000;

/** Opens the settings file at `file` so that no file found at its place can
    hold up the start, fill the memory or crash the program.

    The file is read only when it is a regular file of at most
    largestSettingsFileBytes holding plain XML (parsePlainXml) in the
    settings format, every value of which the framework can turn back into
    a single line of text (canWriteOnOneLine). Anything else counts as
    unreadable: it is set aside under the name of the file followed by
    unreadableSuffix (or, when an earlier copy has that name, followed by
    unreadableSuffix, "." and the copy's number: ".2", ".3" and on), every
    setting starts at its default, and a new file is written at the first
    change. Nothing the user had is deleted, no copy set aside is ever
    replaced, and no file is ever written over unread.

    A file that is readable but for a few bytes that are not UTF-8 (a Latin-1
    editor's "é") keeps its settings: it is set aside as it was, and the
    settings read from its text with each such byte replaced by U+FFFD
    (Utf8Repair) are written in its place at once.

    Every value is kept as the text it is. One that starts like XML but
    isn't plain XML ("<none>") is never taken for XML: readXmlValue() gives
    nothing for it, so a setting kept as XML falls back to its default.

    @returns the settings, never null; empty when the file was missing or unreadable
*/
std::unique_ptr<SettingsFile> openSettingsFile (const juce::File& file);

/** The XML a value holds (the audio device's state, the loudness targets),
    read with parsePlainXml().
    @returns the element, or null when the value is missing or isn't plain XML
*/
std::unique_ptr<juce::XmlElement> readXmlValue (const juce::PropertySet& settings, juce::StringRef key);

/** Keeps XML as a value: as a single line of text, as the framework keeps it,
    where the framework can write it so, otherwise as indented lines.
*/
void writeXmlValue (juce::PropertySet& settings, const juce::String& key, const juce::XmlElement& xml);

/** True when the settings file gives back a text value as the very same
    bytes: the value is written in a VALUE's "val" as the file writes it, and
    read back by the file's reader. False for a text that isn't XML text
    (bytes that aren't UTF-8, a control character), which the file never
    holds.
*/
bool readsBackAsText (const juce::String& value);
