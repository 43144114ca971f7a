// SPDX-License-Identifier: GPL-3.0-or-later
// One value back to TN_Rad: the roots on both sides of a maximum against the statistical theory's own
// expectation (ExpectedQuantities), the intervals of value +- u, and a value beyond the curve's reach.
#include "core/fit/Inversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/NumberText.h"
#include "core/theory/Quantities.h"

namespace mvsim::fit {
namespace {

using models::Regime;

// The statistical theory's value of a row at K reduced sites, through the text of TN_Rad the program
// itself reads.
double TheoryAt(std::int32_t molecules, std::int32_t branches, std::int32_t units, const std::string& label,
                std::int64_t reduced) {
  const std::string tnRad = FormatReal(static_cast<long double>(reduced) / molecules);
  for (const theory::QuantityRow& row : theory::ExpectedQuantities({molecules, branches, units}, tnRad).rows) {
    if (row.label == label) return row.expected;
  }
  ADD_FAILURE() << label;
  return 0;
}

// Each root lies between the two charges K / N and (K + 1) / N where the exact theory passes the value.
TEST(InversionTest, RootsOnBothSidesOfHalfFillingMatchTheTheoryWithinOneOverN) {
  struct Case {
    std::int32_t molecules, branches, units;
    const char* label;
    double value;
    std::size_t roots;
  };
  const Case cases[] = {
      {1000, 2, 3, "Molecules with 1 unpaired spin (% of molecules)", 30, 2},
      {400, 3, 2, "Branches with 1 radical (% of branches)", 30, 2},
      {250, 4, 2, "Unpaired spins per molecule (mean over molecules)", 1.1, 2},
      {500, 2, 3, "Non-reduced MV2+", 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectedCurve curve{
        {{c.molecules, c.branches, c.units}, Regime::kNone, models::kRoomTemperature, Axis::kElectrons}};
    const RowChoice row = RowByLabel(c.branches, c.units, c.label).value();
    const Inversion inversion = InvertValue(curve, row, {}, c.value);
    ASSERT_EQ(inversion.roots.size(), c.roots);
    const double half = c.branches * c.units / 2.0;
    if (c.roots == 2) {
      EXPECT_LT(inversion.roots[0].electrons, half);
      EXPECT_GT(inversion.roots[1].electrons, half);
    }
    for (const Root& root : inversion.roots) {
      const auto below = static_cast<std::int64_t>(std::floor(root.electrons * c.molecules));
      const double a = TheoryAt(c.molecules, c.branches, c.units, c.label, below);
      const double b = TheoryAt(c.molecules, c.branches, c.units, c.label, below + 1);
      EXPECT_LE(std::min(a, b), c.value + 1e-9);
      EXPECT_GE(std::max(a, b), c.value - 1e-9);
      EXPECT_EQ(root.low, root.electrons);
      EXPECT_EQ(root.high, root.electrons);
    }
  }
}

TEST(InversionTest, TheUncertaintyGivesAnIntervalAroundEachRoot) {
  ExpectedCurve curve{{{1000, 2, 3}, Regime::kMolecule, models::kRoomTemperature, Axis::kElectrons}};
  const RowChoice mono = RowByLabel(2, 3, "Molecules with 1 unpaired spin (% of molecules)").value();
  const ModelValues model{4, 0, 1, 0};
  const Inversion inversion = InvertValue(curve, mono, model, 18, 1.5);
  ASSERT_EQ(inversion.roots.size(), 2u);
  for (const Root& root : inversion.roots) {
    EXPECT_LT(root.low, root.electrons);
    EXPECT_GT(root.high, root.electrons);
    // The ends are where the curve meets 18 - 1.5 and 18 + 1.5, within the theory's resolution.
    const double low = curve.At(mono, model, root.low), high = curve.At(mono, model, root.high);
    EXPECT_NEAR(std::min(low, high), 16.5, 1e-6);
    EXPECT_NEAR(std::max(low, high), 19.5, 1e-6);
  }
  // On the rising side the value's upper end lies at the higher charge; on the falling side at the lower.
  EXPECT_NEAR(curve.At(mono, model, inversion.roots[0].high), 19.5, 1e-6);
  EXPECT_NEAR(curve.At(mono, model, inversion.roots[1].low), 19.5, 1e-6);
}

TEST(InversionTest, AValueAboveTheMaximumHasNoRootAndTheMaximumIsGiven) {
  ExpectedCurve curve{{{1000, 2, 3}, Regime::kNone, models::kRoomTemperature, Axis::kElectrons}};
  const RowChoice mono = RowByLabel(2, 3, "Molecules with 1 unpaired spin (% of molecules)").value();
  const Inversion inversion = InvertValue(curve, mono, {}, 60);
  EXPECT_TRUE(inversion.roots.empty());
  // The largest value of the exact theory over every K, and where it is reached.
  double largest = 0;
  std::int64_t at = 0;
  for (std::int64_t k = 0; k <= 6000; ++k) {
    const double v = curve.AtCharge(mono, {}, k);
    if (v > largest) {
      largest = v;
      at = k;
    }
  }
  EXPECT_DOUBLE_EQ(inversion.largest, largest);
  EXPECT_DOUBLE_EQ(inversion.largestAt, at / 1000.0);
  EXPECT_DOUBLE_EQ(inversion.smallest, 0);
  // Just below the maximum: a root on either side of it.
  const Inversion near = InvertValue(curve, mono, {}, largest - 1e-3);
  ASSERT_EQ(near.roots.size(), 2u);
  EXPECT_LT(near.roots[0].electrons, at / 1000.0);
  EXPECT_GT(near.roots[1].electrons, at / 1000.0);
}

TEST(InversionTest, RefusesAPotentialAxisAndBadNumbers) {
  ExpectedCurve electrode{{{100, 2, 3}, Regime::kElectrode, models::kRoomTemperature, Axis::kPotential}};
  const RowChoice mono = RowByLabel(2, 3, "Monoradical MV+d").value();
  EXPECT_THROW(InvertValue(electrode, mono, {}, 10), std::invalid_argument);
  ExpectedCurve curve{{{100, 2, 3}, Regime::kNone, models::kRoomTemperature, Axis::kElectrons}};
  EXPECT_THROW(InvertValue(curve, mono, {}, std::nan("")), std::invalid_argument);
  EXPECT_THROW(InvertValue(curve, mono, {}, 10, -1), std::invalid_argument);
}

}  // namespace
}  // namespace mvsim::fit
