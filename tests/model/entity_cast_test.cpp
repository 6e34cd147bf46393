/*
 * Checks the cached EntityCast against the language's own casts, first over many single-entity
 * classes and then over one object that holds two entity parts. The queries are repeated in
 * rounds, so an answer is checked both when a class is first met and when it has been seen before.
 * Expected pointers come from dynamic_cast or static_cast, so a wrong address fails just as a
 * wrong yes or no does.
 */
#include "model/entity_cast.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/blocks.h"
#include "model/curves.h"
#include "model/dimensions.h"
#include "model/inserts.h"
#include "model/mtext.h"
#include "model/polylines.h"
#include "model/tables.h"
#include "model/texts.h"

namespace plotwright {
namespace {

// Two entity parts in one object: the answer depends on which part the
// pointer designates, not only on the class.
struct LineAndCircle : TsgDXFLine, TsgDXFCircle {};

// T is named by the caller while From is deduced, so both casts start from the same static type. A
// failed cast is covered too, since both sides must then be null.
template <typename T, typename From>
void ExpectSameAsDynamicCast(From* object) {
  EXPECT_EQ(EntityCast<T>(object), dynamic_cast<T*>(object));
}

// The cached answer must equal dynamic_cast for every class, also after the
// table of eight classes has been overwritten several times.
TEST(EntityCast, AgreesWithDynamicCastAcrossManyClasses) {
  std::vector<std::unique_ptr<TsgDXFEntity>> objects;
  objects.push_back(std::make_unique<TsgDXFLine>());
  objects.push_back(std::make_unique<TsgDXFRay>());
  objects.push_back(std::make_unique<TsgDXFCircle>());
  objects.push_back(std::make_unique<TsgDXFArc>());
  objects.push_back(std::make_unique<TsgDXFEllipse>());
  objects.push_back(std::make_unique<TsgDXFPoint>());
  objects.push_back(std::make_unique<TsgDXFSolid>());
  objects.push_back(std::make_unique<TsgDXFPolyline>());
  objects.push_back(std::make_unique<TsgDXFLWPolyline>());
  objects.push_back(std::make_unique<TsgDXFText>());
  objects.push_back(std::make_unique<TsgDXFAttdef>());
  objects.push_back(std::make_unique<TsgDXFInsert>());
  objects.push_back(std::make_unique<TsgDXFMText>());
  objects.push_back(std::make_unique<TsgDXFLayer>());
  objects.push_back(std::make_unique<TsgDXFLineType>());
  objects.push_back(std::make_unique<TsgDXFBlock>());
  // Sixteen classes pass through a table of eight, so later rounds ask again about classes whose
  // entries may have been replaced.
  for (int round = 0; round < 3; ++round) {
    for (const auto& object : objects) {
      SCOPED_TRACE(object->ClassName());
      TsgDXFEntity* e = object.get();
      ExpectSameAsDynamicCast<TsgDXFObjectEntity>(e);
      ExpectSameAsDynamicCast<TsgDXFObjectEntityLineType>(e);
      ExpectSameAsDynamicCast<TsgDXFInsert>(e);
      ExpectSameAsDynamicCast<TsgDXFLayer>(e);
      ExpectSameAsDynamicCast<TsgAttributeAccess>(e);  // a second base: non-zero offset
      // The const form must give the same address and keep the qualifier on the result.
      const TsgDXFEntity* c = e;
      EXPECT_EQ(EntityCast<const TsgCADBasePolyline>(c),
                dynamic_cast<const TsgCADBasePolyline*>(c));
    }
  }
  // The static_cast gives the null a pointer type from which the source type can be deduced.
  EXPECT_EQ(EntityCast<TsgDXFLayer>(static_cast<TsgDXFEntity*>(nullptr)), nullptr);
}

TEST(EntityCast, AnswersPerPartOfAnObjectWithTwoEntityParts) {
  LineAndCircle both;
  // Converting &both straight to TsgDXFEntity* would be ambiguous, so each pointer first selects
  // its part.
  TsgDXFEntity* linePart = static_cast<TsgDXFLine*>(&both);
  TsgDXFEntity* circlePart = static_cast<TsgDXFCircle*>(&both);
  // With equal pointers the checks below could not tell the parts apart.
  ASSERT_NE(linePart, circlePart);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(EntityCast<TsgDXFLine>(linePart), static_cast<TsgDXFLine*>(&both));
    // A cross cast: from the circle part to its sibling, which needs a different offset than the
    // same target asked from the line part.
    EXPECT_EQ(EntityCast<TsgDXFLine>(circlePart), static_cast<TsgDXFLine*>(&both));
    EXPECT_EQ(EntityCast<TsgDXFCircle>(linePart), static_cast<TsgDXFCircle*>(&both));
    EXPECT_EQ(EntityCast<TsgCADBasePolyline>(circlePart),
              static_cast<TsgCADBasePolyline*>(static_cast<TsgDXFCircle*>(&both)));
  }
}

}  // namespace
}  // namespace plotwright
