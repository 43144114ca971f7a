// SPDX-License-Identifier: GPL-3.0-or-later
// `mvsim-batch fit` and `invert`: their tables exactly as the core's results written with six
// significant digits, the curves file, several datasets, the unreachable value and the refusals.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/fit/Fit.h"
#include "core/fit/Inversion.h"
#include "tests/cli/BatchSupport.h"
#include "tests/core/FitData.h"

namespace mvsim::fit {
namespace {

using testing::ExpectFailures;
using testing::FailureCase;
using testing::Outcome;
using testing::RunBatch;

// The same constant goes to --quantity and to RowByLabel, so the command and the in-process
// calculation pick the same row. The labels hold spaces and parentheses, so each command wraps
// them in single quotes for the shell that RunBatch uses.
constexpr const char* kSpins = "Unpaired spins per molecule (mean over molecules)";
constexpr const char* kOneSpin = "Molecules with 1 unpaired spin (% of molecules)";

// Adding the zero case turns -0.0 into 0, which would otherwise print as "-0". General format
// drops trailing zeros and moves to an exponent for large values: 0.15 gives "0.15" and 1234567
// gives "1.23457e+06". to_chars writes no terminator, so the string is built from its end pointer.
std::string Six(double value) {
  if (value == 0) value = 0;
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
  return std::string(text, end);
}

// getline removes each LF, and an LF at the end of the text yields no extra empty line, so the
// size is the true number of lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in{text};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives each test a folder of its own, so that files with the same name in different tests do not
// meet.
class FitCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char name[] = "/tmp/mvsim-fit-XXXXXX";
    // A failure here makes gtest skip the test body, so no test writes with an empty folder_.
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& content) const {
    const std::string path = folder_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before a caller starts the program that reads it.
    std::ofstream{path, std::ios::binary} << content;
    return path;
  }
  // The data as a file, every number in the shortest text that reads back to it.
  std::string Write(const std::string& name, const MeasuredData& data) const {
    // Header and rows follow the same Weighted() answer, because a row whose field count differs
    // from the header's is refused.
    std::string csv = data.Weighted() ? "x,y,u\n" : "x,y\n";
    for (std::size_t i = 0; i < data.Size(); ++i) {
      csv += Shortest(data.x[i]) + "," + Shortest(data.y[i]);
      if (data.Weighted()) csv += "," + Shortest(data.uncertainty[i]);
      csv += "\n";
    }
    return Write(name, csv);
  }
  // Without a precision argument, to_chars writes the shortest text that reads back to the same
  // double. The program therefore fits the very numbers that FitData gets in memory, and rounding
  // in the file cannot shift a digit of the table.
  static std::string Shortest(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
  }

  std::string folder_;
};

// Spins per molecule within the molecules, P = 5 kJ/mol, 1 % noise.
MeasuredData Pairing(ExpectedCurve& curve, std::uint64_t seed) {
  // The leading 5 is the pairing energy that the fit has to find again. The 41 is the number of
  // points, on which the degrees of freedom and the length of the curves file depend.
  return testing::Titration(curve, *RowByLabel(2, 3, kSpins), {5, 0, 1, 0}, {0.15, 6, 41, 0, 0.01, true}, seed);
}

TEST_F(FitCommand, PrintsTheCoresFitAsItsTable) {
  // Has to mirror the options of the command below: 10000 molecules, 2 branches, 3 units,
  // electrons on the x axis, equilibrium within the molecule. The command passes no temperature,
  // so kRoomTemperature stands for the program's default.
  const CurveSetting setting{{10000, 2, 3}, models::Regime::kMolecule, models::kRoomTemperature, Axis::kElectrons};
  ExpectedCurve curve{setting};
  const MeasuredData data = Pairing(curve, 21);
  const std::string file = Write("spins.csv", data);
  const std::string curves = folder_ + "/curves.csv";
  const Outcome outcome =
      RunBatch("fit --molecules 10000 --branches 2 --units 3 --data " + file + " --quantity '" + kSpins +
               "' --x electrons --free pairing_energy --equilibrium molecule --curves " + curves);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");

  FitProblem problem;
  problem.setting = setting;
  problem.datasets = {{data, {*RowByLabel(2, 3, kSpins), std::nullopt, 1, 0, 0}}};
  problem.free = {Parameter::kPairingEnergy};
  const FitResult result = FitData(problem);
  const FittedParameter& pairing = result.best.parameters.at(0);
  // Comparing the command with FitData would not notice an error that both share, so the fit is
  // also held to the energy that made the data, within two standard errors.
  EXPECT_LT(std::abs(pairing.value - 5), 2 * pairing.standardError);
  const PairingTest& test = result.pairingTest.value();
  // The whole output is compared, so the order of the lines and the tabs count too. One free
  // parameter on 41 points leaves 41 - 1 = 40 degrees of freedom.
  const std::string expected =
      "parameter\tvalue\tstandard_error\n"
      "pairing_energy\t" +
      Six(pairing.value) + "\t" + Six(pairing.standardError) + "\n" + "# chi_square\t" + Six(result.best.chiSquare) +
      "\n" + "# reduced_chi_square\t" + Six(result.best.reducedChiSquare) + "\n" +
      "# degrees_of_freedom\t40\n"
      "# standard_errors\tfrom the covariance as it is (the data give u)\n"
      "# model_test\tpairing warranted (F = " +
      Six(test.fStatistic) + ", p = " + Six(test.pValue) + "; AIC " + Six(test.aicWith) + " with pairing, " +
      Six(test.aicWithout) + " without; BIC " + Six(test.bicWith) + " with, " + Six(test.bicWithout) + " without)\n";
  EXPECT_EQ(outcome.out, expected);

  std::ifstream in{curves};
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<std::string> lines = Lines(text.str());
  // One header and 41 points. This is an ASSERT because the lines are indexed next.
  ASSERT_EQ(lines.size(), 42u);
  EXPECT_EQ(lines[0], "dataset,x,y,u,fitted,residual");
  // With the header at index 0, lines[3] is the third point, hence index 2 in the data. The
  // leading 1 is the dataset's number, counted from one.
  EXPECT_EQ(lines[3], "1," + Six(data.x[2]) + "," + Six(data.y[2]) + "," + Six(data.uncertainty[2]) + "," +
                          Six(result.best.fitted[0][2]) + "," + Six(result.best.residuals[0][2]));
}

// Two files, one --quantity each, with their own scales: the scales are named by the file's place.
TEST_F(FitCommand, SeveralFilesEachWithItsQuantityAndScale) {
  const CurveSetting setting{{1000, 2, 3}, models::Regime::kMolecule, models::kRoomTemperature, Axis::kElectrons};
  ExpectedCurve curve{setting};
  const std::string spins = Write("spins.csv", Pairing(curve, 22));
  const std::string one = Write("one.csv", testing::Titration(curve, *RowByLabel(2, 3, kOneSpin), {5, 0, 1, 0},
                                                              {0.15, 6, 41, 0.3, 0, true}, 23, 0.5));
  // The first --quantity belongs to the first --data and the second to the second, so swapping one
  // pair alone would fit each file to the wrong row.
  const Outcome outcome =
      RunBatch("fit --molecules 1000 --branches 2 --units 3 --data " + spins + " --data " + one + " --quantity '" +
               kSpins + "' --quantity '" + kOneSpin + "' --free pairing_energy,scale --equilibrium molecule");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> lines = Lines(outcome.out);
  ASSERT_GE(lines.size(), 4u);
  // Just the names are compared here, as the point is how one requested scale becomes one
  // parameter per file.
  EXPECT_EQ(lines[1].substr(0, lines[1].find('\t')), "pairing_energy");
  EXPECT_EQ(lines[2].substr(0, lines[2].find('\t')), "scale_1");
  EXPECT_EQ(lines[3].substr(0, lines[3].find('\t')), "scale_2");
  // Two files of 41 points less three parameters, the energy and two scales: 82 - 3 = 79.
  EXPECT_NE(outcome.out.find("# degrees_of_freedom\t79\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("# correlation\tpairing_energy\tscale_1\t"), std::string::npos);
}

TEST_F(FitCommand, InvertPrintsEveryRootWithItsInterval) {
  const Outcome outcome = RunBatch(std::string{"invert --molecules 10000 --branches 2 --units 3 --quantity '"} +
                                   kOneSpin + "' --value 18 --uncertainty 1 --equilibrium molecule --pairing-energy 4");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ExpectedCurve curve{{{10000, 2, 3}, models::Regime::kMolecule, models::kRoomTemperature, Axis::kElectrons}};
  // The 4 repeats --pairing-energy, and 18 and 1 repeat --value and --uncertainty.
  const Inversion inversion = InvertValue(curve, *RowByLabel(2, 3, kOneSpin), {4, 0, 1, 0}, 18, 1);
  // The share passes 18 at two charges, and the command has to print both in the order InvertValue
  // gives them. Without this check an empty list would reduce the expected text to its header.
  ASSERT_EQ(inversion.roots.size(), 2u);
  std::string expected = "electrons\tlow\thigh\n";
  for (const Root& root : inversion.roots) {
    expected += Six(root.electrons) + "\t" + Six(root.low) + "\t" + Six(root.high) + "\n";
  }
  EXPECT_EQ(outcome.out, expected);
}

TEST_F(FitCommand, RefusesBadDataOptionsAndUnreachableValues) {
  const std::string good = Write("good.csv", "x,y\n0,0\n1,0.5\n2,0.6\n");
  const std::string comma = Write("comma.csv", "x,y\n0,0\n1,0,5\n");
  // This prefix already holds one --quantity, so the case that adds two more gives three for its
  // two files.
  const std::string fit = "fit --molecules 1000 --branches 2 --units 3 --quantity '" + std::string{kSpins} + "' ";
  const std::string invert =
      "invert --molecules 1000 --branches 2 --units 3 --quantity '" + std::string{kOneSpin} + "' ";
  // The cases below keep pointers into these strings, so the vector must outlive them and stay
  // unchanged. They pick by index, so a new entry in the middle shifts all that follow.
  const std::vector<std::string> arguments{
      fit + "--data " + comma + " --free pairing_energy --equilibrium molecule",
      fit + "--data " + folder_ + "/missing.csv --free pairing_energy --equilibrium molecule",
      fit + "--data " + good + " --free pairing --equilibrium molecule",
      fit + "--data " + good + " --equilibrium molecule",
      fit + "--data " + good + " --free pairing_energy",
      fit + "--data " + good + " --data " + good +
          " --quantity Monoradical\\ MV+d --quantity Monoradical\\ MV+d --free pairing_energy --equilibrium molecule",
      fit + "--data " + good + " --free formal_potential --x potential",
      "fit --molecules 1000 --branches 2 --units 3 --quantity Monoradical --data " + good + " --free scale",
      invert + "--value 60",
      invert + "--value -1",
      invert + "--value 10 --equilibrium electrode",
      invert + "--value 10 --uncertainty -1",
  };
  // Status 2 marks bad options or data, and 3 a request that the model cannot meet. The maximum of
  // 50 follows from two branches: if each holds an odd number of radicals with chance p, exactly
  // one does with chance 2p(1 - p), which peaks at 1/2 for p = 1/2.
  const FailureCase cases[] = {
      {"decimal comma", arguments[0].c_str(), 2, "comma.csv, line 3: \"1,0,5\" has 3 fields where the header has 2"},
      {"missing file", arguments[1].c_str(), 2, "Cannot read file"},
      {"unknown parameter", arguments[2].c_str(), 2, "--free takes pairing_energy, interaction_energy"},
      {"no free parameter", arguments[3].c_str(), 2, "--free is missing"},
      {"pairing as placed", arguments[4].c_str(), 3, "pairing_energy cannot be free: as placed the energies play"},
      {"three quantities for two files", arguments[5].c_str(), 2, "--quantity is given once for every --data"},
      {"potential away from an electrode", arguments[6].c_str(), 2, "--x potential goes with --equilibrium electrode"},
      {"unknown label", arguments[7].c_str(), 2, "--quantity takes a row label exactly as `theory` prints it"},
      {"above the maximum", arguments[8].c_str(), 3,
       "the value 60 cannot be reached: the largest reachable value is 50, at TN_Rad"},
      {"below the minimum", arguments[9].c_str(), 3,
       "the value -1 cannot be reached: the smallest reachable value is 0"},
      {"invert at an electrode", arguments[10].c_str(), 2, "invert gives a charge"},
      {"negative uncertainty", arguments[11].c_str(), 2, "--uncertainty takes a number of 0 or more"},
  };
  ExpectFailures(cases);
}

}  // namespace
}  // namespace mvsim::fit
