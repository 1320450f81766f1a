/*
 * Tracks a request flag and an own moment for each kind of deferred work, plus one shared
 * last-change moment, all read from the injected clock. request, requestAtOnce, mark and
 * noteChange set these moments. isDue combines the kind's rule with the moments and the flag
 * through hasPassed, which compares unsigned millisecond differences so a wrapped counter still
 * measures correctly.
 */
#include "model/QuietPeriods.h"

#include <cassert>
#include <utility>

namespace
{
constexpr std::size_t indexOf (DeferredWork kind) noexcept
{
    return (std::size_t) kind;
}
} // namespace

//==============================================================================
bool QuietPeriods::hasPassed (DeferredWork kind, std::uint32_t since, std::uint32_t now) noexcept
{
    const auto rule = ruleFor (kind);
    // Unsigned subtraction stays correct across a wrap: since 0xFFFFFF00 and now 0x100 give 0x200
    // elapsed.
    const std::uint32_t elapsed = now - since;
    return rule.inclusive ? elapsed >= rule.quietMs : elapsed > rule.quietMs;
}

//==============================================================================
QuietPeriods::QuietPeriods (Clock c) : clock (std::move (c))
{
    assert (clock != nullptr);
}

void QuietPeriods::noteChange()
{
    lastChange = now();
}

void QuietPeriods::request (DeferredWork kind)
{
    requested[indexOf (kind)] = true;
    moments[indexOf (kind)] = now();
}

void QuietPeriods::requestAtOnce (DeferredWork kind)
{
    requested[indexOf (kind)] = true;
    // The moment is set one millisecond past a full period so even a strict "more than" rule
    // passes at once. For example, quiet 150 at now 1000 stores 849, giving an elapsed time of
    // 151.
    moments[indexOf (kind)] = now() - ruleFor (kind).quietMs - 1u;
}

void QuietPeriods::mark (DeferredWork kind)
{
    moments[indexOf (kind)] = now();
}

void QuietPeriods::clearRequest (DeferredWork kind) noexcept
{
    requested[indexOf (kind)] = false;
}

void QuietPeriods::clearRequests() noexcept
{
    for (auto& flag : requested)
        flag = false;
}

bool QuietPeriods::isRequested (DeferredWork kind) const noexcept
{
    return requested[indexOf (kind)];
}

bool QuietPeriods::isDue (DeferredWork kind) const
{
    const auto rule = ruleFor (kind);
    if (rule.onRequestOnly && ! isRequested (kind))
        return false;

    const auto t = now();
    const auto own = moments[indexOf (kind)];

    switch (rule.from)
    {
        case From::lastChange: return hasPassed (kind, lastChange, t);
        case From::ownMoment:  return hasPassed (kind, own, t);
        // For a "both" rule, whichever of the two moments is later decides when the work is due.
        case From::both:       return hasPassed (kind, lastChange, t) && hasPassed (kind, own, t);
    }

    return false;
}
