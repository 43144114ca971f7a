// SPDX-License-Identifier: GPL-3.0-or-later
// `mvsim-batch theory` with an energy model: the same rows with the model's columns, the statistical
// table to the last digit under `none`, the electrode without --electrons, --potentials, and the
// refusals of values out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/BatchSupport.h"

namespace {

using mvsim::testing::ExpectFailures;
using mvsim::testing::FailureCase;
using mvsim::testing::Outcome;
using mvsim::testing::RunBatch;

// Runs `theory`, `compare` and `sweep` with the energy models and checks the printed tables by
// column, split at tabs for the first two and at commas for `sweep`. Fields are addressed by fixed
// index, so a column added or moved ahead of them shifts the checks, and the field counts asserted
// first are what reveals it. Expected values come from a plain run without a model, from closed
// formulas for independent units, or from bounds that a fixed seed has to meet. The last test
// covers refused options.
constexpr const char* kDefaults = "theory --molecules 10000 --branches 2 --units 2 --electrons 2.2";

// Empty output gives an empty vector, on which lines[0] is undefined; check the status or the size
// before indexing.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in{text};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Six columns, with a leading tab so that the text can be appended straight to a header without
// them.
constexpr const char* kModelHeader =
    "\tequilibrium\tpairing_energy_kj_per_mol\tinteraction_energy_kj_per_mol\ttemperature_kelvin\t"
    "formal_potential_volts\tpotential_volts";

TEST(ModelCommand, NoneGivesTheStatisticalRowsWithTheModelsColumns) {
  const Outcome plain = RunBatch(kDefaults);
  const Outcome none = RunBatch(std::string{kDefaults} + " --equilibrium none --temperature 300");
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(none.status, 0);
  const std::vector<std::string> before = Lines(plain.out), after = Lines(none.out);
  // The loop below indexes both tables by one counter, so differing sizes must stop the test here.
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(after[0], before[0] + kModelHeader);
  // Regime, two energies of 0 and the temperature as given; the two potentials stay empty, hence
  // the two tabs at the end.
  for (std::size_t i = 1; i < before.size(); ++i) EXPECT_EQ(after[i], before[i] + "\tnone\t0\t0\t300\t\t");
}

TEST(ModelCommand, EveryRegimePrintsTheSameRows) {
  const std::vector<std::string> plain = Lines(RunBatch(kDefaults).out);
  // The text begins with the regime's name because it is appended right after "--equilibrium ",
  // followed by that regime's own options.
  for (const char* regime : {"molecule --pairing-energy 10", "population --interaction-energy 2.5",
                             "electrode --potential -0.01 --formal-potential 0"}) {
    SCOPED_TRACE(regime);
    // At the electrode the potential sets the charge, so that command leaves out the --electrons
    // that kDefaults contains.
    const std::string arguments = std::string{regime}.starts_with("electrode")
                                      ? "theory --molecules 10000 --branches 2 --units 2 --equilibrium "
                                      : std::string{kDefaults} + " --equilibrium ";
    const Outcome outcome = RunBatch(arguments + regime);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::string> lines = Lines(outcome.out);
    ASSERT_EQ(lines.size(), plain.size());
    EXPECT_EQ(lines[0], plain[0] + kModelHeader);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      // Compares the first column alone: the labels and their order must agree, while the values
      // may change with the energies.
      EXPECT_EQ(lines[i].substr(0, lines[i].find('\t')), plain[i].substr(0, plain[i].find('\t')));
    }
  }
}

// The model's own runs beside its theory: the Philox source, the model's columns, every z modest.
TEST(ModelCommand, CompareRunsTheModelBesideItsTheory) {
  for (const char* arguments :
       {"compare --molecules 500 --branches 2 --units 3 --electrons 2 --samples 100 --seed 5 --equilibrium molecule "
        "--pairing-energy 8",
        "compare --molecules 500 --branches 2 --units 3 --samples 100 --seed 6 --equilibrium electrode "
        "--potential -0.01"}) {
    SCOPED_TRACE(arguments);
    const Outcome outcome = RunBatch(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::string> lines = Lines(outcome.out);
    // Keeps the loop below from passing over a table with no rows.
    ASSERT_GT(lines.size(), 10u);
    EXPECT_TRUE(lines[0].ends_with("unit" + std::string{kModelHeader})) << lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> fields = mvsim::testing::SplitFields(lines[i], '\t');
      // 13 columns up to "unit" and the model's six.
      ASSERT_EQ(fields.size(), 19u);
      EXPECT_EQ(fields[11], "philox");
      // Some rows have no z, and std::stod throws on an empty field.
      if (!fields[5].empty()) {
        // A normal z goes beyond 4.5 in about 7 of a million draws, so even many rows should stay
        // within it.
        EXPECT_LT(std::abs(std::stod(fields[5])), 4.5) << lines[i];
      }
    }
  }
}

constexpr const char* kChainHeader =
    "\tsampling\tautocorrelation_sweeps\tburn_in_sweeps\tspacing_sweeps\teffective_samples";

// Beyond the population's exact table its chain draws the runs, and five columns say how; where the
// table fits, the output keeps its layout.
TEST(ModelCommand, CompareDrawsALargePopulationByItsChain) {
  // Same options as the second command below except for the number of molecules: 5000 is beyond
  // the exact table, 500 fits it.
  const Outcome chain = RunBatch(
      "compare --molecules 5000 --branches 2 --units 3 --electrons 2 --samples 20 --seed 3 --equilibrium population "
      "--pairing-energy 6 --interaction-energy 1");
  ASSERT_EQ(chain.status, 0) << chain.err;
  const std::vector<std::string> lines = Lines(chain.out);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_TRUE(lines[0].ends_with(std::string{kModelHeader} + kChainHeader)) << lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = mvsim::testing::SplitFields(lines[i], '\t');
    // The 19 columns of a model's comparison and the chain's five, at 19 to 23 in the order of
    // kChainHeader.
    ASSERT_EQ(fields.size(), 24u);
    EXPECT_EQ(fields[19], "metropolis");
    EXPECT_GE(std::stod(fields[20]), 1) << lines[i];
    const long burnIn = std::stol(fields[21]);
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
    EXPECT_TRUE(burnIn >= 32 && (burnIn & (burnIn - 1)) == 0) << lines[i];  // 32 sweeps, doubled until enough
    EXPECT_GE(std::stol(fields[22]), 5) << lines[i];
    // Draws spaced far enough apart count almost in full, so the 20 samples must be worth nearly
    // 20 independent ones and not more.
    EXPECT_GT(std::stod(fields[23]), 19.99) << lines[i];
    EXPECT_LE(std::stod(fields[23]), 20) << lines[i];
    if (!fields[5].empty()) {
      EXPECT_LT(std::abs(std::stod(fields[5])), 4.5) << lines[i];
    }
  }
  const Outcome exact = RunBatch(
      "compare --molecules 500 --branches 2 --units 3 --electrons 2 --samples 20 --seed 3 --equilibrium population "
      "--pairing-energy 6 --interaction-energy 1");
  ASSERT_EQ(exact.status, 0) << exact.err;
  // "unit" directly before the model's columns at the very end shows that the chain's five are
  // absent.
  EXPECT_TRUE(Lines(exact.out)[0].ends_with("unit" + std::string{kModelHeader}));
}

// A sweep whose first point fits the exact table and whose second does not: every line carries the
// columns of the chain, "exact" and empty on the first point.
TEST(ModelCommand, SweepSaysWhichPointsTheChainDrew) {
  // At 0.01 electrons per molecule the 3000 molecules share 30 electrons; at 2 they share 6000.
  const Outcome outcome = RunBatch(
      "sweep --molecules 3000 --branches 2 --units 2 --electrons 0.01,2 --samples 5 --equilibrium population "
      "--interaction-energy 2");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> lines = Lines(outcome.out);
  EXPECT_TRUE(lines[0].ends_with(",sampling,autocorrelation_sweeps,burn_in_sweeps,spacing_sweeps,effective_samples"));
  std::int32_t exact = 0, chain = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = mvsim::testing::SplitFields(lines[i], ',');
    // The 21 columns of a sweep with a model, as the next test counts them, and the chain's five
    // from index 21 on.
    ASSERT_EQ(fields.size(), 26u);
    if (fields[0] == "0.01") {
      ++exact;
      EXPECT_EQ(fields[21], "exact");
      for (std::size_t f = 22; f < 26; ++f) EXPECT_EQ(fields[f], "");
    } else {
      ++chain;
      EXPECT_EQ(fields[21], "metropolis");
      EXPECT_NE(fields[25], "");
    }
  }
  // With the equality below, this shows that both points printed a full set of rows; equality
  // alone would accept 0 and 0.
  EXPECT_GT(exact, 5);
  EXPECT_EQ(exact, chain);
}

// At the electrode without energies every molecule holds S p electrons, p = 1 / (1 + exp(F (E - E0) / RT)).
TEST(ModelCommand, SweepOverThePotentialOfIndependentUnits) {
  // 21 steps from -0.5 V to -0.3 V, both ends included, lie 0.01 V apart.
  const Outcome outcome = RunBatch(
      "sweep --molecules 1000 --branches 2 --units 3 --samples 0 --equilibrium electrode --formal-potential -0.4 "
      "--potential-from -0.5 --potential-to -0.3 --steps 21");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> lines = Lines(outcome.out);
  ASSERT_EQ(lines.size(), 1 + 21 * 22u);  // 7 + 3 + 4 + 3 + 1 + 3 + 1 rows per point
  EXPECT_TRUE(lines[0].starts_with("electrons,potential_volts,species,"));
  // RT/F in volts, about 0.0257 at 298.15 K; the command gives no temperature, so this has to
  // match the program's default.
  const double thermal = 8.314462618 * 298.15 / 96485.33212;
  // Goes from the first row of one point to the first row of the next, 22 lines on.
  for (std::size_t i = 1; i < lines.size(); i += 22) {
    const std::vector<std::string> fields = mvsim::testing::SplitFields(lines[i], ',');
    ASSERT_EQ(fields.size(), 21u);
    const double potential = std::stod(fields[1]);
    // Subtracting the formal potential of -0.4 V gives the + 0.4. At -0.4 V p is 0.5 and the
    // molecule holds 3 of its 6 electrons; at -0.5 V p is about 0.98, or 5.88 electrons.
    const double p = 1 / (1 + std::exp((potential + 0.4) / thermal));
    EXPECT_NEAR(std::stod(fields[14]), 6 * p, 1e-12) << lines[i];
    // The size of the slope of 6 p over the potential, largest at the formal potential: 6 * 0.25 /
    // 0.0257, about 58.4 electrons per volt.
    EXPECT_NEAR(std::stod(fields[15]), 6 * p * (1 - p) / thermal, 1e-9) << lines[i];
    EXPECT_EQ(fields[16], "electrode");
  }
}

TEST(ModelCommand, PotentialsOfTwoIdenticalUnits) {
  const Outcome outcome = RunBatch("theory --branches 1 --units 2 --potentials");
  ASSERT_EQ(outcome.status, 0);
  // The values are plus and minus (RT/F) ln 2: the first electron has two equal units to choose
  // from and the second has one left. They are compared as full text, so even a last digit changed
  // by another order of operations shows.
  EXPECT_EQ(outcome.out, "k\tformal_potential_volts\n1\t0.017808738779376693\n2\t-0.017808738779376693\n");
}

TEST(ModelCommand, RefusesModelValuesOutOfRange) {
  // 1e4 reads as a number and fails on its range, while 0,1 is no number at all; both get the
  // message that states the range. A temperature of 0 is outside because its lower bound is
  // exclusive.
  constexpr FailureCase kCases[] = {
      {"unknown regime", "theory --molecules 100 --branches 2 --units 2 --electrons 1 --equilibrium gas", 2,
       "--equilibrium takes none, molecule, population or electrode, not \"gas\""},
      {"pairing beyond 1000", "theory --molecules 100 --branches 2 --units 2 --electrons 1 --pairing-energy 1e4", 2,
       "--pairing-energy takes a free energy in kJ/mol from -1000 to 1000"},
      {"temperature of 0", "theory --molecules 100 --branches 2 --units 2 --electrons 1 --temperature 0", 2,
       "--temperature takes a temperature in K above 0 up to 10000"},
      {"electrode without a potential", "theory --molecules 100 --branches 2 --units 2 --equilibrium electrode", 2,
       "--potential is missing"},
      {"a potential with a comma",
       "theory --molecules 100 --branches 2 --units 2 --equilibrium electrode --potential 0,1", 2,
       "--potential takes a potential in volts from -100 to 100"},
      {"a sweep over potential without the electrode",
       "sweep --molecules 100 --branches 2 --units 2 --samples 0 --potential-from -0.5 --potential-to -0.3 --steps 3",
       2, "a sweep over potential needs --equilibrium electrode"},
  };
  ExpectFailures(kCases);
}

}  // namespace
