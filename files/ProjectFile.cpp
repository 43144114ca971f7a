// SPDX-License-Identifier: GPL-3.0-or-later
// The project file: written and read with nlohmann's JSON, every field checked as the window's own
// fields check it.
#include "files/ProjectFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "core/NumberText.h"
#include "core/ParameterLimits.h"
#include "core/models/ModelInputs.h"
#include "core/sweep/SweepPoints.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"
#include "files/MeasuredDataFile.h"

namespace mvsim::files {
namespace {

// The keys keep the order they are written in, so that the file reads as the window is laid out
// and the same project gives the same bytes.
using Json = nlohmann::ordered_json;

// ReadRow looks a written name up in this table by comparing it with theory::QuantityName of each
// entry. A quantity that is missing here can still be written by Row, but its name is then refused
// when the file is read.
constexpr theory::Quantity kEveryQuantity[] = {
    theory::Quantity::kMoleculesByRadicals, theory::Quantity::kSitesByKind,
    theory::Quantity::kBranchesByRadicals,  theory::Quantity::kMoleculesByUnpaired,
    theory::Quantity::kUnpairedPerMolecule, theory::Quantity::kMoleculesByPairs,
    theory::Quantity::kPairsPerMolecule,
};

// ---- Writing ----

// A result that is not finite (a standard error of a singular covariance) is written as null.
Json Number(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// A value that is not finite becomes null in its own place, so the array keeps its length and each
// index still means the same point. ReadFit relies on that when it compares lengths with the
// datasets.
Json Numbers(const std::vector<double>& values) {
  Json array = Json::array();
  for (const double value : values) array.push_back(Number(value));
  return array;
}

// A choice without a class gets no "class" key at all, not a null. ReadRow asks Reader::Has, which
// treats both alike, so either form reads back as no class.
Json Row(const fit::RowChoice& row) {
  Json json{{"quantity", std::string{theory::QuantityName(row.quantity)}}};
  if (row.classNumber) json["class"] = *row.classNumber;
  return json;
}

// Both quantities are nested objects made by Row. An absent second one is written as null, while
// its scale is still written, because ReadSignal requires "second_scale" in either case.
Json SignalJson(const fit::Signal& signal) {
  Json json{{"quantity", Row(signal.quantity)}};
  json["second_quantity"] = signal.secondQuantity ? Row(*signal.secondQuantity) : Json(nullptr);
  json["scale"] = Number(signal.scale);
  json["second_scale"] = Number(signal.secondScale);
  json["offset"] = Number(signal.offset);
  return json;
}

// These four keys are read back by name in ReadMinimum, so renaming one here without changing it
// there makes files with a fit unreadable.
Json ModelValuesJson(const fit::ModelValues& model) {
  return Json{{"pairing_energy", Number(model.pairing)},
              {"interaction_energy", Number(model.interaction)},
              {"efficiency", Number(model.efficiency)},
              {"formal_potential", Number(model.formalPotential)}};
}

// FitJson uses this for the best minimum and for each of the others, and ReadMinimum is its
// counterpart. "fitted" and "residuals" are arrays of arrays, one inner array for each dataset;
// flattening them would lose which points belong to which dataset.
Json MinimumJson(const fit::FitMinimum& minimum) {
  Json parameters = Json::array();
  for (const fit::FittedParameter& parameter : minimum.parameters) {
    parameters.push_back(Json{{"parameter", std::string{fit::ParameterKeyword(parameter.parameter)}},
                              {"dataset", parameter.dataset ? Json(*parameter.dataset) : Json(nullptr)},
                              {"name", parameter.name},
                              {"value", Number(parameter.value)},
                              {"standard_error", Number(parameter.standardError)}});
  }
  Json signals = Json::array();
  for (const fit::Signal& signal : minimum.datasetSignals) signals.push_back(SignalJson(signal));
  Json fitted = Json::array();
  for (const std::vector<double>& values : minimum.fitted) fitted.push_back(Numbers(values));
  Json residuals = Json::array();
  for (const std::vector<double>& values : minimum.residuals) residuals.push_back(Numbers(values));
  return Json{{"parameters", parameters},
              {"correlation", Numbers(minimum.correlation)},
              {"model", ModelValuesJson(minimum.model)},
              {"signals", signals},
              {"chi_square", Number(minimum.chiSquare)},
              {"reduced_chi_square", Number(minimum.reducedChiSquare)},
              {"points", minimum.points},
              {"degrees_of_freedom", minimum.degreesOfFreedom},
              {"fitted", fitted},
              {"residuals", residuals},
              {"converged", minimum.converged}};
}

// Statistics go through Number, so one that is not finite is stored as null and comes back as NaN
// through Reader::Result. The degrees of freedom stay a whole number, as Reader::Integer requires.
Json PairingTestJson(const fit::PairingTest& test) {
  return Json{{"chi_square_without", Number(test.chiSquareWithout)},
              {"degrees_of_freedom_without", test.degreesOfFreedomWithout},
              {"f_statistic", Number(test.fStatistic)},
              {"p_value", Number(test.pValue)},
              {"aic_without", Number(test.aicWithout)},
              {"aic_with", Number(test.aicWith)},
              {"bic_without", Number(test.bicWithout)},
              {"bic_with", Number(test.bicWith)},
              {"pairing_warranted", test.pairingWarranted},
              {"verdict", test.verdict}};
}

Json FitJson(const ProjectFit& fit) {
  Json parameters = Json::array();
  for (const ProjectFitParameter& parameter : fit.parameters) {
    parameters.push_back(Json{{"name", std::string{fit::ParameterKeyword(parameter.parameter)}},
                              {"free", parameter.free},
                              {"start", Number(parameter.start)}});
  }
  Json others = Json::array();
  for (const fit::FitMinimum& other : fit.result.others) others.push_back(MinimumJson(other));
  // A missing pairing test is written as null, which ReadFit's call of Has reads as no test.
  Json result{{"best", MinimumJson(fit.result.best)},
              {"others", others},
              {"errors_scaled", fit.result.errorsScaled},
              {"pairing_test", fit.result.pairingTest ? PairingTestJson(*fit.result.pairingTest) : Json(nullptr)},
              {"starts", fit.result.starts}};
  return Json{{"parameters", parameters},
              {"result", result},
              {"curve", Json{{"x", Numbers(fit.curveX)}, {"y", Numbers(fit.curveY)}}}};
}

// Works on the text of the paths alone and never looks at the disk. With the folder "/work/p",
// "/work/data/epr.csv" becomes "../data/epr.csv". A path that is already relative, or any path
// when the folder is empty, is returned unchanged. When no relative form exists, as between two
// Windows drives, the result of lexically_relative is empty and the full path is kept.
// generic_string writes "/" as the separator on each platform.
std::string PathAsWritten(const std::string& path, const std::string& folder) {
  const std::filesystem::path file{path};
  if (!file.is_absolute() || folder.empty()) return path;
  const std::filesystem::path relative = file.lexically_relative(std::filesystem::path{folder});
  return relative.empty() ? path : relative.generic_string();
}

// ---- Reading ----

// Reads the fields of one object, each named by its place in the file ("titration.molecules") in
// the messages.
class Reader {
 public:
  // The file name and the JSON object are held by reference, so both must outlive the reader; only
  // the place is a copy. Readers for nested objects point into the same parsed tree, which
  // ReadProject keeps as a local until it returns.
  Reader(const std::string& fileName, const Json& object, std::string place)
      : fileName_{fileName}, object_{object}, place_{std::move(place)} {}

  // Being noreturn, it lets the checks below go straight on to use the value after a failed test,
  // with no return or else.
  [[noreturn]] void Fail(const std::string& what) const { throw ProjectFileError{fileName_ + ": " + what}; }

  // The top reader has an empty place, so its keys stand alone, as in "version". Below it the
  // parts are joined by a dot, as in "fit.result.best".
  std::string Place(std::string_view key) const {
    return place_.empty() ? std::string{key} : place_ + "." + std::string{key};
  }

  // A key holding null counts as absent. This is the test for optional fields; Field and the typed
  // readers built on it are for required ones.
  bool Has(std::string_view key) const { return object_.contains(key) && !object_.at(key).is_null(); }

  // Checks presence only, so a null passes here. Text, Flag, Integer, Object and Array then refuse
  // it by its type, while Result accepts it as NaN.
  const Json& Field(std::string_view key) const {
    if (!object_.contains(key)) Fail("\"" + Place(key) + "\" is missing");
    return object_.at(key);
  }

  Reader Object(std::string_view key) const {
    const Json& value = Field(key);
    if (!value.is_object()) Fail("\"" + Place(key) + "\" must be an object");
    return Reader{fileName_, value, Place(key)};
  }

  // Hands back the bare JSON, mostly so that callers can take its size and then fetch the objects
  // one by one through Element.
  const Json& Array(std::string_view key) const {
    const Json& value = Field(key);
    if (!value.is_array()) Fail("\"" + Place(key) + "\" must be an array");
    return value;
  }

  // The index must be below the array's size, which callers ensure by looping up to
  // Array(key).size(). The place gets the index from 0, so a message about the first dataset's
  // path names "datasets[0].path".
  Reader Element(std::string_view key, std::size_t index) const {
    const Json& value = Array(key).at(index);
    const std::string place = Place(key) + "[" + std::to_string(index) + "]";
    if (!value.is_object()) Fail("\"" + place + "\" must be an object");
    return Reader{fileName_, value, place};
  }

  // Nothing is converted: a temperature written as the number 298.15 is refused, and "298.15" in
  // quotes is taken.
  std::string Text(std::string_view key) const {
    const Json& value = Field(key);
    if (!value.is_string()) Fail("\"" + Place(key) + "\" must be a text");
    return value.get<std::string>();
  }

  bool Flag(std::string_view key) const {
    const Json& value = Field(key);
    if (!value.is_boolean()) Fail("\"" + Place(key) + "\" must be true or false");
    return value.get<bool>();
  }

  // Only a JSON integer passes, so 41 is read but 41.0 is refused. Both limits are included.
  // Callers cast the result to a narrower type, which is sound only while the limits they pass fit
  // that type; highest must also be at least 0 and below the largest std::int64_t, because of the
  // cast and the + 1 below.
  std::int64_t Integer(std::string_view key, std::int64_t lowest, std::int64_t highest) const {
    const Json& value = Field(key);
    if (!value.is_number_integer()) Fail("\"" + Place(key) + "\" must be a whole number");
    // The parser stores whole numbers that are not negative as unsigned 64-bit values, and the
    // largest of these would turn negative in a signed one. Anything above the limit is therefore
    // replaced by highest + 1, which the range test refuses. With a limit of 1048576,
    // 18446744073709551615 becomes 1048577 instead of -1, and the message still shows the number
    // as written, through dump.
    const std::int64_t read =
        value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(highest)
            ? highest + 1
            : value.get<std::int64_t>();
    if (read < lowest || read > highest) {
      Fail("\"" + Place(key) + "\" is " + value.dump() + "; it must be from " + std::to_string(lowest) + " to " +
           std::to_string(highest));
    }
    return read;
  }

  // A number of a result: null stands for one that was not finite.
  double Result(std::string_view key) const { return ResultOf(Field(key), Place(key)); }

  // The reverse of Number. Infinities were written as null too, so they come back as NaN and not
  // as infinities.
  double ResultOf(const Json& value, const std::string& place) const {
    if (value.is_null()) return std::numeric_limits<double>::quiet_NaN();
    if (!value.is_number()) Fail("\"" + place + "\" must be a number");
    return value.get<double>();
  }

  std::vector<double> Results(std::string_view key) const { return ResultsOf(Array(key), Place(key)); }

  // Tests for an array itself because ReadPerDataset passes inner elements that nothing has
  // checked yet. The place is handed in, so that a message can name a nested element such as
  // "fit.result.best.fitted[1][3]".
  std::vector<double> ResultsOf(const Json& array, const std::string& place) const {
    if (!array.is_array()) Fail("\"" + place + "\" must be an array");
    std::vector<double> values;
    for (std::size_t i = 0; i < array.size(); ++i)
      values.push_back(ResultOf(array[i], place + "[" + std::to_string(i) + "]"));
    return values;
  }

  // Finite numbers only: the points of a dataset, a start value.
  std::vector<double> FiniteNumbers(std::string_view key) const {
    // Unlike Results, a null is refused here: a point of a dataset cannot lack its coordinate.
    const Json& array = Array(key);
    std::vector<double> values;
    for (std::size_t i = 0; i < array.size(); ++i) {
      if (!array[i].is_number()) Fail("\"" + Place(key) + "[" + std::to_string(i) + "]\" must be a number");
      values.push_back(array[i].get<double>());
    }
    return values;
  }

  const std::string& FileName() const { return fileName_; }

 private:
  const std::string& fileName_;
  const Json& object_;
  std::string place_;
};

// A TN_Rad text as the titration's "from" and "to" fields take it: a number written with "." from 0
// to V x B.
void CheckElectrons(const Reader& reader, std::string_view key, const std::string& text, std::int32_t sites) {
  // The file uses "." whatever the locale, so the copy is put into the local decimal separator
  // before ParseReal sees it. The search for a foreign separator must come before the replacement:
  // where the local separator is ",", "0,5" has to be refused, and afterwards it could not be told
  // from a converted "0.5".
  std::string local = text;
  const char separator = DecimalSeparator();
  const bool foreignSeparator = separator != '.' && local.find(separator) != std::string::npos;
  std::replace(local.begin(), local.end(), '.', separator);
  long double value = -1;
  try {
    if (!foreignSeparator) value = ParseReal(local);
  } catch (const ConversionError&) {
    // Clearing the copy sends a text that does not parse into the same refusal as an empty one.
    // The -1 is a value outside the range and never reaches the range message on this path.
    value = -1;
    local.clear();
  }
  if (foreignSeparator || local.empty()) {
    reader.Fail("\"" + reader.Place(key) + "\" is \"" + text + "\", which is not a number of electrons per molecule");
  }
  // Written as a negated range so that a NaN, for which both comparisons are false, is refused as
  // well. With 4 sites, "0" and "4" pass and "4.5" does not.
  if (!(value >= 0 && value <= sites)) {
    reader.Fail("\"" + reader.Place(key) + "\" is " + text +
                "; TN_Rad must be from 0 to V x B = " + std::to_string(sites));
  }
}

// Whether the x axis is the potential comes from the model's regime, so ReadProject has to read
// the model before calling this.
ProjectTitration ReadTitration(const Reader& reader, bool overPotential) {
  ProjectTitration titration;
  titration.shape.molecules = static_cast<std::int32_t>(reader.Integer("molecules", kMinMolecules, kMaxMolecules));
  titration.shape.branches = static_cast<std::int32_t>(reader.Integer("branches", kMinBranches, kMaxBranches));
  titration.shape.units = static_cast<std::int32_t>(reader.Integer("units", kMinUnits, kMaxUnits));
  titration.steps = static_cast<std::int32_t>(reader.Integer("steps", sweep::kMinSteps, sweep::kMaxSteps));
  titration.samples = static_cast<std::int32_t>(reader.Integer("samples", 0, kMaxSamplingPoints));
  // Integer checks one unbroken range, but the allowed values are 0 and then kMinSamplingPoints
  // upwards. This second test closes the gap between them.
  if (titration.samples > 0 && titration.samples < kMinSamplingPoints) {
    reader.Fail("\"" + reader.Place("samples") + "\" is " + std::to_string(titration.samples) +
                "; the runs per point are 0 (the theory only) or " + std::to_string(kMinSamplingPoints) + " to " +
                std::to_string(kMaxSamplingPoints));
  }
  // At an electrode its potential is the x axis, and the TN_Rad range is not used.
  if (overPotential) return titration;
  titration.from = reader.Text("from");
  titration.to = reader.Text("to");
  // The upper limit of the TN_Rad range follows from the shape, so branches and units must have
  // been read by now.
  const std::int32_t sites = titration.shape.Sites();
  CheckElectrons(reader, "from", titration.from, sites);
  CheckElectrons(reader, "to", titration.to, sites);
  return titration;
}

// ReadModelInput serves only as a check here: the text itself is returned, so the project keeps
// what was typed and not a number formatted again.
std::string ModelText(const Reader& reader, std::string_view key, models::ModelInput input) {
  const std::string text = reader.Text(key);
  if (!models::ReadModelInput(text, input)) {
    reader.Fail(models::ModelInputRefusal("\"" + reader.Place(key) + "\"", input, text));
  }
  return text;
}

// The regime decides how many texts are required: none for kNone, three for the energy models, six
// at an electrode. Texts that are not required stay empty even if the file holds them. ProjectText
// writes under the same conditions, and the two must change together.
ProjectModel ReadModel(const Reader& reader) {
  ProjectModel model;
  const std::string keyword = reader.Text("regime");
  const std::optional<models::Regime> regime = models::RegimeNamed(keyword);
  if (!regime) {
    reader.Fail("\"model.regime\" is \"" + keyword + "\"; it must be none, molecule, population or electrode");
  }
  model.regime = *regime;
  if (model.regime == models::Regime::kNone) return model;
  using models::ModelInput;
  model.pairing = ModelText(reader, "pairing_energy", ModelInput::kEnergy);
  model.interaction = ModelText(reader, "interaction_energy", ModelInput::kEnergy);
  model.temperature = ModelText(reader, "temperature", ModelInput::kTemperature);
  if (model.regime != models::Regime::kElectrode) return model;
  model.formalPotential = ModelText(reader, "formal_potential", ModelInput::kPotential);
  model.potentialFrom = ModelText(reader, "potential_from", ModelInput::kPotential);
  model.potentialTo = ModelText(reader, "potential_to", ModelInput::kPotential);
  return model;
}

// A row of the theory's table that molecules of B branches of V units have.
fit::RowChoice ReadRow(const Reader& reader, const ProjectTitration& titration, bool classRequired) {
  const std::string name = reader.Text("quantity");
  const auto quantity = std::find_if(std::begin(kEveryQuantity), std::end(kEveryQuantity),
                                     [&name](theory::Quantity each) { return theory::QuantityName(each) == name; });
  if (quantity == std::end(kEveryQuantity)) {
    reader.Fail("\"" + reader.Place("quantity") + "\" is \"" + name + "\", which is no quantity of this program");
  }
  fit::RowChoice row{*quantity, std::nullopt};
  // The upper limit here only keeps the number small enough for the cast. The real limit depends
  // on the molecule and is applied against the table's rows below.
  if (reader.Has("class")) row.classNumber = static_cast<std::int32_t>(reader.Integer("class", 0, 1 << 20));
  std::int32_t classes = 0;
  // Without a class the choice stands for the quantity as a whole and is accepted at once, unless
  // the caller requires a class.
  bool found = !row.classNumber && !classRequired;
  for (const theory::QuantityRow& each : theory::QuantityRowsOf(titration.shape.branches, titration.shape.units)) {
    if (each.quantity != row.quantity) continue;
    if (each.classNumber) ++classes;
    // Two empty optionals compare equal, so a quantity whose row has no class is found without one
    // even when a class is required.
    if (each.classNumber == row.classNumber) found = true;
  }
  if (!found) {
    // Fail does not return, so the next message is reached only with at least one class and its
    // upper limit is never -1. For a quantity with five classes, asking for class 5 gives "must be
    // from 0 to 4".
    if (classes == 0) reader.Fail("\"" + reader.Place("class") + "\": " + name + " has no classes");
    reader.Fail("\"" + reader.Place("class") + "\" must be from 0 to " + std::to_string(classes - 1) + " for " + name +
                " of molecules of " + std::to_string(titration.shape.branches) + " x " +
                std::to_string(titration.shape.units) + " units");
  }
  return row;
}

// The number counts from 1 and is used only in the label given to the import. The folder is that
// of the project file; if it is empty, a relative path stays as written.
ProjectDataset ReadDataset(const Reader& reader, std::size_t number, const std::string& folder) {
  ProjectDataset dataset;
  dataset.path = reader.Text("path");
  // Undoes PathAsWritten: "../data/epr.csv" against "/work/p" becomes "/work/data/epr.csv", with
  // the ".." resolved in the text alone. An empty path is left empty, since joining it would make
  // the folder itself look like the data file.
  if (!dataset.path.empty() && !std::filesystem::path{dataset.path}.is_absolute() && !folder.empty()) {
    dataset.path = (std::filesystem::path{folder} / dataset.path).lexically_normal().string();
  }
  const std::vector<double> x = reader.FiniteNumbers("x");
  const std::vector<double> y = reader.FiniteNumbers("y");
  const std::vector<double> u = reader.Has("u") ? reader.FiniteNumbers("u") : std::vector<double>{};
  // Must come before the loop below, which indexes y and u by the positions of x. A missing, null
  // or empty "u" means a dataset without uncertainties.
  if (y.size() != x.size() || (!u.empty() && u.size() != x.size())) {
    reader.Fail("\"" + reader.Place("x") + "\", \"y\" and \"u\" must have one value for each point");
  }
  // The import's own checks, on the points as the CSV file they came from would give them.
  std::string csv = u.empty() ? "x,y\n" : "x,y,u\n";
  // Two points (0, 2) and (1, 3.5) without uncertainties give the lines "x,y", "0,2" and "1,3.5".
  // The dataset is filled from what the import reads out of this text, not from the vectors above,
  // so any rule of the import holds for a project as well.
  for (std::size_t i = 0; i < x.size(); ++i) {
    csv += FormatShortest(x[i]) + "," + FormatShortest(y[i]);
    if (!u.empty()) csv += "," + FormatShortest(u[i]);
    csv += "\n";
  }
  try {
    dataset.data = ReadMeasuredData(csv, reader.FileName() + ", dataset " + std::to_string(number) + " (as CSV)");
  } catch (const MeasuredDataError& e) {
    // Turned into the project's own error type, so that a caller of ReadProject has one exception
    // to catch for a refused dataset. The text is passed on without going through Fail, as the
    // label already carries the file name.
    throw ProjectFileError{e.what()};
  }
  return dataset;
}

// Reverses the keyword that fit::ParameterKeyword gave when the fit was written. The key differs
// by place: "name" in the fit's list of parameters, "parameter" in a minimum.
fit::Parameter ReadParameterName(const Reader& reader, std::string_view key) {
  const std::string name = reader.Text(key);
  const std::optional<fit::Parameter> parameter = fit::ParameterByKeyword(name);
  if (!parameter) reader.Fail("\"" + reader.Place(key) + "\" is \"" + name + "\", which is no parameter of the fit");
  return *parameter;
}

// Both quantities are checked against the titration's shape, so a signal cannot name a class that
// the molecule lacks. The scales and the offset may be null, which gives NaN.
fit::Signal ReadSignal(const Reader& reader, const ProjectTitration& titration) {
  fit::Signal signal;
  signal.quantity = ReadRow(reader.Object("quantity"), titration, false);
  if (reader.Has("second_quantity"))
    signal.secondQuantity = ReadRow(reader.Object("second_quantity"), titration, false);
  signal.scale = reader.Result("scale");
  signal.secondScale = reader.Result("second_scale");
  signal.offset = reader.Result("offset");
  return signal;
}

// Checks types but not lengths, since the datasets are not known here. ReadFit compares the
// lengths afterwards.
std::vector<std::vector<double>> ReadPerDataset(const Reader& reader, std::string_view key) {
  const Json& array = reader.Array(key);
  std::vector<std::vector<double>> values;
  for (std::size_t i = 0; i < array.size(); ++i) {
    values.push_back(reader.ResultsOf(array[i], reader.Place(key) + "[" + std::to_string(i) + "]"));
  }
  return values;
}

fit::FitMinimum ReadMinimum(const Reader& reader, const ProjectTitration& titration) {
  fit::FitMinimum minimum;
  const std::size_t parameters = reader.Array("parameters").size();
  for (std::size_t i = 0; i < parameters; ++i) {
    const Reader each = reader.Element("parameters", i);
    fit::FittedParameter parameter;
    parameter.parameter = ReadParameterName(each, "parameter");
    // An absent or null "dataset" leaves the optional unset, matching the null that MinimumJson
    // writes for a parameter without a dataset.
    if (each.Has("dataset")) parameter.dataset = static_cast<std::size_t>(each.Integer("dataset", 0, 1 << 20));
    parameter.name = each.Text("name");
    parameter.value = each.Result("value");
    parameter.standardError = each.Result("standard_error");
    minimum.parameters.push_back(std::move(parameter));
  }
  minimum.correlation = reader.Results("correlation");
  const Reader model = reader.Object("model");
  // The values are assigned by position, so their order must follow the fields of
  // fit::ModelValues: pairing, interaction, efficiency, formal potential. All four are doubles,
  // and a swap would compile without complaint.
  minimum.model = {model.Result("pairing_energy"), model.Result("interaction_energy"), model.Result("efficiency"),
                   model.Result("formal_potential")};
  const std::size_t signals = reader.Array("signals").size();
  for (std::size_t i = 0; i < signals; ++i)
    minimum.datasetSignals.push_back(ReadSignal(reader.Element("signals", i), titration));
  minimum.chiSquare = reader.Result("chi_square");
  minimum.reducedChiSquare = reader.Result("reduced_chi_square");
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  minimum.points = static_cast<std::size_t>(reader.Integer("points", 0, kMost));
  minimum.degreesOfFreedom = static_cast<std::size_t>(reader.Integer("degrees_of_freedom", 0, kMost));
  minimum.fitted = ReadPerDataset(reader, "fitted");
  minimum.residuals = ReadPerDataset(reader, "residuals");
  minimum.converged = reader.Flag("converged");
  return minimum;
}

// Every key is required, but any of the statistics may be null and then becomes NaN.
fit::PairingTest ReadPairingTest(const Reader& reader) {
  fit::PairingTest test;
  test.chiSquareWithout = reader.Result("chi_square_without");
  test.degreesOfFreedomWithout = static_cast<std::size_t>(
      reader.Integer("degrees_of_freedom_without", 0, std::numeric_limits<std::int32_t>::max()));
  test.fStatistic = reader.Result("f_statistic");
  test.pValue = reader.Result("p_value");
  test.aicWithout = reader.Result("aic_without");
  test.aicWith = reader.Result("aic_with");
  test.bicWithout = reader.Result("bic_without");
  test.bicWith = reader.Result("bic_with");
  test.pairingWarranted = reader.Flag("pairing_warranted");
  test.verdict = reader.Text("verdict");
  return test;
}

// Needs the titration for the classes that signals may name, and the datasets already read for the
// comparison of lengths at the end.
ProjectFit ReadFit(const Reader& reader, const ProjectTitration& titration,
                   const std::vector<ProjectDataset>& datasets) {
  ProjectFit fit;
  const std::size_t parameters = reader.Array("parameters").size();
  for (std::size_t i = 0; i < parameters; ++i) {
    const Reader each = reader.Element("parameters", i);
    ProjectFitParameter parameter;
    parameter.parameter = ReadParameterName(each, "name");
    parameter.free = each.Flag("free");
    // Taken through Field and not Result, because Result would let a null through as NaN and a
    // start must be a real number.
    const Json& start = each.Field("start");
    if (!start.is_number()) each.Fail("\"" + each.Place("start") + "\" must be a number");
    parameter.start = start.get<double>();
    fit.parameters.push_back(parameter);
  }
  const Reader result = reader.Object("result");
  fit.result.best = ReadMinimum(result.Object("best"), titration);
  const std::size_t others = result.Array("others").size();
  for (std::size_t i = 0; i < others; ++i)
    fit.result.others.push_back(ReadMinimum(result.Element("others", i), titration));
  fit.result.errorsScaled = result.Flag("errors_scaled");
  if (result.Has("pairing_test")) fit.result.pairingTest = ReadPairingTest(result.Object("pairing_test"));
  fit.result.starts = static_cast<std::size_t>(result.Integer("starts", 0, std::numeric_limits<std::int32_t>::max()));
  const Reader curve = reader.Object("curve");
  fit.curveX = curve.Results("x");
  fit.curveY = curve.Results("y");
  if (fit.curveX.size() != fit.curveY.size()) reader.Fail("\"fit.curve.x\" and \"fit.curve.y\" differ in length");
  // The result belongs to the datasets of this file, point for point.
  const fit::FitMinimum& best = fit.result.best;
  // The three outer sizes are compared first, so that the loop can index residuals and fitted by
  // dataset. The loop also stops at the first mismatch. Two datasets of 10 and 12 points need
  // inner arrays of 10 and 12 in both.
  bool matches = best.residuals.size() == datasets.size() && best.fitted.size() == datasets.size() &&
                 best.datasetSignals.size() == datasets.size();
  for (std::size_t i = 0; matches && i < datasets.size(); ++i) {
    matches = best.residuals[i].size() == datasets[i].data.Size() && best.fitted[i].size() == datasets[i].data.Size();
  }
  if (!matches)
    reader.Fail("\"fit.result.best\" must have a residual and a fitted value for each point of the datasets");
  return fit;
}

}  // namespace

// Keys appear in the order they are added here, so moving a statement changes the bytes of the
// file, though not what ReadProject gets from it.
std::string ProjectText(const Project& project, const std::string& folder) {
  const ProjectTitration& titration = project.titration;
  const ProjectModel& model = project.model;
  const bool overPotential = model.regime == models::Regime::kElectrode;
  Json json{{"format", std::string{kProjectFormat}}, {"version", kProjectVersion}};
  Json titrationJson{{"molecules", titration.shape.molecules},
                     {"branches", titration.shape.branches},
                     {"units", titration.shape.units}};
  // At an electrode the range is left out even if the project still holds one, and ReadTitration
  // then does not ask for it.
  if (!overPotential) {
    titrationJson["from"] = titration.from;
    titrationJson["to"] = titration.to;
  }
  titrationJson["steps"] = titration.steps;
  titrationJson["samples"] = titration.samples;
  json["titration"] = titrationJson;
  Json modelJson{{"regime", std::string{models::RegimeKeyword(model.regime)}}};
  if (model.regime != models::Regime::kNone) {
    modelJson["pairing_energy"] = model.pairing;
    modelJson["interaction_energy"] = model.interaction;
    modelJson["temperature"] = model.temperature;
  }
  if (overPotential) {
    modelJson["formal_potential"] = model.formalPotential;
    modelJson["potential_from"] = model.potentialFrom;
    modelJson["potential_to"] = model.potentialTo;
  }
  json["model"] = modelJson;
  json["view"] = Row({project.view.quantity, project.view.classNumber});
  Json datasets = Json::array();
  for (const ProjectDataset& dataset : project.datasets) {
    Json each{
        {"path", PathAsWritten(dataset.path, folder)}, {"x", Numbers(dataset.data.x)}, {"y", Numbers(dataset.data.y)}};
    // A dataset without weights gets no "u" key, which ReadDataset takes as no uncertainties.
    if (dataset.data.Weighted()) each["u"] = Numbers(dataset.data.uncertainty);
    datasets.push_back(each);
  }
  json["datasets"] = datasets;
  json["fit"] = project.fit ? FitJson(*project.fit) : Json(nullptr);
  return json.dump(2) + "\n";
}

// Text that is not JSON, or not a project, is refused before any field is read. After that the
// order follows what each part needs: the model, the titration, the view, the datasets and last
// the fit. The project is returned only once all of them have passed, so a caller never gets a
// partial one.
Project ReadProject(std::string_view text, const std::string& name, const std::string& folder) {
  Json json;
  try {
    json = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    throw ProjectFileError{name + ": not an mvsim project: it is not JSON (the text breaks off or goes wrong at byte " +
                           std::to_string(e.byte) + ")"};
  }
  // The order of the tests matters: contains is asked only of an object, and the [] operator would
  // add a null "format" to this non-const object if the key were absent.
  if (!json.is_object() || !json.contains("format") || json["format"] != std::string{kProjectFormat}) {
    throw ProjectFileError{name + ": not an mvsim project (it has no \"format\": \"" + std::string{kProjectFormat} +
                           "\")"};
  }
  const Reader top{name, json, ""};
  const Json& version = top.Field("version");
  if (!version.is_number_integer()) top.Fail("\"version\" must be a whole number");
  if (version.get<std::int64_t>() != kProjectVersion) {
    top.Fail("project version " + version.dump() + " is not one this mvsim reads (it reads version " +
             std::to_string(kProjectVersion) + "); " +
             (version.get<std::int64_t>() > kProjectVersion ? "a newer mvsim wrote it" : "it is not a valid version"));
  }
  Project project;
  // Read before the titration, although the file holds it after, because the regime decides
  // whether "from" and "to" are required.
  project.model = ReadModel(top.Object("model"));
  project.titration = ReadTitration(top.Object("titration"), project.model.regime == models::Regime::kElectrode);
  // The view's class is checked against the branches and units, so the titration must be complete
  // first.
  const fit::RowChoice view = ReadRow(top.Object("view"), project.titration, false);
  project.view = {view.quantity, view.classNumber};
  const std::size_t datasets = top.Array("datasets").size();
  for (std::size_t i = 0; i < datasets; ++i) {
    project.datasets.push_back(ReadDataset(top.Element("datasets", i), i + 1, folder));
  }
  if (top.Has("fit")) {
    // Has lets a null or absent fit pass as no fit, so only a value of another type reaches this
    // refusal.
    if (!top.Field("fit").is_object()) top.Fail("\"fit\" must be an object or null");
    project.fit = ReadFit(top.Object("fit"), project.titration, project.datasets);
  }
  return project;
}

Project ReadProjectFile(const std::string& path) {
  const std::string text = ReadWholeFile(path);
  // The folder is taken from the absolute path, since a bare "epr.json" has an empty parent path
  // and its datasets could not be resolved. Messages keep the path as the caller gave it.
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path{path});
  return ReadProject(text, path, absolute.parent_path().string());
}

void WriteProjectFile(const Project& project, const std::string& path) {
  const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path{path});
  // The text is built in full before ReplaceFile is entered, so an exception while building it
  // leaves an existing file as it was.
  ReplaceFile(path, ProjectText(project, absolute.parent_path().string()));
}

}  // namespace mvsim::files
