#pragma once

namespace vellora
{
/** Makes the memory the program frees stay with it for the next request,
    rather than going back to the system at once.

    Every change of the tools rebuilds records of one value per 10 ms block
    (360,000 for an hour), each a few megabytes. Given back and asked for
    again, every page of them is mapped afresh on first touch, and on a busy
    or virtual machine that costs more than the computation that fills them
    (Enhance on an hour: about 2,000 such page faults, two thirds of its time).
    Called once at start, before any window exists. Does nothing where the C
    library offers no such setting.
*/
void keepFreedMemoryForReuse();
} // namespace vellora
