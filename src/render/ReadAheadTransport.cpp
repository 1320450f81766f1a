#include "render/ReadAheadTransport.h"

#include <algorithm>
#include <cmath>

namespace
{
// The request, play and fill words: a 16-bit epoch (one more for every
// source attached and every seek), the 4-bit source slot (0 for none) and a
// 44-bit position in source samples (years of audio).
constexpr int positionBits = 44;
constexpr int slotBits = 4;
constexpr std::uint64_t positionMask = (std::uint64_t { 1 } << positionBits) - 1;
constexpr std::uint64_t slotMask = (std::uint64_t { 1 } << slotBits) - 1;
constexpr std::uint32_t epochMask = 0xffff;

std::uint64_t pack (std::uint32_t epoch, int slot, std::int64_t position) noexcept
{
    return ((std::uint64_t) (epoch & epochMask) << (positionBits + slotBits))
         | (((std::uint64_t) slot & slotMask) << positionBits)
         | ((std::uint64_t) std::max<std::int64_t> (position, 0) & positionMask);
}

std::uint32_t epochOf (std::uint64_t word) noexcept { return (std::uint32_t) (word >> (positionBits + slotBits)); }
int slotOf (std::uint64_t word) noexcept { return (int) ((word >> positionBits) & slotMask); }
std::int64_t positionOf (std::uint64_t word) noexcept { return (std::int64_t) (word & positionMask); }

constexpr std::uint32_t playingBit = 1;
constexpr int chunkFrames = EditedAudioSource::readAheadChunk;
} // namespace

//==============================================================================
class ReadAheadTransport::Thread final : public juce::Thread
{
public:
    Thread (const juce::String& name, ReadAheadTransport& t) : juce::Thread (name), transport (t) {}

    void run() override
    {
        // One chunk at a time, so a stop is answered within one chunk's rendering.
        while (! threadShouldExit())
            if (! transport.renderAhead() && ! threadShouldExit())
                wait (idleWaitMs);
    }

private:
    ReadAheadTransport& transport;
};

//==============================================================================
ReadAheadTransport::ReadAheadTransport (const juce::String& threadName)
    : ring (channels, ringFrames),
      thread (std::make_unique<Thread> (threadName, *this))
{
    ring.clear();
}

ReadAheadTransport::~ReadAheadTransport()
{
    // Never cut off: a thread stopped from outside may be inside a read or
    // hold the allocator's lock. It ends within a chunk, or when a slow read
    // returns.
    thread->signalThreadShouldExit();
    thread->notify();
    if (! thread->waitForThreadToExit (stopPatienceMs))
    {
        juce::Logger::writeToLog ("Waiting for " + thread->getThreadName() + " to stop");
        thread->waitForThreadToExit (-1);
    }
}

void ReadAheadTransport::startReadAhead()
{
    thread->startThread();
}

//==============================================================================
void ReadAheadTransport::publishRequest (std::int64_t position) noexcept
{
    epoch = (epoch + 1) & epochMask;
    request.store (pack (epoch, currentSlot, position));
    thread->notify();
}

void ReadAheadTransport::releaseUnusedSources() noexcept
{
    // A source goes once it is no longer asked for and the read-ahead thread
    // is not inside it. The read-ahead thread marks the slot it uses before
    // it checks that the request still names it, so a slot seen free here
    // after the request moved on stays free of it.
    for (int slot = 1; slot <= sourceSlots; ++slot)
    {
        if (slot == currentSlot || owners[(std::size_t) slot] == nullptr || busySlot.load() == slot)
            continue;
        slotSources[(std::size_t) slot].store (nullptr);
        owners[(std::size_t) slot].reset();
    }

    freeRetiredFilters();
}

void ReadAheadTransport::prepareFilters()
{
    // The ratios the sources held need at the device's rate.
    std::array<double, sourceSlots> wanted {};
    int numWanted = 0;
    const auto outputRate = preparedRate.load();
    for (int slot = 1; slot <= sourceSlots; ++slot)
    {
        if (owners[(std::size_t) slot] == nullptr)
            continue;
        const auto ratio = PlaybackRateFilter::ratioOf (slotRates[(std::size_t) slot].load(), outputRate);
        if (ratio != 1.0 && std::find (wanted.begin(), wanted.begin() + numWanted, ratio) == wanted.begin() + numWanted)
            wanted[(std::size_t) numWanted++] = ratio;
    }

    const auto isWanted = [&] (const std::unique_ptr<const PlaybackRateFilter>& f) {
        return f != nullptr && std::find (wanted.begin(), wanted.begin() + numWanted, f->getRatio()) != wanted.begin() + numWanted;
    };

    for (int w = 0; w < numWanted; ++w)
    {
        const auto ratio = wanted[(std::size_t) w];
        if (std::any_of (filterOwners.begin(), filterOwners.end(), [ratio] (const auto& f) { return f != nullptr && f->getRatio() == ratio; }))
            continue;

        // An empty place, or else one whose filter no source needs now: it
        // leaves the device's sight first and is freed once the device no
        // longer uses it.
        auto place = std::find (filterOwners.begin(), filterOwners.end(), nullptr);
        if (place == filterOwners.end())
            place = std::find_if_not (filterOwners.begin(), filterOwners.end(), isWanted);
        jassert (place != filterOwners.end()); // there are more places than sources
        if (place == filterOwners.end())
            break;

        const auto index = (std::size_t) (place - filterOwners.begin());
        if (*place != nullptr)
        {
            filters[index].store (nullptr);
            retiredFilters.push_back (std::move (*place));
        }
        *place = PlaybackRateFilter::design (ratio);
        filters[index].store (place->get());
    }

    freeRetiredFilters();
}

void ReadAheadTransport::freeRetiredFilters() noexcept
{
    // The device marks a filter it is about to use before it checks that the
    // filter is still published, and its own filter stays marked while in
    // use; the marks are read in that order, so a filter taken off `filters`
    // before this is freed only when the device cannot be using it.
    retiredFilters.erase (std::remove_if (retiredFilters.begin(), retiredFilters.end(),
                                          [this] (const std::unique_ptr<const PlaybackRateFilter>& f) {
                                              const auto* taking = filterTaking.load();
                                              const auto* inUse = filterInUse.load();
                                              return f.get() != taking && f.get() != inUse;
                                          }),
                          retiredFilters.end());
}

void ReadAheadTransport::setSource (std::shared_ptr<EditedAudioSource> source, double sourceSampleRate)
{
    releaseUnusedSources();

    int slot = 0;
    if (source != nullptr)
    {
        // Sized here, so that rendering on the read-ahead thread never allocates.
        source->prepareToPlay (chunkFrames, sourceSampleRate);

        for (int s = 1; s <= sourceSlots && slot == 0; ++s)
            if (owners[(std::size_t) s] == nullptr)
                slot = s;
        jassert (slot != 0); // at most the current source and one being rendered are held

        if (slot != 0)
        {
            slotSources[(std::size_t) slot].store (source.get());
            slotLengths[(std::size_t) slot].store (source->getTotalLength());
            slotRates[(std::size_t) slot].store (sourceSampleRate);
            owners[(std::size_t) slot] = std::move (source);
        }
    }

    currentSlot = slot;
    sourceRate = slot != 0 ? sourceSampleRate : 0.0;
    totalLength = slot != 0 ? owners[(std::size_t) slot]->getTotalLength() : 0;

    // Its rate filter is ready before the device can take the source up.
    prepareFilters();
    publishRequest (0);
    releaseUnusedSources();
}

void ReadAheadTransport::start()
{
    if (currentSlot == 0)
        return;
    run.store ((++runCount << 1) | playingBit);
    thread->notify();
}

void ReadAheadTransport::stop()
{
    run.store (++runCount << 1);
}

bool ReadAheadTransport::isPlaying() const
{
    return (run.load() & playingBit) != 0;
}

void ReadAheadTransport::setGain (float newGain)
{
    gain.store (newGain);
}

std::int64_t ReadAheadTransport::getReadPosition() const
{
    if (currentSlot == 0)
        return 0;

    // Until the device (or, without one, the read-ahead thread) takes a
    // request up, the position is the one asked for.
    const auto asked = request.load();
    const auto played = play.load();
    return epochOf (played) == epochOf (asked) ? positionOf (played) : positionOf (asked);
}

void ReadAheadTransport::setReadPosition (std::int64_t position)
{
    if (currentSlot == 0)
        return;
    releaseUnusedSources();
    publishRequest (position);
}

//==============================================================================
bool ReadAheadTransport::renderAhead() noexcept
{
    const auto asked = request.load();

    // Marked before the request is checked again: see releaseUnusedSources().
    busySlot.store (slotOf (asked));
    if (request.load() != asked)
    {
        busySlot.store (0);
        return true;
    }

    const auto didWork = renderFor (asked);
    busySlot.store (0);
    return didWork;
}

bool ReadAheadTransport::renderFor (std::uint64_t asked) noexcept
{
    const auto slot = slotOf (asked);
    auto* source = slotSources[(std::size_t) slot].load();
    if (slot == 0 || source == nullptr)
    {
        renderEpoch = epochOf (asked);
        return false;
    }

    if (epochOf (asked) != renderEpoch)
    {
        // The ring may be written for a new request only once the device has
        // left the old one: it takes requests up at its next block. With no
        // device, nothing reads the ring, and the request is taken up here.
        auto played = play.load();
        if (epochOf (played) != epochOf (asked))
        {
            if (attached.load())
                return false;
            if (! play.compare_exchange_strong (played, asked))
                return true;
        }

        renderEpoch = epochOf (asked);
        renderEnd = positionOf (asked);
        source->setNextReadPosition (renderEnd);
        fill.store (pack (renderEpoch, slot, renderEnd), std::memory_order_release);
    }

    const auto played = play.load (std::memory_order_acquire);
    if (epochOf (played) != renderEpoch)
        return false;

    // A device that has moved on past what was rendered (it keeps time over
    // frames not ready) is not rendered for behind it.
    if (renderEnd < positionOf (played))
    {
        renderEnd = positionOf (played);
        source->setNextReadPosition (renderEnd);
        fill.store (pack (renderEpoch, slot, renderEnd), std::memory_order_release);
    }

    // Room up to a whole ring ahead of what the device plays; a chunk at a time.
    const auto length = slotLengths[(std::size_t) slot].load();
    const auto limit = std::min (positionOf (played) + ringFrames, length);
    const auto room = limit - renderEnd;
    if (room <= 0 || (room < chunkFrames && limit < length))
        return false;

    const auto frames = (int) std::min<std::int64_t> (room, chunkFrames);
    const auto offset = (int) (renderEnd % ringFrames);
    const auto first = std::min (frames, ringFrames - offset);
    source->getNextAudioBlock (juce::AudioSourceChannelInfo (&ring, offset, first));
    if (frames > first)
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&ring, 0, frames - first));

    renderEnd += frames;
    fill.store (pack (renderEpoch, slot, renderEnd), std::memory_order_release);
    return true;
}

//==============================================================================
void ReadAheadTransport::prepareToPlay (int, double deviceSampleRate)
{
    deviceRate = deviceSampleRate;
    preparedRate.store (deviceSampleRate);
    prepareFilters();
    land (startPosition + converter.getInputPosition());
    attached.store (true);
}

void ReadAheadTransport::releaseResources() noexcept
{
    attached.store (false);
    wasPlaying = false;
    bridging = false;
}

double ReadAheadTransport::sourceFramesPerDeviceFrame() const noexcept
{
    return deviceRate > 0.0 && adoptedRate > 0.0 ? adoptedRate / deviceRate : 1.0;
}

bool ReadAheadTransport::ringHolds (std::int64_t from, int deviceFrames) const noexcept
{
    // The source frames a block of the device needs, with the converter's reach beyond them.
    const auto needed = (std::int64_t) std::ceil (deviceFrames * sourceFramesPerDeviceFrame())
                      + PlaybackRateConverter::tapsPerSide + 2;
    return fillEnd >= std::min (from + needed, sourceLength);
}

std::int64_t ReadAheadTransport::bridgedPosition() const noexcept
{
    return startPosition + (std::int64_t) ((double) bridgeClock * sourceFramesPerDeviceFrame());
}

void ReadAheadTransport::land (std::int64_t position) noexcept
{
    // From here on the frames come from the ring.
    bridging = false;
    bridgeCount = bridgeRead = 0;
    startPosition = position;
    useFilterFor (PlaybackRateFilter::ratioOf (adoptedRate, deviceRate));
    converter.reset();
    inputNext = startPosition;
}

void ReadAheadTransport::useFilterFor (double ratio) noexcept
{
    if (converter.getRatio() == ratio)
        return;

    // Only a filter the message thread designed and published is taken: it
    // is marked before it is checked and read (see freeRetiredFilters()).
    const PlaybackRateFilter* chosen = nullptr;
    if (ratio != 1.0)
    {
        for (auto& entry : filters)
        {
            const auto* f = entry.load();
            if (f == nullptr)
                continue;
            filterTaking.store (f);
            if (entry.load() == f && f->getRatio() == ratio)
            {
                chosen = f;
                break;
            }
        }
    }

    // Every source held has its filter published before the device can take
    // it up. A source already let go of (replaced before the device landed on
    // it) may find none: it plays unconverted until the device takes up the
    // newer request, at its next block.

    converter.setFilter (chosen);
    filterInUse.store (chosen);
    filterTaking.store (nullptr);
}

void ReadAheadTransport::adopt (std::uint64_t asked, bool audible) noexcept
{
    // While sound plays, what the ring holds beyond the position is kept in
    // the bridge and played until the new position is rendered.
    if (! audible)
    {
        bridging = false;
    }
    else if (! bridging)
    {
        const auto available = std::clamp<std::int64_t> (std::min (fillEnd, sourceLength) - inputNext, 0, bridgeFrames);
        for (int i = 0; i < (int) available; ++i)
        {
            const auto slot = (int) ((inputNext + i) % ringFrames);
            for (int c = 0; c < channels; ++c)
                bridge[(std::size_t) c][(std::size_t) i] = ring.getSample (c, slot);
        }
        bridgeCount = (int) available;
        bridgeRead = 0;
        bridging = bridgeCount > 0;
    }

    adoptedEpoch = epochOf (asked);
    adoptedSlot = slotOf (asked);
    startPosition = positionOf (asked);
    bridgeClock = 0;
    sourceLength = slotLengths[(std::size_t) adoptedSlot].load();
    adoptedRate = slotRates[(std::size_t) adoptedSlot].load();
    play.store (asked, std::memory_order_release);

    if (! bridging)
        land (startPosition);
}

void ReadAheadTransport::pullInput (float* frame) noexcept
{
    if (bridging)
    {
        if (bridgeRead < bridgeCount)
        {
            for (int c = 0; c < channels; ++c)
                frame[c] = bridge[(std::size_t) c][(std::size_t) bridgeRead];
            ++bridgeRead;
            return;
        }
        land (bridgedPosition());
    }

    // Past the end of the source, and frames not rendered yet, are silence;
    // time goes on all the same, so the position stays with the device.
    const auto rendered = inputNext < fillEnd && inputNext < sourceLength;
    if (! rendered && inputNext < sourceLength)
        ++missingFrames;

    const auto slot = (int) (inputNext % ringFrames);
    for (int c = 0; c < channels; ++c)
        frame[c] = rendered ? ring.getSample (c, slot) : 0.0f;
    ++inputNext;
}

int ReadAheadTransport::renderFrames (const juce::AudioSourceChannelInfo& info, int count, float fromGain,
                                      float toGain) noexcept
{
    const auto outputs = std::min (info.buffer->getNumChannels(), channels);
    const auto step = (toGain - fromGain) / (float) std::max (count, 1);
    missingFrames = 0;

    for (int i = 0; i < count; ++i)
    {
        while (converter.needsInput())
        {
            float input[channels];
            pullInput (input);
            converter.push (input);
        }

        float frame[channels];
        converter.next (frame);
        if (bridging)
            ++bridgeClock;

        const auto g = fromGain + step * (float) i;
        for (int c = 0; c < outputs; ++c)
            info.buffer->addSample (c, info.startSample + i, frame[c] * g);
    }

    return missingFrames;
}

void ReadAheadTransport::addNextAudioBlock (const juce::AudioSourceChannelInfo& info) noexcept
{
    const auto n = info.numSamples;
    if (n <= 0 || info.buffer == nullptr)
        return;

    const auto asked = request.load (std::memory_order_acquire);
    const auto runWord = run.load (std::memory_order_acquire);
    const auto playingNow = (runWord & playingBit) != 0;
    const auto targetGain = gain.load();

    const auto filled = fill.load (std::memory_order_acquire);
    fillEnd = epochOf (filled) == adoptedEpoch ? positionOf (filled) : startPosition;

    // Just stopped: what was playing fades out over the first frames.
    if (! playingNow && wasPlaying)
        renderFrames (info, std::min (n, stopFadeFrames), lastGain, 0.0f);

    if (epochOf (asked) != adoptedEpoch)
    {
        adopt (asked, playingNow && wasPlaying);
        const auto refilled = fill.load (std::memory_order_acquire);
        fillEnd = epochOf (refilled) == adoptedEpoch ? positionOf (refilled) : startPosition;
    }

    // Jump to the new position as soon as the ring holds enough of it for this block.
    if (bridging)
    {
        const auto at = bridgedPosition();
        if (ringHolds (at, n))
            land (at);
    }

    // A gain change while playing moves over the block; playback that starts
    // starts at the gain set, as a silent standby must.
    if (! wasPlaying)
        lastGain = targetGain;

    // Heard playback that starts before its first frames are rendered waits
    // for them rather than skip them; a silent one keeps time, to stay in
    // step with the one it is to replace.
    if (playingNow && ! wasPlaying && ! bridging && targetGain > 0.0f && ! ringHolds (inputNext, n))
        return;

    const auto missing = playingNow ? renderFrames (info, n, lastGain, targetGain) : 0;
    if (missing > 0 && (lastGain > 0.0f || targetGain > 0.0f))
        underrunFrames.fetch_add (missing, std::memory_order_relaxed);
    lastGain = targetGain;
    wasPlaying = playingNow;

    const auto position = bridging ? bridgedPosition() : startPosition + converter.getInputPosition();
    play.store (pack (adoptedEpoch, adoptedSlot, position), std::memory_order_release);

    if (playingNow && position >= sourceLength)
    {
        // The end: the transport stops by itself, unless it was started or
        // stopped again meanwhile.
        auto expected = runWord;
        run.compare_exchange_strong (expected, runWord & ~playingBit);
        wasPlaying = false;
    }
}
