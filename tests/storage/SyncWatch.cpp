// fsync() for this whole test program: the C library's own, seen first by
// the SyncWatch in place. A definition in the program itself comes before
// the C library's for every call the program and its static libraries make.

#include "SyncWatch.h"

#include <atomic>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::atomic<const vellora::test::SyncWatch::Watcher*> current { nullptr };
} // namespace

namespace vellora::test
{
SyncWatch::SyncWatch (Watcher w) : watcher (std::move (w))
{
    current.store (&watcher);
}

SyncWatch::~SyncWatch()
{
    current.store (nullptr);
}
} // namespace vellora::test

extern "C" int fsync (int descriptor)
{
    if (const auto* watcher = current.load())
        if (const auto refused = (*watcher) (descriptor))
        {
            errno = *refused;
            return -1;
        }
    return (int) ::syscall (SYS_fsync, descriptor);
}
