// The update checker against a local HTTPS server with a certificate made for
// the test: what each answer of the server leads to, which requests are made,
// what is left on disk, and what "Open It" starts. The dialogs are recorded
// instead of shown; the server, its certificate and its checks are real.

#include "app/Updater.h"
#include "support/LocalHttpsServer.h"
#include "support/MessagePump.h"
#include "support/TestData.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using namespace vellora::test;

/** What the Updater showed, in order. */
struct DialogLog
{
    // One dialog the Updater asked for, in the order it asked.
    struct Entry
    {
        juce::String kind; /**< "message", "ask" or "progress". */
        juce::String title, text;
    };

    std::vector<Entry> entries;
    // Each ask replaces this. Only the latest question can be answered, so a test answers the
    // offer first and then the "open it now?" question.
    std::function<void (bool)> answer; // the last question's answer
    std::function<void()> cancel;      // the progress window's Cancel
    bool progressOpen = false;
    // Counted only while a progress window is open (see bringProgressToFront below).
    int broughtToFront = 0;            // times the progress window was brought forward

    /** The dialogs other than the progress window. */
    std::vector<Entry> dialogs() const
    {
        // Drops the progress window's entries so tests count only messages and questions.
        std::vector<Entry> result;
        for (const auto& e : entries)
            if (e.kind != "progress")
                result.push_back (e);
        return result;
    }
};

// Stands in for the real dialogs and writes each call into a DialogLog held by reference, so the
// log must outlive it.
class RecordedDialogs : public Updater::Dialogs
{
public:
    explicit RecordedDialogs (DialogLog& l) : log (l) {}

    void showMessage (const juce::String& title, const juce::String& text, bool) override
    {
        log.entries.push_back ({ "message", title, text });
    }

    void ask (const juce::String& title, const juce::String& text, const juce::String&, const juce::String&,
              std::function<void (bool)> onAnswer) override
    {
        log.entries.push_back ({ "ask", title, text });
        log.answer = std::move (onAnswer);
    }

    // The progress value passed by reference is not kept; tests read the Updater's getProgress
    // instead.
    void openProgress (const juce::String& title, const juce::String& message, double&, std::function<void()> onCancel) override
    {
        log.entries.push_back ({ "progress", title, message });
        log.cancel = std::move (onCancel);
        log.progressOpen = true;
    }

    void closeProgress() override { log.progressOpen = false; }
    // A bring-forward with no open progress window adds nothing, so the count shows only real
    // bring-forwards.
    void bringProgressToFront() override { log.broughtToFront += log.progressOpen ? 1 : 0; }
    bool hasProgressWindow() const override { return log.progressOpen; }

private:
    DialogLog& log;
};

// The fixed seed makes a given size give the same bytes on every call. A digest computed from one
// call therefore matches data made by another, while a different size gives a different digest.
juce::MemoryBlock installerBytes (size_t size)
{
    juce::MemoryBlock data (size);
    juce::Random random (32);
    for (size_t i = 0; i < size; ++i)
        static_cast<char*> (data.getData())[i] = (char) random.nextInt (256);
    return data;
}

/** The digest of some data by the framework's own SHA-256, independent of the one under test. */
juce::String digestOf (const juce::MemoryBlock& data)
{
    return juce::SHA256 (data).toHexString();
}

// Joins the fields into {"version", "notes", "windows": {"url", "sha256"}}. Empty notes still
// produce the key, with an empty value.
juce::String manifest (const juce::String& version, const juce::String& url, const juce::String& sha256,
                       const juce::String& notes = "Faster.")
{
    return "{\"version\": \"" + version + "\", \"notes\": \"" + notes + "\", \"windows\": {\"url\": \"" + url
           + "\", \"sha256\": \"" + sha256 + "\"}}";
}

// The path every check requests; the tests count requests to it.
const juce::String manifestPath = "/vellora/latest.json";

//==============================================================================
struct UpdaterServerTest : ::testing::Test
{
    // One server for the whole suite, started once and stopped after the last test. Each test
    // clears its files and routes in SetUp.
    static inline std::unique_ptr<LocalHttpsServer> server;

    static void SetUpTestSuite() { server = std::make_unique<LocalHttpsServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    TempFolder programFolder, homeFolder;
    DialogLog log;
    int quitRequests = 0;
    std::unique_ptr<Updater> updater;

    void SetUp() override
    {
        // A server that failed to start stops each test here instead of letting it wait on dialogs
        // that never come.
        ASSERT_TRUE (server->isRunning()) << "the local HTTPS server (python3, openssl) did not start";
        server->reset();
    }

    // The Updater goes first, while the log and folders it uses still exist. Messages it posted
    // are then delivered before the fixture's members are destroyed.
    ~UpdaterServerTest() override
    {
        updater.reset();
        deliverPostedMessages();
    }

    // Points the Updater at the test server and its certificate authority and saves into the
    // test's temporary folders. Quit only counts, so a test can check that "Open It" asks to quit
    // exactly once.
    Updater::Settings settings()
    {
        Updater::Settings s;
        s.host = server->host();
        s.caFile = server->caFile();
        s.places = { programFolder.get(), true, homeFolder.get() };
        s.quit = [this] { ++quitRequests; };
        return s;
    }

    Updater& makeUpdater (Updater::Settings s)
    {
        // "0.083" is the running version, which the dialogs quote as v0.083.
        updater = std::make_unique<Updater> ("0.083", std::move (s), std::make_unique<RecordedDialogs> (log));
        return *updater;
    }

    Updater& makeUpdater() { return makeUpdater (settings()); }

    /** Waits for the count-th dialog other than the progress window, and for the thread to end. */
    std::optional<DialogLog::Entry> waitForDialog (size_t count = 1)
    {
        // Waits for the dialog and also for the worker to finish, so the dialog read is the final
        // one. A timeout gives nullopt, so callers fail their assertion instead of indexing past
        // the end.
        if (! pumpUntil ([&] { return log.dialogs().size() >= count && ! updater->isWorking(); }))
            return std::nullopt;
        deliverPostedMessages();
        return log.dialogs()[count - 1];
    }

    // Where a finished download is expected; temporary is where it is written while in progress,
    // and no test may leave that file behind.
    juce::File target (const juce::String& version = "0.1") const { return programFolder / ("Vellora v" + version + ".exe"); }
    juce::File temporary (const juce::String& version = "0.1") const { return programFolder / ("Vellora v" + version + ".exe.download"); }

    /** An installer served under a path, and the offer that points at it. */
    UpdateInfo serveInstaller (const juce::MemoryBlock& data, const juce::String& path = "/vellora/Vellora v0.1.exe")
    {
        server->serve (path, data);
        // The server gets the path with its space, and the URL carries it as %20. The offer is
        // version "0.1" with an empty second field and the data's own digest.
        return { "0.1", "", server->url (path.replace (" ", "%20")), digestOf (data) };
    }

    // These expected texts are built from the server's host, so they match whatever port the
    // server got.
    juce::String reach() const { return "Couldn't reach " + server->host() + ". Check your internet connection and try again."; }
    juce::String stillAsking() const
    {
        return "Vellora is still asking " + server->host() + " for updates. The answer appears here when it comes.";
    }
    juce::String savedText() const
    {
        return "Saved as " + target().getFullPathName()
               + ".\n\nOpen it now? This window will close (save your work first: unsaved edits are lost).";
    }
    juce::String noLatest() const { return server->host() + " didn't say which version is the latest. Try again later."; }
    juce::String noDownload() const
    {
        return "Couldn't download it from " + server->host() + ". Check your internet connection and try again.";
    }
    juce::String mismatch() const
    {
        return "The download didn't match what " + server->host() + " said it should be, so it was deleted. Try again later.";
    }
};
} // namespace

//==============================================================================
TEST_F (UpdaterServerTest, EachManifestGetsItsAnswer)
{
    const auto installer = server->url ("/vellora/Vellora%20v0.1.exe");
    const auto sha = digestOf (installerBytes (100));
    // Takes the port after the last colon of the host and pairs it with localhost, giving another
    // host name for the same server. A request that reaches it shows up in the server's requests.
    const auto other = "https://localhost:" + server->host().fromLastOccurrenceOf (":", false, false);
    // The same host, but over plain http.
    const juce::String plain = "http://" + server->host();
    const auto latestText = "You have the latest version (v0.083).";

    struct Case
    {
        const char* name;
        juce::String body;            // served as the manifest, unless routes say otherwise
        juce::String routes;          // special answers
        juce::String title, text;     // the dialog expected
        // Checked only when set, to prove a redirect was not followed.
        juce::String neverAsked = {}; // a path no request may reach
        std::string bytes = {};       // served as the manifest when the body is empty: bytes that are no text
    };
    // Puts a raw byte in place of '@' after the text is turned into std::string, so the manifest
    // can carry bytes that are not valid UTF-8. For example, "Caf@" with 0xE9 becomes the four
    // bytes C, a, f, 0xE9.
    const auto withByte = [] (juce::String text, char byte)
    {
        auto bytes = text.toStdString();
        std::replace (bytes.begin(), bytes.end(), '@', byte);
        return bytes;
    };
    // The "a lead byte as the last byte" case drops the closing "}}" and ends on 0xE2, so the body
    // is cut short and not valid JSON. "0.12345678901" has 13 characters. In "six redirects",
    // /r5's answer is the sixth hop, and /r6 must never be asked for.
    const Case cases[] = {
        { "the latest", manifest ("0.083", installer, sha), "{}", "Check for Updates", latestText },
        { "a newer one", manifest ("0.1", installer, sha), "{}", "Update Available",
          "Vellora v0.1 is available (you have v0.083).\n\nFaster.\n\nIt downloads to " + programFolder.get().getFullPathName()
              + " as \"Vellora v0.1.exe\". This copy stays as it is." },
        { "an older one", manifest ("0.08", installer, sha), "{}", "Check for Updates", latestText },
        { "a newer one without notes", manifest ("0.1", installer, sha, ""), "{}", "Update Available",
          "Vellora v0.1 is available (you have v0.083).\n\nIt downloads to " + programFolder.get().getFullPathName()
              + " as \"Vellora v0.1.exe\". This copy stays as it is." },
        { "a Latin-1 byte in the notes", {}, "{}", "Update Available",
          "Vellora v0.1 is available (you have v0.083).\n\n" + juce::String::fromUTF8 ("Caf\xef\xbf\xbd") + "\n\nIt downloads to "
              + programFolder.get().getFullPathName() + " as \"Vellora v0.1.exe\". This copy stays as it is.",
          {}, withByte (manifest ("0.1", installer, sha, "Caf@"), '\xe9') },
        { "a lead byte as the last byte", {}, "{}", "Check for Updates", noLatest(), {},
          withByte (manifest ("0.1", installer, sha).dropLastCharacters (2) + "@", '\xe2') },
        { "404", {}, "{}", "Check for Updates", server->host() + " has no update information yet (404). Try again later." },
        { "not JSON", "<html>Welcome</html>", "{}", "Check for Updates", noLatest() },
        { "no windows entry", "{\"version\": \"0.1\"}", "{}", "Check for Updates", noLatest() },
        { "a 13-character version", manifest ("0.12345678901", installer, sha), "{}", "Check for Updates", noLatest() },
        { "a download elsewhere", manifest ("0.1", other + "/x.exe", sha), "{}", "Check for Updates", noLatest() },
        { "a download over http", manifest ("0.1", plain + "/x.exe", sha), "{}", "Check for Updates", noLatest() },
        { "a manifest past 64 KiB", manifest ("0.1", installer, sha, juce::String::repeatedString ("x", 70000)), "{}",
          "Check for Updates", noLatest() },
        { "64 KiB of nesting", juce::String::repeatedString ("[", 65536), "{}", "Check for Updates", noLatest() },
        { "redirects within the server", {},
          "{\"" + manifestPath + "\": {\"status\": 301, \"location\": \"/hop1\"},"
          " \"/hop1\": {\"status\": 302, \"location\": \"" + server->url ("/hop2") + "\"},"
          " \"/hop2\": {\"file\": \"real.json\"}}",
          "Check for Updates", latestText },
        { "a redirect to another host", {},
          "{\"" + manifestPath + "\": {\"status\": 302, \"location\": \"" + other + "/elsewhere.json\"}}",
          "Check for Updates", reach(), "/elsewhere.json" },
        { "a redirect to another host without the scheme", {},
          "{\"" + manifestPath + "\": {\"status\": 302, \"location\": \"" + other.fromFirstOccurrenceOf ("https:", false, false)
              + "/bare.json\"}}",
          "Check for Updates", reach(), "/bare.json" },
        { "a redirect to http", {},
          "{\"" + manifestPath + "\": {\"status\": 302, \"location\": \"" + plain + "/plain.json\"}}",
          "Check for Updates", reach(), "/plain.json" },
        { "six redirects", {},
          "{\"" + manifestPath + "\": {\"status\": 302, \"location\": \"/r1\"}, \"/r1\": {\"status\": 302, \"location\": \"/r2\"},"
          " \"/r2\": {\"status\": 302, \"location\": \"/r3\"}, \"/r3\": {\"status\": 302, \"location\": \"/r4\"},"
          " \"/r4\": {\"status\": 302, \"location\": \"/r5\"}, \"/r5\": {\"status\": 302, \"location\": \"/r6\"},"
          " \"/r6\": {\"file\": \"real.json\"}}",
          "Check for Updates", reach(), "/r6" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a clean server and log. A case with neither a body nor bytes
        // serves nothing at the manifest path, which gives the 404 case.
        server->reset();
        log = {};
        if (c.body.isNotEmpty())
            server->serve (manifestPath, c.body);
        else if (! c.bytes.empty())
            server->serve (manifestPath, juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
        // Always served, so the redirect cases that end at real.json find a manifest naming the
        // running version.
        server->serve ("/real.json", manifest ("0.083", installer, sha));
        // "{}" means no special answers, so each path is served as it was registered.
        server->setRoutes (c.routes);

        makeUpdater().startCheck();
        const auto shown = waitForDialog();
        ASSERT_TRUE (shown.has_value());
        EXPECT_EQ (shown->title, c.title);
        EXPECT_EQ (shown->text, c.text);
        // Exactly one dialog: the check neither asks again nor adds a second message.
        EXPECT_EQ (log.dialogs().size(), 1u);
        if (c.neverAsked.isNotEmpty())
        {
            // Lists every request in the failure message, to show where the redirect went.
            EXPECT_EQ (server->requestsFor (c.neverAsked), 0) << server->requests().joinIntoString (" ");
        }
    }
}

TEST_F (UpdaterServerTest, AServerWithoutATrustedCertificateIsNotReached)
{
    server->serve (manifestPath, manifest ("0.1", server->url ("/x.exe"), digestOf (installerBytes (10))));

    // The system's own certificates don't vouch for the test's one.
    auto s = settings();
    // With no authority file, only the system's certificates are used, and they don't vouch for
    // the test's.
    s.caFile = juce::File();
    makeUpdater (s).startCheck();

    const auto shown = waitForDialog();
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->text, reach());
}

TEST_F (UpdaterServerTest, ASecondCheckWhileOneRunsIsAnsweredAndAsksNothingMore)
{
    // A manifest that takes a moment to arrive, so the first check is surely still running.
    server->serve (manifestPath, manifest ("0.083", server->url ("/x.exe"), digestOf (installerBytes (10))));
    // The manifest arrives in 16-byte chunks 20 ms apart, so even one of about a hundred bytes
    // takes several chunks and the second call comes while the first is still running.
    server->setRoutes ("{\"" + manifestPath + "\": {\"chunk\": 16, \"interval\": 0.02}}");

    auto& u = makeUpdater();
    u.startCheck();
    // The second call is answered at once with stillAsking(); the first check's answer comes
    // second, from a single request.
    u.startCheck();

    const auto answer = waitForDialog (2);
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (log.dialogs()[0].text, stillAsking());
    EXPECT_EQ (answer->text, "You have the latest version (v0.083).");
    EXPECT_EQ (log.dialogs().size(), 2u);
    EXPECT_EQ (server->requestsFor (manifestPath), 1);

    // While a download runs, a check brings its window forward and asks nothing.
    server->reset();
    log = {};
    // 1 MiB in 16 KiB chunks every 50 ms is 64 chunks, about 3.2 s, so the download is still
    // running when the check is made.
    const auto offer = serveInstaller (installerBytes (1 << 20));
    server->setRoutes ("{\"/vellora/Vellora v0.1.exe\": {\"chunk\": 16384, \"interval\": 0.05}}");
    u.startDownload (offer);
    // The temporary file appearing shows the download has started writing.
    ASSERT_TRUE (pumpUntil ([&] { return temporary().existsAsFile(); }));
    u.startCheck();
    EXPECT_EQ (log.broughtToFront, 1);
    EXPECT_TRUE (log.dialogs().empty());

    log.cancel();
    ASSERT_TRUE (pumpUntil ([&] { return ! log.progressOpen && ! u.isWorking(); }));
    // After the reset, no manifest request means the check made during the download fetched
    // nothing.
    EXPECT_EQ (server->requestsFor (manifestPath), 0);
}

TEST_F (UpdaterServerTest, ATricklingServerIsGivenUpInsteadOfHoldingTheUpdater)
{
    // One byte every 0.3 s is never idle for the 15 s allowed, yet a check or
    // a download fed so would take hours: the check's deadline and the
    // download's least speed end them. A slow download above that speed ends well.
    const auto data = installerBytes (300000);
    const juce::String trickle = "{\"chunk\": 1, \"interval\": 0.3}";

    struct Case
    {
        const char* name;
        bool download;
        juce::String route;
        juce::String title, text;
    };
    const Case cases[] = {
        { "a manifest past the check's deadline", false, trickle, "Check for Updates", reach() },
        { "a download below the least speed", true, trickle, "Download Failed", noDownload() },
        { "a slow download above the least speed", true, "{\"chunk\": 16384, \"interval\": 0.1}", "Update Downloaded",
          savedText() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset();
        log = {};
        target().deleteFile();
        const auto offer = serveInstaller (data);
        server->serve (manifestPath, manifest ("0.1", offer.url, offer.sha256));
        // The trickle is put on the installer for download cases and on the manifest for the check
        // case.
        server->setRoutes ("{\"" + (c.download ? juce::String ("/vellora/Vellora v0.1.exe") : manifestPath) + "\": "
                           + c.route + "}");

        auto s = settings();
        // A 2 s deadline for the check, and a 1 s grace before the least download speed is
        // enforced.
        s.checkDeadlineSeconds = 2;
        s.minDownloadBytesPerSecond = 65536;
        s.downloadGraceSeconds = 1;
        auto& u = makeUpdater (s);
        if (c.download)
            u.startDownload (offer);
        else
            u.startCheck();

        const auto shown = waitForDialog();
        ASSERT_TRUE (shown.has_value()) << "still waiting on the server";
        EXPECT_EQ (shown->title, c.title);
        EXPECT_EQ (shown->text, c.text);
        EXPECT_FALSE (temporary().exists());
        // Only a finished download leaves the installer; failures leave neither it nor the
        // temporary file.
        EXPECT_EQ (target().existsAsFile(), c.title == "Update Downloaded");
    }
}

TEST_F (UpdaterServerTest, EachDownloadEndsInItsDialogAndLeavesNoPartialFile)
{
    const auto data = installerBytes (300000);
    const juce::String path = "/vellora/Vellora v0.1.exe";
    const auto other = "https://localhost:" + server->host().fromLastOccurrenceOf (":", false, false);
    const juce::String plain = "http://" + server->host();

    struct Case
    {
        const char* name;
        juce::String routes;
        // Left empty, the offer keeps the digest serveInstaller computed.
        juce::String sha;       // empty: the right one
        std::int64_t limit;     // the installer size limit; 0 for the usual one
        bool noHome;            // neither the program's folder nor a home folder to save into
        juce::String title, text;
    };
    // A local copy hides the method of the same name, so the case table below can use it.
    const auto savedText = this->savedText();
    const auto route = [&] (const juce::String& answer) { return "{\"" + path + "\": " + answer + "}"; };
    // "streamed past the limit" sends no length, so the 100000-byte limit is crossed only while
    // reading 300000 bytes. "announced past the limit" claims 900000 up front. "broken off
    // part-way" announces 400000 but has only 300000 to send. "idle part-way" pauses 4 s after 64
    // KiB, longer than the 1 s idle timeout set below. "nowhere to save" names an empty folder in
    // its message.
    const Case cases[] = {
        { "the digest in capitals", "{}", digestOf (data).toUpperCase(), 0, false, "Update Downloaded", savedText },
        { "a wrong digest", "{}", digestOf (installerBytes (5)), 0, false, "Download Failed", mismatch() },
        { "streamed past the limit", route ("{\"no_length\": true}"), {}, 100000, false, "Download Failed", mismatch() },
        { "announced past the limit", route ("{\"length\": 900000}"), {}, 100000, false, "Download Failed", mismatch() },
        { "not there", route ("{\"file\": \"missing\"}"), {}, 0, false, "Download Failed", noDownload() },
        { "a redirect to another host", route ("{\"status\": 302, \"location\": \"" + other + "/x.exe\"}"), {}, 0, false,
          "Download Failed", noDownload() },
        { "a redirect to http", route ("{\"status\": 302, \"location\": \"" + plain + "/x.exe\"}"), {}, 0, false,
          "Download Failed", noDownload() },
        { "broken off part-way", route ("{\"length\": 400000}"), {}, 0, false, "Download Failed",
          "The download stopped part-way. Try again." },
        { "idle part-way", route ("{\"chunk\": 65536, \"stall_after\": 65536, \"stall\": 4}"), {}, 0, false,
          "Download Failed", "The download stopped part-way. Try again." },
        { "nowhere to save", "{}", {}, 0, true, "Download Failed", "Couldn't save it to ." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset();
        log = {};
        target().deleteFile();
        auto offer = serveInstaller (data, path);
        server->setRoutes (c.routes);
        if (c.sha.isNotEmpty())
            offer.sha256 = c.sha;

        auto s = settings();
        s.idleTimeoutSeconds = 1;
        if (c.limit > 0)
            s.maxInstallerBytes = c.limit;
        if (c.noHome)
            s.places = { programFolder.get(), false, {} };

        makeUpdater (s).startDownload (offer);
        // startDownload opens the progress window before it returns.
        EXPECT_TRUE (log.progressOpen);

        const auto shown = waitForDialog();
        ASSERT_TRUE (shown.has_value());
        EXPECT_EQ (shown->title, c.title);
        EXPECT_EQ (shown->text, c.text);
        EXPECT_FALSE (log.progressOpen);

        EXPECT_FALSE (temporary().exists());
        // "/x.exe" is where both off-server redirects point, so any request for it means a
        // redirect left the server.
        EXPECT_EQ (server->requestsFor ("/x.exe"), 0) << "a redirect away from the server was followed";
        const auto saved = c.title == "Update Downloaded";
        EXPECT_EQ (target().existsAsFile(), saved);
        if (saved)
        {
            juce::MemoryBlock onDisk;
            target().loadFileAsData (onDisk);
            // A saved file must match the served data byte for byte, not just exist.
            EXPECT_EQ (onDisk, data);
        }
    }
}

TEST_F (UpdaterServerTest, AnIntactDownloadIsNotFetchedAgain)
{
    const auto data = installerBytes (50000);
    const auto offer = serveInstaller (data);
    // The right bytes are already in place, so the download is expected to finish without asking
    // the server for anything.
    target().replaceWithData (data.getData(), data.getSize());

    makeUpdater().startDownload (offer);

    const auto shown = waitForDialog();
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->title, "Update Downloaded");
    EXPECT_TRUE (server->requests().isEmpty()) << server->requests().joinIntoString (" ");
}

TEST_F (UpdaterServerTest, CancelAndTeardownStopASlowDownloadAtOnceAndLeaveNothing)
{
    // 4 MiB at 16 KiB per 50 ms is 256 chunks, about 12.8 s, so both cancel and teardown land
    // mid-download.
    const auto data = installerBytes (4 << 20);
    const auto offer = serveInstaller (data);
    server->setRoutes ("{\"/vellora/Vellora v0.1.exe\": {\"chunk\": 16384, \"interval\": 0.05}}");

    // Cancel: the progress window closes and nothing more is said.
    auto& u = makeUpdater();
    u.startDownload (offer);
    // Also waits for some progress, so the cancel comes after bytes have arrived rather than
    // before the transfer starts.
    ASSERT_TRUE (pumpUntil ([&] { return temporary().existsAsFile() && u.getProgress() > 0.0; }));
    log.cancel();
    ASSERT_TRUE (pumpUntil ([&] { return ! log.progressOpen && ! u.isWorking(); }));
    deliverPostedMessages();
    EXPECT_TRUE (log.dialogs().empty());
    EXPECT_FALSE (temporary().exists());
    EXPECT_FALSE (target().exists());

    // Teardown in the middle of a download: well within the 5 s the thread is given.
    makeUpdater().startDownload (offer);
    ASSERT_TRUE (pumpUntil ([&] { return temporary().existsAsFile(); }));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    updater.reset();
    // Teardown must return sooner than the Updater's own wait for its thread.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) Updater::teardownWaitMs);
    EXPECT_FALSE (temporary().exists());
    deliverPostedMessages();
    EXPECT_TRUE (log.dialogs().empty());
}

TEST_F (UpdaterServerTest, OpenItStartsOnlyTheVerifiedProgramAndThenQuits)
{
    const auto marker = programFolder / "opened.marker";
    // A shell script that writes how many arguments it got into a marker beside itself, so a test
    // can tell whether it ran and how it was called.
    const juce::String script = "#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/opened.marker\"\n";
    const juce::MemoryBlock data (script.toRawUTF8(), script.getNumBytesAsUTF8());

    struct Case
    {
        const char* name;
        bool makeExecutable, changeAfterwards;
        bool started;
    };
    const Case cases[] = {
        { "a program", true, false, true },
        { "a file that isn't a program here", false, false, false },
        { "a program changed after it was checked", true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset();
        log = {};
        quitRequests = 0;
        marker.deleteFile();
        target().deleteFile();
        const auto offer = serveInstaller (data);
        server->serve (manifestPath, manifest ("0.1", offer.url, offer.sha256));

        // Check, accept the offer, download.
        makeUpdater().startCheck();
        ASSERT_TRUE (waitForDialog (1).has_value());
        ASSERT_EQ (log.dialogs()[0].title, "Update Available");
        // Accepts the offer, which starts the download. The next ask replaces this callback with
        // the "open it now?" one answered below.
        log.answer (true);
        const auto downloaded = waitForDialog (2);
        ASSERT_TRUE (downloaded.has_value());
        ASSERT_EQ (downloaded->title, "Update Downloaded");

        // Only the cases that mark the file executable let it run as a program here.
        if (c.makeExecutable)
            target().setExecutePermission (true);
        if (c.changeAfterwards)
            target().appendText ("echo changed\n");

        // Answers "open it now?" with yes.
        log.answer (true);
        ASSERT_TRUE (pumpUntil ([&] { return ! updater->isWorking(); }));
        deliverPostedMessages();

        if (c.started)
        {
            EXPECT_TRUE (pumpUntil ([&] { return marker.existsAsFile(); }, 5000));
            // Started directly, with no argument beyond its own path.
            EXPECT_EQ (marker.loadFileAsString().trim(), "0");
            EXPECT_EQ (quitRequests, 1);
        }
        else
        {
            // Gives a program that should not have run 200 ms to leave its marker, so its absence
            // means something.
            juce::Thread::sleep (200);
            EXPECT_FALSE (marker.exists());
            EXPECT_EQ (quitRequests, 0);
        }

        // A changed file is said so; one that can't start is left as it is.
        EXPECT_EQ (log.dialogs().size(), c.changeAfterwards ? 3u : 2u);
        EXPECT_TRUE (target().existsAsFile());
    }
}
