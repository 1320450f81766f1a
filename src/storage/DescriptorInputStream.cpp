/*
 * Reads go through pread (or an offset ReadFile on Windows) at the stream's own position, so no
 * shared file offset is touched. Each read() loops until the asked count arrives, an error occurs,
 * or the end is reached. With a fixed length, reads are clamped to it. A short read or error is
 * then noted to the ReadFailure and makes `failed` sticky. Without one, reaching the end only
 * stops that read, while an error still ends the stream.
 */
#include "storage/DescriptorInputStream.h"

#include "storage/ReadFailure.h"

#include <cerrno>

#if JUCE_WINDOWS
    #include <io.h>
    #include <windows.h>
#else
    #include <sys/stat.h>
    #include <unistd.h>
#endif

DescriptorInputStream::DescriptorInputStream (int descriptor) : fd (descriptor)
{
}

// A negative length becomes 0, showing nothing, rather than -1, which would mean the live length.
DescriptorInputStream::DescriptorInputStream (int descriptor, juce::int64 length, ReadFailure& failureNotes)
    : fd (descriptor), fixedLength (juce::jmax ((juce::int64) 0, length)), failures (&failureNotes)
{
}

// descriptor.get() is read by the delegated constructor before the descriptor is moved into
// `owned`, so fd stays the number `owned` closes.
DescriptorInputStream::DescriptorInputStream (OwnedDescriptor descriptor, juce::int64 length, ReadFailure& failureNotes)
    : DescriptorInputStream (descriptor.get(), length, failureNotes)
{
    owned = std::move (descriptor);
}

juce::int64 DescriptorInputStream::getTotalLength()
{
    if (fixedLength >= 0)
        return fixedLength;

   #if JUCE_WINDOWS
    return _filelengthi64 (fd);
   #else
    struct stat info {};
    // When fstat fails the length is -1, which makes isExhausted() true at any position.
    return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
   #endif
}

bool DescriptorInputStream::isExhausted()
{
    return failed || position >= getTotalLength();
}

int DescriptorInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (failed || maxBytesToRead <= 0)
        return 0;

    // Nothing past the length the file had is shown; short of it, the file
    // must deliver every byte asked.
    if (fixedLength >= 0)
        maxBytesToRead = (int) juce::jmin ((juce::int64) maxBytesToRead, juce::jmax ((juce::int64) 0, fixedLength - position));

    auto* to = static_cast<char*> (destBuffer);
    int got = 0;
    while (got < maxBytesToRead)
    {
       #if JUCE_WINDOWS
        // A read at the stream's own offset, as pread() reads: streams of one
        // descriptor read side by side on several threads, and a shared
        // position moved by one would hand another the wrong bytes.
        OVERLAPPED at {};
        // The 64-bit offset is split into low and high 32-bit halves.
        at.Offset = (DWORD) ((std::uint64_t) position & 0xffffffffu);
        at.OffsetHigh = (DWORD) ((std::uint64_t) position >> 32);
        DWORD delivered = 0;
        juce::int64 n = 0;
        if (ReadFile ((HANDLE) _get_osfhandle (fd), to + got, (DWORD) (maxBytesToRead - got), &delivered, &at))
            n = (juce::int64) delivered;
        else if (GetLastError() != ERROR_HANDLE_EOF)
        {
            n = -1;
            errno = EIO;
        }
       #else
        const auto n = (juce::int64) ::pread (fd, to + got, (size_t) (maxBytesToRead - got), (off_t) position);
        if (n < 0 && errno == EINTR)
            continue;
       #endif
        if (n < 0)
            failed = true;
        // With a fixed length, zero bytes means the file ended before the bytes it promised, so it
        // is noted with error 0. Without a fixed length, it is an ordinary end.
        if (n <= 0)
        {
            if (failures != nullptr)
            {
                failed = true;
                failures->note (n < 0 ? errno : 0, position);
            }
            break;
        }
        got += (int) n;
        position += n;
    }
    return got;
}

juce::int64 DescriptorInputStream::getPosition()
{
    return position;
}

bool DescriptorInputStream::setPosition (juce::int64 newPosition)
{
    // A negative position becomes 0. Once the stream has failed, the position still moves but
    // false is returned.
    position = juce::jmax ((juce::int64) 0, newPosition);
    return ! failed;
}
