// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Charge.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace mvsim {
namespace {

// Checks that a sample's size limits and a charge given as text become a whole number of electrons
// to place. Shape supplies the site counts and range refusals; Charge::Read combines a text with a
// shape and returns the parsed charge beside an optional refusal. A charge beyond the physical
// limits is still read and returned with its refusal, whereas unreadable text or a shape out of
// range throws.
TEST(Shape, CountsTheSitesOfAMoleculeAndOfTheWholeSampleWithoutOverflow) {
  const Shape largest{kMaxMolecules, kMaxBranches, kMaxUnits};
  EXPECT_EQ(largest.Sites(), 120);
  EXPECT_EQ(largest.AllSites(), std::int64_t{1200000000});
  EXPECT_EQ((Shape{10000, 2, 3}), (Shape{10000, 2, 3}));
  // Both shapes have 6 sites per molecule, so equality must compare branches and units separately,
  // not their product.
  EXPECT_NE((Shape{10000, 2, 3}), (Shape{10000, 3, 2}));
}

TEST(Shape, RefusesEachOfNBAndVOutsideItsRangeInTheProgramsWords) {
  // The limits themselves are accepted: the ranges are inclusive at both ends.
  EXPECT_EQ(ShapeRangeRefusal(Shape{kMinMolecules, kMaxBranches, kMinUnits}), std::nullopt);
  EXPECT_EQ(ShapeRangeRefusal(Shape{99, 2, 2}), "The number of molecules must lie between 100 and 10000000, not 99");
  EXPECT_EQ(ShapeRangeRefusal(Shape{100, 13, 2}), "The number of branches must lie between 1 and 12, not 13");
  EXPECT_EQ(ShapeRangeRefusal(Shape{100, 1, 1}),
            "The number of viologen units per branch must lie between 2 and 10, not 1");
  EXPECT_THROW(CheckShapeRanges(Shape{100, 0, 2}), std::invalid_argument);
}

struct ChargeCase {
  const char* text;
  Shape shape;
  // The charge per molecule times the molecules, rounded to a whole electron: 2.2 x 10000 = 22000.
  std::int64_t reduced;
  const char* refusal;  // nullptr when accepted
};

TEST(Charge, ReadsTheTextOnceIntoItsTargetAndRefusal) {
  const ChargeCase cases[] = {
      {"2.2", {10000, 2, 2}, 22000, nullptr},
      {"4", {10000, 2, 2}, 40000, nullptr},  // every site reduced
      {"0", {10000, 2, 2}, 0, nullptr},
      {"0.125", {100, 1, 2}, 12, nullptr},  // 12.5 rounds to the even neighbour
      {"0.135", {200, 1, 2}, 27, nullptr},
      {"4.0001", {10000, 2, 2}, 40001, kRefusalAboveTotal},
      {"-0.01", {10000, 2, 2}, -100, kRefusalNegative},
  };
  for (const ChargeCase& c : cases) {
    SCOPED_TRACE(c.text);
    const ChargeReading reading = Charge::Read(c.text, c.shape);
    EXPECT_EQ(reading.charge.text, c.text);
    EXPECT_EQ(reading.charge.reduced, c.reduced);
    // The stored target must equal one recomputed from the parsed value, so the two paths cannot
    // drift apart.
    EXPECT_EQ(reading.charge.reduced, ReductionTarget(reading.charge.value, c.shape.molecules));
    if (c.refusal == nullptr) {
      EXPECT_EQ(reading.refusal, std::nullopt);
    } else {
      EXPECT_EQ(reading.refusal, c.refusal);
    }
  }
}

TEST(Charge, ATextThatIsNoNumberOrAShapeOutOfRangeThrows) {
  EXPECT_THROW(Charge::Read("2,2", Shape{10000, 2, 2}), ConversionError);
  // The text is valid here; the single unit per branch, below the minimum of 2, causes the throw.
  EXPECT_THROW(Charge::Read("2.2", Shape{10000, 2, 1}), std::invalid_argument);
}

}  // namespace
}  // namespace mvsim
