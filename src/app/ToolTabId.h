#pragma once

#include <array>
#include <cstdint>

//==============================================================================
/** The number of a tab of the tool dock: 0 the tools list, 1 Loudness,
    2 Bleed, 3 Sibilance, 4 Hum, 5 to 15 the clean tools 0 to 10, 16 Enhance,
    17 Voice, 18 Pauses.
*/
using ToolTabId = std::int32_t;

/** The named tabs of the tool dock. */
namespace toolTabs
{
inline constexpr ToolTabId toolsList = 0;
inline constexpr ToolTabId loudness = 1;
inline constexpr ToolTabId bleed = 2;
inline constexpr ToolTabId sibilance = 3;
inline constexpr ToolTabId hum = 4;
inline constexpr ToolTabId firstCleanTool = 5;   /**< Clean tool n has the tab n + 5. */
inline constexpr ToolTabId enhance = 16;
inline constexpr ToolTabId voice = 17;
inline constexpr ToolTabId pauses = 18;

/** The tools of the tools list, top to bottom: Pauses, Voice, Loudness, noise,
    Hum, Bleed, clicks, Sibilance, plosives, consonants, breaths, mush and
    compressor. Reverb, EQ, tone, boxiness and Enhance are in no list.
*/
inline constexpr std::array<ToolTabId, 13> toolListOrder { 18, 17, 1, 7, 4, 2, 5, 3, 6, 15, 9, 13, 11 };

/** Most tool tabs open at once; opening another closes the oldest. */
inline constexpr int maxOpenTabs = 3;

/** True for the clean tools (by clean tool id) that have their row, tab and
    panel in the dock: clicks, plosives, noise, breaths, the compressor, the EQ
    fixes and consonants. Reverb, EQ, tone and boxiness keep their settings and
    panels out of sight, and are off in every snapshot of the render settings
    whatever a project or the recording's memory says.
*/
constexpr bool cleanToolInDock (int cleanToolId) noexcept
{
    return cleanToolId == 0 || cleanToolId == 1 || cleanToolId == 2 || cleanToolId == 4 || cleanToolId == 6
        || cleanToolId == 8 || cleanToolId == 10;
}
} // namespace toolTabs
