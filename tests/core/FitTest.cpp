// SPDX-License-Identifier: GPL-3.0-or-later
// The fit's model function against the theory's own rows, and the fit against synthetic titrations
// of known energies: recovery, the coverage of its standard errors, the test of the nested models,
// its refusals, its stop and its progress.
#include "core/fit/Fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/LongAction.h"
#include "core/fit/ExpectedCurve.h"
#include "core/models/ModelLaws.h"
#include "core/theory/Quantities.h"
#include "tests/core/FitData.h"

namespace mvsim::fit {
namespace {

using models::Regime;
using testing::Synthetic;
using testing::Titration;

// The lookup fails softly: an unknown label is reported with its text and a default RowChoice
// comes back, so the test runs on without reading an empty optional. A later mismatch in the same
// test may then only follow from the wrong label.
RowChoice Row(std::int32_t branches, std::int32_t units, const std::string& label) {
  const std::optional<RowChoice> row = RowByLabel(branches, units, label);
  EXPECT_TRUE(row) << label;
  return row.value_or(RowChoice{});
}

// Every row of the curve at K / N is the value `theory` gives for K, in every regime; between two K
// the straight line.
TEST(ExpectedCurveTest, EveryRowIsTheTheorysAtWholeCharges) {
  struct Case {
    const char* name;
    Regime regime;
    std::int64_t molecules;
    std::int32_t branches, units;
    double pairing, interaction;
    // Electrons in the whole sample, not per molecule: 61 on 50 molecules is x = 1.22. Each case
    // stays below its molecules x branches x units sites, so that the charge K + 1 used further
    // down exists too.
    std::int64_t reduced;
  };
  const Case cases[] = {
      {"as placed", Regime::kNone, 50, 2, 3, 7, 3, 61},
      {"within molecules", Regime::kMolecule, 40, 3, 2, 6, 0, 100},
      {"population, exact", Regime::kPopulation, 30, 2, 3, 8, 1.5, 70},
      {"population, saddle point", Regime::kPopulation, 100000, 2, 3, 6, 1.5, 330000},
      {"population, statistical", Regime::kPopulation, 60, 2, 2, 0, 0, 95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const models::MoleculeShape shape{c.branches, c.units};
    const models::ModelTheory theory{shape, models::PairingModel{c.pairing, c.interaction}, models::kRoomTemperature};
    const models::ModelLaws laws = theory.Laws(c.regime, {c.molecules, c.reduced, 0, 0});
    const std::vector<theory::QuantityRow> rows =
        theory::QuantityRows(laws.counts, laws.observables, c.branches, c.units);
    ExpectedCurve curve{{{static_cast<std::int32_t>(c.molecules), shape.branches, shape.units},
                         c.regime,
                         models::kRoomTemperature,
                         Axis::kElectrons}};
    // In order: pairing energy, interaction energy, efficiency, formal potential. The efficiency
    // of 1 makes x the electrons per molecule as they are, and the potential of 0 plays no part
    // away from an electrode.
    const ModelValues model{c.pairing, c.interaction, 1, 0};
    const double x = static_cast<double>(c.reduced) / static_cast<double>(c.molecules);
    for (const theory::QuantityRow& row : rows) {
      SCOPED_TRACE(row.label);
      const RowChoice choice{row.quantity, row.classNumber};
      // The 1 + |value| makes the tolerance absolute for rows near zero and relative for large
      // ones, which matters with rows running from fractions to counts over 100000 molecules.
      EXPECT_NEAR(curve.AtCharge(choice, model, c.reduced), row.expected, 1e-12 * (1 + std::abs(row.expected)));
      // Looser than the check at the whole charge: here K is got back from x times N in floating
      // point, and 1.22 x 50 may miss 61 by a rounding error, which puts the point a hair between
      // two charges.
      EXPECT_NEAR(curve.At(choice, model, x), row.expected, 1e-9 * (1 + std::abs(row.expected)));
      // Half an electron more in the whole sample: for K = 61 on 50 molecules the curve is asked
      // at charge 61.5 and has to give the mean of its values at 61 and 62.
      const double halfway =
          (curve.AtCharge(choice, model, c.reduced) + curve.AtCharge(choice, model, c.reduced + 1)) / 2;
      EXPECT_NEAR(curve.At(choice, model, x + 0.5 / static_cast<double>(c.molecules)), halfway, 1e-9);
    }
  }
}

// The potential sets the charge here, so the law gets 0 electrons, with -0.47 as the potential and
// -0.45 as the formal potential. The curve takes the same two numbers from different places: the
// potential as x, the formal potential as the last model value. The temperature of 310 must match
// on both sides.
TEST(ExpectedCurveTest, AtAnElectrodeEveryRowIsTheTheorysAtThatPotential) {
  const models::MoleculeShape shape{2, 3};
  const models::ModelTheory theory{shape, models::PairingModel{9, 2}, 310};
  const models::ModelLaws laws = theory.Laws(Regime::kElectrode, {100, 0, -0.47, -0.45});
  const std::vector<theory::QuantityRow> rows = theory::QuantityRows(laws.counts, laws.observables, 2, 3);
  ExpectedCurve curve{{{100, shape.branches, shape.units}, Regime::kElectrode, 310, Axis::kPotential}};
  for (const theory::QuantityRow& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_NEAR(curve.At({row.quantity, row.classNumber}, {9, 2, 1, -0.45}, -0.47), row.expected,
                1e-12 * (1 + std::abs(row.expected)));
  }
}

TEST(ExpectedCurveTest, TheEquivalentsScaleTheChargeAndTheEndsHoldIt) {
  ExpectedCurve curve{{{100, 2, 3}, Regime::kMolecule, models::kRoomTemperature, Axis::kEquivalents}};
  const RowChoice spins = Row(2, 3, "Unpaired spins per molecule (mean over molecules)");
  const ModelValues model{5, 0, 0.8, 0};
  // With an efficiency of 0.8, 2.5 equivalents put 2 electrons on each molecule, 200 on the
  // hundred. At x = 100 the product is 8000, far over the 100 x 2 x 3 = 600 sites, and the curve
  // holds its value at 600. Below zero it holds the value at no charge, where there is no unpaired
  // spin.
  EXPECT_DOUBLE_EQ(curve.At(spins, model, 2.5), curve.AtCharge(spins, model, 200));
  EXPECT_DOUBLE_EQ(curve.At(spins, model, 100), curve.AtCharge(spins, model, 600));
  EXPECT_DOUBLE_EQ(curve.At(spins, model, -1), 0);
}

TEST(ExpectedCurveTest, RefusesAnAxisThatIsNotTheRegimes) {
  // An electrode needs a potential axis, the other regimes a charge axis, and a sample needs at
  // least one molecule. The parentheses around each curve keep the commas inside its braces from
  // splitting the macro's arguments.
  EXPECT_THROW((ExpectedCurve{{{100, 2, 3}, Regime::kElectrode, 298.15, Axis::kElectrons}}), std::invalid_argument);
  EXPECT_THROW((ExpectedCurve{{{100, 2, 3}, Regime::kPopulation, 298.15, Axis::kPotential}}), std::invalid_argument);
  EXPECT_THROW((ExpectedCurve{{{0, 2, 3}, Regime::kNone, 298.15, Axis::kElectrons}}), std::invalid_argument);
  // A label has to match whole: the beginning of one finds nothing. The full label goes to a row
  // and back to the same text.
  EXPECT_EQ(RowByLabel(2, 3, "Monoradical"), std::nullopt);
  EXPECT_EQ(RowLabel(2, 3, Row(2, 3, "Monoradical MV+d")), "Monoradical MV+d");
}

// The quantity itself as the signal.
Signal Plain(const RowChoice& row) {
  // Only the quantity is set; there is no second one, which is what the refusal of a free second
  // scale further down rests on.
  Signal signal;
  signal.quantity = row;
  return signal;
}

// The reference points into the given minimum, so the fit result must outlive it. A name that was
// not fitted throws, which fails the test instead of handing back some other parameter.
const FittedParameter& Named(const FitMinimum& minimum, const std::string& name) {
  for (const FittedParameter& p : minimum.parameters) {
    if (p.name == name) return p;
  }
  throw std::out_of_range(name);
}

// Two titrations of one sample across the population, the spins and the pairs per molecule against
// equivalents: P, J and the efficiency come back within two standard errors.
TEST(FitTest, RecoversPairingInteractionAndEfficiency) {
  const models::MoleculeShape shape{2, 2};
  const CurveSetting setting{
      {20, shape.branches, shape.units}, Regime::kPopulation, models::kRoomTemperature, Axis::kEquivalents};
  const ModelValues truth{6, 1.5, 0.8, 0};
  ExpectedCurve curve{setting};
  const RowChoice spins = Row(2, 2, "Unpaired spins per molecule (mean over molecules)");
  const RowChoice empty = Row(2, 2, "PtCl2bpy-(MV2+)4(MV+d)0");
  const Synthetic plan{0, 5, 41, 0.004, 0.005, true};
  FitProblem problem;
  problem.setting = setting;
  // The start lies away from the truth in all three free parameters: P 2 against 6, J 0 against
  // 1.5, efficiency 1 against 0.8. Starting at the truth would let a fit that never moves pass.
  problem.model = {2, 0, 1, 0};
  // The two datasets use different seeds, 1 and 2, so their noise is independent. Both carry u,
  // which the fit demands of all datasets or of none.
  problem.datasets = {{Titration(curve, spins, truth, plan, 1), Plain(spins)},
                      {Titration(curve, empty, truth, {0, 5, 41, 0.2, 0.01, true}, 2), Plain(empty)}};
  problem.free = {Parameter::kPairingEnergy, Parameter::kInteractionEnergy, Parameter::kEfficiency};
  problem.testPairing = false;
  const FitResult result = FitData(problem);
  ASSERT_TRUE(result.best.converged);
  // With u given in the data the standard errors come from it directly and are not rescaled by the
  // scatter of the points.
  EXPECT_FALSE(result.errorsScaled);
  EXPECT_EQ(result.best.points, 82u);
  // Two datasets of 41 points are 82, less the three free parameters.
  EXPECT_EQ(result.best.degreesOfFreedom, 79u);
  for (const auto& [name, value] : {std::pair{"pairing_energy", truth.pairing},
                                    {"interaction_energy", truth.interaction},
                                    {"efficiency", truth.efficiency}}) {
    SCOPED_TRACE(name);
    const FittedParameter& p = Named(result.best, name);
    EXPECT_GT(p.standardError, 0);
    // Without this bound the next check could pass on a huge error alone. For P = 6 the error has
    // to stay below 1.2.
    EXPECT_LT(p.standardError, 0.2 * std::abs(value));
    EXPECT_LT(std::abs(p.value - value), 2 * p.standardError);
  }
  // The chi-square of a right model is about its degrees of freedom.
  EXPECT_NEAR(result.best.reducedChiSquare, 1, 0.5);
  // The correlations are one flat p x p array, row after row: with three parameters the diagonal
  // is at 0, 4 and 8. The 1e-12 leaves room for rounding in the others.
  const std::size_t p = result.best.parameters.size();
  for (std::size_t i = 0; i < p; ++i) {
    EXPECT_DOUBLE_EQ(result.best.correlation[i * p + i], 1);
    for (std::size_t j = 0; j < p; ++j) EXPECT_LE(std::abs(result.best.correlation[i * p + j]), 1 + 1e-12);
  }
  ASSERT_EQ(result.best.residuals.size(), 2u);
  // Residuals are measured minus fitted in the units of y, not divided by u, and are indexed by
  // dataset, then by point.
  EXPECT_DOUBLE_EQ(result.best.residuals[0][5], problem.datasets[0].data.y[5] - result.best.fitted[0][5]);
}

// A signal of two quantities with its own scale, second scale and offset, without u: the linear
// coefficients come back, and the errors are scaled by the reduced chi-square.
TEST(FitTest, RecoversTheCoefficientsOfASignalOfTwoQuantities) {
  const CurveSetting setting{{500, 3, 2}, Regime::kMolecule, models::kRoomTemperature, Axis::kElectrons};
  ExpectedCurve curve{setting};
  const RowChoice mono = Row(3, 2, "Monoradical MV+d");
  const RowChoice di = Row(3, 2, "Diradical (MV+d)2 / 2");
  const ModelValues truth{4, 0, 1, 0};
  // No noise is drawn into this part: both sigmas are 0. The scale of 0.02 and the offset of 0.05
  // belong to the first quantity's call, and the second adds no offset, so that 0.05 is counted
  // once.
  MeasuredData data = Titration(curve, mono, truth, {0, 6, 31, 0, 0, false}, 3, 0.02, 0.05);
  const std::vector<double> second = SignalAt(curve, {di, std::nullopt, 0.01, 0, 0}, truth, data.x);
  random::PhiloxStream stream{{4, 32, 0, 0}};
  // The noise goes on the finished sum, once per point, from a stream with another seed than the
  // titration's.
  for (std::size_t i = 0; i < data.Size(); ++i) data.y[i] += second[i] + 0.003 * testing::Normal(stream);
  FitProblem problem;
  problem.setting = setting;
  // The energies are held at their true values, as only the three linear coefficients are free.
  problem.model = {4, 0, 1, 0};
  problem.datasets = {{data, {mono, di, 1, 0, 0}}};
  problem.free = {Parameter::kScale, Parameter::kSecondScale, Parameter::kOffset};
  const FitResult result = FitData(problem);
  EXPECT_TRUE(result.errorsScaled);
  // The nested test compares fits with and without P, so it is left out where P is not free.
  EXPECT_FALSE(result.pairingTest);
  for (const auto& [name, value] : {std::pair{"scale", 0.02}, {"second_scale", 0.01}, {"offset", 0.05}}) {
    SCOPED_TRACE(name);
    const FittedParameter& p = Named(result.best, name);
    EXPECT_LT(std::abs(p.value - value), 3 * p.standardError);
  }
}

// Over 200 seeded titrations the 1-sigma interval of P holds the true P in about 68 % of them.
TEST(FitTest, OneSigmaIntervalsHoldTheTrueValueAboutTwoThirdsOfTheTime) {
  const CurveSetting setting{{100, 2, 2}, Regime::kMolecule, models::kRoomTemperature, Axis::kEquivalents};
  ExpectedCurve curve{setting};
  const RowChoice spins = Row(2, 2, "Unpaired spins per molecule (mean over molecules)");
  const ModelValues truth{5, 0, 0.9, 0};
  int pairingHeld = 0, efficiencyHeld = 0;
  constexpr int kDatasets = 200;
  for (int seed = 0; seed < kDatasets; ++seed) {
    FitProblem problem;
    problem.setting = setting;
    problem.model = {3, 0, 1, 0};
    // Each dataset has its own seed, 1000 to 1199. At the true efficiency the last point is 4.2 x
    // 0.9 = 3.78 electrons per molecule, still below the 4 sites, so the true curve is nowhere
    // held at its end.
    problem.datasets = {{Titration(curve, spins, truth, {0.2, 4.2, 21, 0.02, 0, true}, 1000 + seed), Plain(spins)}};
    problem.free = {Parameter::kPairingEnergy, Parameter::kEfficiency};
    problem.testPairing = false;
    const FitResult result = FitData(problem);
    const FittedParameter& p = Named(result.best, "pairing_energy");
    const FittedParameter& e = Named(result.best, "efficiency");
    pairingHeld += std::abs(p.value - truth.pairing) <= p.standardError;
    efficiencyHeld += std::abs(e.value - truth.efficiency) <= e.standardError;
  }
  // Of 200 intervals about 137 should hold the truth, with a standard deviation near 6.6; 120 to
  // 152 is roughly 2.5 of those either way. The seeds are fixed, so the counts repeat from run to
  // run. Too few means errors reported too small, too many means too large.
  EXPECT_GE(pairingHeld, 120);
  EXPECT_LE(pairingHeld, 152);
  EXPECT_GE(efficiencyHeld, 120);
  EXPECT_LE(efficiencyHeld, 152);
}

// The nested test: statistical data need no pairing; 5 kJ/mol in a 41-point titration with 1 % noise
// is found.
TEST(FitTest, TheNestedTestFindsPairingOnlyWhereThereIsSome) {
  const CurveSetting setting{{1000, 2, 3}, Regime::kMolecule, models::kRoomTemperature, Axis::kElectrons};
  ExpectedCurve curve{setting};
  const RowChoice spins = Row(2, 3, "Unpaired spins per molecule (mean over molecules)");
  struct Case {
    double pairing;
    std::uint64_t seed;
    bool warranted;
  };
  for (const Case c : {Case{0, 11, false}, Case{0, 12, false}, Case{5, 13, true}, Case{5, 14, true}}) {
    SCOPED_TRACE("P = " + std::to_string(c.pairing) + ", seed " + std::to_string(c.seed));
    FitProblem problem;
    problem.setting = setting;
    problem.model = {0, 0, 1, 0};
    // The noise is purely relative, so u is 1 % of the value. At x = 0 there are no spins and u
    // would be 0, which cannot weigh a point; the titration therefore begins at 0.15.
    problem.datasets = {
        {Titration(curve, spins, {c.pairing, 0, 1, 0}, {0.15, 6, 41, 0, 0.01, true}, c.seed), Plain(spins)}};
    problem.free = {Parameter::kPairingEnergy};
    const FitResult result = FitData(problem);
    ASSERT_TRUE(result.pairingTest);
    EXPECT_EQ(result.pairingTest->pairingWarranted, c.warranted);
    EXPECT_EQ(result.pairingTest->verdict, c.warranted ? "pairing warranted" : "no pairing needed");
    // P is the only free parameter, so the model without it fits nothing and keeps all 41 points
    // as degrees of freedom.
    EXPECT_EQ(result.pairingTest->degreesOfFreedomWithout, 41u);
    // The lower AIC is the better model, and it has to side with the verdict in each case.
    EXPECT_EQ(result.pairingTest->aicWith < result.pairingTest->aicWithout, c.warranted);
  }
}

TEST(FitTest, RefusesWhatCannotBeFitted) {
  const RowChoice spins = Row(2, 3, "Unpaired spins per molecule (mean over molecules)");
  // Three points without u; the set below has the same points with u, so that the two together
  // make the mixed case.
  const MeasuredData data{{0, 1, 2}, {0, 0.5, 0.4}, {}};
  const MeasuredData weighted{{0, 1, 2}, {0, 0.5, 0.4}, {0.1, 0.1, 0.1}};
  struct Case {
    const char* name;
    Regime regime;
    Axis axis;
    std::vector<Parameter> free;
    std::vector<MeasuredData> datasets;
  };
  // The free parameters must mean something in the regime and on the axis: P needs pairing, J the
  // population, the efficiency an axis of equivalents, E0 an electrode. In the last case all four
  // do, and only their number is wrong: four against three points.
  const Case cases[] = {
      {"no free parameter", Regime::kMolecule, Axis::kElectrons, {}, {data}},
      {"no dataset", Regime::kMolecule, Axis::kElectrons, {Parameter::kPairingEnergy}, {}},
      {"P as placed", Regime::kNone, Axis::kElectrons, {Parameter::kPairingEnergy}, {data}},
      {"J within molecules", Regime::kMolecule, Axis::kElectrons, {Parameter::kInteractionEnergy}, {data}},
      {"efficiency on electrons", Regime::kMolecule, Axis::kElectrons, {Parameter::kEfficiency}, {data}},
      {"E0 away from an electrode", Regime::kMolecule, Axis::kElectrons, {Parameter::kFormalPotential}, {data}},
      {"second scale without a second quantity",
       Regime::kMolecule,
       Axis::kElectrons,
       {Parameter::kSecondScale},
       {data}},
      {"u in one dataset only", Regime::kMolecule, Axis::kElectrons, {Parameter::kPairingEnergy}, {data, weighted}},
      {"more parameters than points",
       Regime::kPopulation,
       Axis::kEquivalents,
       {Parameter::kPairingEnergy, Parameter::kInteractionEnergy, Parameter::kEfficiency, Parameter::kScale},
       {data}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitProblem problem;
    problem.setting = {{100, 2, 3}, c.regime, models::kRoomTemperature, c.axis};
    for (const MeasuredData& d : c.datasets) problem.datasets.push_back({d, Plain(spins)});
    problem.free = c.free;
    EXPECT_THROW(FitData(problem), std::invalid_argument);
  }
}

TEST(FitTest, ReportsProgressAndStopsWhenAsked) {
  const CurveSetting setting{{100, 2, 2}, Regime::kMolecule, models::kRoomTemperature, Axis::kEquivalents};
  ExpectedCurve curve{setting};
  const RowChoice spins = Row(2, 2, "Unpaired spins per molecule (mean over molecules)");
  FitProblem problem;
  problem.setting = setting;
  problem.datasets = {{Titration(curve, spins, {5, 0, 0.9, 0}, {0.2, 4.2, 21, 0.02, 0, true}, 7), Plain(spins)}};
  problem.free = {Parameter::kPairingEnergy, Parameter::kEfficiency};
  // Each solve as it ends: run k of all once k are done, with no placement.
  struct Recorder : ActionMonitor {
    // The ASSERT inside returns from this function on failure, which the macro allows only where
    // the return type is void.
    void Report(const ActionProgress& progress) override {
      ASSERT_EQ(progress.running.size(), 1u);
      EXPECT_EQ(progress.running.front().placed, -1);
      seen.emplace_back(progress.running.front().run, progress.running.front().runs);
    }
    // While stopAfter is 0 the question is not even counted, so the first fit leaves asked at 0.
    // With stopAfter = 3 the first three answers are no and the fourth is yes.
    bool StopRequested() override { return stopAfter > 0 && ++asked > stopAfter; }
    std::vector<std::pair<int, int>> seen;
    int stopAfter{0};
    int asked{0};
  } monitor;
  const FitResult result = FitData(problem, monitor);
  // Five starts with P and the efficiency free, three more without P for the nested test.
  EXPECT_EQ(result.starts, 5u);
  // The size is asserted first, as the loop compares pair by pair: (1, 8), (2, 8) up to (8, 8).
  // Both the fit and the nested test count towards one total of 8, in order.
  ASSERT_EQ(monitor.seen.size(), 8u);
  for (std::size_t i = 0; i < monitor.seen.size(); ++i) {
    EXPECT_EQ(monitor.seen[i], std::make_pair(static_cast<int>(i) + 1, 8));
  }

  // The same monitor serves again; its list still holds the first fit's eight entries and is not
  // looked at any more.
  monitor.stopAfter = 3;
  EXPECT_THROW(FitData(problem, monitor), ActionCancelled);
  EXPECT_EQ(monitor.asked, 4);  // the yes is remembered: asked no more once it came
}

}  // namespace
}  // namespace mvsim::fit
