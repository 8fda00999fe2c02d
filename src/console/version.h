// The console's version, shown in every window title as "v{version}".
#pragma once

namespace deskmora {

inline constexpr const char* APP_VERSION = "1.0.4";
inline constexpr const char* USER_AGENT = "Deskmora/1.0.4";

}  // namespace deskmora
