#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    A file's name, its extension and the files beside it, taken among the
    bytes of its path.

    A name from a folder listing may hold bytes that aren't UTF-8 (Latin-1
    names from old archives and USB sticks, such as "caf\xe9.wav"). The
    framework keeps such a name's bytes in its path, but its name functions
    (getFileName(), getFileNameWithoutExtension(), getFileExtension(),
    withFileExtension(), getSiblingFile(), hasFileExtension()) walk the path
    as characters: they find a '.' or a separator at another place, and may
    read or write past the room they make for the text. These functions
    split a path only at ASCII bytes ('.' and the separator), which are never
    part of another character in UTF-8, so a name that is UTF-8 gives exactly
    what the framework gives, and any other keeps its bytes.
*/

/** The last part of a path: the file's name, its bytes as they are; empty
    when the path ends at a separator or names no file ("." or "..").
*/
juce::String lastPathComponent (const juce::String& path);

/** The folder a file lies in, its path's bytes kept as they are. (The
    framework's getParentDirectory() walks the path as characters, and in a
    name whose bytes aren't UTF-8 it finds the separator at another place.)
*/
juce::File folderOf (const juce::File& file);

/** A file's name split at its last '.'. */
struct FileNameParts
{
    juce::String base;      /**< The name before its last '.'; the whole name when it has none. */
    juce::String extension; /**< From the last '.' on (".wav"); empty when the name has no '.'. */
};

/** A file's name split at its last '.', as getFileNameWithoutExtension()
    and getFileExtension() split it, among the bytes.
*/
FileNameParts namePartsOf (const juce::File& file);

/** The file of a given name directly inside a folder, its bytes kept as
    they are; never resolved as a path of its own. Empty when the name is.
*/
juce::File fileInFolder (const juce::File& folder, const juce::String& name);

/** The file of a given name in the folder a file lies in (getSiblingFile()
    for a plain name), the bytes of both kept as they are.
*/
juce::File fileBeside (const juce::File& file, const juce::String& name);

/** The most bytes a file's name may take in a folder: what the file system
    the folder lies on allows (asked of the folder, or of the nearest folder
    above it that exists, where it doesn't yet), and never more than 255,
    the most that any file system a recording or the data folder lies on
    allows. (An encrypted home folder allows 143.)
*/
size_t mostNameBytesIn (const juce::File& folder);

/** The file of a name made of `base` and `ending` in a folder, the base
    cut short among its bytes, at a character's end, where the whole name
    would not fit the folder's file system (mostNameBytesIn()); `ending`
    (an extension, say) is always kept whole. Joined as fileInFolder()
    joins a name. Empty when the folder is.
*/
juce::File fileNamedToFit (const juce::File& folder, const juce::String& base, const juce::String& ending);

/** True for a system error (an errno value) that says a file system takes
    no file of that name: a character it doesn't allow (the FAT driver in
    user space refuses anything but ASCII with EPERM; others answer EINVAL
    or EILSEQ), or a name longer than it allows (ENAMETOOLONG).
*/
bool isNameRefusal (int systemError);

/** True for a system error (an errno value) from making or naming a file in
    `folder` that says the folder's file system takes no file of that name:
    one isNameRefusal() tells, or "no such file" while the folder is there
    (the exFAT driver in user space answers so for a name holding any of
    *?:"<>|\ or a control character). "No such file" where the folder is
    missing is no refusal of the name.
*/
bool isNameRefusalIn (const juce::File& folder, int systemError);

/** The file with its name's extension replaced by `extension` (a leading
    '.' is added when it has none), as withFileExtension() does, among the
    bytes.
*/
juce::File withExtension (const juce::File& file, const juce::String& extension);

/** True when a file's name ends in one of the extensions in the list, each
    with its '.', separated by ';' (".vl;.vellora"), in either letter case:
    hasFileExtension() for such a list, compared among the bytes.
*/
bool hasExtensionIn (const juce::File& file, const juce::String& extensions);

/** The files and folders directly in a folder, each name's bytes kept as
    they are ("." and ".." left out); nothing when the folder can't be read.
    (The framework's listing reads each name as characters, and may write
    past the room it makes for one that isn't UTF-8.)
*/
juce::Array<juce::File> filesIn (const juce::File& folder);
