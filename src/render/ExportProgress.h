#pragma once

#include <functional>

/** Told how far an export's phase has come, as a fraction from 0 to 1;
    returns false to stop it. Called on the export's thread, once per block.
    May be empty.
*/
using ExportProgress = std::function<bool (double fraction)>;
