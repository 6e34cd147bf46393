// Who made this program, as written into the combined PDF and shown in the windows.
#pragma once

#include <string_view>

namespace plotwright {

inline constexpr std::string_view kProductName = "Plotwright";
inline constexpr std::string_view kProductWebAddress = "https://plotwright.example.org";

}  // namespace plotwright
