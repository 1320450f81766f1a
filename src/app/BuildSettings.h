#pragma once

//==============================================================================
/**
    Settings fixed when the program is built (CMake cache variables), never
    read from a file a user or another program could change. Their defaults
    lie in the reserved ".invalid" domain, so a build from the repository asks
    no server that nobody controls; a release build sets its own.
*/
namespace vellora::buildSettings
{
/** The update server's host name: the manifest and the installer come from "https://" + it + "/". */
inline constexpr const char* updateServerHost = VELLORA_UPDATE_SERVER_HOST;
/** The maker's web address as the About box shows it. */
inline constexpr const char* makerAddress = VELLORA_MAKER_ADDRESS;
/** The maker's web page that the About box's link opens. */
inline constexpr const char* makerPage = VELLORA_MAKER_PAGE;
} // namespace vellora::buildSettings
