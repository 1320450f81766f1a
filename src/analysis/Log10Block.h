#pragma once

namespace vellora
{
/** log10 of many positive, finite, normal doubles at once, several at a time
    where the processor allows: about twice as fast as one std::log10 call per
    value, and within a few parts in 10^16 of it. Every processor gives exactly
    the same results. Allocates nothing.

    @param values  n values, each positive, finite and at least 2.3e-308
    @param out     receives n logarithms (may be the same array as values)
*/
void log10Block (const double* values, double* out, int n) noexcept;

} // namespace vellora
