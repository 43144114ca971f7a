// SPDX-License-Identifier: GPL-3.0-or-later
// The fit's fast ways against the theory's own: scaled polynomials against logarithms term by term
// (products, molecule polynomials, arrangements, tilted laws), the canonical tilt searched from a start
// against the search from nothing, and a curve that keeps its tilts from call to call against a fresh
// curve at every call. Each over a table that reaches the edges: no energy, pairing or interaction
// alone, either sign, energies large enough to push the scaled way back onto logarithms, charges of one
// site from either end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/fit/ExpectedCurve.h"
#include "core/models/LogPolynomial.h"
#include "core/models/MoleculePartition.h"
#include "core/models/RadicalLaws.h"

namespace mvsim::models {
namespace {

constexpr Real kZero = -std::numeric_limits<Real>::infinity();

// Two logarithms of coefficients agree within `tolerance` (relative in the coefficient), zeros exactly.
void ExpectSameLogs(const LogPolynomial& expected, const LogPolynomial& actual, Real tolerance) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == kZero) {
      EXPECT_EQ(actual[i], kZero) << "coefficient " << i;
    } else {
      EXPECT_LE(std::abs(expected[i] - actual[i]), tolerance) << "coefficient " << i;
    }
  }
}

void ExpectSameTable(const std::vector<std::vector<Real>>& expected, const std::vector<std::vector<Real>>& actual,
                     Real tolerance) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i].size(), actual[i].size());
    for (std::size_t k = 0; k < expected[i].size(); ++k) {
      EXPECT_LE(std::abs(expected[i][k] - actual[i][k]), tolerance * (1 + std::abs(expected[i][k])))
          << "entry " << i << ", k = " << k;
    }
  }
}

TEST(ScaledArithmetic, ProductsAreTheLogarithmicOnesWithinRounding) {
  struct Case {
    const char* name;
    LogPolynomial a, b;
  };
  const Case cases[] = {
      {"ordinary", {0, 1.5, -2, 3}, {0.25, -1, 4}},
      {"zeros inside", {kZero, 2, kZero, -7}, {1, kZero, 0.5}},
      {"one term", {-3}, {5, 6}},
      {"wide but within the span", {0, -4000, 10}, {0, 3000, -900}},
      {"beyond the span: logarithms", {0, -6000, 1}, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameLogs(LogProduct(c.a, c.b), LogProduct(c.a, c.b, Arithmetic::kScaled), 1e-15L);
  }
  EXPECT_EQ(Scaled(LogPolynomial{kZero, kZero}), std::nullopt);
  EXPECT_EQ(Scaled(LogPolynomial{0, -kScaledSpan - 1}), std::nullopt);
}

struct Energies {
  std::int32_t branches, units;
  double pairing, interaction, temperature;
};

// Shapes from the smallest to the largest; no energy, each energy alone, both signs, and energies
// whose coefficients span more than the scaled way holds (1000 kJ/mol; 40 kJ/mol at 20 K).
const Energies kEnergies[] = {
    {1, 2, 0, 0, kRoomTemperature},
    {2, 3, 8, 1.5, kRoomTemperature},
    {2, 3, -6, -2, kRoomTemperature},
    {3, 4, 0, 3, kRoomTemperature},
    {12, 10, 8, 1, kRoomTemperature},
    {12, 10, -10, 0, kRoomTemperature},
    {12, 10, 0, -4, kRoomTemperature},
    {12, 10, 100, 20, 310},
    {12, 10, -100, -20, kRoomTemperature},
    {12, 10, 1000, 0, kRoomTemperature},
    {5, 7, 40, 10, 20},
};

std::string Name(const Energies& e) {
  return std::to_string(e.branches) + " x " + std::to_string(e.units) + ", P " + std::to_string(e.pairing) + ", J " +
         std::to_string(e.interaction) + ", T " + std::to_string(e.temperature);
}

TEST(ScaledArithmetic, MoleculePolynomialsAndArrangementsAreTheLogarithmicOnes) {
  for (const Energies& e : kEnergies) {
    SCOPED_TRACE(Name(e));
    const MoleculeShape shape{e.branches, e.units};
    const PairingModel model{e.pairing, e.interaction};
    const LogPolynomial weights = MoleculePolynomial(shape, model, e.temperature);
    ExpectSameLogs(weights, MoleculePolynomial(shape, model, e.temperature, Arithmetic::kScaled),
                   1e-14L * (1 + std::abs(weights.back())));
    const ArrangementLaws exact = ArrangementGivenRadicals(shape, model, e.temperature);
    const ArrangementLaws scaled = ArrangementGivenRadicals(shape, model, e.temperature, Arithmetic::kScaled);
    ExpectSameTable(exact.branchesWith, scaled.branchesWith, 1e-14L);
    ExpectSameTable(exact.branchesWithSquared, scaled.branchesWithSquared, 1e-14L);
    ExpectSameTable(exact.spins, scaled.spins, 1e-14L);
  }
}

TEST(ScaledArithmetic, ElectrodeLawsFromScaledWeightsAreTheLogarithmicOnes) {
  for (const Energies& e : kEnergies) {
    SCOPED_TRACE(Name(e));
    const LogPolynomial weights =
        MoleculePolynomial({e.branches, e.units}, PairingModel{e.pairing, e.interaction}, e.temperature);
    const std::optional<ScaledPolynomial> scaled = Scaled(weights);
    if (!scaled) continue;  // the fit then takes the logarithmic law itself
    // Drives of either sign, 0, and beyond what the scaled powers hold on the largest molecule (41.7).
    for (const Real drive : {-300.0L, -12.5L, 0.0L, 3.0L, 41.0L, 60.0L}) {
      SCOPED_TRACE(static_cast<double>(drive));
      ExpectSameTable({ElectrodeLaw(1, weights, drive).probability}, {ElectrodeLaw(1, *scaled, drive).probability},
                      1e-14L);
    }
  }
}

// The canonical marginal law searched from a start, by scaled tilts, against the theory's own.
TEST(ScaledArithmetic, CanonicalTiltsFromAnyStartAreTheTheorysOwn) {
  struct Case {
    std::int64_t molecules;
    Energies energies;
  };
  const Case cases[] = {
      {30, {2, 3, 8, 1.5, kRoomTemperature}},             // the exact law
      {100000, {2, 3, 6, 1.5, kRoomTemperature}},         // the saddle point
      {100000, {2, 3, 0, 2, kRoomTemperature}},           // no pairing
      {100000, {3, 4, -6, 0, kRoomTemperature}},          // no interaction, pairs disfavoured
      {10000000, {12, 10, 8, 1, kRoomTemperature}},       // the largest
      {10000000, {12, 10, 10, -5, kRoomTemperature}},     // cooperative, too wide to scale
      {10000000, {12, 10, -100, -20, kRoomTemperature}},  // large energies
  };
  for (const Case& c : cases) {
    const Energies& e = c.energies;
    SCOPED_TRACE(std::to_string(c.molecules) + " molecules, " + Name(e));
    const LogPolynomial weights =
        MoleculePolynomial({e.branches, e.units}, PairingModel{e.pairing, e.interaction}, e.temperature);
    const std::int64_t all = c.molecules * e.branches * e.units;
    // One site from either end, a few, half, and many.
    for (const std::int64_t reduced : {std::int64_t{1}, std::int64_t{3}, all / 7, all / 2, all - 2, all - 1}) {
      SCOPED_TRACE("K = " + std::to_string(reduced));
      const RadicalLaw exact = CanonicalMarginal(c.molecules, weights, reduced);
      // No start, the tilt itself, far to either side, and a tilt near 0.
      for (const std::optional<Real> start :
           {std::optional<Real>{}, std::optional<Real>{exact.tilt}, std::optional<Real>{-40}, std::optional<Real>{35},
            std::optional<Real>{1e-9L}}) {
        const RadicalLaw fast = CanonicalMarginal(c.molecules, weights, reduced, Arithmetic::kScaled, start);
        EXPECT_EQ(fast.method, exact.method);
        EXPECT_NEAR(static_cast<double>(fast.tilt), static_cast<double>(exact.tilt),
                    1e-12 * (1 + std::abs(static_cast<double>(exact.tilt))));
        ExpectSameTable({exact.probability}, {fast.probability}, 1e-11L);
      }
    }
  }
}

}  // namespace
}  // namespace mvsim::models

namespace mvsim::fit {
namespace {

// A curve that keeps its tables and tilts across calls, as a fit's does, against a fresh curve at
// every call, over a path of the energies such as a fit takes: small steps, jumps, signs changing,
// no energy at all.
TEST(ScaledArithmetic, ACurveThatKeepsItsTiltsGivesWhatAFreshCurveGives) {
  struct Case {
    const char* name;
    models::Regime regime;
    Axis axis;
    std::vector<double> x;
  };
  const Case cases[] = {
      {"population", models::Regime::kPopulation, Axis::kElectrons, {0.001, 0.5, 2.25, 3.0, 5.9999}},
      {"electrode", models::Regime::kElectrode, Axis::kPotential, {-0.8, -0.5, -0.45, -0.2}},
      {"within molecules, equivalents", models::Regime::kMolecule, Axis::kEquivalents, {0.3, 2, 5.5}},
  };
  const ModelValues path[] = {{8, 1, 1, -0.45},    {8.00001, 1, 1, -0.45}, {8, 1.00001, 1.1, -0.45001},
                              {-2, -4, 0.9, -0.4}, {0, 0, 1, -0.45},       {0, 3, 1, -0.5},
                              {12, 0, 1.2, -0.3},  {12, -1, 1.2, -0.3},    {8, 1, 1, -0.45}};
  const RowChoice spins = *RowByLabel(2, 3, "Unpaired spins per molecule (mean over molecules)");
  const RowChoice mono = *RowByLabel(2, 3, "Monoradical MV+d");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CurveSetting setting{{200000, 2, 3}, c.regime, models::kRoomTemperature, c.axis};
    ExpectedCurve kept{setting};
    for (const ModelValues& values : path) {
      for (const double x : c.x) {
        for (const RowChoice& row : {spins, mono}) {
          ExpectedCurve fresh{setting};
          const double expected = fresh.At(row, values, x);
          EXPECT_NEAR(kept.At(row, values, x), expected, 1e-11 * (1 + std::abs(expected)))
              << "P " << values.pairing << ", J " << values.interaction << ", x " << x;
        }
      }
    }
  }
}

}  // namespace
}  // namespace mvsim::fit
