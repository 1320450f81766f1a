#pragma once

#include <cstdint>
#include <functional>

//==============================================================================
/** The work the main window puts off until things have been quiet for a while. */
enum class DeferredWork : std::int32_t
{
    playbackRebuild = 0,     /**< A new playback source, once asked for, 200 ms after the last change. */
    humMeasurement,          /**< The after-removal hum spectrum, 150 ms after it was asked for. */
    loudnessMeasurement,     /**< The loudness of the processed sound, 300 ms after the last change. */
    loudnessRender,          /**< The after-render loudness check, 600 ms after both its request and the last change. */
    sibilanceAnalysis,       /**< The sibilance features, 350 ms after the start frequency last moved. */
    humRedetection,          /**< A new hum scan over changed pauses, 1000 ms after the last change. */
    undoStep,                /**< An undo step, once the settings stayed put for 500 ms. */
    memorySave,              /**< The recording memory, at most once every 1000 ms. */
    readoutFade,             /**< Hiding the knobs' value readout, 1200 ms after either knob last moved. */
};

/** How many kinds of deferred work there are. */
inline constexpr int numDeferredWorkKinds = 9;

//==============================================================================
/**
    The quiet periods of the main window's timer: how long each kind of
    deferred work waits, from which moment, and whether it must have been
    asked for; and the moments themselves.

    One "last change" moment is shared: every handler that changes what is
    heard or measured notes it, and the playback rebuild, both loudness jobs
    and the hum re-detection wait for it to lie far enough back. Each kind
    also keeps a moment of its own (when it was asked for, when its input last
    moved, when it last ran) and, for the kinds that run only on request, a
    request flag.

    Times are the millisecond counter of an injected clock, compared as
    unsigned differences so that the counter may wrap around. Every period is
    "more than" its length, except the undo step, which is recorded once the
    settings have stayed put for "at least" its length.

    The undo history and the recording memory keep their own moments (they
    belong to what they record) and only ask `hasPassed` whether their period
    is over.

    Message thread only. Not copyable.
*/
class QuietPeriods
{
public:
    /** Which moment a kind's period is counted from. */
    enum class From : std::int32_t
    {
        lastChange = 0, /**< The shared last change. */
        ownMoment,      /**< The kind's own moment. */
        both,           /**< Both the kind's own moment and the last change. */
    };

    /** How one kind of work waits. */
    struct Rule
    {
        std::uint32_t quietMs = 0;   /**< Length of the period, ms. */
        From from = From::lastChange; /**< The moment it is counted from. */
        bool onRequestOnly = false;  /**< Due only while asked for. */
        bool inclusive = false;      /**< True: over once the difference reaches quietMs; false: once it exceeds it. */
    };

    /** The rule of a kind. */
    static constexpr Rule ruleFor (DeferredWork kind) noexcept
    {
        switch (kind)
        {
            case DeferredWork::playbackRebuild:     return { 200, From::lastChange, true, false };
            case DeferredWork::humMeasurement:      return { 150, From::ownMoment, true, false };
            case DeferredWork::loudnessMeasurement: return { 300, From::lastChange, false, false };
            case DeferredWork::loudnessRender:      return { 600, From::both, true, false };
            case DeferredWork::sibilanceAnalysis:   return { 350, From::ownMoment, false, false };
            case DeferredWork::humRedetection:      return { 1000, From::lastChange, false, false };
            case DeferredWork::undoStep:            return { 500, From::ownMoment, false, true };
            case DeferredWork::memorySave:          return { 1000, From::ownMoment, false, false };
            case DeferredWork::readoutFade:         return { 1200, From::ownMoment, false, false };
        }
        return {};
    }

    /** True when a kind's period, counted from `since`, is over at `now`
        (unsigned milliseconds; the counter may have wrapped in between).
    */
    static bool hasPassed (DeferredWork kind, std::uint32_t since, std::uint32_t now) noexcept;

    //==============================================================================
    /** The clock: a millisecond counter that never runs backwards (it may wrap). */
    using Clock = std::function<std::uint32_t()>;

    /** @param clock  read at every call that notes or tests a moment; must not be empty */
    explicit QuietPeriods (Clock clock);

    /** The clock's time now, ms. */
    std::uint32_t now() const { return clock(); }

    /** Something that is heard or measured changed: the last change is now. */
    void noteChange();

    /** Asks for a kind of work: its request flag is set and its own moment is now. */
    void request (DeferredWork kind);

    /** Asks for a kind of work at once: its request flag is set and its own
        moment lies a whole period back, so it is due at the next look (a kind
        counted from the last change still waits for that).
    */
    void requestAtOnce (DeferredWork kind);

    /** Sets a kind's own moment to now without asking for it (its input moved, or it ran). */
    void mark (DeferredWork kind);

    /** Drops a kind's request (the work is starting, or no longer wanted). */
    void clearRequest (DeferredWork kind) noexcept;

    /** Drops every request; the moments stay. */
    void clearRequests() noexcept;

    /** True while a kind is asked for. */
    bool isRequested (DeferredWork kind) const noexcept;

    /** True when a kind's period is over now, and, for the kinds that run only
        on request, it is asked for. Whatever else the work needs (a finished
        analysis, no job running) is the caller's to test.
    */
    bool isDue (DeferredWork kind) const;

private:
    Clock clock;
    std::uint32_t lastChange = 0;
    std::uint32_t moments[numDeferredWorkKinds] {};
    bool requested[numDeferredWorkKinds] {};

    QuietPeriods (const QuietPeriods&) = delete;
    QuietPeriods& operator= (const QuietPeriods&) = delete;
};
