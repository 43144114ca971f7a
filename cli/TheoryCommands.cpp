// SPDX-License-Identifier: GPL-3.0-or-later
// `theory` and `compare`: the exact expectation of one reduction, and a fresh-start series beside it.
// Both print a table with a header line (tab-separated, or CSV with --format csv), LF line ends and
// every number in the shortest text that reads back to the same double: the run table's rows first,
// then the branches, spins and pairs (files/QuantityTable.h). --output writes the table to a file,
// replaced only when complete.
//
// With an energy model (--equilibrium and its parameters) `theory` gives the same rows under that
// model, each carrying the model's parameters in columns of its own; --potentials gives the successive
// formal potentials of one molecule instead.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "cli/BatchView.h"
#include "cli/Commands.h"
#include "cli/ModelOptions.h"
#include "cli/Signals.h"
#include "core/Charge.h"
#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/RunningAction.h"
#include "core/models/Electrode.h"
#include "core/models/ModelLaws.h"
#include "core/models/ModelMonteCarlo.h"
#include "core/theory/Quantities.h"
#include "files/FileReplacement.h"
#include "files/QuantityTable.h"
#include "files/StandardOutput.h"

namespace mvsim::cli {

namespace {

// The theory of these parameters; a TN_Rad that is not a number throws ConversionError here.
theory::QuantityExpectation ExpectationFor(const SimulationParameters& parameters) {
  return theory::ExpectedQuantities(parameters.shape, parameters.TN_Rad);
}

int Refused(const std::string& message) {
  std::cerr << "mvsim-batch: " << message << '\n';
  return kExitRefused;
}

files::TableFormat ReadFormat(const RawOptions& raw) {
  if (!raw.format || *raw.format == "tsv") return files::TableFormat::kTsv;
  if (*raw.format == "csv") return files::TableFormat::kCsv;
  throw UsageError{"--format takes tsv or csv, not \"" + *raw.format + "\""};
}

// Standard output, a named descriptor or the file, replaced only when complete; a failure throws
// IoError (status 4).
int Write(const std::string& output, const std::string& table) {
  files::WriteOutput(output, table);
  return 0;
}

// k<TAB>formal_potential_volts, k = 1 .. S, after a header line.
std::string PotentialsTable(const std::vector<double>& potentials, files::TableFormat format) {
  const char separator = format == files::TableFormat::kTsv ? '\t' : ',';
  std::string table = std::string{"k"} + separator + "formal_potential_volts\n";
  for (std::size_t k = 0; k < potentials.size(); ++k) {
    table += FormatInteger(static_cast<std::int64_t>(k + 1)) + separator + FormatShortest(potentials[k]) + '\n';
  }
  return table;
}

}  // namespace

ModelRun ReadModelRun(const RawOptions& raw, const ModelChoice& model, bool series) {
  ModelRun read;
  if (model.regime == models::Regime::kElectrode) {
    read.shape = ReadShape(raw);
    read.run.molecules = read.shape.molecules;
    if (series) read.samples = ReadCount(raw.samples, "--samples", kMinSamplingPoints, kMaxSamplingPoints);
    if (!model.potential)
      throw UsageError{"--potential is missing; the electrode regime needs the electrode's potential"};
    read.run.potential = *model.potential;
    read.run.formalPotential = model.FormalPotential();
    return read;
  }
  const SimulationParameters parameters = ReadParameters(raw, series);
  read.samples = parameters.SamplingPoints;
  read.shape = parameters.shape;
  read.run.molecules = parameters.shape.molecules;
  const ChargeReading reading = Charge::Read(parameters.TN_Rad, parameters.shape);
  read.refusal = reading.refusal;
  if (!read.refusal) read.run.reduced = reading.charge.reduced;
  return read;
}

std::vector<theory::QuantityRow> ModelRows(const ModelRun& read, const ModelChoice& model) {
  const models::ModelTheory theory{models::MoleculeOf(read.shape),
                                   models::PairingModel{model.pairing, model.interaction}, model.temperature};
  const models::ModelLaws laws = theory.Laws(model.regime, read.run);
  return theory::QuantityRows(laws.counts, laws.observables, read.shape.branches, read.shape.units);
}

namespace {

int RunModelTheory(const RawOptions& raw, const ModelChoice& model) {
  const files::TableFormat format = ReadFormat(raw);
  if (raw.potentials) {
    const models::MoleculeShape shape{ReadCount(raw.branches, "--branches", kMinBranches, kMaxBranches),
                                      ReadCount(raw.units, "--units", kMinUnits, kMaxUnits)};
    files::CheckOutput(raw.output);
    const std::vector<double> potentials = models::FormalPotentials(
        models::MoleculePolynomial(shape, models::PairingModel{model.pairing, model.interaction}, model.temperature),
        model.FormalPotential(), model.temperature);
    EndAtOnceOnSignal();
    return Write(raw.output, PotentialsTable(potentials, format));
  }
  std::vector<theory::QuantityRow> rows;
  if (model.regime == models::Regime::kNone) {
    // As placed: the statistical theory's own rows, to the last digit.
    const SimulationParameters parameters = ReadParameters(raw, false);
    files::CheckOutput(raw.output);
    const theory::QuantityExpectation expectation = ExpectationFor(parameters);
    if (expectation.refusal) return Refused(*expectation.refusal);
    rows = expectation.rows;
  } else {
    const ModelRun read = ReadModelRun(raw, model, false);
    files::CheckOutput(raw.output);
    if (read.refusal) return Refused(*read.refusal);
    rows = ModelRows(read, model);
  }
  EndAtOnceOnSignal();
  return Write(raw.output, files::TheoryTable(rows, format, files::ModelColumns(model)));
}

// compare under an energy model other than `none`: the model's own runs (the Philox source, streams
// (seed, 0, run, 0); beyond the population's exact table its chain, with the columns of ChainColumns)
// beside its theory.
int RunModelCompare(const RawOptions& raw, const ModelChoice& model) {
  const files::TableFormat format = ReadFormat(raw);
  const ModelRun read = ReadModelRun(raw, model, true);
  files::CheckOutput(raw.output);
  if (read.refusal) return Refused(*read.refusal);
  const theory::QuantityExpectation expectation{std::nullopt, ModelRows(read, model)};
  const std::uint32_t seed = ReadSeed(raw);
  models::ModelSeriesResult series;
  try {
    const models::ModelSampler sampler{models::MoleculeOf(read.shape),
                                       models::PairingModel{model.pairing, model.interaction}, model.temperature,
                                       model.regime, read.run};
    BatchView quiet{false};
    RunningAction stop{quiet};
    series = sampler.Series(read.samples, seed, 0, stop);
  } catch (const std::invalid_argument& e) {
    return Refused(e.what());
  }
  const std::vector<theory::ComparedQuantity> rows = theory::CompareQuantities(expectation, series.runs, read.shape);
  std::vector<files::ConstantColumn> columns = files::ModelColumns(model);
  if (series.chain) {
    for (files::ConstantColumn& column : ChainColumns(*series.chain, read.samples))
      columns.push_back(std::move(column));
  }
  EndAtOnceOnSignal();
  return Write(raw.output, files::CompareTable(rows, files::SeriesOrigin{seed, random::RandomSourceKind::kPhilox},
                                               format, columns));
}

}  // namespace

int RunTheory(const RawOptions& raw) {
  if (const std::optional<ModelChoice> model = ReadModelChoice(raw); model || raw.potentials) {
    return RunModelTheory(raw, model.value_or(ModelChoice{}));
  }
  const SimulationParameters parameters = ReadParameters(raw, false);
  const files::TableFormat format = ReadFormat(raw);
  files::CheckOutput(raw.output);
  const theory::QuantityExpectation expectation = ExpectationFor(parameters);
  if (expectation.refusal) return Refused(*expectation.refusal);
  EndAtOnceOnSignal();
  return Write(raw.output, files::TheoryTable(expectation.rows, format));
}

int RunCompare(const RawOptions& raw) {
  const std::optional<ModelChoice> model = ReadModelChoice(raw);
  if (model && model->regime != models::Regime::kNone) return RunModelCompare(raw, *model);
  const SimulationParameters parameters = ReadParameters(raw, true);
  const files::TableFormat format = ReadFormat(raw);
  files::CheckOutput(raw.output);
  // The theory first: a bad TN_Rad or a refusal of the parameters ends the command before any run.
  const ChargeReading reading = Charge::Read(parameters.TN_Rad, parameters.shape);
  const theory::QuantityExpectation expectation = theory::ExpectedQuantities(parameters.shape, reading);
  if (expectation.refusal) return Refused(*expectation.refusal);

  SimulationState state;
  StartFresh(state, raw);
  WarnIfClassicSourceUnfaithful(parameters, reading);
  BatchView view{!raw.quiet && isatty(STDERR_FILENO) == 1};
  const ActionResult series = ApplyMonteCarlo(state, parameters, view);
  view.EndProgress();
  if (series.refusal) return Refused(*series.refusal);

  // Means, sigmas and z from the exact counts of every run, not from the run table's texts.
  const std::vector<theory::ComparedQuantity> rows =
      theory::CompareQuantities(expectation, state.seriesCounts, parameters.shape);
  const files::SeriesOrigin origin{ReadSeed(raw), state.seriesSource.value_or(random::RandomSourceKind::kClassic)};
  EndAtOnceOnSignal();
  return Write(raw.output,
               files::CompareTable(rows, origin, format,
                                   model ? files::ModelColumns(*model) : std::vector<files::ConstantColumn>{}));
}

}  // namespace mvsim::cli
