#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

//==============================================================================
/** What the update server offers, as read from its manifest. */
struct UpdateInfo
{
    juce::String version; /**< The offered version, e.g. "0.1". */
    juce::String notes;   /**< Release notes shown in the offer; may be empty. */
    juce::String url;     /**< Where the installer is. */
    juce::String sha256;  /**< The installer's SHA-256, 64 hexadecimal digits in either case. */
};

/** Where a download may go. */
struct DownloadPlaces
{
    juce::File programFolder;           /**< The folder of the running program. */
    bool programFolderWritable = false; /**< Whether the program's folder can be written to. */
    juce::File homeFolder;              /**< The user's home folder; an empty File when it can't be told. */

    /** The places of this process. The home folder comes from HOME (only an
        absolute path counts), else from the user database; never from the
        working folder.
    */
    static DownloadPlaces ofThisProcess();
};

//==============================================================================
/**
    Checks, on request only, whether the update server offers a newer version,
    tells the user, downloads the installer into a folder the user can find,
    verifies it with SHA-256 and offers to start it.

    The checking, downloading and verifying run on the thread "Vellora
    updates"; every dialog is on the message thread. Results travel from the
    thread as posted messages holding a weak reference, so a result that
    arrives after the Updater is gone does nothing.

    Everything that names the server comes from the host given at
    construction: the manifest is "https://" + host + "/vellora/latest.json",
    and only addresses starting with "https://" + host + "/" are asked, after
    every redirect too. Certificates are always verified.

    The installer is verified before it takes its name, and again just before
    "Open It" starts it; nothing is started without that click.

    Message thread only, apart from the thread's own work. Not copyable.
*/
class Updater : private juce::Thread
{
public:
    //==============================================================================
    /** The dialogs the Updater shows. The program's are real alert windows;
        tests put their own in.
    */
    class Dialogs
    {
    public:
        virtual ~Dialogs() = default;

        /** A message with one button "OK". */
        virtual void showMessage (const juce::String& title, const juce::String& text, bool informationIcon) = 0;

        /** A question with two buttons, shown without blocking; the answer is
            true for the first. The answer may never come (when the window goes first).
        */
        virtual void ask (const juce::String& title, const juce::String& text, const juce::String& yesButton,
                          const juce::String& noButton, std::function<void (bool yes)> onAnswer) = 0;

        /** Opens the download's progress window: a bar bound to `progress`
            and a "Cancel" button (also the Escape key) that calls `onCancel`.
        */
        virtual void openProgress (const juce::String& title, const juce::String& message, double& progress,
                                   std::function<void()> onCancel) = 0;

        /** Deletes the progress window, if any. */
        virtual void closeProgress() = 0;

        /** Brings the progress window, if any, in front of the other windows. */
        virtual void bringProgressToFront() = 0;

        /** True while a progress window exists (also once cancelled, until closed). */
        virtual bool hasProgressWindow() const = 0;
    };

    /** Where the updates come from and where they go. */
    struct Settings
    {
        juce::String host;     /**< The update server's host name (with ":port" when not 443). */
        juce::File caFile;     /**< Certificates to trust; an empty File for the system's own. */
        DownloadPlaces places; /**< Where a download goes. */

        /** Starts a verified installer; true when it started. Defaults to `startInstaller`. */
        std::function<bool (const juce::File&)> startFile;

        /** Asks the program to quit, once an installer started. Defaults to the application's quit request. */
        std::function<void()> quit;

        /** Longest time a transfer may sit idle before it counts as stopped part-way, s. */
        int idleTimeoutSeconds = 15;

        /** Longest time a check may take, from its start to the manifest's last byte, s.
            A server that sends a byte now and then is never idle: this ends it.
        */
        int checkDeadlineSeconds = 30;

        /** Least average speed of a download, bytes/s, judged once it has run
            `downloadGraceSeconds`; a slower one ends as not reached.
        */
        std::int64_t minDownloadBytesPerSecond = 2048;

        /** How long a download runs before its speed is judged, s. */
        int downloadGraceSeconds = 30;

        /** Largest installer downloaded, bytes; one announced or streamed past it is refused. */
        std::int64_t maxInstallerBytes = std::int64_t (512) * 1024 * 1024;
    };

    //==============================================================================
    /** @param currentVersion  the program's own version, e.g. "0.083"
        @param settings        the server, the certificates and the download places
        @param dialogs         the dialogs to show (the program's are UpdaterDialogs)
    */
    Updater (const juce::String& currentVersion, Settings settings, std::unique_ptr<Dialogs> dialogs);

    /** Deletes the progress window, stops the thread (waiting at most 5000 ms)
        and drops every result still on its way.
    */
    ~Updater() override;

    /** Help > Check for Updates...: starts a check when nothing runs. While
        a check runs it says so; while a download runs it brings the
        progress window forward.
    */
    void startCheck();

    /** Starts downloading an offered update, unless the thread runs or the
        progress window is open.
    */
    void startDownload (const UpdateInfo& info);

    /** True while the thread checks, downloads or verifies. */
    bool isWorking() const { return isThreadRunning(); }

    /** The download's progress, 0 to 1, as the progress bar shows it. */
    double getProgress() const noexcept { return progress; }

    //==============================================================================
    /** The manifest's address for a host. */
    static juce::String manifestAddress (const juce::String& host);

    /** The start every download address must have: "https://" + host + "/". */
    static juce::String acceptedPrefix (const juce::String& host);

    /** A version text: not empty, only "0123456789.", at most 12 characters. */
    static bool isValidVersion (const juce::String& version);

    /** A digest text: exactly 64 hexadecimal digits, in either letter case. */
    static bool isValidSha256 (const juce::String& sha256);

    /** A version as a number: the trimmed text read as a decimal, stopping at
        the first character that can't continue it ("1.2.3" reads 1.2, so
        "0.10" is below "0.9").
    */
    static double versionNumber (const juce::String& version);

    /** The offer in a manifest's text, when it is a JSON object nested at
        most `maxManifestNesting` deep, with numbers of at most
        longestWholeNumber digits and exponents of at most longestExponent,
        with a valid version, a download
        address on the host and a valid digest.
    */
    static std::optional<UpdateInfo> parseManifest (const juce::String& text, const juce::String& host);

    /** Where a version's installer is saved: "Vellora v" + version + ".exe" in
        the program's folder when that can be written to, else in "Downloads"
        inside the home folder; an empty File when there is no home folder.
    */
    static juce::File getDownloadTarget (const juce::String& version, const DownloadPlaces& places);

    /** Where a version's installer is saved from this Updater. */
    juce::File getDownloadTarget (const juce::String& version) const;

    /** Starts a file as a new process with its path as the only argument; a
        file that isn't executable is not started.
        @returns true when the process started
    */
    static bool startInstaller (const juce::File& file);

    //==============================================================================
    /** Longest wait for the thread at teardown, ms. */
    static constexpr int teardownWaitMs = 5000;
    /** Longest wait for a connection, ms. */
    static constexpr int connectTimeoutMs = 15000;
    /** Most redirects followed. */
    static constexpr int maxRedirects = 5;
    /** Largest manifest read, bytes; a longer one says nothing usable. */
    static constexpr std::int64_t maxManifestBytes = 64 * 1024;
    /** Deepest nesting of arrays and objects in a manifest (the offer itself
        needs 2); a deeper one says nothing usable and is never parsed, since
        the parser recurses once per level.
    */
    static constexpr int maxManifestNesting = 8;
    /** Most digits in a row of a number in a manifest (the offer has none):
        the parser adds a whole number's digits up in a 64-bit integer, which
        a 19th digit can overflow.
    */
    static constexpr int longestWholeNumber = 18;
    /** Most digits of a number's exponent in a manifest: the parser adds them
        up in a 32-bit integer, which a 10th digit can overflow.
    */
    static constexpr int longestExponent = 9;
    /** Shortest time between two progress messages, ms. */
    static constexpr juce::uint32 progressIntervalMs = 100;
    /** Write buffer of the download file, bytes. */
    static constexpr size_t writeBufferBytes = 16384;

private:
    //==============================================================================
    enum class Mode
    {
        check,
        download,
        verifyBeforeOpening
    };

    void run() override;
    void checkManifest();
    void downloadUpdate();
    void verifyBeforeOpening();
    juce::String download (const juce::File& target);

    void showError (const juce::String& text);
    void showCheckResult (const UpdateInfo& info);
    void downloadFinished (const juce::File& path, const juce::String& error);
    void openDownloaded (const juce::File& path, const juce::String& sha256);
    void verifiedForOpening (const juce::File& path, bool intact);

    void post (std::function<void (Updater&)> action);
    void postProgress (double fraction);
    void postDownloadFinished (const juce::File& path, const juce::String& error);
    bool isIdle() const;
    void start (Mode newMode);

    //==============================================================================
    const juce::String currentVersion;
    Settings settings;
    std::atomic<Mode> mode { Mode::check };
    UpdateInfo info;
    juce::File fileToOpen;          // the installer "Open It" verifies and starts
    juce::String digestToOpen;      // its expected digest
    double progress = 0.0;
    std::unique_ptr<Dialogs> dialogs;
    juce::WeakReference<Updater> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Updater)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Updater)
};
