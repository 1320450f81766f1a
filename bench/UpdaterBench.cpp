// The update download of a 200 MB installer from a local HTTPS server, side
// by side with the curl command-line tool fetching the same file from the
// same server; and the SHA-256 check of that file beside sha256sum.
//   - the download reports its speed (the download and its SHA-256 check
//     together), how far the process's resident memory grew while it ran,
//     for the first download and for the ones after it (it streams, so this
//     stays small whatever the size), and how many progress messages reached
//     the message thread per second;
//   - the digest reports its speed.
// A missing curl or sha256sum skips its benchmark; a server that can't start
// (no python3 or openssl) skips them all.

#include "BenchTools.h"

#include "app/FileSha256.h"
#include "app/Updater.h"
#include "support/LocalHttpsServer.h"
#include "support/MessagePump.h"

#include <juce_cryptography/juce_cryptography.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

namespace
{
using namespace vellora::test;
using vellora::bench::findProgram;
using vellora::bench::runTool;
using vellora::bench::secondsSince;

constexpr std::int64_t installerBytes = std::int64_t (200) << 20;
const juce::String installerPath = "/vellora/Vellora v0.1.exe";

/** The process's resident memory now, bytes, from /proc. */
std::int64_t residentBytes()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stoll (line.substr (6)) * 1024;
    return 0;
}

/** Runs a program to its end; its standard output, or an empty text when it failed. */
juce::String outputOf (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = process.readAllProcessOutput();
    return process.getExitCode() == 0 ? output : juce::String();
}

//==============================================================================
/** The server with the installer on it, made once for every benchmark here. */
struct Served
{
    Served()
    {
        if (! server.isRunning())
            return;

        // Random bytes, written in blocks so the set-up itself stays small.
        installer = server.getRoot().getChildFile (installerPath.trimCharactersAtStart ("/"));
        installer.getParentDirectory().createDirectory();
        {
            juce::FileOutputStream out (installer);
            juce::Random random (200);
            juce::HeapBlock<juce::uint32> block (1 << 18);
            for (std::int64_t written = 0; written < installerBytes; written += (1 << 20))
            {
                for (int i = 0; i < (1 << 18); ++i)
                    block[i] = (juce::uint32) random.nextInt();
                out.write (block.getData(), 1 << 20);
            }
        }

        // The expected digest from an independent tool when there is one.
        if (const auto tool = findProgram ("sha256sum"); tool.isNotEmpty())
            digest = outputOf ({ tool, installer.getFullPathName() }).upToFirstOccurrenceOf (" ", false, false);
        else
            digest = juce::SHA256 (installer).toHexString();
    }

    bool ready() const { return server.isRunning() && digest.length() == 64; }

    UpdateInfo offer() const { return { "0.1", {}, server.url (installerPath.replace (" ", "%20")), digest }; }

    LocalHttpsServer server;
    TempFolder programFolder;
    juce::File installer;
    juce::String digest;
};

Served& served()
{
    [[maybe_unused]] static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
    static Served s;
    return s;
}

/** Dialogs that show nothing: they note the progress bar's value and the end. */
class QuietDialogs : public Updater::Dialogs
{
public:
    void showMessage (const juce::String& title, const juce::String& text, bool) override { finished = title + ": " + text; }

    void ask (const juce::String& title, const juce::String&, const juce::String&, const juce::String&,
              std::function<void (bool)>) override
    {
        finished = title;
    }

    void openProgress (const juce::String&, const juce::String&, double& value, std::function<void()>) override
    {
        bar = &value;
    }

    void closeProgress() override { bar = nullptr; }
    void bringProgressToFront() override {}
    bool hasProgressWindow() const override { return bar != nullptr; }

    const double* bar = nullptr;
    juce::String finished;
};

//==============================================================================
void BM_UpdateDownload (benchmark::State& state)
{
    auto& s = served();
    if (! s.ready())
    {
        state.SkipWithError ("the local HTTPS server did not start");
        return;
    }

    Updater::Settings settings;
    settings.host = s.server.host();
    settings.caFile = s.server.caFile();
    settings.places = { s.programFolder.get(), true, {} };
    const auto target = Updater::getDownloadTarget ("0.1", settings.places);

    // The first download also loads the network and TLS libraries and their
    // certificates; the ones after it show what the transfer itself holds.
    double seconds = 0.0, progressPerSecond = 0.0, firstGrowth = -1.0, growth = 0.0;
    for (auto _ : state)
    {
        target.deleteFile();
        auto dialogs = std::make_unique<QuietDialogs>();
        auto* shown = dialogs.get();
        Updater updater ("0.083", settings, std::move (dialogs));

        const auto before = residentBytes();
        auto most = before;
        int progressMessages = 0;
        double lastValue = 0.0;

        const auto start = std::chrono::steady_clock::now();
        updater.startDownload (s.offer());
        while (shown->finished.isEmpty())
        {
            // Each posted progress message moves the bar; delivered a millisecond
            // at a time, each one is seen on its own.
            pumpFor (1);
            if (shown->bar != nullptr && *shown->bar != lastValue)
            {
                lastValue = *shown->bar;
                ++progressMessages;
            }
            most = std::max (most, residentBytes());
        }
        const auto took = secondsSince (start);

        if (shown->finished != "Update Downloaded")
        {
            state.SkipWithError (shown->finished.toRawUTF8());
            return;
        }

        seconds += took;
        progressPerSecond = std::max (progressPerSecond, progressMessages / took);
        if (firstGrowth < 0.0)
            firstGrowth = (double) (most - before);
        else
            growth = std::max (growth, (double) (most - before));
    }

    state.SetBytesProcessed (state.iterations() * installerBytes);
    state.counters["MB_per_s"] = (double) installerBytes * (double) state.iterations() / seconds / 1.0e6;
    state.counters["progress_msgs_per_s"] = progressPerSecond;
    state.counters["first_resident_growth_MB"] = firstGrowth / 1.0e6;
    state.counters["resident_growth_MB"] = growth / 1.0e6;
    target.deleteFile();
}
BENCHMARK (BM_UpdateDownload)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

/** The same file fetched by the curl tool, trusting the same certificate only. */
void BM_UpdateDownloadCurlTool (benchmark::State& state)
{
    auto& s = served();
    const auto curl = findProgram ("curl");
    if (! s.ready() || curl.isEmpty())
    {
        state.SkipWithError ("no curl tool or no local HTTPS server");
        return;
    }

    const auto out = s.programFolder / "curl-download.bin";
    for (auto _ : state)
    {
        out.deleteFile();
        if (! runTool ({ curl, "--silent", "--fail", "--cacert", s.server.caFile().getFullPathName(), "--output",
                         out.getFullPathName(), s.offer().url })
            || out.getSize() != installerBytes)
        {
            state.SkipWithError ("curl failed");
            return;
        }
    }
    state.SetBytesProcessed (state.iterations() * installerBytes);
    out.deleteFile();
}
BENCHMARK (BM_UpdateDownloadCurlTool)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

//==============================================================================
void BM_InstallerSha256 (benchmark::State& state)
{
    auto& s = served();
    if (! s.ready())
    {
        state.SkipWithError ("the local HTTPS server did not start");
        return;
    }

    for (auto _ : state)
        if (vellora::fileSha256 (s.installer) != s.digest)
        {
            state.SkipWithError ("wrong digest");
            return;
        }
    state.SetBytesProcessed (state.iterations() * installerBytes);
}
BENCHMARK (BM_InstallerSha256)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();

void BM_InstallerSha256Tool (benchmark::State& state)
{
    auto& s = served();
    const auto tool = findProgram ("sha256sum");
    if (! s.ready() || tool.isEmpty())
    {
        state.SkipWithError ("no sha256sum or no local HTTPS server");
        return;
    }

    for (auto _ : state)
        if (! runTool ({ tool, s.installer.getFullPathName() }))
        {
            state.SkipWithError ("sha256sum failed");
            return;
        }
    state.SetBytesProcessed (state.iterations() * installerBytes);
}
BENCHMARK (BM_InstallerSha256Tool)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
} // namespace
