#include "storage/OpenedFile.h"

#include "storage/DescriptorInputStream.h"
#include "storage/ReadFailure.h"
#include "storage/RegularFile.h"

#include <cerrno>
#include <string>

#if JUCE_WINDOWS
    #include <fcntl.h>
    #include <io.h>
    #include <sys/stat.h>
#else
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

#if JUCE_LINUX
    #include <sys/vfs.h>
#endif

#if ! JUCE_WINDOWS
namespace
{
FileState stateFrom (const struct stat& info)
{
    FileState state;
    state.device = (std::uint64_t) info.st_dev;
    state.number = (std::uint64_t) info.st_ino;
    state.size = (std::int64_t) info.st_size;
    state.lastWriteSeconds = (std::int64_t) info.st_mtim.tv_sec;
    state.lastWriteNanoseconds = (std::int64_t) info.st_mtim.tv_nsec;
    return state;
}
} // namespace
#endif

#if JUCE_LINUX
namespace
{
/** True where opening the file again through its descriptor's entry in
    /proc opens the very file the descriptor holds: file systems that open
    a file by what it is (its inode on a local disk, its handle on NFS).
    A file system in user space may open whatever lies at the file's name
    now (and number it by the name, so that nothing tells the two apart),
    as may an SMB share; those, and any not known here, read through the
    held descriptor alone.
*/
bool reopensTheSameFile (int descriptor)
{
    struct statfs info {};
    if (::fstatfs (descriptor, &info) != 0)
        return false;

    static constexpr unsigned long sameFileSystems[] = {
        0xEF53ul,     // ext2, ext3, ext4
        0x58465342ul, // XFS
        0x9123683Eul, // Btrfs
        0x01021994ul, // tmpfs
        0x794C7630ul, // overlay
        0xF2F52010ul, // F2FS
        0x2FC12FC1ul, // ZFS
        0x3153464Aul, // JFS
        0x52654973ul, // ReiserFS
        0xCA451A4Eul, // bcachefs
        0x6969ul,     // NFS: a file is opened by its handle
        0x4D44ul,     // FAT (the kernel's driver)
        0x2011BAB0ul, // exFAT (the kernel's driver)
        0x7366746Eul, // NTFS (the kernel's driver)
    };
    const auto type = (unsigned long) (std::uint32_t) info.f_type;
    for (const auto known : sameFileSystems)
        if (type == known)
            return true;
    return false;
}
} // namespace
#endif

FileState stateOfOpenFile (int descriptor)
{
    FileState state;
   #if JUCE_WINDOWS
    struct _stat64 info {};
    if (_fstat64 (descriptor, &info) != 0)
        return state;
    state.device = (std::uint64_t) info.st_dev;
    state.number = (std::uint64_t) info.st_ino;
    state.size = (std::int64_t) info.st_size;
    state.lastWriteSeconds = (std::int64_t) info.st_mtime;
   #else
    struct stat info {};
    if (::fstat (descriptor, &info) == 0)
        state = stateFrom (info);
   #endif
    return state;
}

OpenedFile::OpenedFile (const juce::File& name, OwnedDescriptor held, const FileState& state, bool streamsReopen)
    : file (name), descriptor (std::move (held)), opened (state), reopenable (streamsReopen)
{
}

std::shared_ptr<const OpenedFile> OpenedFile::open (const juce::File& file)
{
    // Looked at first, and again once open: a named pipe opened for reading
    // waits for a writer, and something else may have come to lie at the
    // name in between.
    if (! isRegularFile (file))
        return {};

   #if JUCE_WINDOWS
    OwnedDescriptor held (_wopen (file.getFullPathName().toWideCharPointer(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
   #else
    OwnedDescriptor held;
    for (;;)
    {
        held = OwnedDescriptor (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (held.isOpen() || errno != EINTR)
            break;
    }
   #endif
    if (! held.isOpen())
        return {};

   #if JUCE_WINDOWS
    const auto state = stateOfOpenFile (held.get());
    if (state.size < 0)
        return {};
   #else
    struct stat info {};
    if (::fstat (held.get(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};
    const auto state = stateFrom (info);
    // A regular file reads the same either way; reads wait as they always do.
    ::fcntl (held.get(), F_SETFL, ::fcntl (held.get(), F_GETFL) & ~O_NONBLOCK);
   #endif

   #if JUCE_LINUX
    const auto reopenable = reopensTheSameFile (held.get());
   #else
    const auto reopenable = false;
   #endif
    return std::shared_ptr<const OpenedFile> (new OpenedFile (file, std::move (held), state, reopenable));
}

FileState OpenedFile::stateNow() const
{
    return stateOfOpenFile (descriptor.get());
}

bool OpenedFile::isAt (const juce::File& other) const
{
   #if JUCE_WINDOWS
    juce::ignoreUnused (other);
    return false;
   #else
    struct stat info {};
    return other != juce::File() && ::stat (other.getFullPathName().toRawUTF8(), &info) == 0
        && (std::uint64_t) info.st_dev == opened.device && (std::uint64_t) info.st_ino == opened.number;
   #endif
}

std::unique_ptr<juce::InputStream> OpenedFile::createStream (ReadFailure& failures) const
{
   #if JUCE_LINUX
    // The descriptor's own entry opens the very file again, whatever lies at
    // its name now, where the file system opens a file by what it is; taken
    // only when it is that file.
    const auto entry = "/proc/self/fd/" + std::to_string (descriptor.get());
    OwnedDescriptor own (reopenable ? ::open (entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY) : -1);
    if (own.isOpen())
    {
        const auto state = stateOfOpenFile (own.get());
        if (state.size >= 0 && state.device == opened.device && state.number == opened.number)
            return std::make_unique<DescriptorInputStream> (std::move (own), opened.size, failures);
    }
   #endif
    return std::make_unique<DescriptorInputStream> (descriptor.get(), opened.size, failures);
}
