/*
 * Written bytes collect in a memory buffer whose first byte belongs at file offset bufferStart.
 * They reach the file at that explicit offset (pwrite, or a seek then write on Windows) only when
 * the buffer overflows, the position changes, flush() runs, or the stream is destroyed. The first
 * system error is kept in `error` and makes every later write and flush a no-op. flush() also
 * syncs the file to disk. isOutOfRoom() and writeFailureText() turn such an error into text for
 * the user.
 */
#include "storage/DescriptorOutputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if JUCE_WINDOWS
    #include <io.h>
#else
    #include <unistd.h>
#endif

namespace
{
/** Writes all the bytes at a place of the file; returns 0 or the system's error. */
int writeWholeAt (int fd, const char* data, size_t numBytes, juce::int64 at)
{
   #if JUCE_WINDOWS
    // Windows has no pwrite here, so the shared file offset is moved first.
    if (_lseeki64 (fd, at, SEEK_SET) != at)
        return errno != 0 ? errno : EIO;
   #endif

    while (numBytes > 0)
    {
       #if JUCE_WINDOWS
        // Each call is capped at 1 GiB because _write takes an unsigned int count.
        const auto done = (juce::int64) _write (fd, data, (unsigned int) std::min<size_t> (numBytes, 1u << 30));
       #else
        const auto done = (juce::int64) ::pwrite (fd, data, numBytes, (off_t) at);
       #endif
        if (done < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that takes nothing and reports nothing would go on for ever.
        if (done == 0)
            return EIO;

        data += done;
        at += done;
        numBytes -= (size_t) done;
    }
    return 0;
}
} // namespace

// The buffer holds at least one byte, so a size of 0 does not make memcpy target an empty buffer.
DescriptorOutputStream::DescriptorOutputStream (int descriptor, size_t bufferBytes)
    : fd (descriptor), buffer (std::max<size_t> (bufferBytes, 1)), bufferSize (std::max<size_t> (bufferBytes, 1))
{
    // A negative descriptor fails every write up front with EBADF.
    if (fd < 0)
        error = EBADF;
}

DescriptorOutputStream::~DescriptorOutputStream()
{
    // Destruction writes what is buffered but neither syncs nor reports an error.
    writeBuffer();
}

bool DescriptorOutputStream::writeAt (const char* data, size_t numBytes, juce::int64 at)
{
    if (error != 0)
        return false;
    error = writeWholeAt (fd, data, numBytes, at);
    return error == 0;
}

bool DescriptorOutputStream::writeBuffer()
{
    if (buffered == 0)
        return error == 0;

    const bool written = writeAt (buffer.get(), buffered, bufferStart);
    // bufferStart advances even when the write failed, so getPosition() still counts every byte
    // accepted.
    bufferStart += (juce::int64) buffered;
    buffered = 0;
    return written;
}

void DescriptorOutputStream::flush()
{
    if (! writeBuffer())
        return;

    // A share may report a full disk, or its own failure, only here.
   #if JUCE_WINDOWS
    if (_commit (fd) != 0)
        error = errno;
   #else
    int result = 0;
    do
        result = ::fsync (fd);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        error = errno;
   #endif
}

bool DescriptorOutputStream::setPosition (juce::int64 newPosition)
{
    // The buffer goes out before the move so its bytes land at the old offset.
    if (newPosition < 0 || ! writeBuffer())
        return false;
    bufferStart = newPosition;
    return true;
}

juce::int64 DescriptorOutputStream::getPosition()
{
    return bufferStart + (juce::int64) buffered;
}

bool DescriptorOutputStream::write (const void* data, size_t numBytes)
{
    if (error != 0)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    // For example, with a 4096-byte buffer holding 4000: writing 200 bytes flushes the 4000, then
    // buffers the 200; writing 5000 flushes, then writes the 5000 directly.
    if (buffered + numBytes <= bufferSize)
    {
        std::memcpy (buffer.get() + buffered, bytes, numBytes);
        buffered += numBytes;
        return true;
    }

    // What doesn't fit goes straight to the file after what is buffered.
    if (! writeBuffer())
        return false;
    // Data at least as large as the whole buffer skips the copy.
    if (numBytes < bufferSize)
    {
        std::memcpy (buffer.get(), bytes, numBytes);
        buffered = numBytes;
        return true;
    }
    const bool written = writeAt (bytes, numBytes, bufferStart);
    bufferStart += (juce::int64) numBytes;
    return written;
}

bool isOutOfRoom (int systemError)
{
   #ifdef EDQUOT
    // EDQUOT, a full quota, is not defined on every platform, hence the check.
    if (systemError == EDQUOT)
        return true;
   #endif
    return systemError == ENOSPC;
}

juce::String writeFailureText (int systemError)
{
    if (isOutOfRoom (systemError))
        return "Writing failed (is the disk full?)";
    // An error of 0 means no system call failed, so the failure is read as content that doesn't
    // match.
    if (systemError == 0)
        return "Writing failed (the file on disk doesn't hold what was written)";
    return "Writing failed (" + juce::String (std::strerror (systemError)) + ")";
}
