// Reader of release 12 byte-record files (tag AC1009): the release 11 layout
// with 34-byte table names (the name and a use count) and 2-byte line-type
// indices in entities.
#pragma once

#include "dwg/legacy/tdwg11_reader.h"

namespace plotwright {

class Tdwg12Reader : public Tdwg11Reader {
 public:
  explicit Tdwg12Reader(TdwgLoadContext& ctx) : Tdwg11Reader(ctx, TdwgLegacyLayout::Records) {}

 protected:
  int NameSize() const override { return 34; }
  int LineTypeIndexSize() const override { return 2; }
};

}  // namespace plotwright
