#include "render/WriteBehind.h"

#if JUCE_LINUX
 #include <fcntl.h>
 #include <unistd.h>
#endif

WriteBehind::WriteBehind (int fileDescriptor)
{
#if JUCE_LINUX
    descriptor = fileDescriptor >= 0 ? ::fcntl (fileDescriptor, F_DUPFD_CLOEXEC, 0) : -1;
#else
    juce::ignoreUnused (fileDescriptor);
#endif
}

WriteBehind::~WriteBehind()
{
#if JUCE_LINUX
    if (descriptor >= 0)
        ::close (descriptor);
#endif
}

void WriteBehind::wrote (std::int64_t bytes) noexcept
{
    sinceRequest += bytes;
    if (sinceRequest < strideBytes || descriptor < 0)
        return;
    sinceRequest = 0;
#if JUCE_LINUX
    // The whole file (offset 0, length 0: to its end); pages written out
    // already are skipped, and pages still being written are simply dirtied
    // again. Starts the writing only: no wait, no error reported here.
    ::sync_file_range (descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}
