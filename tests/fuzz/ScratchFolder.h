#pragma once

// A folder of this process's own in memory (/dev/shm where there is one),
// where a fuzz target lays its input down as the file that the program's
// reader opens. Removed, with whatever it holds, when the process ends.

#include <juce_core/juce_core.h>

#include <cstdio>

#include <unistd.h>

namespace vellora::fuzz
{
inline const juce::File& scratchFolder()
{
    struct Scratch
    {
        juce::File folder;

        Scratch()
        {
            const juce::File shm ("/dev/shm");
            const auto parent = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
            folder = parent.getChildFile ("vellora-fuzz-" + juce::String ((int) ::getpid()));
            folder.deleteRecursively();
            folder.createDirectory();
        }

        ~Scratch() { folder.deleteRecursively(); }
    };

    static const Scratch scratch;
    return scratch.folder;
}

/** Makes `file` hold exactly the `size` bytes at `data` (none too: the
    framework's own replacing deletes a file that is to be empty).
*/
inline void layDown (const juce::File& file, const uint8_t* data, size_t size)
{
    if (auto* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb"))
    {
        if (size > 0)
            std::fwrite (data, 1, size, f);
        std::fclose (f);
    }
}
} // namespace vellora::fuzz
