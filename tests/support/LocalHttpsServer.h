#pragma once

// A local HTTPS server for the update checker's tests and benchmark: the
// script tests/support/https_test_server.py, run with python3 over a folder
// of its own, with a self-signed certificate for 127.0.0.1 made by openssl
// when it starts. Clients trust it through its certificate as their CA file;
// nothing ever switches certificate checking off.

#include "support/TestData.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace vellora::test
{
class LocalHttpsServer
{
public:
    LocalHttpsServer()
    {
        // Requests to this machine never go through a proxy the environment names.
        ::setenv ("NO_PROXY", "127.0.0.1,localhost", 1);
        ::setenv ("no_proxy", "127.0.0.1,localhost", 1);

        root.createDirectory();
        started = makeCertificate() && startServer();
    }

    ~LocalHttpsServer()
    {
        if (server.isRunning())
            server.kill();
    }

    /** True once the server listens. */
    bool isRunning() const noexcept { return started; }

    /** "127.0.0.1:" + the port: the host name its certificate is for, with the port. */
    juce::String host() const { return "127.0.0.1:" + juce::String (port); }

    /** "https://" + host() + path. */
    juce::String url (const juce::String& path) const { return "https://" + host() + path; }

    /** The server's certificate, to be trusted as the only CA. */
    juce::File caFile() const { return folder / "cert.pem"; }

    /** The folder the server serves. */
    const juce::File& getRoot() const noexcept { return root; }

    /** Serves data under a path ("/vellora/latest.json"). */
    juce::File serve (const juce::String& path, const juce::MemoryBlock& data) const
    {
        const auto file = root.getChildFile (path.trimCharactersAtStart ("/"));
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }

    /** Serves a text under a path. */
    juce::File serve (const juce::String& path, const juce::String& text) const
    {
        return serve (path, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    /** Sets the special answers (see the script), as a JSON object text. */
    void setRoutes (const juce::String& json) const { root.getChildFile ("routes.json").replaceWithText (json); }

    /** Takes away every served file, special answer and logged request. */
    void reset() const
    {
        root.deleteRecursively();
        root.createDirectory();
        log.deleteFile();
    }

    /** The paths asked for so far, in order. */
    juce::StringArray requests() const
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    /** How many times a path was asked for. */
    int requestsFor (const juce::String& path) const
    {
        int n = 0;
        for (const auto& line : requests())
            n += line == path ? 1 : 0;
        return n;
    }

private:
    bool run (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        return process.start (command, 0) && process.waitForProcessToFinish (30000)
               && process.getExitCode() == 0;
    }

    bool makeCertificate()
    {
        return run ({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", (folder / "key.pem").getFullPathName(), "-out", caFile().getFullPathName(), "-days",
                      "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" });
    }

    bool startServer()
    {
        const auto script = juce::File (VELLORA_SOURCE_DIR).getChildFile ("tests/support/https_test_server.py");
        const auto portFile = folder / "port";
        if (! server.start ({ "python3", script.getFullPathName(), "--root", root.getFullPathName(), "--cert",
                              caFile().getFullPathName(), "--key", (folder / "key.pem").getFullPathName(),
                              "--port-file", portFile.getFullPathName(), "--log", log.getFullPathName() },
                            0))
            return false;

        // python3 may take many seconds to start while the whole suite runs
        // in parallel: wait while it lives, up to a minute.
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (! portFile.existsAsFile() && server.isRunning() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (20);

        port = portFile.loadFileAsString().getIntValue();
        return port > 0;
    }

    TempFolder folder;
    juce::File root { folder / "root" };
    juce::File log { folder / "requests.log" };
    juce::ChildProcess server;
    int port = 0;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE (LocalHttpsServer)
};
} // namespace vellora::test
