/*
 * Runs an update check, a download and a check before launch on a background thread, while every
 * dialog and every state change the user sees happens on the message thread. A request sets the
 * mode and starts the thread. run then dispatches to checkManifest, downloadUpdate or
 * verifyBeforeOpening. Each of these ends by posting a lambda through a weak reference to
 * showCheckResult, downloadFinished or verifiedForOpening. The manifest is screened by isPlainJson
 * before the framework parser sees it, and every fetched address must start with the host's
 * prefix. A download is written to a side file, hashed, and only then renamed to its target; it is
 * hashed once more before it is started.
 */
#include "app/Updater.h"

#include "app/FileSha256.h"
#include "app/HttpGet.h"
#include "storage/Utf8Repair.h"

#include <unistd.h>

namespace
{
// Sentinel error text that downloadFinished compares against, so that a cancel closes the progress
// window without showing any message.
const juce::String cancelled = "cancelled";

// Checks the execute permission through POSIX access, so a file without the execute bit counts as
// not runnable and startInstaller refuses it.
bool isExecutableFile (const juce::File& file)
{
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

// Default for Settings::quit; it does nothing when no application object exists.
void quitTheProgram()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

/** True when the framework's JSON parser reads a text without harm: no array
    or object lies more than `limit` deep (it recurses once per level), and
    no number holds more digits in a row than its integers can add up:
    longestWholeNumber for a number, longestExponent for an exponent.
    Brackets and digits inside strings don't count; the text need not be
    valid JSON.
*/
bool isPlainJson (const juce::String& text, int limit)
{
    // depth counts the open brackets and digits the length of the current run of digits. last
    // holds the latest non-digit seen, which tells whether a run belongs to an exponent.
    int depth = 0, digits = 0;
    bool inString = false, escaped = false, inExponent = false;
    juce::juce_wchar last = 0;

    for (const auto c : text)
    {
        // Inside a string only escapes and the closing quote matter; a backslash makes the next
        // character, quote included, plain text.
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c >= '0' && c <= '9')
        {
            // The kind of a run is fixed at its first digit. In "2.5e123456789" the run after 'e'
            // is an exponent and may have 9 digits, while the "5" after '.' counts as a whole
            // number, limited to 18.
            if (digits == 0)
                inExponent = last == 'e' || last == 'E';

            // Example: the 19th digit of "1234567890123456789" exceeds longestWholeNumber (18) and
            // returns false here.
            if (++digits > (inExponent ? Updater::longestExponent : Updater::longestWholeNumber))
                return false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // Checked on opening, so with a limit of 8 the ninth nested '[' fails. Closers never
            // take depth below zero, so a leading "]]]" cannot buy three extra levels for later
            // openers.
            if (++depth > limit)
                return false;
        }
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);

        // Any non-digit, even one inside a string, ends the current run of digits.
        if (c < '0' || c > '9')
        {
            digits = 0;

            // A sign between the 'e' and the digits leaves the 'e' in view.
            if (! (c == '+' || c == '-') || ! (last == 'e' || last == 'E'))
                last = c;
        }
    }
    return true;
}
} // namespace

//==============================================================================
DownloadPlaces DownloadPlaces::ofThisProcess()
{
    DownloadPlaces places;
    // The program's folder is a candidate only when it is an existing directory with write access;
    // getDownloadTarget tests this flag first.
    places.programFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    places.programFolderWritable = places.programFolder.isDirectory() && places.programFolder.hasWriteAccess();

    // Only a real home folder counts: a relative HOME would land in the working folder.
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // A HOME that is set but relative or empty leaves homeFolder empty. Only a HOME absent from
    // the environment falls back to the user home directory: getEnvironmentVariable returns the
    // same empty text for unset and empty, and only std::getenv tells the two apart.
    if (juce::File::isAbsolutePath (home))
        places.homeFolder = juce::File (home);
    else if (home.isEmpty() && std::getenv ("HOME") == nullptr)
        places.homeFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return places;
}

//==============================================================================
Updater::Updater (const juce::String& version, Settings updateSettings, std::unique_ptr<Dialogs> dialogsToUse)
    : juce::Thread ("Vellora updates"),
      currentVersion (version),
      settings (std::move (updateSettings)),
      dialogs (std::move (dialogsToUse))
{
    // Missing hooks get real defaults, so verifiedForOpening can call startFile and quit without
    // null checks.
    if (settings.startFile == nullptr)
        settings.startFile = &Updater::startInstaller;
    if (settings.quit == nullptr)
        settings.quit = &quitTheProgram;

    // Made here, on the message thread: the thread only copies it.
    self = this;
}

// The progress window goes first because its bar holds a reference to the progress member. The
// thread then gets up to teardownWaitMs to notice threadShouldExit. Clearing the master reference
// makes every pending posted lambda and dialog callback find a null Updater.
Updater::~Updater()
{
    dialogs->closeProgress();
    stopThread (teardownWaitMs);
    masterReference.clear();
}

//==============================================================================
bool Updater::isIdle() const
{
    // A finished download keeps its progress window until downloadFinished runs on the message
    // thread, so a stopped thread alone does not make the Updater idle.
    return ! isThreadRunning() && ! dialogs->hasProgressWindow();
}

void Updater::start (Mode newMode)
{
    // mode is stored before the thread starts, so run sees the mode of this request.
    mode = newMode;
    startThread();
}

void Updater::startCheck()
{
    // A second request never goes unanswered: the running download's window
    // comes forward, and a running check says that it is still asking.
    if (dialogs->hasProgressWindow())
    {
        dialogs->bringProgressToFront();
        return;
    }

    if (isThreadRunning())
    {
        if (mode == Mode::check)
            dialogs->showMessage ("Check for Updates",
                                  "Vellora is still asking " + settings.host
                                      + " for updates. The answer appears here when it comes.",
                                  false);
        return;
    }

    start (Mode::check);
}

void Updater::startDownload (const UpdateInfo& update)
{
    if (! isIdle())
        return;

    // The thread reads info in downloadUpdate and download. It is only written here, after isIdle
    // has confirmed that no thread runs.
    info = update;
    progress = 0.0;
    // progress is reset before the bar binds to it by reference. Cancel only asks the thread to
    // stop; the window stays until downloadFinished closes it, which keeps isIdle false in the
    // meantime.
    dialogs->openProgress ("Downloading", "Vellora v" + update.version + "...", progress, [ref = self]
    {
        if (auto* updater = ref.get())
            updater->signalThreadShouldExit();
    });
    start (Mode::download);
}

void Updater::run()
{
    switch (mode.load())
    {
        case Mode::download:            downloadUpdate(); break;
        case Mode::verifyBeforeOpening: verifyBeforeOpening(); break;
        case Mode::check:               checkManifest(); break;
    }
}

//==============================================================================
juce::String Updater::manifestAddress (const juce::String& host)
{
    return "https://" + host + "/vellora/latest.json";
}

juce::String Updater::acceptedPrefix (const juce::String& host)
{
    return "https://" + host + "/";
}

bool Updater::isValidVersion (const juce::String& version)
{
    // Example: "0.083" passes; "1.2-beta" and an empty text fail.
    return version.isNotEmpty() && version.length() <= 12 && version.containsOnly ("0123456789.");
}

bool Updater::isValidSha256 (const juce::String& sha256)
{
    // Letter case is ignored here and in every digest comparison, which all use equalsIgnoreCase.
    return sha256.length() == 64 && sha256.toLowerCase().containsOnly ("0123456789abcdef");
}

double Updater::versionNumber (const juce::String& version)
{
    return version.trim().getDoubleValue();
}

std::optional<UpdateInfo> Updater::parseManifest (const juce::String& text, const juce::String& host)
{
    // Screened before parsing, so deep nesting and overlong digit runs never reach the parser.
    if (! isPlainJson (text, maxManifestNesting))
        return std::nullopt;

    const auto manifest = juce::JSON::parse (text);
    // When the text is not an object or lacks a key, getProperty yields its empty default, and the
    // resulting empty strings then fail the checks below.
    const auto windows = manifest.getProperty ("windows", {});

    UpdateInfo offer;
    offer.version = manifest.getProperty ("version", {}).toString();
    offer.notes = manifest.getProperty ("notes", {}).toString();
    offer.url = windows.getProperty ("url", {}).toString();
    offer.sha256 = windows.getProperty ("sha256", {}).toString();

    // The address must start with the host's prefix, so an offer cannot point the download at
    // another server. The notes are not checked.
    if (isValidVersion (offer.version) && offer.url.startsWith (acceptedPrefix (host)) && isValidSha256 (offer.sha256))
        return offer;
    return std::nullopt;
}

juce::File Updater::getDownloadTarget (const juce::String& version, const DownloadPlaces& places)
{
    juce::File folder;
    // Example: version "0.2" with a writable program folder gives "Vellora v0.2.exe" in that
    // folder; otherwise the file goes into Downloads under the home folder.
    if (places.programFolderWritable && places.programFolder != juce::File())
        folder = places.programFolder;
    else if (places.homeFolder != juce::File())
        folder = places.homeFolder.getChildFile ("Downloads");

    // Without a folder there is no target: never a file in the working folder or at the root.
    if (folder == juce::File())
        return {};

    return folder.getChildFile ("Vellora v" + version + ".exe");
}

juce::File Updater::getDownloadTarget (const juce::String& version) const
{
    return getDownloadTarget (version, settings.places);
}

bool Updater::startInstaller (const juce::File& file)
{
    // Started directly, never handed to a shell or a file opener: a file that
    // isn't a program here (a Windows installer on Linux) simply doesn't start.
    if (! isExecutableFile (file))
        return false;

    // With stream flags 0, none of the child's output is read.
    juce::ChildProcess process;
    return process.start (juce::StringArray { file.getFullPathName() }, 0);
}

//==============================================================================
void Updater::post (std::function<void (Updater&)> action)
{
    // The weak reference travels inside the message and is tested on the message thread. An action
    // posted just before the Updater is destroyed is therefore dropped instead of run.
    juce::MessageManager::callAsync ([ref = self, action = std::move (action)]
    {
        if (auto* updater = ref.get())
            action (*updater);
    });
}

void Updater::postProgress (double fraction)
{
    // progress is written only on the message thread, where the progress bar reads it.
    post ([fraction] (Updater& u) { u.progress = fraction; });
}

void Updater::postDownloadFinished (const juce::File& path, const juce::String& error)
{
    post ([path, error] (Updater& u) { u.downloadFinished (path, error); });
}

//==============================================================================
void Updater::checkManifest()
{
    const auto& host = settings.host;

    // A check uses the fixed manifest address, the same prefix rule for every redirect, and an
    // overall deadline on top of the idle timeout.
    HttpGet::Request request;
    request.url = manifestAddress (host);
    request.allowedPrefix = acceptedPrefix (host);
    request.caFile = settings.caFile;
    request.connectTimeoutMs = connectTimeoutMs;
    request.idleTimeoutSeconds = settings.idleTimeoutSeconds;
    request.maxRedirects = maxRedirects;
    request.maxBodyBytes = maxManifestBytes;
    request.deadlineMs = settings.checkDeadlineSeconds * 1000;
    // shouldStop lets stopThread end the transfer early, and the outcome is then stopped.
    request.shouldStop = [this] { return threadShouldExit(); };

    juce::MemoryOutputStream body;
    // Only status 200 is accepted at the headers. The body is gathered in memory, capped by
    // maxManifestBytes.
    const auto result = HttpGet::get (request, [] (int status, std::int64_t) { return status == 200; },
                                      [&body] (const void* data, std::size_t numBytes)
                                      { return body.write (data, numBytes); });

    juce::String error;
    std::optional<UpdateInfo> offer;
    switch (result.outcome)
    {
        case HttpGet::Outcome::stopped:
            // A stopped check posts nothing, so no dialog follows.
            return;

        case HttpGet::Outcome::complete:
            if (result.status != 200)
                error = host + " has no update information yet (" + juce::String (result.status) + "). Try again later.";
            else
                offer = parseManifest (readTextFromOutside (body.getData(), body.getDataSize()).text, host);
            break;

        // A body that is too large or refused leaves both error and offer empty, so it falls
        // through to the "didn't say" message below.
        case HttpGet::Outcome::tooLarge:
        case HttpGet::Outcome::refusedByReader:
            break;

        case HttpGet::Outcome::noConnection:
        case HttpGet::Outcome::refusedAddress:
        case HttpGet::Outcome::stalled:
        case HttpGet::Outcome::tooSlow:
            error = "Couldn't reach " + host + ". Check your internet connection and try again.";
            break;
    }

    // Example: a 200 reply whose manifest lacks a sha256 yields neither an offer nor an error, so
    // this message is shown.
    if (error.isEmpty() && ! offer.has_value())
        error = host + " didn't say which version is the latest. Try again later.";

    if (offer.has_value())
        post ([offer = *offer] (Updater& u) { u.showCheckResult (offer); });
    else
        post ([error] (Updater& u) { u.showError (error); });
}

void Updater::showError (const juce::String& text)
{
    dialogs->showMessage ("Check for Updates", text, false);
}

void Updater::showCheckResult (const UpdateInfo& offer)
{
    // The 1e-9 margin makes equal versions compare as equal despite rounding: "0.083" against
    // "0.083" reports the latest version, as does any lower offer.
    if (versionNumber (offer.version) <= versionNumber (currentVersion) + 1e-9)
    {
        dialogs->showMessage ("Check for Updates", "You have the latest version (v" + currentVersion + ").", false);
        return;
    }

    // The target is computed here only to tell the user where the file will go; downloadUpdate
    // derives it again from the same places.
    const auto target = getDownloadTarget (offer.version);
    auto text = "Vellora v" + offer.version + " is available (you have v" + currentVersion + ").\n\n";
    if (offer.notes.isNotEmpty())
        text << offer.notes << "\n\n";
    text << "It downloads to " << target.getParentDirectory().getFullPathName() << " as \"" << target.getFileName()
         << "\". This copy stays as it is.";

    // The answer comes later, and possibly never. The weak reference drops it if the Updater is
    // gone, and startDownload ignores it while work is still running.
    dialogs->ask ("Update Available", text, "Download", "Not Now", [ref = self, offer] (bool download)
    {
        if (auto* updater = ref.get(); updater != nullptr && download)
            updater->startDownload (offer);
    });
}

//==============================================================================
void Updater::downloadUpdate()
{
    // On an error an empty File is sent; downloadFinished reads the path only when the error is
    // empty.
    const auto target = getDownloadTarget (info.version);
    const auto error = download (target);
    postDownloadFinished (error.isEmpty() ? target : juce::File(), error);
}

juce::String Updater::download (const juce::File& target)
{
    const auto& host = settings.host;
    const auto folder = target.getParentDirectory();
    const auto couldNotSave = "Couldn't save it to " + (target == juce::File() ? juce::String() : folder.getFullPathName())
                              + ".";
    // An empty target means there is no folder to write into, so nothing is fetched.
    if (target == juce::File())
        return couldNotSave;

    auto stopAsked = [this] { return threadShouldExit(); };

    // Downloaded before and intact: nothing to fetch.
    if (target.existsAsFile())
    {
        // The existing file is hashed with the stop check, so a cancel during hashing returns
        // cancelled. A file that doesn't match is downloaded over.
        const auto digest = vellora::fileSha256 (target, stopAsked);
        if (threadShouldExit())
            return cancelled;
        if (digest.equalsIgnoreCase (info.sha256))
            return {};
    }

    // Bytes go into a side file such as "Vellora v0.2.exe.download" next to the target, so a
    // partial or wrong download never carries the installer's name.
    const auto temp = folder.getChildFile (target.getFileName() + ".download");
    std::unique_ptr<juce::FileOutputStream> out;
    juce::String error;
    // total is the announced size and written the bytes saved so far; together they give the
    // progress fraction.
    std::int64_t total = 0, written = 0;
    auto lastProgress = juce::Time::getMillisecondCounter();

    HttpGet::Request request;
    request.url = info.url;
    request.allowedPrefix = acceptedPrefix (host);
    request.caFile = settings.caFile;
    request.connectTimeoutMs = connectTimeoutMs;
    request.idleTimeoutSeconds = settings.idleTimeoutSeconds;
    request.maxRedirects = maxRedirects;
    // A download is bounded by its size and by a least average speed after the grace period, not
    // by checkDeadlineSeconds.
    request.maxBodyBytes = settings.maxInstallerBytes;
    request.minBytesPerSecond = settings.minDownloadBytesPerSecond;
    request.rateGraceMs = settings.downloadGraceSeconds * 1000;
    request.shouldStop = stopAsked;

    // Runs once the status is known. Only a 200 reply creates the folder, removes a stale side
    // file and opens a fresh stream. Returning false ends the transfer, with error set when the
    // file could not be opened.
    auto onHeaders = [&] (int status, std::int64_t announced)
    {
        if (status != 200)
            return false;

        folder.createDirectory();
        temp.deleteFile();
        out = std::make_unique<juce::FileOutputStream> (temp, writeBufferBytes);
        if (! out->openedOk())
        {
            out.reset();
            error = couldNotSave;
            return false;
        }
        // When total is not positive, onBody posts no progress.
        total = announced;
        lastProgress = juce::Time::getMillisecondCounter();
        return true;
    };

    auto onBody = [&] (const void* data, std::size_t numBytes)
    {
        if (! out->write (data, numBytes))
        {
            error = "Couldn't save it (is the disk full?).";
            return false;
        }
        written += (std::int64_t) numBytes;

        const auto now = juce::Time::getMillisecondCounter();
        // Posts at most one message every progressIntervalMs. Example: 5 MiB written of an
        // announced 20 MiB posts 0.25. The unsigned subtraction stays right across the counter's
        // wrap.
        if (total > 0 && now - lastProgress > progressIntervalMs)
        {
            lastProgress = now;
            postProgress ((double) written / (double) total);
        }
        return true;
    };

    const auto result = HttpGet::get (request, onHeaders, onBody);

    // The stream is flushed and closed before hashing or renaming. A write failure that shows up
    // only at the flush still counts as a disk error.
    if (out != nullptr)
    {
        out->flush();
        if (out->getStatus().failed() && error.isEmpty())
            error = "Couldn't save it (is the disk full?).";
        out.reset();
    }

    const auto mismatch = "The download didn't match what " + host
                          + " said it should be, so it was deleted. Try again later.";

    // An error set by a callback takes precedence; the outcome is mapped only when none was set.
    if (error.isEmpty())
    {
        switch (result.outcome)
        {
            case HttpGet::Outcome::stopped:
                error = cancelled;
                break;
            // A finished transfer whose status is not 200 is reported like a connection failure.
            case HttpGet::Outcome::complete:
                if (result.status != 200)
                    error = "Couldn't download it from " + host + ". Check your internet connection and try again.";
                break;
            case HttpGet::Outcome::noConnection:
            case HttpGet::Outcome::refusedAddress:
            case HttpGet::Outcome::tooSlow:
                error = "Couldn't download it from " + host + ". Check your internet connection and try again.";
                break;
            case HttpGet::Outcome::stalled:
                error = "The download stopped part-way. Try again.";
                break;
            // A body past maxInstallerBytes cannot be the offered installer, so it is reported as
            // a mismatch.
            case HttpGet::Outcome::tooLarge:
                error = mismatch;
                break;
            case HttpGet::Outcome::refusedByReader:
                error = "Couldn't save it (is the disk full?).";
                break;
        }
    }

    // Verified before it takes its name.
    if (error.isEmpty())
    {
        // Hashing reads the whole side file; a cancel during it turns into cancelled.
        const auto digest = vellora::fileSha256 (temp, stopAsked);
        if (threadShouldExit())
            error = cancelled;
        else if (! digest.equalsIgnoreCase (info.sha256))
            error = mismatch;
    }

    if (error.isNotEmpty())
    {
        // Every failure deletes the side file, so nothing partial is left beside the target.
        temp.deleteFile();
        return error;
    }

    // Any file already under the target's name is known not to match here, since a matching one
    // returned early, so it is removed before the rename.
    target.deleteFile();
    if (! temp.moveFileTo (target))
    {
        temp.deleteFile();
        return "Couldn't name it " + target.getFileName() + ".";
    }
    return {};
}

void Updater::downloadFinished (const juce::File& path, const juce::String& error)
{
    // Also closes a window that a cancel left open.
    dialogs->closeProgress();

    // A cancel ends silently.
    if (error == cancelled)
        return;

    if (error.isNotEmpty())
    {
        dialogs->showMessage ("Download Failed", error, false);
        return;
    }

    // The digest is captured now, so the check before opening compares against this download even
    // if info changes later.
    dialogs->ask ("Update Downloaded",
                  "Saved as " + path.getFullPathName()
                      + ".\n\nOpen it now? This window will close (save your work first: unsaved edits are lost).",
                  "Open It", "Later", [ref = self, path, sha256 = info.sha256] (bool open)
                  {
                      if (auto* updater = ref.get(); updater != nullptr && open)
                          updater->openDownloaded (path, sha256);
                  });
}

//==============================================================================
void Updater::openDownloaded (const juce::File& path, const juce::String& sha256)
{
    // Checked once more on the thread, so a file changed since it was saved is never started.
    if (! isIdle())
        return;

    // These members are set before the thread starts, and the thread only reads them.
    fileToOpen = path;
    digestToOpen = sha256;
    start (Mode::verifyBeforeOpening);
}

void Updater::verifyBeforeOpening()
{
    const auto digest = vellora::fileSha256 (fileToOpen, [this] { return threadShouldExit(); });
    // A stop during hashing posts nothing.
    if (threadShouldExit())
        return;

    // An empty digest counts as not intact, whatever digestToOpen holds.
    const auto intact = digest.isNotEmpty() && digest.equalsIgnoreCase (digestToOpen);
    post ([path = fileToOpen, intact] (Updater& u) { u.verifiedForOpening (path, intact); });
}

void Updater::verifiedForOpening (const juce::File& path, bool intact)
{
    if (! intact)
    {
        dialogs->showMessage ("Update Downloaded",
                              path.getFileName() + " changed after it was checked, so it was not opened. "
                                                   "Check for Updates downloads it again.",
                              false);
        return;
    }

    // A file that can't be started leaves the program running as it was.
    if (settings.startFile (path))
        settings.quit();
}
