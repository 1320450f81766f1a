/*
 * Lets a new rendering replace the playing one without stopping, by keeping two transports. While
 * playing, install puts the new source on the standby transport at gain 0, lined up to the same
 * point of the recording, and sets the state to pending; repeated calls of checkTransportSwap wait
 * settleMs, line the standby up again, swap roles once the standby has enough rendered ahead or
 * giveUpMs has passed, and retire the old transport after retireMs. swapTransports ends any such
 * switch at once. The class also reads the playhead, mapped through the active plan, and gives a
 * smoothed copy for display.
 */
#include "render/TransportSwitch.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int stableReadTries = 3;          // reads of the two positions before giving up on a steady pair
constexpr double smoothingPull = 0.04;      // share of the error the shown playhead moves per refresh
// A gap between predicted and read positions above this makes the shown playhead resynchronise:
// 2880 samples at 48 kHz.
constexpr double smoothingJumpSeconds = 0.06;
} // namespace

TransportSwitch::TransportSwitch (PlaybackTransport& transportA, PlaybackTransport& transportB, PlaybackClock& c)
    : clock (c), active (&transportA), standby (&transportB)
{
}

TransportSwitch::~TransportSwitch()
{
    detachTransports();
}

void TransportSwitch::detachTransports()
{
    // A source may be destroyed only once no transport plays it.
    for (auto* transport : { active, standby })
    {
        // Each transport is stopped before its source is taken away.
        transport->stop();
        transport->setSource (nullptr, 0.0);
    }
}

void TransportSwitch::reset()
{
    detachTransports();
    standby->setGain (0.0f);
    activeSource.reset();
    standbySource.reset();
    state = idle;
    reseekCount = 0;
    // A negative base makes the next smoothed read resynchronise.
    smoothBase = -1.0;
}

//==============================================================================
double TransportSwitch::readOutputPosition (const PlaybackTransport& transport, const EditedAudioSource* source) const
{
    const auto sourceRate = transport.getSourceSampleRate();
    if (source == nullptr || sourceRate <= 0.0)
        return 0.0;
    // The read position in the transport's samples over its rate, times the source's rate: 44100
    // at 44100 Hz with a source at 48000 Hz gives 48000.
    return (double) transport.getReadPosition() / sourceRate * source->getSampleRate();
}

std::int64_t TransportSwitch::outputPositionRounded (const PlaybackTransport& transport,
                                                     const EditedAudioSource* source) const
{
    return (std::int64_t) std::llround (readOutputPosition (transport, source));
}

void TransportSwitch::seekTransport (PlaybackTransport& transport, const EditedAudioSource& source,
                                     std::int64_t outputPosition)
{
    const auto sourceRate = transport.getSourceSampleRate();
    const auto rate = source.getSampleRate();
    if (sourceRate <= 0.0 || rate <= 0.0)
        return;
    // The half sample keeps truncation from landing a frame early: position 1000 at 48000 Hz to
    // 44100 Hz gives 919, which reads back as 1000.
    transport.setReadPosition ((std::int64_t) (((double) outputPosition + 0.5) / rate * sourceRate));
}

bool TransportSwitch::isPlaying() const
{
    return activeSource != nullptr && active->isPlaying();
}

//==============================================================================
TransportSwitch::Installed TransportSwitch::install (std::unique_ptr<EditedAudioSource> source)
{
    jassert (source != nullptr);
    // Without assertions a null source changes nothing and reports active.
    if (source == nullptr)
        return Installed::active;

    // Read before any swap, since swapTransports can change which transport is active.
    const auto playhead = getPlayheadSample();

    if (isPlaying())
    {
        const auto now = clock.getMillisecondCounter();
        if (state == switched)
        {
            // Switching again straight after a switch would cut the crossing
            // of the two gains short; try again after the next quiet spell.
            if (now - requestTime < switchQuietMs)
                return Installed::postponed;
            // Past the quiet spell, the earlier switch is finished first so its old transport can
            // take the new source.
            swapTransports();
        }

        // A pending switch is abandoned: its standby source is replaced here.
        replaceSource (*standby, standbySource, std::move (source));
        standby->setGain (0.0f);

        // The active transport's output position goes back to the recording and then into the new
        // plan, so both transports sit at the same point of the recording even when their cuts
        // differ.
        const auto onRecording = editedToSource (activeSource->getPlan(), outputPositionRounded (*active, activeSource.get()));
        seekTransport (*standby, *standbySource, sourceToEdited (standbySource->getPlan(), onRecording));

        standby->start();
        reseekCount = 0;
        state = pending;
        // requestTime starts the settleMs and giveUpMs waits in checkTransportSwap.
        requestTime = now;
        return Installed::standby;
    }

    swapTransports();
    replaceSource (*active, activeSource, std::move (source));
    // Not playing, the new source goes straight onto the active transport, at the playhead read
    // before the swap.
    seekTransport (*active, *activeSource, sourceToEdited (activeSource->getPlan(), playhead));
    active->setGain (volume);
    return Installed::active;
}

void TransportSwitch::replaceSource (PlaybackTransport& transport, std::shared_ptr<EditedAudioSource>& slot,
                                     std::unique_ptr<EditedAudioSource> source)
{
    // The transport keeps the old source until its read-ahead has let go of it.
    transport.stop();
    slot = std::move (source);
    transport.setSource (slot, slot->getSampleRate());
}

void TransportSwitch::swapRoles()
{
    std::swap (active, standby);
    std::swap (activeSource, standbySource);
}

void TransportSwitch::retireStandby()
{
    standby->stop();
    standby->setGain (0.0f);
    standby->setSource (nullptr, 0.0);
    standbySource.reset();
}

void TransportSwitch::swapTransports()
{
    if (state == pending)
    {
        // A pending standby becomes active at the set volume; the old active transport is then
        // retired.
        swapRoles();
        active->setGain (volume);
    }

    if (state == pending || state == switched)
        retireStandby();

    state = idle;
}

//==============================================================================
bool TransportSwitch::lineUpStandby()
{
    const auto& activePlan = activeSource->getPlan();
    const auto& standbyPlan = standbySource->getPlan();

    // Gives up after stableReadTries reads that keep seeing the active position move, and then
    // treats the standby as lined up.
    for (int attempt = 0; attempt < stableReadTries; ++attempt)
    {
        // The audio thread moves the positions; only a pair between two equal
        // reads of the active one is compared.
        const auto a = outputPositionRounded (*active, activeSource.get());
        const auto b = outputPositionRounded (*standby, standbySource.get());
        if (a != outputPositionRounded (*active, activeSource.get()))
            continue;

        // Positions are compared on the recording's timeline; after maxReseeks reseeks the standby
        // is accepted as it is.
        if (editedToSource (standbyPlan, b) == editedToSource (activePlan, a) || reseekCount >= maxReseeks)
            return true;

        ++reseekCount;
        const auto onRecording = editedToSource (activePlan, outputPositionRounded (*active, activeSource.get()));
        seekTransport (*standby, *standbySource, sourceToEdited (standbyPlan, onRecording));
        // Restarts the settle wait, so checkTransportSwap lines up again only after the reseek has
        // taken hold.
        requestTime = clock.getMillisecondCounter();
        return false;
    }

    return true;
}

bool TransportSwitch::standbyCoversQuarterSecond() const
{
    if (standbySource == nullptr)
        return false;

    const auto c = outputPositionRounded (*standby, standbySource.get());
    // The standby counts as covered when its position lies at or after the rendered start and the
    // rendered end reaches ahead samples past it, or the total length if that is nearer: at 10000
    // with ahead 12000, the end must reach 22000.
    const auto ahead = (std::int64_t) (coverageSeconds * standbySource->getSampleRate());
    return c >= standbySource->getRenderedStart()
        && standbySource->getRenderedEnd() >= std::min<std::int64_t> (standbySource->getTotalLength(), c + ahead);
}

void TransportSwitch::checkTransportSwap()
{
    const auto now = clock.getMillisecondCounter();

    if (state == pending)
    {
        if (now - requestTime < settleMs)
            return;

        // A reseek returns false, and the swap waits for the next call.
        if (activeSource != nullptr && standbySource != nullptr && ! lineUpStandby())
            return;

        // Past giveUpMs the roles swap even if the standby has not rendered far enough.
        if (standbyCoversQuarterSecond() || now - requestTime > giveUpMs)
        {
            swapRoles();
            active->setGain (volume);
            standby->setGain (0.0f);
            state = switched;
            // Restarts the clock for retireMs and for install's quiet spell.
            requestTime = now;
        }
        return;
    }

    if (state == switched && now - requestTime > retireMs)
        swapTransports();
}

//==============================================================================
void TransportSwitch::setVolume (float gain)
{
    volume = gain;
    // Only the active transport gets the volume; the standby stays at 0 until a swap gives it the
    // volume.
    active->setGain (gain);
}

//==============================================================================
std::int64_t TransportSwitch::getPlayheadSample() const
{
    if (activeSource == nullptr)
        return 0;
    return editedToSource (activeSource->getPlan(), outputPositionRounded (*active, activeSource.get()));
}

std::int64_t TransportSwitch::getSmoothedPlayheadSample()
{
    if (activeSource == nullptr)
        return 0;

    const auto rate = activeSource->getSampleRate();
    const auto d = readOutputPosition (*active, activeSource.get());
    const auto now = clock.getMillisecondCounterHiRes();

    auto resynchronise = smoothBase < 0.0;
    if (! resynchronise)
    {
        // Where the playhead should be by now, from the base and the time elapsed since it was
        // set.
        const auto predicted = smoothBase + (now - smoothBaseTime) * 0.001 * rate;
        if (std::abs (predicted - d) > smoothingJumpSeconds * rate)
        {
            resynchronise = true;
        }
        else
        {
            // The base moves 4% of the error per refresh: predicted 48000 and read 48100 move it 4
            // samples. smoothLast only grows, so the shown playhead goes back only on a
            // resynchronisation.
            smoothBase += smoothingPull * (d - predicted);
            smoothLast = std::max (smoothLast, predicted);
        }
    }

    if (resynchronise)
    {
        smoothBaseTime = now;
        smoothBase = d;
        smoothLast = d;
    }

    auto value = (std::int64_t) std::llround (smoothLast);
    const auto sourceRate = active->getSourceSampleRate();
    // The transport's total length in its own samples, converted to the source's rate; the shown
    // position is kept within it when not negative.
    const auto total = sourceRate > 0.0
                           ? std::max<std::int64_t> (0, (std::int64_t) ((double) active->getTotalLength() / sourceRate * rate))
                           : 0;
    if (value >= 0)
        value = std::min (value, total);

    // The smoothed output position is mapped back onto the recording's timeline.
    return editedToSource (activeSource->getPlan(), value);
}
