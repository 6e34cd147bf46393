// Readers of the complex entities: dimensions, hatches, multi-line text,
// leaders, tolerances, multilines, viewports, images, wipeouts, OLE frames,
// ACIS bodies, proxies and tables.
//
// Until a reader is registered here, its type is stepped over by the
// object's size (TdwgSkippedEntity, see DwgTypeTable). To add one: write the
// TdwgEntity subclass in this file (ReadEntityData for the fields,
// ReadEntityHandles for the handles after the common ones, Link for the
// references) and add one line below, for example
//     table.Add(44, &MakeDwgReader<TdwgMText>);
#include "dwg/dwg_object.h"

namespace plotwright {

void AddDwgHatchReaders(TdwgTypeTable& table);
void AddDwgBodyAndProxyReaders(TdwgTypeTable& table);
void AddDwgAcadTableReaders(TdwgTypeTable& table);
void AddDwgDimensionReaders(TdwgTypeTable& table);
void AddDwgAnnotationReaders(TdwgTypeTable& table);
void AddDwgViewportImageReaders(TdwgTypeTable& table);
void AddDwgMLeaderReaders(TdwgTypeTable& table);
void AddDwgAcisOleReaders(TdwgTypeTable& table);

void AddDwgComplexEntityReaders(TdwgTypeTable& table) {
  AddDwgHatchReaders(table);
  AddDwgBodyAndProxyReaders(table);
  AddDwgAcadTableReaders(table);
  AddDwgDimensionReaders(table);
  AddDwgAnnotationReaders(table);
  AddDwgViewportImageReaders(table);
  AddDwgMLeaderReaders(table);
  AddDwgAcisOleReaders(table);
}

}  // namespace plotwright
