#pragma once

#include "render/EditedAudioSource.h"
#include "render/PlaybackClock.h"
#include "render/PlaybackTransport.h"

#include <cstdint>
#include <memory>

//==============================================================================
/**
    Keeps playback going without a gap when what is heard changes.

    Two transports play into the device's mix: the active one is audible, the
    standby one silent. A new source made while playing goes into the standby
    transport, seeked to where the listener is; stepped by the window's timer,
    the switch waits at least 150 ms, lines the standby up with the active one
    (re-seeking it at most four times), swaps the two once the new source has
    rendered the next quarter second (or after 5 s), and stops and frees the
    old source 80 ms later. A new source made while stopped simply replaces
    the active one. A rebuild within 80 ms after a switch is postponed.

    It also keeps the shown playhead, read back through the active plan and
    smoothed between audio callbacks.

    Message thread only. It holds the two sources, sharing them with the
    transports that play them; the transports and the clock must outlive it.
    Destroying it stops and detaches both transports. Not copyable.
*/
class TransportSwitch
{
public:
    /** Where a switch stands. */
    enum State : std::int32_t
    {
        idle = 0,     /**< Only the active transport plays. */
        pending = 1,  /**< The standby plays the new source silently and is being lined up. */
        switched = 2, /**< Swapped; the old source plays on silently in the standby transport. */
    };

    /** What install() did with a new source. */
    enum class Installed
    {
        active,    /**< Playback was stopped: the source replaced the active one. */
        standby,   /**< Playing: the source plays silently in the standby transport until the switch. */
        postponed, /**< A switch completed under 80 ms ago: the source was dropped; the caller asks for the rebuild again. */
    };

    /** @param transportA  the first transport, active at the start
        @param transportB  the second transport, standby at the start
        @param clock       the time the switch goes by
    */
    TransportSwitch (PlaybackTransport& transportA, PlaybackTransport& transportB, PlaybackClock& clock);

    ~TransportSwitch();

    //==============================================================================
    /** Installs a new source (not null) for the current state, keeping the
        playhead on the recording's timeline where it is. A postponed source
        is dropped: the caller asks for the rebuild again, so its timer
        retries once the switch has settled.
    */
    Installed install (std::unique_ptr<EditedAudioSource> source);

    /** Finishes whatever switch is under way at once: a pending switch swaps
        the transports now; the standby transport is then stopped, silenced
        and its source freed. Every seek, play, stop and stopped rebuild does
        this first, so commands act on a settled active transport.
    */
    void swapTransports();

    /** One step of the switch, called by the window's timer (every 33 ms). */
    void checkTransportSwap();

    /** Lets go of playback altogether, as when another recording opens:
        ends any switch, stops and detaches both transports and frees both
        sources. The volume stays.
    */
    void reset();

    /** The state of the switch. */
    State getState() const noexcept { return state; }

    /** How many times the standby was re-seeked in the switch under way. */
    std::int32_t getReseekCount() const noexcept { return reseekCount; }

    //==============================================================================
    /** Sets the volume, as a linear gain, of the active transport now and of
        every transport that becomes active; the standby always has gain 0.
    */
    void setVolume (float gain);

    /** The volume set last, as a linear gain. */
    float getVolume() const noexcept { return volume; }

    //==============================================================================
    /** The audible transport. */
    PlaybackTransport& getActiveTransport() const noexcept { return *active; }

    /** The silent transport. */
    PlaybackTransport& getStandbyTransport() const noexcept { return *standby; }

    /** The source of the active transport; null before the first install. */
    EditedAudioSource* getActiveSource() const noexcept { return activeSource.get(); }

    /** The source of the standby transport; null unless a switch is under way. */
    EditedAudioSource* getStandbySource() const noexcept { return standbySource.get(); }

    /** True when the active transport plays a source. */
    bool isPlaying() const;

    //==============================================================================
    /** The playhead on the recording's timeline: the active transport's read
        position mapped through the active plan; 0 without a source.
    */
    std::int64_t getPlayheadSample() const;

    /** The playhead for the display: runs on smoothly at the sample rate
        between audio callbacks, is pulled 4 % of the way towards the
        transport on each call, never moves back except on a jump of more than
        60 ms, and never passes the end. On the recording's timeline.
    */
    std::int64_t getSmoothedPlayheadSample();

    /** Makes the next getSmoothedPlayheadSample() start afresh from the
        transport's position (the window does this while playback is stopped).
    */
    void restartSmoothing() noexcept { smoothBase = -1.0; }

    /** The transport's read position on its source's output timeline, at the
        recording's rate (unrounded); 0 without a source.
    */
    double readOutputPosition (const PlaybackTransport& transport, const EditedAudioSource* source) const;

    /** Moves a transport to an output position of its source (recording rate). */
    static void seekTransport (PlaybackTransport& transport, const EditedAudioSource& source, std::int64_t outputPosition);

    //==============================================================================
    static constexpr std::uint32_t settleMs = 150;            /**< Wait before lining up or switching. */
    static constexpr std::int32_t maxReseeks = 4;             /**< Re-seeks of the standby at most. */
    static constexpr double coverageSeconds = 0.25;           /**< Rendered ahead before a switch. */
    static constexpr std::uint32_t giveUpMs = 4999;           /**< Switch anyway after more than this. */
    static constexpr std::uint32_t retireMs = 79;             /**< The old transport stops after more than this. */
    static constexpr std::uint32_t switchQuietMs = 80;        /**< A rebuild this soon after a switch waits. */

private:
    static void replaceSource (PlaybackTransport& transport, std::shared_ptr<EditedAudioSource>& slot,
                               std::unique_ptr<EditedAudioSource> source);
    void swapRoles();
    void detachTransports();
    void retireStandby();
    bool lineUpStandby();
    bool standbyCoversQuarterSecond() const;
    std::int64_t outputPositionRounded (const PlaybackTransport& transport, const EditedAudioSource* source) const;

    PlaybackClock& clock;
    PlaybackTransport* active;
    PlaybackTransport* standby;
    std::shared_ptr<EditedAudioSource> activeSource, standbySource; // shared with the transports playing them

    State state = idle;
    std::uint32_t requestTime = 0;
    std::int32_t reseekCount = 0;
    float volume = 1.0f;

    double smoothBase = -1.0, smoothBaseTime = 0.0, smoothLast = 0.0;

    TransportSwitch (const TransportSwitch&) = delete;
    TransportSwitch& operator= (const TransportSwitch&) = delete;
};
