#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vellora::test
{
/** A small FAT or exFAT drive, as a USB stick or a camera card, made as an
    image file and mounted through the file system's driver in user space,
    the way a desktop mounts such a drive for its user: every file shows
    the one owner and mode the drive was mounted with, and no mode or owner
    can be changed. Unmounted, and its image removed, at the object's end.
    Needs root (a loop device for exFAT) and /dev/fuse; whyNot() says what
    is missing where it can't be mounted.
*/
class DriveImage
{
public:
    enum class Kind
    {
        fat,  /**< FAT through fusefat, every file the owner's with mode 0700. */
        exfat /**< exFAT through exfat-fuse on a loop device, every file root's with mode 0777. */
    };

    /** Makes and mounts a fresh drive; on FAT its files show `owner` as their owner. */
    DriveImage (Kind kind, uid_t owner)
        : root (juce::File::createTempFile ("drive"))
    {
        root.createDirectory();
        ::chmod (root.getFullPathName().toRawUTF8(), 0755);
        point.createDirectory();

        if (::access ("/dev/fuse", R_OK | W_OK) != 0)
        {
            problem = "/dev/fuse is missing here";
            return;
        }

        const auto imagePath = image.getFullPathName(), where = point.getFullPathName();
        if (kind == Kind::fat)
        {
            if (! run ({ "mkfs.fat", "-C", imagePath, "8192" }))
                return;
            if (! run ({ "fusefat", "-o", "rw+,allow_other,uid=" + juce::String ((int) owner), imagePath, where }))
                return;
        }
        else
        {
            if (! run ({ "truncate", "-s", "8M", imagePath }) || ! run ({ "mkfs.exfat", imagePath }))
                return;
            juce::ChildProcess attach;
            if (! attach.start (juce::StringArray { programPath ("losetup"), "-f", "--show", imagePath }))
            {
                problem = "losetup can't be run";
                return;
            }
            loopDevice = attach.readAllProcessOutput().trim();
            if (! loopDevice.startsWith ("/dev/loop"))
            {
                problem = "no loop device for the image: " + loopDevice;
                loopDevice = {};
                return;
            }
            if (! run ({ "mount.exfat-fuse", "-o", "allow_other", loopDevice, where }))
                return;
        }

        // The driver may answer before the mount is there.
        struct stat parent {};
        ::stat (root.getFullPathName().toRawUTF8(), &parent);
        for (int look = 0; look < mostLooks; ++look)
        {
            struct stat info {};
            if (::stat (where.toRawUTF8(), &info) == 0 && info.st_dev != parent.st_dev)
            {
                mounted = true;
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        problem = "the drive didn't appear at its mount point";
    }

    ~DriveImage()
    {
        if (mounted)
            run ({ "umount", point.getFullPathName() });
        if (loopDevice.isNotEmpty())
            run ({ "losetup", "-d", loopDevice });
        root.deleteRecursively();
    }

    /** True when the drive is mounted at folder(). */
    bool isMounted() const noexcept { return mounted; }

    /** Why it isn't mounted: what is missing on this machine. */
    juce::String whyNot() const { return problem; }

    /** The drive's top folder. */
    juce::File folder() const { return point; }

private:
    static constexpr int mostLooks = 3000; // 30 s on a loaded machine

    /** A program by its name, also where the system's own folders of
        programs aren't on the path. */
    static juce::String programPath (const juce::String& name)
    {
        for (const auto* folder : { "/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/" })
            if (juce::File (folder + name).existsAsFile())
                return folder + name;
        return name;
    }

    /** Runs a command to its end; false, saying so, when it fails. */
    bool run (juce::StringArray command)
    {
        command.set (0, programPath (command[0]));
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
        {
            problem = command[0] + " can't be run here (install fusefat, dosfstools, exfat-fuse and exfatprogs)";
            return false;
        }
        const auto said = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        if (process.getExitCode() == 0)
            return true;
        problem = command.joinIntoString (" ") + " failed: " + said.trim();
        return false;
    }

    juce::File root;
    juce::File image { root.getChildFile ("drive.img") };
    juce::File point { root.getChildFile ("drive") };
    juce::String loopDevice;
    juce::String problem;
    bool mounted = false;

    JUCE_DECLARE_NON_COPYABLE (DriveImage)
};
} // namespace vellora::test
