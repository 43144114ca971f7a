// SPDX-License-Identifier: GPL-3.0-or-later
// The project file: a project written and read back is the same project, number for number, and the
// same bytes when written again; a table of damaged and unknown files, each refused with its message.
#include "files/ProjectFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include <stdlib.h>

#include "FileTestSupport.h"
#include "files/FileSystem.h"

namespace mvsim::files {
namespace {

using theory::Quantity;

// Doubles that a writer of too few digits, or of a decimal text of its own, would not give back.
const std::vector<double> kAwkward = {
    0.1, 1.0 / 3, 2.0 / 3 * 1e-7, 5e-324, 1.7976931348623157e308, 123456789.125, -0.30000000000000004};

// The one argument moves the pairing energy, in the parameter and in the model alike, and leaves
// the rest as it is. Sample() takes shifts of 0 and 1e-9 for the best minimum and the other one,
// so the two differ by one digit late in the number (5.012345678901234 and 5.012345679901234), and
// a mix-up or a text cut to nine digits shows.
fit::FitMinimum Minimum(double shift) {
  fit::FitMinimum minimum;
  // The first parameter belongs to no dataset and the second to dataset 0, so both states of the
  // optional index go through the file. The second has a standard error that is not a number,
  // which JSON has no numeral for.
  minimum.parameters = {
      {fit::Parameter::kPairingEnergy, std::nullopt, "pairing_energy", 5.012345678901234 + shift, 0.1 / 3},
      {fit::Parameter::kScale, 0, "scale", 1.0 / 7, std::numeric_limits<double>::quiet_NaN()}};
  // Two parameters give a 2 x 2 matrix kept as four values: ones on the diagonal and the same
  // coefficient on both sides of it.
  minimum.correlation = {1, -0.2857142857142857, -0.2857142857142857, 1};
  minimum.model = {5.012345678901234 + shift, 0, 1, 0};
  // One signal for the one dataset of Sample(). Its scale repeats the 1.0 / 7 of the scale
  // parameter above, and the optional second quantity is left unset.
  minimum.datasetSignals = {fit::Signal{{Quantity::kSitesByKind, 1}, std::nullopt, 1.0 / 7, 0, 1e-17}};
  minimum.chiSquare = 17.123456789012345;
  minimum.reducedChiSquare = 17.123456789012345 / 17;
  // These agree with Sample(): three points less the two parameters above leave one degree of
  // freedom.
  minimum.points = 3;
  minimum.degreesOfFreedom = 1;
  // One inner list for each dataset and in it one value for each point, here 1 x 3. The reader
  // refuses a result whose fitted values or residuals do not match the points, so a change to the
  // points of Sample() needs the same change here and in the residuals.
  minimum.fitted = {{0.1, 0.2, 0.30000000000000004}};
  minimum.residuals = {{1e-300, -2.5e-10, 0}};
  minimum.converged = true;
  return minimum;
}

// The tests below start from this project, and the table of refused files edits its text by
// searching for exact pieces such as "steps": 21. A value changed here can therefore make
// Replaced() throw or change an expected message.
Project Sample() {
  Project project;
  // In order: 1000 molecules of 2 branches with 2 units each, the range from "0" to "4", 21 steps
  // and 0 samples, which means the theory only. The upper end is the highest one allowed, V x B =
  // 2 x 2 = 4; the table below has 4.5 refused.
  project.titration = {{1000, 2, 2}, "0", "4", 21, 0};
  project.model.regime = models::Regime::kMolecule;
  // The model's numbers are texts, kept as they were typed. A JSON number in the place of one is
  // refused, as the table's row for T shows.
  project.model.pairing = "5";
  project.model.interaction = "0";
  project.model.temperature = "298.15";
  project.view = {Quantity::kSitesByKind, 1};
  ProjectDataset dataset;
  dataset.path = "/data/titrations/epr.csv";
  // The x values must differ from each other and the uncertainties must be above 0, or the reader
  // refuses the dataset. The three lists need the same length.
  dataset.data.x = {0.1, 1.0 / 3, 2};
  dataset.data.y = kAwkward;
  // Seven awkward values are cut to the first three, 0.1, 1/3 and 2/3 * 1e-7, to give one y for
  // each x.
  dataset.data.y.resize(3);
  dataset.data.uncertainty = {0.5, 0.25, 1.0 / 3};
  project.datasets.push_back(dataset);
  ProjectFit fit;
  // The order matters to the table below: the offset is the sixth entry, so its message speaks of
  // fit.parameters[5], and the pairing energy is the first free one, so replacing the first
  // "free": true damages fit.parameters[0].
  fit.parameters = {{fit::Parameter::kPairingEnergy, true, 0}, {fit::Parameter::kInteractionEnergy, false, 0},
                    {fit::Parameter::kEfficiency, false, 1},   {fit::Parameter::kFormalPotential, false, 0},
                    {fit::Parameter::kScale, true, 1},         {fit::Parameter::kOffset, false, -0.125}};
  fit.result.best = Minimum(0);
  fit.result.others = {Minimum(1e-9)};
  fit.result.errorsScaled = false;
  fit.result.pairingTest =
      fit::PairingTest{57075.1, 2, 40643.3, 8.93885e-62, 57075, 58.1164, 57075.5, 59.83, true, "pairing warranted"};
  fit.result.starts = 3;
  // The curve is not tied to the data points: it has all seven awkward values while the dataset
  // has three points. The smallest and the largest finite double go through the file here.
  fit.curveX = kAwkward;
  fit.curveY = kAwkward;
  project.fit = fit;
  return project;
}

// Equality of numbers would be the wrong test here: 0.0 == -0.0 holds although the sign was lost,
// and NaN == NaN fails although nothing was. So the bit patterns are compared, and two NaNs count
// as the same whatever their bits, since the file's null cannot carry them.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  // The lengths come first because the loop indexes both vectors by the length of the first.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]) &&
        !(std::isnan(a[i]) && std::isnan(b[i]))) {
      return false;
    }
  }
  return true;
}

// Compares a minimum field by field. The doubles go through SameBits() in small temporary vectors,
// since EXPECT_EQ would fail on the standard error that is NaN on both sides.
void ExpectSameMinimum(const fit::FitMinimum& read, const fit::FitMinimum& written) {
  // A failed ASSERT leaves this function but not the test that called it. It has to stand before
  // the loop, which indexes both lists by the size of the first.
  ASSERT_EQ(read.parameters.size(), written.parameters.size());
  for (std::size_t i = 0; i < read.parameters.size(); ++i) {
    EXPECT_EQ(read.parameters[i].parameter, written.parameters[i].parameter);
    EXPECT_EQ(read.parameters[i].dataset, written.parameters[i].dataset);
    EXPECT_EQ(read.parameters[i].name, written.parameters[i].name);
    EXPECT_TRUE(SameBits({read.parameters[i].value, read.parameters[i].standardError},
                         {written.parameters[i].value, written.parameters[i].standardError}));
  }
  EXPECT_TRUE(SameBits(read.correlation, written.correlation));
  EXPECT_TRUE(SameBits(
      {read.model.pairing, read.model.interaction, read.model.efficiency, read.model.formalPotential},
      {written.model.pairing, written.model.interaction, written.model.efficiency, written.model.formalPotential}));
  // Equal sizes are enough for the [0] below because Minimum() puts in exactly one signal; a
  // minimum without signals must not be passed to this function.
  ASSERT_EQ(read.datasetSignals.size(), written.datasetSignals.size());
  EXPECT_EQ(read.datasetSignals[0].quantity, written.datasetSignals[0].quantity);
  EXPECT_EQ(read.datasetSignals[0].secondQuantity, written.datasetSignals[0].secondQuantity);
  EXPECT_TRUE(SameBits({read.datasetSignals[0].scale, read.datasetSignals[0].offset},
                       {written.datasetSignals[0].scale, written.datasetSignals[0].offset}));
  EXPECT_TRUE(SameBits({read.chiSquare, read.reducedChiSquare}, {written.chiSquare, written.reducedChiSquare}));
  EXPECT_EQ(read.points, written.points);
  EXPECT_EQ(read.degreesOfFreedom, written.degreesOfFreedom);
  // at(0) throws if the list came back empty, which fails the test instead of reading past the
  // end. One dataset is compared, as the sample has one.
  EXPECT_TRUE(SameBits(read.fitted.at(0), written.fitted.at(0)));
  EXPECT_TRUE(SameBits(read.residuals.at(0), written.residuals.at(0)));
  EXPECT_EQ(read.converged, written.converged);
}

TEST(ProjectFileTest, AProjectReadsBackNumberForNumberAndWritesTheSameBytes) {
  const Project written = Sample();
  // The same folder goes to the writer and to the reader. The data's path is written relative to
  // it and joined to it again, so with two different folders the path comparison below would fail.
  const std::string text = ProjectText(written, "/data");
  const Project read = ReadProject(text, "p.json", "/data");
  EXPECT_EQ(read.titration, written.titration);
  EXPECT_EQ(read.model, written.model);
  EXPECT_EQ(read.view, written.view);
  ASSERT_EQ(read.datasets.size(), 1U);
  EXPECT_EQ(read.datasets[0].path, written.datasets[0].path);
  EXPECT_TRUE(SameBits(read.datasets[0].data.x, written.datasets[0].data.x));
  EXPECT_TRUE(SameBits(read.datasets[0].data.y, written.datasets[0].data.y));
  EXPECT_TRUE(SameBits(read.datasets[0].data.uncertainty, written.datasets[0].data.uncertainty));
  // The fit is optional, and so is its pairing test further down. Each is asserted before it is
  // dereferenced, so a missing one ends the test with a message.
  ASSERT_TRUE(read.fit.has_value());
  EXPECT_EQ(read.fit->parameters, written.fit->parameters);
  ExpectSameMinimum(read.fit->result.best, written.fit->result.best);
  ASSERT_EQ(read.fit->result.others.size(), 1U);
  ExpectSameMinimum(read.fit->result.others[0], written.fit->result.others[0]);
  EXPECT_EQ(read.fit->result.errorsScaled, written.fit->result.errorsScaled);
  ASSERT_TRUE(read.fit->result.pairingTest.has_value());
  EXPECT_EQ(read.fit->result.pairingTest->verdict, "pairing warranted");
  // The p-value and the BIC stand here as literals and must follow the pairing test in Sample() if
  // that changes. 8.93885e-62 would come back as 0 from a text with a fixed number of decimals.
  EXPECT_TRUE(
      SameBits({read.fit->result.pairingTest->pValue, read.fit->result.pairingTest->bicWith}, {8.93885e-62, 59.83}));
  EXPECT_EQ(read.fit->result.starts, 3U);
  EXPECT_TRUE(SameBits(read.fit->curveX, kAwkward));
  EXPECT_TRUE(SameBits(read.fit->curveY, kAwkward));
  // Written again, byte for byte the same.
  EXPECT_EQ(ProjectText(read, "/data"), text);
}

TEST(ProjectFileTest, WritesTheFormatVersionAndTheTextsAsTyped) {
  Project project = Sample();
  // Both texts would change if they passed through a double: "0.50" would come back as 0.5 and
  // "3.0E0" as 3. The range check still has to read them as numbers, and 3 is within 0 to 4.
  project.titration.from = "0.50";
  project.titration.to = "3.0E0";
  const std::string text = ProjectText(project, "/data");
  // rfind() with position 0 can match at the very start alone, so this asks whether the text
  // begins with these lines. The format and the version must stay first and in this layout.
  EXPECT_EQ(text.rfind("{\n  \"format\": \"mvsim-project\",\n  \"version\": 1,\n", 0), 0U) << text;
  EXPECT_NE(text.find("\"from\": \"0.50\""), std::string::npos);
  EXPECT_NE(text.find("\"to\": \"3.0E0\""), std::string::npos);
  EXPECT_EQ(ReadProject(text, "p.json", "/data").titration.to, "3.0E0");
  // A standard error that is not a number is written as null and read back as one.
  EXPECT_NE(text.find("\"standard_error\": null"), std::string::npos);
  // Index 1 is the scale parameter, the one that Minimum() gives a NaN for its standard error.
  EXPECT_TRUE(std::isnan(ReadProject(text, "p.json", "/data").fit->result.best.parameters[1].standardError));
}

// The data's file is named relative to the project where it can be, so that both move together; the
// points are what is read back, whether the file is still there or not.
TEST(ProjectFileTest, NamesTheDataRelativeToTheProject) {
  // One row is a data path, the project's folder, the path expected in the text and the path
  // expected after reading. In the last row nothing is shared but the root, so the way goes two
  // folders up from /elsewhere/p and then down into /data.
  struct Case {
    const char* path;
    const char* folder;
    const char* written;
    const char* readBack;
  };
  const Case cases[] = {
      {"/data/titrations/epr.csv", "/data", "titrations/epr.csv", "/data/titrations/epr.csv"},
      {"/data/epr.csv", "/data/projects", "../epr.csv", "/data/epr.csv"},
      {"/data/epr.csv", "/elsewhere/p", "../../data/epr.csv", "/data/epr.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Project project = Sample();
    project.datasets[0].path = c.path;
    const std::string text = ProjectText(project, c.folder);
    EXPECT_NE(text.find(std::string{"\"path\": \""} + c.written + "\""), std::string::npos) << text;
    EXPECT_EQ(ReadProject(text, "p.json", c.folder).datasets[0].path, c.readBack);
  }
  // Moved to another folder, it names the data there, and still has its points.
  Project project = Sample();
  // The text holds "titrations/epr.csv", relative to /data. Read as if the project lay in
  // /home/me, the same text gives /home/me/titrations/epr.csv.
  const Project moved = ReadProject(ProjectText(project, "/data"), "p.json", "/home/me");
  EXPECT_EQ(moved.datasets[0].path, "/home/me/titrations/epr.csv");
  // Plain == will do here, since the three y values hold no NaN.
  EXPECT_EQ(moved.datasets[0].data.y, project.datasets[0].data.y);
}

TEST(ProjectFileTest, WritesAndReadsAFileThroughTheReplacement) {
  // A folder of this run's own, so that runs as different users at once never meet.
  std::string pattern = (std::filesystem::temp_directory_path() / "mvsim-project-XXXXXX").string();
  // mkdtemp() makes the folder and overwrites the six X in place, so the paths below must be built
  // from the pattern after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder{pattern};
  const std::filesystem::path file = folder / "p.json";
  Project project = Sample();
  // The data file is named but not created: the project carries its points itself, and reading it
  // back below does not need the file.
  project.datasets[0].path = (folder / "epr.csv").string();
  WriteProjectFile(project, file.string());
  const std::string bytes = testing::ReadAll(file);
  EXPECT_NE(bytes.find("\"path\": \"epr.csv\""), std::string::npos);
  const Project read = ReadProjectFile(file.string());
  EXPECT_EQ(read.datasets[0].path, (folder / "epr.csv").string());
  // This second write goes over an existing file, and it must leave the same bytes as the first.
  WriteProjectFile(read, file.string());
  EXPECT_EQ(testing::ReadAll(file), bytes);
  // A file that cannot be opened is an IoError; the ProjectFileError of the table below is for a
  // text that was read and then refused.
  EXPECT_THROW(ReadProjectFile((folder / "absent.json").string()), IoError);
  std::filesystem::remove_all(folder);
}

// The sample's text with one piece replaced; the piece must be there.
std::string Replaced(const std::string& from, const std::string& to) {
  std::string text = ProjectText(Sample(), "/data");
  const std::size_t at = text.find(from);
  // Without this throw, a piece that no longer occurs would leave the sample undamaged, and its
  // row would report that a good file was read instead of saying that the search text is out of
  // date.
  if (at == std::string::npos) throw std::logic_error("no " + from + " in the sample");
  return text.replace(at, from.size(), to);
}

TEST(ProjectFileTest, RefusesDamagedAndUnknownFilesWithTheirReason) {
  struct Case {
    const char* name;
    std::string text;
    // Compared in full with what the exception says, so a reworded message in the reader has to be
    // changed here too.
    const char* message;
  };
  const Case cases[] = {
      {"empty file", "", "p.json: not an mvsim project: it is not JSON (the text breaks off or goes wrong at byte 1)"},
      {"a CSV file", "x,y\n1,2\n",
       "p.json: not an mvsim project: it is not JSON (the text breaks off or goes wrong at byte 1)"},
      {"cut short", ProjectText(Sample(), "/data").substr(0, 200),
       "p.json: not an mvsim project: it is not JSON (the text breaks off or goes wrong at byte 201)"},
      {"a JSON array", "[1, 2]", "p.json: not an mvsim project (it has no \"format\": \"mvsim-project\")"},
      {"another program's JSON", "{\"name\": \"x\"}",
       "p.json: not an mvsim project (it has no \"format\": \"mvsim-project\")"},
      {"another format", Replaced("\"mvsim-project\"", "\"mvsim-report\""),
       "p.json: not an mvsim project (it has no \"format\": \"mvsim-project\")"},
      {"a newer version", Replaced("\"version\": 1", "\"version\": 2"),
       "p.json: project version 2 is not one this mvsim reads (it reads version 1); a newer mvsim wrote it"},
      {"version 0", Replaced("\"version\": 1", "\"version\": 0"),
       "p.json: project version 0 is not one this mvsim reads (it reads version 1); it is not a valid version"},
      {"version as a text", Replaced("\"version\": 1", "\"version\": \"1\""),
       "p.json: \"version\" must be a whole number"},
      {"no version", Replaced("\"version\": 1,", ""), "p.json: \"version\" is missing"},
      {"no titration", Replaced("\"titration\"", "\"titrations\""), "p.json: \"titration\" is missing"},
      {"N as a text", Replaced("\"molecules\": 1000", "\"molecules\": \"1000\""),
       "p.json: \"titration.molecules\" must be a whole number"},
      {"N as a fraction", Replaced("\"molecules\": 1000", "\"molecules\": 1000.5"),
       "p.json: \"titration.molecules\" must be a whole number"},
      {"N too small", Replaced("\"molecules\": 1000", "\"molecules\": 99"),
       "p.json: \"titration.molecules\" is 99; it must be from 100 to 10000000"},
      {"B too large", Replaced("\"branches\": 2", "\"branches\": 13"),
       "p.json: \"titration.branches\" is 13; it must be from 1 to 12"},
      {"V huge", Replaced("\"units\": 2", "\"units\": 18446744073709551615"),
       "p.json: \"titration.units\" is 18446744073709551615; it must be from 2 to 10"},
      {"one step", Replaced("\"steps\": 21", "\"steps\": 1"),
       "p.json: \"titration.steps\" is 1; it must be from 2 to 10000"},
      {"M of 2", Replaced("\"samples\": 0", "\"samples\": 2"),
       "p.json: \"titration.samples\" is 2; the runs per point are 0 (the theory only) or 3 to 1000"},
      {"TN_Rad not a number", Replaced("\"from\": \"0\"", "\"from\": \"zero\""),
       "p.json: \"titration.from\" is \"zero\", which is not a number of electrons per molecule"},
      {"TN_Rad with a comma", Replaced("\"from\": \"0\"", "\"from\": \"0,5\""),
       "p.json: \"titration.from\" is \"0,5\", which is not a number of electrons per molecule"},
      {"TN_Rad above V x B", Replaced("\"to\": \"4\"", "\"to\": \"4.5\""),
       "p.json: \"titration.to\" is 4.5; TN_Rad must be from 0 to V x B = 4"},
      {"unknown regime", Replaced("\"molecule\"", "\"solvent\""),
       "p.json: \"model.regime\" is \"solvent\"; it must be none, molecule, population or electrode"},
      {"P out of range", Replaced("\"pairing_energy\": \"5\"", "\"pairing_energy\": \"2000\""),
       "p.json: \"model.pairing_energy\" takes a free energy in kJ/mol from -1000 to 1000, not \"2000\""},
      {"T as a number", Replaced("\"temperature\": \"298.15\"", "\"temperature\": 298.15"),
       "p.json: \"model.temperature\" must be a text"},
      {"unknown quantity",
       Replaced("\"quantity\": \"sites_by_kind\",\n    \"class\"", "\"quantity\": \"colour\",\n    \"class\""),
       "p.json: \"view.quantity\" is \"colour\", which is no quantity of this program"},
      {"class the molecule lacks", Replaced("\"class\": 1\n  }", "\"class\": 3\n  }"),
       "p.json: \"view.class\" must be from 0 to 2 for sites_by_kind of molecules of 2 x 2 units"},
      {"a class of a mean",
       Replaced("\"quantity\": \"sites_by_kind\",\n    \"class\": 1",
                "\"quantity\": \"unpaired_per_molecule\",\n    \"class\": 0"),
       "p.json: \"view.class\": unpaired_per_molecule has no classes"},
      {"no datasets", Replaced("\"datasets\"", "\"data\""), "p.json: \"datasets\" is missing"},
      {"dataset without y", Replaced("\"y\": [", "\"why\": ["), "p.json: \"datasets[0].y\" is missing"},
      {"a point as a text", Replaced("\"x\": [\n        0.1", "\"x\": [\n        \"0.1\""),
       "p.json: \"datasets[0].x[0]\" must be a number"},
      {"fewer u than points", Replaced("\"u\": [\n        0.5,", "\"u\": ["),
       "p.json: \"datasets[0].x\", \"y\" and \"u\" must have one value for each point"},
      {"a u of 0", Replaced("\"u\": [\n        0.5,", "\"u\": [\n        0,"),
       "p.json, dataset 1 (as CSV), line 2: the uncertainty u is 0; it must be above 0"},
      {"an x twice", Replaced("\"x\": [\n        0.1,", "\"x\": [\n        2,"),
       "p.json, dataset 1 (as CSV), line 4: x = 2 again (first on line 2); every x once"},
      {"unknown fit parameter", Replaced("\"name\": \"offset\"", "\"name\": \"colour\""),
       "p.json: \"fit.parameters[5].name\" is \"colour\", which is no parameter of the fit"},
      {"free as a text", Replaced("\"free\": true", "\"free\": \"yes\""),
       "p.json: \"fit.parameters[0].free\" must be true or false"},
      {"fit without a result", Replaced("\"result\"", "\"results\""), "p.json: \"fit.result\" is missing"},
      {"a residual as a text",
       Replaced("\"residuals\": [\n          [\n            1e-300",
                "\"residuals\": [\n          [\n            \"x\""),
       "p.json: \"fit.result.best.residuals[0][0]\" must be a number"},
      {"a residual too few", Replaced("[\n            1e-300,\n", "[\n"),
       "p.json: \"fit.result.best\" must have a residual and a fitted value for each point of the datasets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadProject(c.text, "p.json", "/data");
      // Reached if the damaged text was accepted. It does not end the test, so the rows that
      // follow still run; an exception of another type is not caught here and does end it.
      ADD_FAILURE() << "read";
    } catch (const ProjectFileError& e) {
      EXPECT_EQ(std::string{e.what()}, c.message);
    }
  }
}

// At an electrode the potential is the x axis: the model's potentials are kept and the TN_Rad range
// is neither written nor asked for.
TEST(ProjectFileTest, KeepsTheElectrodesPotentialsInsteadOfTheChargeRange) {
  Project project = Sample();
  project.model = {models::Regime::kElectrode, "5", "1.5", "298.15", "-0.45", "-0.2", "-0.8"};
  // With an electrode the file has no range, so what the project holds here must be what the
  // reader leaves in the two fields. The comparison of the whole titration at the end depends on
  // it.
  project.titration.from = project.titration.to = "";
  const std::string text = ProjectText(project, "/data");
  EXPECT_EQ(text.find("\"from\""), std::string::npos);
  const Project read = ReadProject(text, "p.json", "/data");
  EXPECT_EQ(read.model, project.model);
  EXPECT_EQ(read.titration, project.titration);
}

}  // namespace
}  // namespace mvsim::files
