#include "app/HttpGet.h"

#include "storage/Utf8Repair.h"

#include <curl/curl.h>

#include <memory>

namespace
{
void initialiseCurlOnce()
{
    static const auto initialised = curl_global_init (CURL_GLOBAL_DEFAULT);
    juce::ignoreUnused (initialised);
}

struct EasyDeleter
{
    void operator() (CURL* easy) const noexcept { curl_easy_cleanup (easy); }
};

struct MultiDeleter
{
    void operator() (CURLM* multi) const noexcept { curl_multi_cleanup (multi); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

//==============================================================================
/** One hop of a request: one response, which is either a redirect to follow
    or the final response whose body goes to the readers.
*/
struct Hop
{
    CURL* easy = nullptr;
    juce::String url;            // the address asked in this hop
    const HttpGet::HeadersReader* onHeaders = nullptr;
    const HttpGet::BodyReader* onBody = nullptr;
    std::int64_t maxBodyBytes = 0;

    bool headersIn = false;      // the response's headers have been read
    bool isRedirect = false;     // a 3xx with a new address
    juce::String location;       // the Location header as sent; then the redirect's absolute address
    juce::uint32 lastActivity = juce::Time::getMillisecondCounter(); // when a byte last arrived
    bool bodyDeclined = false;   // the headers reader took no body
    bool overLimit = false;      // the body was announced or streamed past the limit
    bool readerRefused = false;  // the body reader asked to stop
    int status = 0;
    std::int64_t announcedLength = -1;
    std::int64_t bodyBytes = 0;

    /** Reads the status and length once the headers are in; false ends the transfer. */
    bool headersFinished()
    {
        if (headersIn)
            return ! (isRedirect || bodyDeclined || overLimit);

        long code = 0;
        curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 100 && code < 200)
            return true; // an interim response; the real one follows

        headersIn = true;
        status = (int) code;

        curl_off_t length = -1;
        if (curl_easy_getinfo (easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            announcedLength = length;

        if (status >= 300 && status < 400 && location.isNotEmpty())
        {
            isRedirect = true;
            location = resolve (url, location);
            return false; // its body is of no use
        }

        if (*onHeaders != nullptr && ! (*onHeaders) (status, announcedLength))
        {
            bodyDeclined = true;
            return false;
        }

        if (announcedLength > maxBodyBytes)
        {
            overLimit = true;
            return false;
        }
        return true;
    }

    /** An address given in a redirect, made absolute against the address asked; empty when it can't be. */
    static juce::String resolve (const juce::String& base, const juce::String& reference)
    {
        juce::String result;
        if (auto* u = curl_url())
        {
            char* text = nullptr;
            if (curl_url_set (u, CURLUPART_URL, base.toRawUTF8(), 0) == CURLUE_OK
                && curl_url_set (u, CURLUPART_URL, reference.toRawUTF8(), 0) == CURLUE_OK
                && curl_url_get (u, CURLUPART_URL, &text, 0) == CURLUE_OK)
                result = juce::String::fromUTF8 (text);
            curl_free (text);
            curl_url_cleanup (u);
        }
        return result;
    }

    static size_t headerLine (char* text, size_t size, size_t count, void* user)
    {
        auto& hop = *static_cast<Hop*> (user);
        const auto numBytes = size * count;
        hop.lastActivity = juce::Time::getMillisecondCounter();

        const auto line = readTextFromOutside (text, numBytes).text;
        if (line.startsWithIgnoreCase ("HTTP/"))
            hop.location.clear(); // a new response begins (after an interim one)
        else if (line.startsWithIgnoreCase ("location:"))
            hop.location = line.fromFirstOccurrenceOf (":", false, false).trim();

        if (line.trim().isEmpty() && ! hop.headersFinished())
            return 0;
        return numBytes;
    }

    static size_t bodyBlock (char* data, size_t size, size_t count, void* user)
    {
        auto& hop = *static_cast<Hop*> (user);
        const auto numBytes = size * count;
        hop.lastActivity = juce::Time::getMillisecondCounter();

        if (! hop.headersFinished())
            return 0;

        if (hop.bodyBytes + (std::int64_t) numBytes > hop.maxBodyBytes)
        {
            hop.overLimit = true;
            return 0;
        }

        hop.bodyBytes += (std::int64_t) numBytes;
        if (*hop.onBody != nullptr && ! (*hop.onBody) (data, numBytes))
        {
            hop.readerRefused = true;
            return 0;
        }
        return numBytes;
    }
};

//==============================================================================
EasyHandle makeHandle (const HttpGet::Request& request, const juce::String& url, Hop& hop)
{
    EasyHandle easy (curl_easy_init());
    if (easy == nullptr)
        return easy;

    auto* e = easy.get();
    curl_easy_setopt (e, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt (e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (e, CURLOPT_USERAGENT, "Vellora");

    // HTTPS only, with the server's certificate and name always checked.
    curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt (e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt (e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.caFile != juce::File())
        curl_easy_setopt (e, CURLOPT_CAINFO, request.caFile.getFullPathName().toRawUTF8());

    // Redirects are looked at here, one at a time, before they are followed.
    curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L);

    curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) request.connectTimeoutMs);
    curl_easy_setopt (e, CURLOPT_BUFFERSIZE, HttpGet::blockBytes);

    curl_easy_setopt (e, CURLOPT_HEADERFUNCTION, &Hop::headerLine);
    curl_easy_setopt (e, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, &Hop::bodyBlock);
    curl_easy_setopt (e, CURLOPT_WRITEDATA, &hop);
    return easy;
}

/** How a transfer ended: the network library's code, or stopped, or idle
    too long, or past the request's deadline or below its least speed.
*/
struct TransferEnd
{
    CURLcode code = CURLE_OK;
    bool stopped = false;
    bool idle = false;
    bool tooSlow = false;
};

/** True once a request that began at `startMs` has run past its deadline,
    or, after its grace time, has had its body arrive slower on average than
    its least speed.
*/
bool isTooSlow (const HttpGet::Request& request, juce::uint32 startMs, std::int64_t bodyBytes)
{
    const auto elapsedMs = (std::int64_t) (juce::Time::getMillisecondCounter() - startMs);

    if (request.deadlineMs > 0 && elapsedMs > request.deadlineMs)
        return true;

    return request.minBytesPerSecond > 0 && elapsedMs > request.rateGraceMs
           && bodyBytes * 1000 < request.minBytesPerSecond * elapsedMs;
}

/** Runs one transfer to its end, asking the stop query and looking at the
    time since the last byte, the deadline and the speed between waits.
*/
TransferEnd runTransfer (Hop& hop, const HttpGet::Request& request, juce::uint32 startMs)
{
    const auto& shouldStop = request.shouldStop;
    auto stopNow = [&shouldStop] { return shouldStop != nullptr && shouldStop(); };
    const auto idleLimitMs = (juce::uint32) juce::jmax (1, request.idleTimeoutSeconds) * 1000u;
    auto* easy = hop.easy;

    MultiHandle multi (curl_multi_init());
    if (multi == nullptr)
        return { CURLE_OUT_OF_MEMORY };

    curl_multi_add_handle (multi.get(), easy);

    TransferEnd end;
    for (int running = 1; running > 0;)
    {
        if (stopNow())
        {
            end.stopped = true;
            break;
        }
        if (juce::Time::getMillisecondCounter() - hop.lastActivity > idleLimitMs)
        {
            end.idle = true;
            break;
        }
        if (isTooSlow (request, startMs, hop.bodyBytes))
        {
            end.tooSlow = true;
            break;
        }

        curl_multi_perform (multi.get(), &running);
        if (running > 0)
            curl_multi_poll (multi.get(), nullptr, 0, HttpGet::wakeIntervalMs, nullptr);
    }

    int left = 0;
    while (auto* message = curl_multi_info_read (multi.get(), &left))
        if (message->msg == CURLMSG_DONE)
            end.code = message->data.result;

    curl_multi_remove_handle (multi.get(), easy);
    return end;
}

HttpGet::Outcome outcomeOf (CURLcode code, const Hop& hop)
{
    using Outcome = HttpGet::Outcome;

    if (hop.overLimit)
        return Outcome::tooLarge;
    if (hop.readerRefused)
        return Outcome::refusedByReader;
    if (code == CURLE_OK || hop.bodyDeclined)
        return Outcome::complete;

    // Once the response has begun, a time-out or a broken connection leaves it part-way.
    return hop.headersIn ? Outcome::stalled : Outcome::noConnection;
}
} // namespace

//==============================================================================
HttpGet::Result HttpGet::get (const Request& request, const HeadersReader& onHeaders, const BodyReader& onBody)
{
    initialiseCurlOnce();

    Result result;
    auto url = request.url;
    const auto startMs = juce::Time::getMillisecondCounter();

    for (int redirects = 0;; ++redirects)
    {
        if (request.allowedPrefix.isEmpty() || ! url.startsWith (request.allowedPrefix)
            || ! url.startsWith ("https://"))
        {
            result.outcome = Outcome::refusedAddress;
            result.error = "address outside the allowed prefix: " + url;
            return result;
        }

        Hop hop;
        hop.onHeaders = &onHeaders;
        hop.onBody = &onBody;
        hop.maxBodyBytes = request.maxBodyBytes;

        hop.url = url;

        const auto easy = makeHandle (request, url, hop);
        if (easy == nullptr)
        {
            result.outcome = Outcome::noConnection;
            result.error = "no network library handle";
            return result;
        }
        hop.easy = easy.get();

        const auto end = runTransfer (hop, request, startMs);
        if (end.stopped)
        {
            result.outcome = Outcome::stopped;
            return result;
        }

        if (end.tooSlow)
        {
            result.outcome = Outcome::tooSlow;
            result.status = hop.status;
            result.bodyBytes = hop.bodyBytes;
            result.error = "too slow: " + juce::String (hop.bodyBytes) + " bytes in "
                           + juce::String (juce::Time::getMillisecondCounter() - startMs) + " ms";
            return result;
        }

        if (end.idle)
        {
            result.outcome = hop.headersIn ? Outcome::stalled : Outcome::noConnection;
            result.status = hop.status;
            result.bodyBytes = hop.bodyBytes;
            result.error = "nothing arrived for " + juce::String (request.idleTimeoutSeconds) + " s";
            return result;
        }

        if (hop.isRedirect)
        {
            if (redirects >= request.maxRedirects)
            {
                result.outcome = Outcome::refusedAddress;
                result.error = "too many redirects";
                return result;
            }
            url = hop.location;
            continue;
        }

        result.outcome = outcomeOf (end.code, hop);
        result.status = hop.status;
        result.announcedLength = hop.announcedLength;
        result.bodyBytes = hop.bodyBytes;
        if (end.code != CURLE_OK)
            result.error = curl_easy_strerror (end.code);
        return result;
    }
}
