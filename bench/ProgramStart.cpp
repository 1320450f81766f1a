// Every benchmark runs with the memory settings the program makes at start,
// so that the figures are those of the program.

#include "app/FreedMemory.h"

namespace
{
const bool programMemorySettings = []
{
    vellora::keepFreedMemoryForReuse();
    return true;
}();
} // namespace
