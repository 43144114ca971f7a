// SPDX-License-Identifier: GPL-3.0-or-later
// `fit` and `invert`. Every number they print is written as C's %.6g would write it in the "C" locale
// (std::to_chars, six significant digits), so that the tables are the same on every machine and in
// every locale, and do not carry the last digits that a different solver path could move.
#include "cli/FitCommands.h"

#include <charconv>
#include <cmath>
#include <iostream>

#include "cli/BatchView.h"
#include "cli/ModelOptions.h"
#include "cli/OptionRanges.h"
#include "cli/Signals.h"
#include "core/ParameterLimits.h"
#include "core/fit/Fit.h"
#include "core/fit/Inversion.h"
#include "core/models/MoleculePartition.h"
#include "files/CsvField.h"
#include "files/FileReplacement.h"
#include "files/FileSystem.h"
#include "files/MeasuredDataFile.h"
#include "files/StandardOutput.h"

namespace mvsim::cli {
namespace {

// %.6g, with "." whatever the locale; -0 as 0.
std::string Six(double value) {
  // Negative zero compares equal to zero, so the assignment runs for it as well and drops the sign
  // before to_chars could print it.
  if (value == 0) value = 0;
  // Six significant digits with a sign, a point and an exponent need at most 13 characters, as in
  // -1.23457e-308, so 32 leave ample room.
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return error == std::errc{} ? std::string(text, end) : std::string{"nan"};
}

// An absent option gives the fallback, while a present one has to be a number from its first
// character to its last. "1.5x" and "1,5" leave `stop` short of `end` and are refused, as are a
// leading blank or "+", which from_chars does not skip. It does read "inf" and "nan", hence the
// isfinite check; "1e999" comes back as a range error.
double ReadReal(const std::optional<std::string>& text, const char* name, double fallback) {
  if (!text) return fallback;
  double value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (text->empty() || error != std::errc{} || stop != end || !std::isfinite(value)) {
    throw UsageError{std::string{name} + " takes a number written with \".\", not \"" + *text + "\""};
  }
  return value;
}

// Which labels exist depends on the branches and units, so the shape has to be read first.
// `option` serves only the message, which lets --quantity and --second-quantity share this lookup.
fit::RowChoice ReadRow(const std::string& label, const Shape& shape, const char* option) {
  const std::optional<fit::RowChoice> row = fit::RowByLabel(shape.branches, shape.units, label);
  if (!row) {
    throw UsageError{std::string{option} + " takes a row label exactly as `theory` prints it for these molecules " +
                     "(e.g. \"Monoradical MV+d\"), not \"" + label + "\""};
  }
  return *row;
}

// The shared part of both commands: N, B, V and the energy model.
struct Setting {
  fit::CurveSetting curve;
  fit::ModelValues model;
};

// Without model options the defaults of ModelChoice stand in, so a fit needs none of them. The
// axis is passed in because `fit` derives it from its options and the regime, while `invert` has
// it fixed to electrons.
Setting ReadSetting(const FitOptions& options, fit::Axis axis) {
  const RawOptions& raw = options.parameters;
  // The callers have run ReadModelChoice before this, so a malformed --potential is reported
  // there; this line turns away a well-formed one.
  if (raw.potential) throw UsageError{"--potential is not an option here; the potentials are the data's x"};
  const ModelChoice choice = ReadModelChoice(raw).value_or(ModelChoice{});
  Setting setting;
  setting.curve.shape = ReadShape(raw);
  setting.curve.regime = choice.regime;
  setting.curve.temperature = choice.temperature;
  setting.curve.axis = axis;
  setting.model = {choice.pairing, choice.interaction, 1, choice.FormalPotential()};
  if (options.efficiency) {
    setting.model.efficiency = ReadReal(options.efficiency, "--efficiency", 1);
    // ReadReal has already refused nan and infinities, so this leaves out zero and the negative
    // numbers.
    if (!(setting.model.efficiency > 0)) throw UsageError{"--efficiency takes a number above 0"};
  }
  return setting;
}

// Without --x the regime decides: potential at an electrode, electrons otherwise. With --x the
// keyword has to fit the regime, since potential and electrode only go together.
fit::Axis ReadAxis(const FitOptions& options, models::Regime regime) {
  if (!options.axis) return regime == models::Regime::kElectrode ? fit::Axis::kPotential : fit::Axis::kElectrons;
  for (const fit::Axis axis : {fit::Axis::kElectrons, fit::Axis::kEquivalents, fit::Axis::kPotential}) {
    if (*options.axis == fit::AxisKeyword(axis)) {
      // Unequal truth values mean a mismatch in either direction: "--x electrons" at an electrode
      // compares false with true, and "--x potential" elsewhere compares true with false. Both are
      // refused.
      if ((axis == fit::Axis::kPotential) != (regime == models::Regime::kElectrode)) {
        throw UsageError{
            "--x potential goes with --equilibrium electrode, and the electrode regime with --x potential"};
      }
      return axis;
    }
  }
  throw UsageError{"--x takes electrons, equivalents or potential, not \"" + *options.axis + "\""};
}

// Splits the list at its commas and keeps the typed order, repeats included. For "scale,offset"
// the first comma is at 5, so "scale" is looked up and six characters are removed; "offset" then
// has no comma and ends the loop. Blanks are not trimmed, so they belong to the name that is
// looked up.
std::vector<fit::Parameter> ReadFree(const std::optional<std::string>& text) {
  const std::string names =
      "pairing_energy, interaction_energy, efficiency, formal_potential, scale, second_scale or offset";
  if (!text) throw UsageError{"--free is missing; it takes a comma-separated list of " + names};
  std::vector<fit::Parameter> free;
  std::string_view rest{*text};
  for (;;) {
    const std::size_t comma = rest.find(',');
    // With no comma left, find gives npos and substr takes the whole rest, which makes the last
    // name go through the same lookup as the others.
    const std::string_view name = rest.substr(0, comma);
    const std::optional<fit::Parameter> parameter = fit::ParameterByKeyword(name);
    if (!parameter) throw UsageError{"--free takes " + names + ", not \"" + std::string{name} + "\""};
    free.push_back(*parameter);
    if (comma == std::string_view::npos) return free;
    rest.remove_prefix(comma + 1);
  }
}

// The label for file i: its own --quantity, or the one --quantity of every file.
const std::string* LabelFor(const std::vector<std::string>& labels, std::size_t i, std::size_t files,
                            const char* option) {
  // With three files, one label serves all three, three labels are matched by position, and two
  // are a UsageError. No label at all gives null, which the caller must handle. The pointer refers
  // into the caller's vector and is valid only as long as that vector is unchanged.
  if (labels.empty()) return nullptr;
  if (labels.size() == 1) return &labels.front();
  if (labels.size() != files) {
    throw UsageError{std::string{option} + " is given once for every --data, in the same order, or once for all"};
  }
  return &labels[i];
}

// Parameter rows come first, and every later line starts with "#", so a reader of the table can
// skip the statistics as comments.
std::string ResultTable(const fit::FitResult& result) {
  std::string out = "parameter\tvalue\tstandard_error\n";
  for (const fit::FittedParameter& p : result.best.parameters) {
    out += p.name + '\t' + Six(p.value) + '\t' + Six(p.standardError) + '\n';
  }
  const fit::FitMinimum& best = result.best;
  out += "# chi_square\t" + Six(best.chiSquare) + '\n';
  out += "# reduced_chi_square\t" + Six(best.reducedChiSquare) + '\n';
  out += "# degrees_of_freedom\t" + std::to_string(best.degreesOfFreedom) + '\n';
  out += std::string{"# standard_errors\t"} +
         (result.errorsScaled ? "scaled by the root of the reduced chi-square (the data give no u)"
                              : "from the covariance as it is (the data give u)") +
         '\n';
  // The correlation matrix is stored flat, row by row, with p entries to a row. Only the pairs
  // above the diagonal are printed: for p = 3 these are the entries 1, 2 and 5. A fit with a
  // single free parameter prints none.
  const std::size_t p = best.parameters.size();
  for (std::size_t i = 0; i < p; ++i) {
    for (std::size_t j = i + 1; j < p; ++j) {
      out += "# correlation\t" + best.parameters[i].name + '\t' + best.parameters[j].name + '\t' +
             Six(best.correlation[i * p + j]) + '\n';
    }
  }
  if (const std::optional<fit::PairingTest>& test = result.pairingTest) {
    out += "# model_test\t" + test->verdict + " (F = " + Six(test->fStatistic) + ", p = " + Six(test->pValue) +
           "; AIC " + Six(test->aicWith) + " with pairing, " + Six(test->aicWithout) + " without; BIC " +
           Six(test->bicWith) + " with, " + Six(test->bicWithout) + " without)\n";
  } else {
    out += "# model_test\tnone (pairing_energy is not free)\n";
  }
  // Further minima are listed with their chi-square and values but without standard errors, so
  // that they can be compared with the best one.
  for (const fit::FitMinimum& other : result.others) {
    out += "# other_minimum\tchi_square " + Six(other.chiSquare);
    for (const fit::FittedParameter& q : other.parameters) out += ", " + q.name + " " + Six(q.value);
    out += '\n';
  }
  // This line is the only sign of an early stop on the command line: RunFit still prints the table
  // and returns 0, so a script has to look for it.
  if (!best.converged) out += "# warning\tthe solver stopped before it converged\n";
  return out;
}

// dataset,x,y,u,fitted,residual: every point beside the fitted curve, residual = y - fitted.
std::string CurvesCsv(const fit::FitProblem& problem, const fit::FitResult& result) {
  // Datasets are numbered from 1 in the order of --data. The fitted values and residuals are
  // indexed exactly as the points are, by dataset and then by point.
  std::string csv = "dataset,x,y,u,fitted,residual\n";
  for (std::size_t d = 0; d < problem.datasets.size(); ++d) {
    const fit::MeasuredData& data = problem.datasets[d].data;
    for (std::size_t j = 0; j < data.Size(); ++j) {
      // Data without u leave that field empty instead of dropping it, so each row has six fields
      // and files with and without u can share one table.
      csv += std::to_string(d + 1) + ',' + Six(data.x[j]) + ',' + Six(data.y[j]) + ',' +
             (data.Weighted() ? Six(data.uncertainty[j]) : std::string{}) + ',' + Six(result.best.fitted[d][j]) + ',' +
             Six(result.best.residuals[d][j]) + '\n';
    }
  }
  return csv;
}

// For requests that were read correctly but have no answer. Bad options take the other way out, as
// a UsageError that main reports.
int Refused(const std::string& message) {
  std::cerr << "mvsim-batch: " << message << '\n';
  return kExitRefused;
}

}  // namespace

// CLI11 keeps references to the fields of `options` and fills them while parsing, so `options` has
// to outlive the parse and stay where it is. The returned subcommands belong to `app`.
FitCommands AddFitCommands(CLI::App& app, FitOptions& options) {
  RawOptions& raw = options.parameters;
  auto* fit = app.add_subcommand("fit", "fit the energy model and the signal to measured data");
  auto* invert = app.add_subcommand("invert", "every TN_Rad at which a quantity takes a measured value");
  for (auto* command : {fit, invert}) {
    command->add_option("--molecules", raw.molecules,
                        "molecules used in the simulation (" + RangeText(kMinMolecules, kMaxMolecules) + ")");
    command->add_option("--branches", raw.branches,
                        "branches per molecule (" + RangeText(kMinBranches, kMaxBranches) + ")");
    command->add_option("--units", raw.units, "viologen units per branch (" + RangeText(kMinUnits, kMaxUnits) + ")");
    AddModelOptions(*command, raw);
  }
  // Numbers are bound as text, not as double, so that ReadReal decides what counts as a number and
  // words the refusal.
  fit->add_option("--data", options.data, "a CSV file with the header x,y or x,y,u (repeat for several)");
  fit->add_option("--quantity", options.quantities,
                  "the row label, as theory prints it, that y follows: once for every --data in order, or once");
  fit->add_option("--second-quantity", options.secondQuantities,
                  "a second row in the signal, y = scale q1 + second_scale q2 + offset (as --quantity)");
  fit->add_option("--x", options.axis, "what x is: electrons (TN_Rad), equivalents or potential (V)");
  fit->add_option("--free", options.free,
                  "the free parameters: pairing_energy, interaction_energy, efficiency, formal_potential, scale, "
                  "second_scale, offset (comma-separated)");
  fit->add_option("--efficiency", options.efficiency, "electrons per equivalent, start or fixed value (default 1)");
  fit->add_option("--scale", options.scale, "start or fixed scale of every signal (default 1)");
  fit->add_option("--second-scale", options.secondScale, "start or fixed second scale (default 0)");
  fit->add_option("--offset", options.offset, "start or fixed offset of every signal (default 0)");
  fit->add_option("--curves", options.curves, "write every point with its fitted value and residual as CSV");
  // Bound to the same vector as the option of `fit`, so a repeated --quantity is collected here
  // and refused later by ReadInvertRequest.
  invert->add_option("--quantity", options.quantities, "the row label, as theory prints it");
  invert->add_option("--value", options.value, "the measured value, in the row's unit");
  invert->add_option("--uncertainty", options.uncertainty, "its standard uncertainty (default 0)");
  return {fit, invert};
}

// The regime is needed before the rest: it decides the axis, and ReadSetting takes the axis. The
// options are then checked before a data file is opened, so a mistyped option is reported ahead of
// a faulty file.
fit::FitProblem ReadFitProblem(const FitOptions& options) {
  const ModelChoice choice = ReadModelChoice(options.parameters).value_or(ModelChoice{});
  const fit::Axis axis = ReadAxis(options, choice.regime);
  const Setting setting = ReadSetting(options, axis);
  if (options.data.empty()) throw UsageError{"--data is missing; it takes a CSV file with the header x,y or x,y,u"};
  if (options.quantities.empty()) throw UsageError{"--quantity is missing; it takes a row label as theory prints it"};
  fit::FitProblem problem;
  problem.setting = setting.curve;
  problem.model = setting.model;
  problem.free = ReadFree(options.free);
  // These coefficients are read once and copied into the signal of each dataset.
  const double scale = ReadReal(options.scale, "--scale", 1);
  const double secondScale = ReadReal(options.secondScale, "--second-scale", 0);
  const double offset = ReadReal(options.offset, "--offset", 0);
  for (std::size_t i = 0; i < options.data.size(); ++i) {
    fit::Signal signal;
    // LabelFor cannot return null here, because an empty list of quantities was refused above. The
    // second quantity has no such check, so its pointer is tested.
    signal.quantity =
        ReadRow(*LabelFor(options.quantities, i, options.data.size(), "--quantity"), setting.curve.shape, "--quantity");
    if (const std::string* second = LabelFor(options.secondQuantities, i, options.data.size(), "--second-quantity")) {
      signal.secondQuantity = ReadRow(*second, setting.curve.shape, "--second-quantity");
    }
    signal.scale = scale;
    signal.secondScale = secondScale;
    signal.offset = offset;
    // The data start empty and are filled in by index further down, once all labels have been
    // accepted.
    problem.datasets.push_back({fit::MeasuredData{}, signal});
  }
  // Done ahead of the reading and the fit, so that an output path refused here costs no fitting
  // time.
  if (options.curves) files::CheckOutput(*options.curves);
  // Every file read before any fit; a fault in one loads none.
  try {
    for (std::size_t i = 0; i < options.data.size(); ++i) {
      problem.datasets[i].data = files::ReadMeasuredDataFile(options.data[i]);
    }
  } catch (const files::MeasuredDataError& e) {
    // A fault in a data file counts as a fault in the command line, so both kinds of error become
    // a UsageError with their message unchanged.
    throw UsageError{e.what()};
  } catch (const files::IoError& e) {
    throw UsageError{e.what()};
  }
  return problem;
}

int RunFit(const FitOptions& options) {
  const fit::FitProblem problem = ReadFitProblem(options);
  BatchView quiet{false};  // the fit shows no progress; a signal stops it
  fit::FitResult result;
  try {
    // Only the fit stands inside the try, so it is an invalid_argument from the fitting that
    // becomes a refusal, not one from reading the options.
    result = fit::FitData(problem, quiet);
  } catch (const std::invalid_argument& e) {
    return Refused(e.what());
  }
  // The fit was the last step to ask the monitor for a stop; the writing below does not poll for
  // signals.
  EndAtOnceOnSignal();
  // The curves go first: if writing them throws, no result table has been printed that would
  // suggest success.
  if (options.curves) files::WriteOutput(*options.curves, CurvesCsv(problem, result));
  files::WriteStandardOutput(ResultTable(result));
  return 0;
}

// The regime is checked first, since at an electrode the charge is not a free quantity to solve
// for. The axis is fixed to electrons, so roots come out as TN_Rad.
InvertRequest ReadInvertRequest(const FitOptions& options) {
  const ModelChoice choice = ReadModelChoice(options.parameters).value_or(ModelChoice{});
  if (choice.regime == models::Regime::kElectrode) {
    throw UsageError{"invert gives a charge; at an electrode the potential sets it (see theory --potential)"};
  }
  const Setting setting = ReadSetting(options, fit::Axis::kElectrons);
  // Refuses a missing quantity as well as several, which makes front() below valid.
  if (options.quantities.size() != 1) {
    throw UsageError{"--quantity is given once; it takes a row label as theory prints it"};
  }
  InvertRequest request{setting.curve, setting.model,
                        ReadRow(options.quantities.front(), setting.curve.shape, "--quantity")};
  if (!options.value) throw UsageError{"--value is missing; it takes the measured value in the row's unit"};
  request.value = ReadReal(options.value, "--value", 0);
  request.uncertainty = ReadReal(options.uncertainty, "--uncertainty", 0);
  if (request.uncertainty < 0) throw UsageError{"--uncertainty takes a number of 0 or more"};
  return request;
}

// Meant for a value outside the range of the curve: whatever is not above the largest value is
// described as lying below the smallest. With a largest value of 100, a request for 120 names 100
// and its TN_Rad.
std::string UnreachableValue(double value, const fit::Inversion& inversion) {
  const bool above = value > inversion.largest;
  return "the value " + Six(value) + " cannot be reached: the " + (above ? "largest" : "smallest") +
         " reachable value is " + Six(above ? inversion.largest : inversion.smallest) + ", at TN_Rad " +
         Six(above ? inversion.largestAt : inversion.smallestAt);
}

// A curve that rises and falls again can take the same value twice, so the table has one line per
// root. No root at all is a refusal, with nothing on standard output.
int RunInvert(const FitOptions& options) {
  const InvertRequest request = ReadInvertRequest(options);
  fit::ExpectedCurve curve{request.curve};
  const fit::Inversion inversion =
      fit::InvertValue(curve, request.row, request.model, request.value, request.uncertainty);
  EndAtOnceOnSignal();
  if (inversion.roots.empty()) return Refused(UnreachableValue(request.value, inversion));
  std::string out = "electrons\tlow\thigh\n";
  for (const fit::Root& root : inversion.roots) {
    out += Six(root.electrons) + '\t' + Six(root.low) + '\t' + Six(root.high) + '\n';
  }
  files::WriteStandardOutput(out);
  return 0;
}

}  // namespace mvsim::cli
