#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vellora::test
{
/** A fresh, empty folder that behaves as a folder on a network share does
    for the program's saves: the test file system vellora_share_fs mounted
    over a temporary folder, with the lock and rename rules of one kind of
    share. The mount is ready when the constructor returns (check
    isMounted()); it is unmounted and its files removed at the object's end.
    The program that serves it ends with the test program too.
*/
class ShareMount
{
public:
    /** The rules the folder follows; see tests/support/share-fs/ShareFs.cpp. */
    enum class Rules
    {
        smb,      /**< Mandatory locks of the open file: others' reads and writes of locked bytes fail. */
        nfs,      /**< An exclusive flock() needs a descriptor open for writing. */
        noReplace, /**< No rename over an existing file, no exchange, no hard link. */
        exchange   /**< As noReplace, but two names can be exchanged in one step. */
    };

    explicit ShareMount (Rules rules)
        : root (juce::File::createTempFile ("share"))
    {
        root.createDirectory();
        backingFolder.createDirectory();
        mountPoint.createDirectory();

        const char* name = rules == Rules::smb ? "smb" : rules == Rules::nfs ? "nfs"
                         : rules == Rules::noReplace ? "noreplace" : "exchange";
        const auto program = juce::String (VELLORA_SHARE_FS);
        const auto back = backingFolder.getFullPathName();
        const auto point = mountPoint.getFullPathName();

        server = ::fork();
        if (server == 0)
        {
            ::execl (program.toRawUTF8(), program.toRawUTF8(), name, back.toRawUTF8(), point.toRawUTF8(),
                     (char*) nullptr);
            ::_exit (127);
        }

        // Ready once the mount point is another file system; a server that
        // ended first (no /dev/fuse, not allowed to mount) failed.
        struct stat parent {};
        ::stat (root.getFullPathName().toRawUTF8(), &parent);
        for (int look = 0; server > 0 && look < mostLooks; ++look)
        {
            struct stat point {};
            if (::stat (mountPoint.getFullPathName().toRawUTF8(), &point) == 0 && point.st_dev != parent.st_dev)
            {
                mounted = true;
                break;
            }
            int status = 0;
            if (::waitpid (server, &status, WNOHANG) == server)
            {
                server = -1;
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        EXPECT_TRUE (mounted) << "vellora_share_fs could not mount " << name << " at " << point;
    }

    ~ShareMount()
    {
        if (mounted)
        {
            const auto point = mountPoint.getFullPathName();
            juce::ChildProcess unmount;
            if (unmount.start (juce::StringArray { "fusermount3", "-u", "-z", point }, 0))
                unmount.waitForProcessToFinish (-1);
        }
        if (server > 0)
        {
            ::kill (server, SIGTERM);
            int status = 0;
            ::waitpid (server, &status, 0);
        }
        root.deleteRecursively();
    }

    /** True when the folder is mounted with its rules. */
    bool isMounted() const noexcept { return mounted; }

    /** The folder under the share's rules: save into this. */
    juce::File folder() const { return mountPoint; }

    /** The same files seen directly, without the share's rules. */
    juce::File backing() const { return backingFolder; }

private:
    static constexpr int mostLooks = 3000; // 30 s for the server to start on a loaded machine

    juce::File root;
    juce::File backingFolder { root.getChildFile ("backing") };
    juce::File mountPoint { root.getChildFile ("share") };
    pid_t server = -1;
    bool mounted = false;

    JUCE_DECLARE_NON_COPYABLE (ShareMount)
};
} // namespace vellora::test
