// SPDX-License-Identifier: GPL-3.0-or-later
// _mvsim, the compiled half of the Python package mvsim: each function takes the option texts of the
// matching mvsim-batch command (a dict keyed by the options' names, "pairing_energy" for
// --pairing-energy; None where an option is not given), reads them with the command line's own
// checks and runs the same core calls from a fresh start. The package (mvsim/__init__.py) turns
// Python values into those texts and the results into tables.
//
// Errors are the command line's: a bad option or a refusal raises ValueError, memory or a thread
// that cannot be had MemoryError, each with the message mvsim-batch prints (its option names are
// made keywords by the package); Ctrl+C raises KeyboardInterrupt.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "cli/FitCommands.h"
#include "cli/ModelOptions.h"
#include "cli/ModelSweep.h"
#include "cli/Options.h"
#include "cli/SweepCommands.h"
#include "core/Charge.h"
#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/ResourceError.h"
#include "core/RunningAction.h"
#include "core/models/Electrode.h"
#include "core/models/ModelMonteCarlo.h"
#include "core/sweep/Sweep.h"
#include "core/theory/Quantities.h"
#include "files/ModelSweepCsv.h"
#include "files/Report.h"
#include "python/src/Columns.h"
#include "python/src/PythonCall.h"

namespace py = pybind11;

namespace mvsim::python {
namespace {

// The simulation's refusal of the parameters: status 3 on the command line.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A key that is missing and a key set to None both mean "not given", so the command line's default
// or its complaint about a missing option applies in either case. A value that is not text fails
// the cast instead of being converted, so numbers have to arrive as text.
std::optional<std::string> Option(const py::dict& options, const char* name) {
  if (!options.contains(name)) return std::nullopt;
  const py::object value = options[name];
  if (value.is_none()) return std::nullopt;
  return value.cast<std::string>();
}

// Copies texts without parsing them: numbers, ranges and keywords are checked later by the cli
// readers, so that their messages match the command line's. A key that is not looked up here or in
// the sweep and fit readers is silently ignored, so a new option needs a line in one of them.
cli::RawOptions ReadRaw(const py::dict& options) {
  cli::RawOptions raw;
  raw.molecules = Option(options, "molecules");
  raw.branches = Option(options, "branches");
  raw.units = Option(options, "units");
  raw.electrons = Option(options, "electrons");
  raw.samples = Option(options, "samples");
  raw.seed = Option(options, "seed");
  raw.randomSource = Option(options, "random_source");
  raw.equilibrium = Option(options, "equilibrium");
  raw.pairingEnergy = Option(options, "pairing_energy");
  raw.interactionEnergy = Option(options, "interaction_energy");
  raw.temperature = Option(options, "temperature");
  raw.formalPotential = Option(options, "formal_potential");
  raw.potential = Option(options, "potential");
  raw.quiet = true;
  return raw;
}

// The options shared with the other calls go into `parameters` through ReadRaw; only the range,
// the step count and the jobs are read here.
cli::SweepOptions ReadSweepRaw(const py::dict& options) {
  cli::SweepOptions sweep;
  sweep.parameters = ReadRaw(options);
  sweep.electronsFrom = Option(options, "electrons_from");
  sweep.electronsTo = Option(options, "electrons_to");
  sweep.steps = Option(options, "steps");
  sweep.jobs = Option(options, "jobs");
  sweep.potentialFrom = Option(options, "potential_from");
  sweep.potentialTo = Option(options, "potential_to");
  return sweep;
}

// The warning mvsim-batch prints before a run the forced classic source cannot make faithfully.
void WarnClassicSource() {
  // A nonzero return means that the caller's warning filter turned the warning into an exception,
  // which is already set in Python and has to be thrown on as it is. This needs the interpreter's
  // lock, so it is called before PythonCall::Run releases it. A compiled function has no Python
  // frame, so level 2 names the caller of the Python function that called this module.
  if (PyErr_WarnEx(PyExc_RuntimeWarning, cli::kClassicSourceWarning, 2) != 0) throw py::error_already_set{};
}

// The theory reports a refusal as a value; here it becomes an exception, so that callers can use
// the rows without looking at `refusal` again.
theory::QuantityExpectation Expect(const SimulationParameters& parameters, const ChargeReading& reading) {
  theory::QuantityExpectation expectation = theory::ExpectedQuantities(parameters.shape, reading);
  if (expectation.refusal) throw Refused{*expectation.refusal};
  return expectation;
}

// Callers complete the columns first, because the table is taken out of `columns` here; further
// entries such as "counts" or "report" are then added to the returned dict beside it.
py::dict Result(Columns& columns) {
  py::dict result;
  result["columns"] = columns.Take();
  return result;
}

// --- theory ---

py::dict Theory(const py::dict& options) {
  // Nothing is simulated, so there is no PythonCall: the work stays on the calling thread with the
  // interpreter's lock held, and a Ctrl+C is acted on only after the function returns.
  const cli::RawOptions raw = ReadRaw(options);
  const std::optional<cli::ModelChoice> model = cli::ReadModelChoice(raw);
  std::vector<theory::QuantityRow> rows;
  // No model choice and a choice whose regime is kNone both lead to the statistical theory. They
  // differ only further down: with a choice present, even kNone, the model's constant columns are
  // added to the table.
  if (!model || model->regime == models::Regime::kNone) {
    // The flag is true in the calls that run a series (Series and Compare) and false here and in
    // Reduce.
    const SimulationParameters parameters = cli::ReadParameters(raw, false);
    rows = Expect(parameters, Charge::Read(parameters.TN_Rad, parameters.shape)).rows;
  } else {
    const cli::ModelRun read = cli::ReadModelRun(raw, *model, false);
    if (read.refusal) throw Refused{*read.refusal};
    rows = cli::ModelRows(read, *model);
  }
  Columns columns;
  for (const theory::QuantityRow& row : rows) AddTheoryRow(columns, row);
  // The constant columns are given the row count so that they come out as long as the columns
  // filled above.
  if (model) AddConstantColumns(columns, files::ModelColumns(*model), rows.size());
  return Result(columns);
}

py::list FormalPotentials(const py::dict& options) {
  const cli::RawOptions raw = ReadRaw(options);
  const cli::ModelChoice model = cli::ReadModelChoice(raw).value_or(cli::ModelChoice{});
  // Only the shape of one molecule matters here, so the numbers of molecules and electrons are not
  // read. The limits are passed explicitly because ReadParameters, which the other calls use, is
  // bypassed.
  const models::MoleculeShape shape{cli::ReadCount(raw.branches, "--branches", kMinBranches, kMaxBranches),
                                    cli::ReadCount(raw.units, "--units", kMinUnits, kMaxUnits)};
  // The same temperature goes into the polynomial and into the step from polynomial to potentials;
  // the two have to agree for the potentials to mean anything.
  const std::vector<double> potentials = models::FormalPotentials(
      models::MoleculePolynomial(shape, models::PairingModel{model.pairing, model.interaction}, model.temperature),
      model.FormalPotential(), model.temperature);
  py::list values;
  for (const double potential : potentials) values.append(potential);
  return values;
}

// --- series and compare ---

// A fresh-start series of the statistical model; its state holds the counts of every run.
struct SeriesRun {
  SimulationParameters parameters;
  SimulationState state;
};

// `reading` is the parameters' TN_Rad as the call read it.
void RunSeries(SeriesRun& series, const cli::RawOptions& raw, const ChargeReading& reading,
               const py::object& progress) {
  // The state is reset before anything else, so nothing from an earlier run enters the series. The
  // warning follows while the interpreter's lock is still held; if a filter makes it an error, the
  // call ends here with no run made.
  cli::StartFresh(series.state, raw);
  if (cli::ForcedClassicSourceIsUnfaithful(series.parameters, reading)) WarnClassicSource();
  PythonCall call{progress};
  CallMonitor monitor{call};
  ActionResult done;
  // The work runs on another thread without the interpreter's lock, so it must not touch a Python
  // object. It may use these locals by reference because Run joins that thread before it returns
  // or throws. If a signal handler or the callback raised, Run throws that exception and `done` is
  // never looked at.
  call.Run([&] { done = ApplyMonteCarlo(series.state, series.parameters, monitor); });
  if (done.refusal) throw Refused{*done.refusal};
}

py::dict Series(const py::dict& options, const py::object& progress) {
  const cli::RawOptions raw = ReadRaw(options);
  auto series = std::make_unique<SeriesRun>();
  series->parameters = cli::ReadParameters(raw, true);
  // A TN_Rad that is not a number stops here, before any work; the series gives the refusal.
  const ChargeReading reading = Charge::Read(series->parameters.TN_Rad, series->parameters.shape);
  RunSeries(*series, raw, reading, progress);
  // `p` and `runs` refer into `*series`, which therefore has to live until the whole result is
  // built.
  const SimulationParameters& p = series->parameters;
  const std::vector<placement::SiteCounts>& runs = series->state.seriesCounts;
  const std::vector<theory::QuantityRow> rows = theory::QuantityRowsOf(p.shape.branches, p.shape.units);
  const std::vector<theory::MeasuredRow> measured = theory::MeasuredQuantities(runs, p.shape);
  Columns columns;
  // `rows` and `measured` are paired by position: both are derived from the same shape and must
  // list the quantities in the same order, or labels would stand beside the wrong numbers.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    columns["species"].append(rows[i].label);
    columns["mean_percent"].append(measured[i].mean);
    columns["sigma_percent"].append(measured[i].sigma);
    columns["sem"].append(measured[i].sem);
    columns["quantity"].append(std::string{theory::QuantityName(rows[i].quantity)});
    columns["denominator"].append(std::string{theory::DenominatorName(rows[i].quantity)});
    // A quantity without a class number gets None rather than a number that could be taken for a
    // class.
    columns["class"].append(rows[i].classNumber ? py::object{py::int_(*rows[i].classNumber)} : py::none());
    columns["unit"].append(std::string{theory::UnitName(rows[i].quantity)});
  }
  py::dict result = Result(columns);
  result["counts"] = CountArrays(runs);
  result["report"] = files::FormatReport(series->state, p);
  // This is the source the state recorded during the run, not the text of the option, so it can
  // only be read after RunSeries.
  result["random_source"] = std::string{random::RandomSourceKeyword(series->state.seriesSource.value())};
  return result;
}

// Both kinds of comparison end here, which keeps their tables alike. The model's columns appear
// only when a model choice was made, including the choice of kNone.
py::dict CompareResult(const std::vector<theory::ComparedQuantity>& rows, const files::SeriesOrigin& origin,
                       const std::optional<cli::ModelChoice>& model, const std::vector<placement::SiteCounts>& runs) {
  Columns columns;
  for (const theory::ComparedQuantity& row : rows) AddComparedRow(columns, row, origin);
  if (model) AddConstantColumns(columns, files::ModelColumns(*model), rows.size());
  py::dict result = Result(columns);
  result["counts"] = CountArrays(runs);
  return result;
}

// compare under an energy model other than `none`: the model's own exact runs beside its theory.
py::dict ModelCompare(const cli::RawOptions& raw, const cli::ModelChoice& model, const py::object& progress) {
  const cli::ModelRun read = cli::ReadModelRun(raw, model, true);
  // A refusal found while reading ends the call before a thread is started; the sampler's own
  // refusals come later, from inside the work.
  if (read.refusal) throw Refused{*read.refusal};
  // CompareQuantities takes an expectation that may carry a refusal; that case is already ruled
  // out, so the field is left empty and the model's rows are put in directly.
  const theory::QuantityExpectation expectation{std::nullopt, cli::ModelRows(read, model)};
  const std::uint32_t seed = cli::ReadSeed(raw);
  std::vector<placement::SiteCounts> runs;
  PythonCall call{progress};
  // The sampler is built inside the work too, so that other Python threads can run during its
  // preparation and not only during the series. An invalid_argument becomes Refused on the worker
  // thread; Run stores it and throws it again on the calling thread, with the same type.
  call.Run([&] {
    try {
      const models::ModelSampler sampler{models::MoleculeOf(read.shape),
                                         models::PairingModel{model.pairing, model.interaction}, model.temperature,
                                         model.regime, read.run};
      CallMonitor monitor{call};
      RunningAction action{monitor};
      // One report as the runs begin, so that a callback hears the call has started; the series then
      // asks after every run, and the population's chain after every sweep, whether to stop.
      action.StartRun(1, read.samples);
      runs = sampler.Series(read.samples, seed, 0, action).runs;
    } catch (const std::invalid_argument& e) {
      throw Refused{e.what()};
    }
  });
  const std::vector<theory::ComparedQuantity> rows = theory::CompareQuantities(expectation, runs, read.shape);
  // The source is a constant on this path, while the statistical path reads it from the state. The
  // seed is the very value handed to the sampler.
  return CompareResult(rows, files::SeriesOrigin{seed, random::RandomSourceKind::kPhilox}, model, runs);
}

py::dict Compare(const py::dict& options, const py::object& progress) {
  const cli::RawOptions raw = ReadRaw(options);
  const std::optional<cli::ModelChoice> model = cli::ReadModelChoice(raw);
  // A model choice of kNone goes on with the statistical series below and is still passed to
  // CompareResult for its columns.
  if (model && model->regime != models::Regime::kNone) return ModelCompare(raw, *model, progress);
  auto series = std::make_unique<SeriesRun>();
  series->parameters = cli::ReadParameters(raw, true);
  // The theory first: a bad TN_Rad or a refusal of the parameters ends the call before any run.
  const ChargeReading reading = Charge::Read(series->parameters.TN_Rad, series->parameters.shape);
  const theory::QuantityExpectation expectation = Expect(series->parameters, reading);
  RunSeries(*series, raw, reading, progress);
  const SimulationParameters& p = series->parameters;
  const std::vector<placement::SiteCounts>& runs = series->state.seriesCounts;
  const std::vector<theory::ComparedQuantity> rows = theory::CompareQuantities(expectation, runs, p.shape);
  // The seed is read from the same raw options that StartFresh was given, so the origin describes
  // the series just made. Where the state recorded no source, the classic one is named.
  const files::SeriesOrigin origin{cli::ReadSeed(raw),
                                   series->state.seriesSource.value_or(random::RandomSourceKind::kClassic)};
  return CompareResult(rows, origin, model, runs);
}

// --- sweep ---

// A point's TN_Rad as the sweep read it, to the nearest double.
double ElectronsValue(const std::string& text) { return static_cast<double>(ParseReal(text)); }

py::dict StatisticalSweep(const cli::SweepOptions& options, const py::object& progress) {
  const sweep::SweepRequest request = cli::ReadSweepRequest(options);
  // The warning is given once for the whole sweep, before the work starts, and not once for each
  // point.
  if (cli::ForcesUnfaithfulSource(request)) WarnClassicSource();
  std::vector<sweep::PointResult> results;
  PythonCall call{progress};
  CallMonitor monitor{call};
  // The handlers can stand outside Run because it rethrows the work's exception unchanged on this
  // thread. They also cover the ResourceError that Run itself throws when its thread cannot be
  // started, so that message gets the hint about fewer jobs as well.
  try {
    call.Run([&] { results = sweep::RunSweep(request, monitor); });
  } catch (const sweep::PointRefused& refused) {
    throw Refused{refused.what()};
  } catch (const ResourceError& error) {
    // Every job holds its own point's tables: fewer jobs need less memory.
    throw ResourceError{std::string{error.what()} + cli::kFewerJobs};
  } catch (const std::bad_alloc&) {
    // A plain bad_alloc would also reach Python as MemoryError, but without the hint; for that
    // reason it is replaced by a ResourceError carrying the full text.
    throw ResourceError{std::string{kNotEnoughMemory} + cli::kFewerJobs};
  }
  // The sweep file's columns (files/SweepCsv.h).
  Columns columns{
      "electrons", "species",   "mean_percent", "sigma_percent", "expected_percent", "expected_sigma_percent", "z",
      "samples",   "molecules", "branches",     "units"};
  // There is one row for each quantity of each point: 3 points with 5 quantities each give 15
  // rows. Each pass has to add exactly one value to each column, since the columns of a table must
  // be equally long.
  for (const sweep::PointResult& point : results) {
    const files::SeriesOrigin origin{request.seed, point.source.value_or(random::RandomSourceKind::kClassic)};
    for (const theory::ComparedQuantity& row : point.quantities) {
      columns["electrons"].append(Number(ElectronsValue(point.electrons)));
      AddComparedRow(columns, row, origin);
      // A row without a measurement reports 0 samples, so that the requested number is not taken
      // for runs behind it.
      columns["samples"].append(row.measured ? request.samples : 0);
      columns["molecules"].append(request.shape.molecules);
      columns["branches"].append(request.shape.branches);
      columns["units"].append(request.shape.units);
    }
  }
  return Result(columns);
}

py::dict ModelSweep(const cli::SweepOptions& options, const py::object& progress) {
  const cli::ModelSweepRequest request = cli::ReadModelSweep(options);
  std::vector<cli::ModelPointResult> points;
  PythonCall call{progress};
  call.Run([&] {
    // The refusal is converted on the worker thread here, while StatisticalSweep does it after
    // Run; the caller sees a Refused either way.
    try {
      CallMonitor monitor{call};
      points = cli::ComputeModelSweep(request, monitor);
    } catch (const cli::ModelSweepRefused& refused) {
      throw Refused{refused.what()};
    }
  });
  // The model sweep file's columns (cli/ModelSweep.h).
  Columns columns;
  // Counted along the way, because the number of rows is the sum of the points' quantities and the
  // constant columns added at the end must match it.
  std::size_t rows = 0;
  for (const cli::ModelPointResult& point : points) {
    const std::optional<double> potential = point.point.potential;
    for (const theory::ComparedQuantity& row : point.rows) {
      const theory::QuantityRow& e = row.expected;
      const bool measured = row.measured.has_value();
      // A point is set either by its potential or by its electrons, and only the one that set it
      // is filled in. With a potential of 0.2, "electrons" is left empty, "potential_volts" is 0.2
      // and "wave_per_volt" is given; with electrons it is the reverse. "electrons_per_molecule"
      // is filled in both cases.
      columns["electrons"].append(
          Number(potential ? std::nullopt : std::optional{ElectronsValue(point.point.electrons)}));
      columns["potential_volts"].append(Number(potential));
      columns["species"].append(e.label);
      // Without a measurement the mean and sigma stay empty, since 0 would read as a measured
      // zero. The test also guards the access to `row.measured`.
      columns["mean_percent"].append(Number(measured ? std::optional{row.measured->mean} : std::nullopt));
      columns["sigma_percent"].append(Number(measured ? std::optional{row.measured->sigma} : std::nullopt));
      columns["expected_percent"].append(e.expected);
      columns["expected_sigma_percent"].append(e.expectedSigma);
      columns["z"].append(Number(row.z));
      columns["samples"].append(request.samples);
      columns["molecules"].append(request.shape.molecules);
      columns["branches"].append(request.shape.branches);
      columns["units"].append(request.shape.units);
      columns["quantity"].append(std::string{theory::QuantityName(e.quantity)});
      columns["class"].append(e.classNumber ? py::object{py::int_(*e.classNumber)} : py::none());
      columns["electrons_per_molecule"].append(point.point.electronsPerMolecule);
      columns["wave_per_volt"].append(Number(potential ? std::optional{point.point.wave} : std::nullopt));
      ++rows;
    }
  }
  std::vector<files::ConstantColumn> constants = files::ModelColumns(request.model);
  // The potential varies from point to point here and already has its own column from the loop, so
  // the constant column of the same name must not be added on top of it.
  std::erase_if(constants, [](const files::ConstantColumn& c) { return c.name == "potential_volts"; });
  AddConstantColumns(columns, constants, rows);
  return Result(columns);
}

py::dict Sweep(const py::dict& raw, const py::object& progress) {
  const cli::SweepOptions options = ReadSweepRaw(raw);
  // The options are still unparsed text at this point; the chosen branch applies its own checks,
  // and errors therefore come from the reader of that kind of sweep.
  return cli::AsksForModelSweep(options) ? ModelSweep(options, progress) : StatisticalSweep(options, progress);
}

// --- fit and invert ---

std::vector<std::string> Texts(const py::list& texts) {
  // The order of the list is kept, and an item that is not text fails the cast.
  std::vector<std::string> out;
  for (const py::handle text : texts) out.push_back(text.cast<std::string>());
  return out;
}

// The data files and the quantities are not in the dict: Fit and Invert get them as separate
// arguments and fill them in after this call.
cli::FitOptions ReadFitRaw(const py::dict& options) {
  cli::FitOptions fit;
  fit.parameters = ReadRaw(options);
  fit.axis = Option(options, "x");
  fit.free = Option(options, "free");
  fit.efficiency = Option(options, "efficiency");
  fit.scale = Option(options, "scale");
  fit.secondScale = Option(options, "second_scale");
  fit.offset = Option(options, "offset");
  fit.value = Option(options, "value");
  fit.uncertainty = Option(options, "uncertainty");
  return fit;
}

py::list List(const std::vector<double>& values) {
  py::list list;
  for (const double value : values) list.append(value);
  return list;
}

// Used for the best minimum and for each of the others, so that all have the same layout in
// Python. It creates Python objects and therefore runs only after Run has returned, with the
// interpreter's lock held.
py::dict Minimum(const fit::FitMinimum& minimum) {
  py::dict out;
  py::list parameters;
  for (const fit::FittedParameter& p : minimum.parameters) {
    parameters.append(py::make_tuple(p.name, p.value, p.standardError));
  }
  out["parameters"] = parameters;
  // The correlation goes out as one flat list, just as the fit holds it, whereas "fitted" and
  // "residuals" below are lists of lists.
  out["correlation"] = List(minimum.correlation);
  out["model"] = py::dict(
      py::arg("pairing_energy") = minimum.model.pairing, py::arg("interaction_energy") = minimum.model.interaction,
      py::arg("efficiency") = minimum.model.efficiency, py::arg("formal_potential") = minimum.model.formalPotential);
  py::list signals;
  // The scales and the offset belong to a data set and not to the model, so there is one entry for
  // each data set, in the fit's order.
  for (const fit::Signal& signal : minimum.datasetSignals) {
    signals.append(py::dict(py::arg("scale") = signal.scale, py::arg("second_scale") = signal.secondScale,
                            py::arg("offset") = signal.offset));
  }
  out["signals"] = signals;
  out["chi_square"] = minimum.chiSquare;
  out["reduced_chi_square"] = minimum.reducedChiSquare;
  out["points"] = minimum.points;
  out["degrees_of_freedom"] = minimum.degreesOfFreedom;
  py::list fitted, residuals;
  for (const auto& values : minimum.fitted) fitted.append(List(values));
  for (const auto& values : minimum.residuals) residuals.append(List(values));
  out["fitted"] = fitted;
  out["residuals"] = residuals;
  out["converged"] = minimum.converged;
  return out;
}

// The fit tells each solve as it ends, as run k of n once k are done: its share is k of n, where a
// run that has only started counts k - 1.
class SolvesMonitor : public CallMonitor {
 public:
  // The call is kept a second time because the base class holds its own reference as private. Only
  // the reporting is changed; stop requests still go through CallMonitor.
  explicit SolvesMonitor(PythonCall& call) : CallMonitor{call}, call_{call} {}
  void Report(const ActionProgress& progress) override {
    // A report with no running part, or with no number of runs, gives no share and would lead to a
    // division by zero. It is dropped, and the share reported before it stands.
    if (progress.running.empty() || progress.running.front().runs <= 0) return;
    const ActionProgress::Part& part = progress.running.front();
    // With run 3 of 8 reported, the share is 3/8 = 0.375, where counting it as merely started
    // would give 2/8 = 0.25. ReportProgress only stores the value: of several solves that end
    // between two checks, the callback hears the last.
    call_.ReportProgress(static_cast<double>(part.run) / static_cast<double>(part.runs));
  }

 private:
  PythonCall& call_;
};

// `fit` with its data files (written by the package from the caller's tables) and row labels.
py::dict Fit(const py::dict& options, const py::list& files, const py::list& quantities,
             const py::list& secondQuantities, const py::object& progress) {
  cli::FitOptions raw = ReadFitRaw(options);
  raw.data = Texts(files);
  raw.quantities = Texts(quantities);
  raw.secondQuantities = Texts(secondQuantities);
  // The problem is read on the calling thread before the work starts, so a bad option is reported
  // without any solve being made.
  const fit::FitProblem problem = cli::ReadFitProblem(raw);
  fit::FitResult result;
  PythonCall call{progress};
  call.Run([&] {
    SolvesMonitor monitor{call};
    try {
      result = fit::FitData(problem, monitor);
    } catch (const std::invalid_argument& e) {
      throw Refused{e.what()};
    }
  });
  py::dict out = Minimum(result.best);
  py::list others;
  for (const fit::FitMinimum& other : result.others) others.append(Minimum(other));
  out["others"] = others;
  out["errors_scaled"] = result.errorsScaled;
  out["starts"] = result.starts;
  // The key is present in every result; None says that the fit made no such test.
  if (const auto& test = result.pairingTest) {
    out["pairing_test"] =
        py::dict(py::arg("chi_square_without") = test->chiSquareWithout,
                 py::arg("degrees_of_freedom_without") = test->degreesOfFreedomWithout,
                 py::arg("f_statistic") = test->fStatistic, py::arg("p_value") = test->pValue,
                 py::arg("aic_without") = test->aicWithout, py::arg("aic_with") = test->aicWith,
                 py::arg("bic_without") = test->bicWithout, py::arg("bic_with") = test->bicWith,
                 py::arg("pairing_warranted") = test->pairingWarranted, py::arg("verdict") = test->verdict);
  } else {
    out["pairing_test"] = py::none();
  }
  return out;
}

py::dict Invert(const py::dict& options, const std::string& quantity) {
  cli::FitOptions raw = ReadFitRaw(options);
  raw.quantities = {quantity};
  const cli::InvertRequest request = cli::ReadInvertRequest(raw);
  fit::Inversion inversion;
  // There is no callback, but Run still serves the signal handlers. The work below is given no
  // monitor, so after Ctrl+C the inversion runs to its end and KeyboardInterrupt is raised then.
  PythonCall call{py::none()};
  call.Run([&] {
    fit::ExpectedCurve curve{request.curve};
    inversion = fit::InvertValue(curve, request.row, request.model, request.value, request.uncertainty);
  });
  // No root means that the curve does not reach the value. This is a refusal and not an empty
  // table, and the message is made from what the inversion found.
  if (inversion.roots.empty()) throw Refused{cli::UnreachableValue(request.value, inversion)};
  Columns columns;
  // A curve can take the same value at several places; each root is a row of its own with its own
  // bounds.
  for (const fit::Root& root : inversion.roots) {
    columns["electrons"].append(root.electrons);
    columns["low"].append(root.low);
    columns["high"].append(root.high);
  }
  return Result(columns);
}

// --- reduce ---

// The site cells of rows 1 .. N, columns 1 .. S, eight to a byte, the lowest column in the lowest
// bit: row r's sites are the value bits of its two words shifted down by one column.
void PackSites(const CellTable& table, std::int32_t molecules, std::size_t bytesPerRow, std::uint8_t* out) {
  // Rows are numbered from 1 in the table but from 0 in the output: row 1 goes to the first
  // `bytesPerRow` bytes, and `out` moves on with each row, also after the `continue` below.
  for (std::int32_t row = 1; row <= molecules; ++row, out += bytesPerRow) {
    const CellTable::Page* page = table.PageAt(static_cast<std::size_t>(row / CellTable::kRowsPerPage));
    if (page == nullptr) {
      // A page that was never made stands for empty cells. The zeros have to be written out,
      // because a new NumPy array is not cleared.
      std::memset(out, 0, bytesPerRow);
      continue;
    }
    const std::uint64_t* words = page->value + (row % CellTable::kRowsPerPage) * CellTable::kWordsPerRow;
    // Bit c of the two words is column c, and column 0 is not a site. The shift drops it and
    // carries one bit between the words: column 1 becomes bit 0 of byte 0, column 64 (bit 0 of the
    // second word) becomes bit 63 of the first, the top of byte 7, and column 65 starts byte 8.
    const std::uint64_t shifted[2] = {words[0] >> 1 | words[1] << 63, words[1] >> 1};
    // `bytesPerRow` must not exceed the 16 bytes of `shifted`. If the sites do not fill the last
    // byte, its upper bits are copied as the table has them: 20 sites take 3 bytes, whose last 4
    // bits are columns 21 to 24.
    std::memcpy(out, shifted, bytesPerRow);  // little-endian words: byte j holds columns 8j + 1 ..
  }
}

py::dict Reduce(const py::dict& options, const py::object& progress) {
  const cli::RawOptions raw = ReadRaw(options);
  const SimulationParameters parameters = cli::ReadParameters(raw, false);
  // A TN_Rad that is not a number stops here, before any work; the reduction gives the refusal.
  const ChargeReading reading = Charge::Read(parameters.TN_Rad, parameters.shape);
  auto state = std::make_unique<SimulationState>();
  cli::StartFresh(*state, raw);
  if (cli::ForcedClassicSourceIsUnfaithful(parameters, reading)) WarnClassicSource();
  const auto molecules = static_cast<std::size_t>(parameters.shape.molecules);
  // Rounded up to whole bytes: 16 sites give 23 / 8 = 2 bytes, 17 give 24 / 8 = 3.
  const auto bytesPerRow = static_cast<std::size_t>(parameters.shape.Sites() + 7) / 8;
  // The array is made and its address taken while the interpreter's lock is held. The work then
  // writes plain bytes through `cells` and touches no Python object; `packed` keeps the memory
  // alive until after Run.
  py::array_t<std::uint8_t> packed({molecules, bytesPerRow});
  std::uint8_t* cells = packed.mutable_data();
  PythonCall call{progress};
  CallMonitor monitor{call};
  ActionResult done;
  call.Run([&] {
    done = ReduceVacantSites(*state, parameters, monitor);
    // Packing belongs to the work, so that it too runs without the interpreter's lock. After a
    // refusal the array stays unfilled, but the check below throws before it could be returned.
    if (!done.refusal) PackSites(state->SiteTable, parameters.shape.molecules, bytesPerRow, cells);
  });
  if (done.refusal) throw Refused{*done.refusal};
  py::dict result;
  result["packed"] = packed;
  result["expected"] = done.reduction.expected;
  result["after"] = done.reduction.reduced;
  result["per_molecule"] = done.reduction.perMolecule;
  result["random_source"] = std::string{random::RandomSourceKeyword(ReductionSource(parameters))};
  return result;
}

// A thread the system would not start, or memory it would not give.
bool IsResourceFailure(const std::system_error& error) {
  // Comparing with std::errc goes by the meaning of the error and not by the platform's own number
  // for it.
  return error.code() == std::errc::resource_unavailable_try_again || error.code() == std::errc::not_enough_memory;
}

// pybind11 calls this for a C++ exception that leaves one of the module's functions. An exception
// that no handler here takes leaves this function again and is passed on to the next translator.
void TranslateErrors(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const cli::UsageError& e) {
    PyErr_SetString(PyExc_ValueError, e.message.c_str());
  } catch (const ConversionError& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const Refused& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const ResourceError& e) {
    PyErr_SetString(PyExc_MemoryError, e.what());
  } catch (const std::bad_alloc&) {
    PyErr_SetString(PyExc_MemoryError, kNotEnoughMemory);
  } catch (const ActionCancelled&) {
    // Reached only when the work was cancelled without a stored Python exception: Run throws the
    // stored one first and drops the cancellation that it caused.
    PyErr_SetNone(PyExc_KeyboardInterrupt);
  } catch (const std::system_error& e) {
    // Other system errors are not a lack of resources; thrown on, they get pybind11's usual
    // translation.
    if (!IsResourceFailure(e)) throw;
    PyErr_SetString(PyExc_MemoryError, (std::string{kNoThread} + " (" + e.what() + ")").c_str());
  }
}

}  // namespace
}  // namespace mvsim::python

PYBIND11_MODULE(_mvsim, module) {
  using namespace mvsim::python;
  module.doc() = "The compiled half of the mvsim package; use the functions of mvsim itself.";
  // The translator registered last is asked first, so these rules come before pybind11's built-in
  // ones, which would turn several of these exceptions into RuntimeError.
  py::register_exception_translator(&TranslateErrors);
  // One argument definition serves each function that reports progress, and None as its default
  // means no callback. It has to stay the last argument, as it is in the C++ signatures.
  const auto progress = py::arg("progress") = py::none();
  module.def("theory", &Theory, py::arg("options"));
  module.def("formal_potentials", &FormalPotentials, py::arg("options"));
  module.def("series", &Series, py::arg("options"), progress);
  module.def("compare", &Compare, py::arg("options"), progress);
  module.def("sweep", &Sweep, py::arg("options"), progress);
  module.def("reduce", &Reduce, py::arg("options"), progress);
  module.def("fit", &Fit, py::arg("options"), py::arg("files"), py::arg("quantities"), py::arg("second_quantities"),
             progress);
  module.def("invert", &Invert, py::arg("options"), py::arg("quantity"));
}
