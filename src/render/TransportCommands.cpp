/*
 * Carries out the playback commands on top of a TransportSwitch. Each command first settles any
 * switch under way with swapTransports, so it acts on the transport that will keep playing. The
 * stop position, play start and loop range are kept here on the recording's timeline and are
 * mapped into the active source's plan with sourceToEdited only when handed to a transport or
 * source. checkStopPosition and loopStep are polled repeatedly; toggleLoop and seeks reset the
 * state that loopStep keeps between calls.
 */
#include "render/TransportCommands.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double previousSkipSeconds = 0.5; // while playing, Previous passes over a section begun this recently
} // namespace

TransportCommands::TransportCommands (TransportSwitch& t)
    : transports (t)
{
}

//==============================================================================
void TransportCommands::seekTo (std::int64_t position)
{
    // Published before the swap; with no stop position the standby source is cleared as well, so
    // whichever source ends up active holds none.
    stopPosition = -1;
    publishStopPosition();
    transports.swapTransports();

    if (auto* source = transports.getActiveSource())
        TransportSwitch::seekTransport (transports.getActiveTransport(), *source,
                                        sourceToEdited (source->getPlan(), position));
}

bool TransportCommands::togglePlay()
{
    if (transports.getActiveSource() == nullptr)
        return false;

    transports.swapTransports();
    stopPosition = -1;
    publishStopPosition();

    auto& transport = transports.getActiveTransport();
    if (transport.isPlaying())
    {
        transport.stop();
        return false;
    }

    // At or past the end, playback restarts from 0.
    if (transport.getReadPosition() >= transport.getTotalLength())
        transport.setReadPosition (0);

    // Read before starting, on the recording's timeline; stopPlayback returns here.
    playStart = transports.getPlayheadSample();
    transport.start();
    return true;
}

bool TransportCommands::stopPlayback()
{
    if (transports.getActiveSource() == nullptr)
        return false;

    transports.swapTransports();
    transports.getActiveTransport().stop();
    // seekTo also clears any stop position.
    seekTo (playStart);
    return true;
}

bool TransportCommands::stepSection (std::int32_t direction, const std::vector<Interval>& sections, bool analysed)
{
    auto* source = transports.getActiveSource();
    if (source == nullptr || ! analysed || sections.empty())
        return false;

    const auto p = transports.getPlayheadSample();
    std::int64_t target = 0;

    if (direction > 0)
    {
        const auto next = std::find_if (sections.begin(), sections.end(),
                                        [p] (const Interval& s) { return s.start > p + 1; });
        if (next == sections.end() || next->start < 0)
            return false;
        target = next->start;
    }
    else
    {
        // Half a second of samples while playing (24000 at 48 kHz); paused, 1, so starts at p and
        // p - 1 are passed over.
        const auto back = transports.isPlaying()
                              ? (std::int64_t) std::llround (source->getSampleRate() * previousSkipSeconds)
                              : std::int64_t { 1 };
        const auto previous = std::find_if (sections.rbegin(), sections.rend(),
                                            [&] (const Interval& s) { return s.start < p - back; });
        // With no earlier section the target stays 0; a negative start is raised to 0.
        if (previous != sections.rend())
            target = std::max<std::int64_t> (previous->start, 0);
    }

    seekTo (target);
    return true;
}

//==============================================================================
void TransportCommands::setStopPosition (std::int64_t position)
{
    stopPosition = position;
    publishStopPosition();
}

void TransportCommands::publishStopPosition()
{
    if (auto* source = transports.getActiveSource())
        source->setStopPosition (stopPosition >= 0 ? sourceToEdited (source->getPlan(), stopPosition) : -1);

    // A set stop position leaves the standby source's own stop position as it was.
    if (auto* source = transports.getStandbySource(); source != nullptr && stopPosition < 0)
        source->setStopPosition (-1);
}

bool TransportCommands::checkStopPosition()
{
    if (stopPosition < 0 || transports.getPlayheadSample() < stopPosition)
        return false;

    transports.getActiveTransport().stop();
    // Lands just before the stop point; seekTo clears the stop position, so the check does not
    // fire again.
    seekTo (std::max<std::int64_t> (stopPosition - 1, 0));
    return true;
}

//==============================================================================
bool TransportCommands::updateLoopRange (std::int64_t start, std::int64_t end, bool on, std::int64_t length)
{
    // A negative length counts as 0. Start -10, end 500 and length 300 give the range 0 to 300, on
    // if asked.
    start = std::max<std::int64_t> (start, 0);
    end = std::min (end, std::max<std::int64_t> (length, 0));
    on = on && start < end;

    // Compared after limiting, so an unchanged request after clamping reports no change.
    const auto changed = start != loopStart || end != loopEnd || on != loopOn;
    loopStart = start;
    loopEnd = end;
    loopOn = on;
    return changed;
}

TransportCommands::LoopToggle TransportCommands::toggleLoop (Interval selection, double viewStart,
                                                             std::int32_t viewWidth, double framesPerPixel,
                                                             std::int64_t length)
{
    LoopToggle result;
    if (transports.getActiveSource() == nullptr)
        return result;

    result.done = true;
    if (selection.start < selection.end)
    {
        updateLoopRange (selection.start, selection.end, true, length);
        result.clearSelection = true;
    }
    else if (loopStart < loopEnd)
    {
        // The old range is limited again to the current length, which turns the loop off when that
        // leaves it empty.
        updateLoopRange (loopStart, loopEnd, ! loopOn, length);
    }
    else
    {
        const auto first = (std::int64_t) viewStart;
        // The rightmost loopViewMargin pixels are left out: viewStart 1000, width 862 and 10
        // frames per pixel give 1000 to 9000.
        const auto width = viewWidth > loopViewMargin ? viewWidth - loopViewMargin : 0;
        const auto last = std::min ((std::int64_t) (viewStart + width * framesPerPixel), length);
        updateLoopRange (first, last, true, length);
    }

    const auto playhead = transports.getPlayheadSample();
    if (loopOn && (playhead < loopStart || playhead >= loopEnd))
        seekTo (loopStart);

    // Forgets the last refresh so loopStep cannot jump on the first refresh after a toggle.
    lastLoopCheck = -1;
    return result;
}

bool TransportCommands::loopStep()
{
    auto* source = transports.getActiveSource();
    // The loop is suspended while a stop position is set.
    if (! loopOn || source == nullptr || stopPosition >= 0)
    {
        lastLoopCheck = -1;
        return false;
    }

    auto& transport = transports.getActiveTransport();
    const auto& plan = source->getPlan();
    const auto s = sourceToEdited (plan, loopStart);
    const auto e = sourceToEdited (plan, loopEnd);
    const auto c = (std::int64_t) std::llround (transports.readOutputPosition (transport, source));

    // A loop that maps to nothing, such as one lying wholly in a cut, does not loop.
    if (s >= e)
    {
        lastLoopCheck = -1;
        return false;
    }

    // Jump back only when the previous refresh saw the playhead inside the
    // loop, so a seek past the loop's end is not pulled back.
    if (lastLoopCheck >= s && lastLoopCheck < e && c >= e)
    {
        transports.swapTransports();
        // The active source is read again because the swap may have changed which one it is;
        // lastLoopCheck set to s counts as inside the loop for the next refresh.
        TransportSwitch::seekTransport (transports.getActiveTransport(), *transports.getActiveSource(), s);
        lastLoopCheck = s;
        return true;
    }

    lastLoopCheck = c;
    return false;
}
