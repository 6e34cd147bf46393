// Layers of external drawings as the top drawing sees them.
#pragma once

namespace plotwright {

class TsgDXFEntity;
class TsgDXFInsert;
class TsgDXFLayer;

// For an entity of an external drawing: the top drawing's layer named
// "<xref block>|<layer>", which is where users switch such layers off; the
// entity's own layer when there is none or the entity is not from an xref.
const TsgDXFLayer* XrefDependentLayer(const TsgDXFEntity& entity, const TsgDXFLayer* layer,
                                      const TsgDXFInsert* insert);

}  // namespace plotwright
