// SPDX-License-Identifier: GPL-3.0-or-later
// The energy models in their limits: without energies the regimes within each molecule and across
// the population give the statistical theory; at an electrode, independent units give the binomial
// law, the classic successive formal potentials and the one-electron wave; pairing moves the second
// potential of a two-unit branch positive. And the saddle point of the population's law against its
// exact coefficients, and energies of +-100 kJ/mol on the largest molecules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "core/models/Electrode.h"
#include "core/models/ModelLaws.h"
#include "core/theory/CountLaws.h"
#include "core/theory/ObservableLaws.h"
#include "tests/core/LawRows.h"

namespace mvsim::models {
namespace {

// Lines both sides up in the order of LawRows, so index i means the same quantity in each vector
// and the "row i" of a failure message can be traced back to it: rows 0 to S are the molecules by
// k for S sites a molecule, and the three site kinds follow.
std::vector<theory::ShareLaw> Flatten(const theory::CountLaws& counts, const theory::ObservableLaws& o) {
  return testing::LawRows(counts, o);
}

// Means and sigmas within `relative`, sigmas also within `floor` absolutely.
void ExpectSameLaws(const std::vector<theory::ShareLaw>& expected, const std::vector<theory::ShareLaw>& actual,
                    long double relative, long double floor) {
  // A mismatch in length ends only this helper, before the loop could index past the shorter
  // vector; the calling test goes on with its next case.
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const long double m1 = expected[i].mean, m2 = actual[i].mean;
    // The tolerance scales with the mean itself, so a tail row is held as strictly as the peak: at
    // 1e-9, a mean of 1e-40 must agree to 1e-49.
    EXPECT_LE(std::abs(m1 - m2), relative * std::max(std::abs(m1), std::abs(m2)) + 1e-300L)
        << "mean of row " << i << ": " << static_cast<double>(m1) << " vs " << static_cast<double>(m2);
    // Sigmas are compared rather than variances. A negative variance gives NaN here, and a
    // comparison with NaN fails the expectation, so it cannot slip through. The absolute floor
    // serves rows whose sigma is no more than rounding.
    const long double s1 = std::sqrt(expected[i].variance), s2 = std::sqrt(actual[i].variance);
    EXPECT_LE(std::abs(s1 - s2), relative * std::max(s1, s2) + floor)
        << "sigma of row " << i << ": " << static_cast<double>(s1) << " vs " << static_cast<double>(s2);
  }
}

// `reduced` is K for the whole population, not per molecule, and must not exceed molecules x
// branches x units.
struct Size {
  std::int32_t molecules, branches, units;
  std::int64_t reduced;
};

// The fillings differ on purpose: 1000 x 120 sites with K = 60000 is exactly half full, 500 x 4
// with K = 999 is one short of half, and 200 x 5 with K = 3 leaves nearly every molecule empty.
constexpr Size kSizes[] = {
    {100, 3, 4, 150}, {1000, 12, 10, 60000}, {500, 2, 2, 999}, {10000000, 4, 3, 26000000}, {200, 1, 5, 3}};

TEST(ModelLimits, WithoutEnergiesEquilibriumGivesTheStatisticalTheory) {
  const PairingModel none{0, 0};
  for (const Size& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.molecules) + " x " + std::to_string(size.branches) + " x " +
                 std::to_string(size.units) + ", K = " + std::to_string(size.reduced));
    const theory::ReductionSize reduction{{size.molecules, size.branches, size.units}, size.reduced};
    const std::vector<theory::ShareLaw> statistical =
        Flatten(theory::LawsOfCounts(reduction), theory::LawsOfObservables(reduction));
    const ModelTheory model{MoleculeShape{size.branches, size.units}, none, kRoomTemperature};
    // The electrode regime is left out because its charge fluctuates about a mean, while the
    // statistical theory holds K fixed.
    for (const Regime regime : {Regime::kNone, Regime::kMolecule, Regime::kPopulation}) {
      SCOPED_TRACE(std::string{RegimeKeyword(regime)});
      const ModelLaws laws = model.Laws(regime, RunConditions{size.molecules, size.reduced, 0, 0});
      ExpectSameLaws(statistical, Flatten(laws.counts, laws.observables), 1e-9L, 1e-15L);
    }
  }
}

TEST(ModelLimits, ThePopulationsExactLawWithoutEnergiesIsHypergeometric) {
  // The canonical coefficients themselves, not the shortcut the theory takes without energies.
  const PairingModel none{0, 0};
  for (const Size& size : {Size{7, 2, 3, 17}, Size{120, 3, 2, 300}, Size{40, 12, 10, 3000}}) {
    const ModelTheory model{MoleculeShape{size.branches, size.units}, none, kRoomTemperature};
    const RadicalLaw canonical =
        CanonicalLaw(size.molecules, model.MoleculeWeights(), size.reduced, CanonicalMethod::kExact);
    // With zero energies a molecule's weight for k radicals is just C(S, k), so both calls
    // describe K radicals dropped at random on N x S sites.
    const RadicalLaw placed = PlacedLaw(size.molecules, size.branches * size.units, size.reduced);
    ASSERT_EQ(canonical.probability.size(), placed.probability.size());
    for (std::size_t k = 0; k < placed.probability.size(); ++k) {
      EXPECT_NEAR(canonical.probability[k], placed.probability[k], 1e-9L * placed.probability[k] + 1e-300L) << k;
    }
    // The excess may be zero or of either sign, so the tolerance is absolute near zero and
    // relative for large entries.
    for (std::size_t i = 0; i < placed.excess.size(); ++i) {
      EXPECT_NEAR(canonical.excess[i], placed.excess[i], 1e-9L * (1 + std::abs(placed.excess[i]))) << i;
    }
  }
}

TEST(ModelLimits, AnElectrodeGivesTheBinomialLawOfIndependentUnits) {
  const PairingModel none{0, 0};
  const MoleculeShape shape{2, 3};
  const ModelTheory model{shape, none, 310};
  for (const double potential : {-0.08, -0.01, 0.0, 0.025, 0.2}) {
    const double formal = -0.4;
    // The share of reduced units at `potential` volts from the formal potential: 1/2 at 0, and
    // about 0.952 at -0.08 V and 310 K, where RT/F is 26.7 mV. More negative means more reduced.
    const long double p = 1 / (1 + std::exp(static_cast<long double>(kFaraday) * potential / (kGasConstant * 310.0L)));
    const ModelLaws laws = model.Laws(Regime::kElectrode, RunConditions{250, 0, formal + potential, formal});
    for (std::int32_t k = 0; k <= 6; ++k) {
      long double binomial = std::pow(p, k) * std::pow(1 - p, 6 - k);
      // Multiplies in C(6, k) factor by factor; for k = 2 it is 6/1 x 5/2 = 15.
      for (std::int32_t i = 0; i < k; ++i) binomial = binomial * (6 - i) / (i + 1);
      const theory::ShareLaw& law = laws.counts.molecules[k];
      EXPECT_NEAR(law.mean, binomial, 1e-12L * binomial) << potential << " " << k;
      // Molecules at an electrode are independent, so the variance of a share is that of one
      // molecule divided by 250, with no covariance term. The sites below are independent too,
      // hence the divisor 250 x 6.
      EXPECT_NEAR(law.variance, binomial * (1 - binomial) / 250, 1e-10L * binomial / 250) << potential << " " << k;
    }
    EXPECT_NEAR(laws.counts.branchSites[0].mean, 1 - p, 1e-15L);
    EXPECT_NEAR(laws.counts.branchSites[0].variance, p * (1 - p) / (250 * 6), 1e-12L * p * (1 - p));
  }
}

TEST(ModelLimits, IdenticalUnitsGiveTheClassicFormalPotentialsAndAOneElectronWave) {
  const PairingModel none{0, 0};
  const double thermal = kGasConstant * kRoomTemperature / kFaraday;  // RT / F, volts
  for (std::int32_t units = 1; units <= 8; ++units) {
    const LogPolynomial weights = MoleculePolynomial(MoleculeShape{1, units}, none, kRoomTemperature);
    const std::vector<double> potentials = FormalPotentials(weights, -0.45, kRoomTemperature);
    ASSERT_EQ(potentials.size(), static_cast<std::size_t>(units));
    for (std::int32_t k = 1; k <= units; ++k) {
      // The logarithm's argument is C(n, k) / C(n, k - 1), the ratio of arrangements after and
      // before the k-th electron. For three units it runs 3, 1, 1/3, so the potentials fall
      // symmetrically about -0.45 V.
      EXPECT_NEAR(potentials[k - 1], -0.45 + thermal * std::log((units - k + 1.0) / k), 1e-14) << units << " " << k;
    }
    for (double e = -0.6; e <= -0.3; e += 0.0125) {
      const double p = 1 / (1 + std::exp((e + 0.45) / thermal));
      const ElectrodePoint point = ElectrodeAt(weights, e, -0.45, kRoomTemperature);
      EXPECT_NEAR(point.electrons / units, p, 1e-14) << units << " " << e;
      // The wave is the slope -d(electrons)/dE, which for independent units is p(1 - p)F/RT per
      // unit, greatest at E = -0.45 V where p = 1/2.
      EXPECT_NEAR(point.wave / units, p * (1 - p) / thermal, 1e-12 * (1 + point.wave)) << units << " " << e;
    }
  }
  // Two units: the two potentials lie (2RT/F) ln 2 = 35.6 mV apart at 298.15 K.
  const std::vector<double> two =
      FormalPotentials(MoleculePolynomial(MoleculeShape{1, 2}, none, kRoomTemperature), 0, kRoomTemperature);
  EXPECT_NEAR(two[0] - two[1], 2 * thermal * std::log(2.0), 1e-15);
  EXPECT_NEAR(two[0] - two[1], 0.0356, 0.00005);
}

TEST(ModelLimits, PairingMovesTheSecondPotentialOfATwoUnitBranchPositive) {
  const double thermal = kGasConstant * kRoomTemperature / kFaraday;
  double previous = -INFINITY;
  for (const double pairing : {0.0, 1.0, 3.0, 5.0, 10.0, 40.0}) {
    const std::vector<double> potentials = FormalPotentials(
        MoleculePolynomial(MoleculeShape{1, 2}, PairingModel{pairing, 0}, kRoomTemperature), 0, kRoomTemperature);
    EXPECT_NEAR(potentials[0], thermal * std::log(2.0), 1e-15);  // the first does not move
    // A pair exists only once both units are reduced, so P enters the second step alone, as 1000 P
    // / F volts. For P = 5 that is 51.8 - 17.8 = 34.0 mV, above the first potential's 17.8 mV; for
    // P = 3 it is only 13.3 mV.
    EXPECT_NEAR(potentials[1], -thermal * std::log(2.0) + 1000 * pairing / kFaraday, 1e-14);
    EXPECT_GT(potentials[1], previous);
    previous = potentials[1];
    // Inverted (the second reduction easier than the first) beyond P = 2 RT ln 2 = 3.44 kJ/mol.
    EXPECT_EQ(potentials[1] > potentials[0], pairing > 3.44) << pairing;
  }
}

// The saddle point of the population's law beside its exact coefficients, where both run. Its error
// falls as about 1/N^2; these bounds hold what it reaches here with a margin (docs/models.md).
TEST(ModelLimits, ThePopulationsSaddlePointAgreesWithItsExactLaw) {
  // Both bounds are relative: `meanBound` for the probabilities of k, `sigmaBound` for the sigma
  // of one share.
  struct SaddleCase {
    Size size;
    double pairing, interaction, meanBound, sigmaBound;
  };
  const SaddleCase cases[] = {
      {{300, 2, 3, 500}, 6, 1.5, 2e-5, 5e-6},
      {{2000, 3, 2, 5000}, -3, 2, 1e-7, 1e-8},
      {{100, 12, 10, 1500}, 8, 0.3, 1e-6, 1e-7},
  };
  for (const SaddleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.molecules) + " molecules");
    const ModelTheory model{MoleculeShape{c.size.branches, c.size.units}, PairingModel{c.pairing, c.interaction},
                            kRoomTemperature};
    const RadicalLaw exact =
        CanonicalLaw(c.size.molecules, model.MoleculeWeights(), c.size.reduced, CanonicalMethod::kExact);
    const RadicalLaw saddle =
        CanonicalLaw(c.size.molecules, model.MoleculeWeights(), c.size.reduced, CanonicalMethod::kSaddlePoint);
    long double worstMean = 0;
    for (std::size_t k = 0; k < exact.probability.size(); ++k) {
      // Keeps the relative error to values of k that matter and avoids dividing by a vanishing
      // probability.
      if (exact.probability[k] < 1e-6) continue;
      worstMean = std::max(worstMean, std::abs(saddle.probability[k] / exact.probability[k] - 1));
    }
    EXPECT_LT(worstMean, c.meanBound);

    // The variance of the share of molecules with the most common k, which rests on the excess.
    std::size_t mode = 0;
    // The mode is taken from the exact law and used for both, so the two variances belong to the
    // same k.
    for (std::size_t k = 0; k < exact.probability.size(); ++k) {
      if (exact.probability[k] > exact.probability[mode]) mode = k;
    }
    const auto variance = [&](const RadicalLaw& law) {
      const long double p = law.probability[mode];
      const auto n = static_cast<long double>(law.molecules);
      // `excess` is a square matrix stored by rows; entry (k, k) is the relative amount by which
      // two molecules both having k exceeds p x p. Zero would leave the independent p(1 - p) / n.
      return (p * (1 - p) + (n - 1) * p * p * law.excess[mode * law.probability.size() + mode]) / n;
    };
    EXPECT_LT(std::abs(std::sqrt(variance(saddle) / variance(exact)) - 1), c.sigmaBound);
  }
}

TEST(ModelLimits, EnergiesOfAHundredKilojoulesStayFinite) {
  for (const double pairing : {-100.0, 0.0, 100.0}) {
    for (const double interaction : {-100.0, 0.0, 100.0}) {
      // At 120 radicals there are 7140 interacting pairs, so 100 kJ/mol each puts about 288,000 in
      // the exponent, far beyond what exp can represent; the weights have to stay logarithms.
      const ModelTheory model{MoleculeShape{12, 10}, PairingModel{pairing, interaction}, kRoomTemperature};
      for (const Regime regime : {Regime::kMolecule, Regime::kPopulation, Regime::kElectrode}) {
        SCOPED_TRACE(std::to_string(pairing) + " " + std::to_string(interaction) + " " +
                     std::string{RegimeKeyword(regime)});
        const ModelLaws laws = model.Laws(regime, RunConditions{10000000, 450000000, -0.1, 0});
        long double sum = 0, electrons = 0;
        for (std::size_t k = 0; k < laws.counts.molecules.size(); ++k) {
          const theory::ShareLaw& law = laws.counts.molecules[k];
          ASSERT_TRUE(std::isfinite(law.mean) && std::isfinite(law.variance) && law.variance >= 0);
          sum += law.mean;
          electrons += law.mean * static_cast<long double>(k);
        }
        EXPECT_NEAR(sum, 1, 1e-15L);
        // K / N = 450000000 / 10000000 = 45 electrons a molecule holds only where K is fixed; at
        // the electrode the potential decides the charge.
        if (regime != Regime::kElectrode) {
          EXPECT_NEAR(electrons, 45, 1e-9L);
        }
        for (const theory::ShareLaw& law : Flatten(laws.counts, laws.observables)) {
          ASSERT_TRUE(std::isfinite(law.mean) && std::isfinite(law.variance));
        }
      }
    }
  }
}

}  // namespace
}  // namespace mvsim::models
