// Dimension-variable overrides kept in the "ACAD" extended data of
// dimensions, leaders and tolerances: a 1070 naming a variable's group code,
// then an item with its value.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "model/dim_styles.h"
#include "model/extended_data.h"

namespace plotwright {

using TdwgDimOverride = TsgDimVarOverride;

// Collects the pairs of the extended data of the "ACAD" application (the
// reader hands only those items over).
inline std::vector<TdwgDimOverride> DwgDimOverrides(const TsgCADExtendedData& data) {
  std::vector<TdwgDimOverride> items;
  bool pending = false;
  int code = 0;
  for (int i = 0; i < data.Count(); ++i) {
    const TsgExtDataItem& item = data.Item(i);
    if (item.Code == 1002) {
      pending = false;
      continue;
    }
    if (!pending) {
      if (item.Code == 1070) {
        code = static_cast<int>(item.Int);
        pending = true;
      }
      continue;
    }
    TdwgDimOverride o;
    o.Code = code;
    o.ValueCode = item.Code;
    switch (item.Code) {
      case 1070:
        o.Integer = static_cast<std::int32_t>(item.Int);
        o.Number = static_cast<double>(o.Integer);
        break;
      case 1040:
        o.Number = item.X;
        o.Integer = std::isfinite(item.X) && std::fabs(item.X) < 2e9
                        ? static_cast<std::int32_t>(item.X)
                        : 0;
        break;
      case 1005:
        o.Handle = static_cast<std::uint64_t>(item.Int);
        break;
      default:
        pending = false;
        continue;
    }
    items.push_back(o);
    pending = false;
  }
  return items;
}

}  // namespace plotwright
