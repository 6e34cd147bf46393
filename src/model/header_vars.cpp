/*
 * Looks up version strings by generation and hands out shared constant default records, each built
 * on its first call.
 */
#include "model/header_vars.h"

namespace plotwright {

std::string FileVersionString(FileVersion version) {
  // Indexed by FileVersion, so the order must follow the enumeration.
  static const char* const kDigits[] = {"04", "06", "07", "09", "13", "14",
                                        "15", "18", "21", "24", "27", "32"};
  if (version > acR2018) return {};
  return std::string("AC10") + kDigits[version];
}

const TsgDimStyle& DefaultDimStyle() {
  static const TsgDimStyle defaults{};
  return defaults;
}

const TsgHeadVarStruct& DefaultHeadVarStruct() {
  static const TsgHeadVarStruct defaults{};
  return defaults;
}

}  // namespace plotwright
