#pragma once

//==============================================================================
/** Which tool a headphones or "Play only these" toggle belongs to, when the
    window turns all the others off: 0 none, 1 hum, 2 sibilance, 3 bleed,
    4 Enhance's background, 5 Enhance's music, 10 + n clean tool n.
*/
namespace listenSources
{
inline constexpr int none = 0;
inline constexpr int hum = 1;
inline constexpr int sibilance = 2;
inline constexpr int bleed = 3;
inline constexpr int background = 4;
inline constexpr int music = 5;
inline constexpr int firstCleanTool = 10; /**< Clean tool n has 10 + n. */
} // namespace listenSources
