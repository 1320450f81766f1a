#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace vellora::test
{
/** A fresh, empty folder that behaves as a folder on a network share does
    for the program's saves: the test file system vellora_share_fs mounted
    over a temporary folder, with the lock and rename rules of one kind of
    share. The mount is ready when the constructor returns (check
    isMounted()); it is unmounted and its files removed at the object's end.
    The program that serves it ends with the test program too.

    mountAgain() shows the same files at a second folder, as another computer
    sees the share: its locks and the first mount's never meet.

    failReads() makes a stretch of one file unreadable (EIO), as a bad
    stretch of a card or a drive pulled out does, until readsWork().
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
        exchange,  /**< As noReplace, but two names can be exchanged in one step. */
        fixedMode, /**< Every new file gets 0644 from the server, and no mode can be changed (EPERM). */
        shortNames, /**< Names of at most 143 bytes, as in an encrypted home folder (ENAMETOOLONG past them). */
        numbered   /**< Renames as on NFS, and each name of a file (a hard link) shows a number of its own, as over SSH. */
    };

    /** Mounts a fresh folder under these rules. With a lockError (an errno
        such as EACCES, EAGAIN, ENOLCK, EOPNOTSUPP or EINVAL) the share takes
        no lock: every fcntl(), open-file-description and flock() lock, and
        every test of one (F_GETLK, F_OFD_GETLK), fails with that error, while
        letting go of a lock succeeds. With `testsProbe` too, a test of a
        record lock is answered as Linux's SMB client answers it where the
        server refuses every lock: a lock for writing holds just the range
        asked (no error).
    */
    explicit ShareMount (Rules rules, int lockError = 0, bool testsProbe = false)
        : root (juce::File::createTempFile ("share"))
    {
        root.createDirectory();
        backingFolder.createDirectory();

        rulesArgument = rules == Rules::smb ? "smb" : rules == Rules::nfs ? "nfs"
                      : rules == Rules::noReplace ? "noreplace" : rules == Rules::exchange ? "exchange"
                      : rules == Rules::fixedMode ? "fixedmode" : rules == Rules::shortNames ? "shortnames" : "numbered";
        if (lockError != 0)
            rulesArgument << ":" << lockError << (testsProbe ? ":probed" : "");

        mount (root.getChildFile ("share"));
    }

    ~ShareMount()
    {
        // Unmounted in the reverse of the order they were mounted in.
        for (auto each = mounts.rbegin(); each != mounts.rend(); ++each)
        {
            if (each->mounted)
            {
                juce::ChildProcess unmount;
                if (unmount.start (juce::StringArray { "fusermount3", "-u", "-z", each->point.getFullPathName() }, 0))
                    unmount.waitForProcessToFinish (-1);
            }
            if (each->server > 0)
            {
                ::kill (each->server, SIGTERM);
                int status = 0;
                ::waitpid (each->server, &status, 0);
            }
        }
        root.deleteRecursively();
    }

    /** True when the folder is mounted with its rules. */
    bool isMounted() const noexcept { return mounts.front().mounted; }

    /** The folder under the share's rules: save into this. */
    juce::File folder() const { return mounts.front().point; }

    /** The same files seen directly, without the share's rules. */
    juce::File backing() const { return backingFolder; }

    /** Mounts the same files once more, with the same rules, served by a
        program of its own: another computer on the share. A lock taken
        through one mount is unseen through the other, while every write,
        rename and change of times through either is seen at once through
        both. Returns the new folder, or an empty File when it could not be
        mounted (the test has then failed). Each call adds another mount;
        all go at the object's end.
    */
    juce::File mountAgain()
    {
        const auto point = root.getChildFile ("share-" + juce::String ((int) mounts.size() + 1));
        return mount (point) ? point : juce::File();
    }

    /** From the next read on, every read of the file at `name` (its path in
        the share, such as "take.wav" or "Show/take.wav") that would hand
        back any of the bytes [from, to) fails whole with EIO, through every
        mount of the share and through descriptors opened before the call as
        well as after; other bytes read as ever, and writes work. Pass
        std::numeric_limits<juce::int64>::max() as `to` for every byte from
        `from` on. Replaces the stretch set before.
    */
    void failReads (const juce::String& name, juce::int64 from, juce::int64 to)
    {
        setBadStretches (name + " " + juce::String (from) + " " + juce::String (to) + "\n");
    }

    /** From the next read on, every read works again. */
    void readsWork() { setBadStretches ({}); }

private:
    static constexpr int mostLooks = 3000; // 30 s for the server to start on a loaded machine

    /** One mount point and the program that serves it. */
    struct Mount
    {
        juce::File point;
        pid_t server = -1;
        bool mounted = false;
    };

    /** Serves the backing folder at point; true once it is mounted there. */
    bool mount (const juce::File& point)
    {
        point.createDirectory();
        auto& added = mounts.emplace_back();
        added.point = point;

        const auto program = juce::String (VELLORA_SHARE_FS);
        const auto back = backingFolder.getFullPathName();
        const auto where = point.getFullPathName();

        added.server = ::fork();
        if (added.server == 0)
        {
            ::execl (program.toRawUTF8(), program.toRawUTF8(), rulesArgument.toRawUTF8(), back.toRawUTF8(),
                     where.toRawUTF8(), badStretchesFile.getFullPathName().toRawUTF8(), (char*) nullptr);
            ::_exit (127);
        }

        // Ready once the mount point is another file system; a server that
        // ended first (no /dev/fuse, not allowed to mount) failed.
        struct stat parent {};
        ::stat (root.getFullPathName().toRawUTF8(), &parent);
        for (int look = 0; added.server > 0 && look < mostLooks; ++look)
        {
            struct stat info {};
            if (::stat (where.toRawUTF8(), &info) == 0 && info.st_dev != parent.st_dev)
            {
                added.mounted = true;
                break;
            }
            int status = 0;
            if (::waitpid (added.server, &status, WNOHANG) == added.server)
            {
                added.server = -1;
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        EXPECT_TRUE (added.mounted) << "vellora_share_fs could not mount " << rulesArgument << " at " << where;
        return added.mounted;
    }

    /** Puts the lines of bad stretches in place in one step: the servers
        read the file again at any read, and must never see half of it.
    */
    void setBadStretches (const juce::String& lines)
    {
        const auto written = root.getChildFile ("bad-reads.new").getFullPathName();
        const auto text = lines.toStdString();
        const auto fd = ::open (written.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool done = fd >= 0 && ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
        if (fd >= 0)
            done = ::close (fd) == 0 && done;
        done = done && ::rename (written.toRawUTF8(), badStretchesFile.getFullPathName().toRawUTF8()) == 0;
        EXPECT_TRUE (done) << "could not write " << badStretchesFile.getFullPathName();
    }

    juce::File root;
    juce::File backingFolder { root.getChildFile ("backing") };
    juce::File badStretchesFile { root.getChildFile ("bad-reads") }; // outside the shared folder: no listing shows it
    juce::String rulesArgument;
    std::vector<Mount> mounts;

    JUCE_DECLARE_NON_COPYABLE (ShareMount)
};
} // namespace vellora::test
