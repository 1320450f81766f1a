#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vellora
{
/** The SHA-256 digest of a file's contents, as 64 lower-case hexadecimal digits.

    The file is read in large blocks and hashed as it is read, so memory stays
    small whatever the file's size; the stop query is asked after every block.

    @param file        the file to read
    @param shouldStop  asked after each block; true abandons the work. May be empty.
    @returns the digest; empty when the file can't be read or the work was stopped

    Any thread.
*/
juce::String fileSha256 (const juce::File& file, const std::function<bool()>& shouldStop = {});
} // namespace vellora
