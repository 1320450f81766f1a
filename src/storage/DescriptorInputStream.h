#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    A stream that reads a file through a descriptor already open, never
    opening the file again by name: an export reads back the temporary file
    it wrote through the descriptor that created it, so what it checks is
    that very file, whatever another program puts under its name.

    The descriptor stays the caller's and must outlive the stream; the
    stream reads at its own position (on Windows by moving the descriptor's,
    which the caller must not rely on meanwhile). A read that fails ends
    the stream. One thread at a time.
*/
class DescriptorInputStream : public juce::InputStream
{
public:
    /** Reads from the file's start, through `descriptor`. */
    explicit DescriptorInputStream (int descriptor);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    int fd;
    juce::int64 position = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (DescriptorInputStream)
};
