#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>

//==============================================================================
/**
    One HTTPS GET, for the update check: the manifest and the installer.

    Only "https://" addresses are asked, and the server's certificate is
    always verified (against the system's certificates, or the CA file given).
    Redirects are followed by hand, one hop at a time: each new address must
    start with the allowed prefix before it is asked, and after the most hops
    allowed the request fails. The body is handed over block by block; a body
    announced or streamed past the size limit ends the request. A connection
    that takes longer than the connection time-out, or a transfer that stays
    idle for the idle time-out, ends it too. Since a server can keep a
    transfer from ever being idle by sending a byte now and then, a request
    may also be given a deadline for the whole of it and a least average
    speed for its body.

    The call blocks its thread until the request ends, but wakes every few
    milliseconds to ask whether it should stop, so a thread told to exit is
    never held up by the network.

    Any thread; each call is independent. Not copyable.
*/
class HttpGet
{
public:
    /** How a request ended. */
    enum class Outcome
    {
        complete,       /**< The final response was read to its end (any status). */
        noConnection,   /**< No response: no connection, TLS or certificate failure, or connection time-out. */
        refusedAddress, /**< The address, or a redirect's, was outside the allowed prefix, or too many redirects. */
        tooLarge,       /**< The body was announced or streamed past the size limit. */
        stalled,        /**< The response began, then nothing arrived for the idle time-out, or it broke off. */
        tooSlow,        /**< The request ran past its deadline, or its body came slower than the least average speed. */
        stopped,        /**< The stop query answered true. */
        refusedByReader /**< The body reader asked to stop. */
    };

    /** What to ask for and under which limits. */
    struct Request
    {
        juce::String url;                       /**< The address; must start with `allowedPrefix`. */
        juce::String allowedPrefix;             /**< Every address asked, the first and each redirect's, starts with it. */
        juce::File caFile;                      /**< Certificates to trust; an empty File for the system's own. */
        int connectTimeoutMs = 15000;           /**< Longest wait for the connection, ms. */
        int idleTimeoutSeconds = 15;            /**< Longest time without a byte arriving, from the start of each hop on, s (at least 1). */
        int maxRedirects = 5;                   /**< Most redirects followed. */
        int deadlineMs = 0;                     /**< Longest time the whole request may take, redirects included, ms; 0 for none. */
        std::int64_t minBytesPerSecond = 0;     /**< Least average speed of the body, from the request's start, bytes/s; 0 for none. */
        int rateGraceMs = 30000;                /**< How long the request runs before its speed is judged, ms. */
        std::int64_t maxBodyBytes = 64 * 1024;  /**< Largest body accepted, bytes. */
        std::function<bool()> shouldStop;       /**< Asked every few ms; true ends the request. May be empty. */
    };

    /** The end of a request. */
    struct Result
    {
        Outcome outcome = Outcome::noConnection;
        int status = 0;                      /**< The final response's status code; 0 when none came. */
        std::int64_t announcedLength = -1;   /**< The final response's announced length, bytes; -1 when not given. */
        std::int64_t bodyBytes = 0;          /**< Bytes of the final response's body handed to the reader. */
        juce::String error;                  /**< What the network library said, for logs; empty on success. */
    };

    /** Called once when the final response's headers are in: its status and
        announced length (-1 when unknown). Return false to take no body.
    */
    using HeadersReader = std::function<bool (int status, std::int64_t announcedLength)>;

    /** Called with each block of the final response's body. Return false to stop. */
    using BodyReader = std::function<bool (const void* data, std::size_t numBytes)>;

    /** Runs the request to its end. A response whose headers reader declined
        the body, or that had none, ends as `complete`.
    */
    static Result get (const Request& request, const HeadersReader& onHeaders, const BodyReader& onBody);

    /** Interval at which a running request asks its stop query, ms. */
    static constexpr int wakeIntervalMs = 20;

    /** Size of the blocks the body arrives in, bytes. */
    static constexpr long blockBytes = 65536;

private:
    HttpGet() = delete;
};
