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
#include <string>

#include "cli/BatchView.h"
#include "cli/Commands.h"
#include "cli/ModelOptions.h"
#include "cli/Signals.h"
#include "core/MonteCarlo.h"
#include "core/NumberText.h"
#include "core/Reduction.h"
#include "core/models/Electrode.h"
#include "core/models/ModelLaws.h"
#include "core/theory/Quantities.h"
#include "files/FileReplacement.h"
#include "files/QuantityTable.h"
#include "files/StandardOutput.h"

namespace mvsim::cli {

namespace {

// The theory of these parameters; a TN_Rad that is not a number throws ConversionError here.
theory::QuantityExpectation ExpectationFor(const SimulationParameters& parameters) {
  return theory::ExpectedQuantities(parameters.MoleculeCount, parameters.BranchCount, parameters.UnitsPerBranch,
                                    parameters.TN_Rad);
}

int Refused(const std::string& message) {
  std::cerr << "mvsim-batch: " << message << '\n';
  return kExitRefused;
}

TableFormat ReadFormat(const RawOptions& raw) {
  if (!raw.format || *raw.format == "tsv") return TableFormat::kTsv;
  if (*raw.format == "csv") return TableFormat::kCsv;
  throw UsageError{"--format takes tsv or csv, not \"" + *raw.format + "\""};
}

// Standard output, a named descriptor or the file, replaced only when complete; a failure throws
// IoError (status 4).
int Write(const std::string& output, const std::string& table) {
  WriteOutput(output, table);
  return 0;
}

// k<TAB>formal_potential_volts, k = 1 .. S, after a header line.
std::string PotentialsTable(const std::vector<double>& potentials, TableFormat format) {
  const char separator = format == TableFormat::kTsv ? '\t' : ',';
  std::string table = std::string{"k"} + separator + "formal_potential_volts\n";
  for (std::size_t k = 0; k < potentials.size(); ++k) {
    table += FormatInteger(static_cast<std::int64_t>(k + 1)) + separator + FormatShortest(potentials[k]) + '\n';
  }
  return table;
}

int RunModelTheory(const RawOptions& raw, const ModelChoice& model) {
  const TableFormat format = ReadFormat(raw);
  const models::PairingModel energies{model.pairing, model.interaction};
  if (raw.potentials) {
    const models::MoleculeShape shape{ReadCount(raw.branches, "--branches", kMinBranches, kMaxBranches),
                                      ReadCount(raw.units, "--units", kMinUnits, kMaxUnits)};
    CheckOutput(raw.output);
    const std::vector<double> potentials = models::FormalPotentials(
        models::MoleculePolynomial(shape, energies, model.temperature), model.FormalPotential(), model.temperature);
    EndAtOnceOnSignal();
    return Write(raw.output, PotentialsTable(potentials, format));
  }
  models::RunConditions run;
  models::MoleculeShape shape;
  std::vector<theory::QuantityRow> rows;
  if (model.regime == models::Regime::kElectrode) {
    // The potential sets the charge: no --electrons.
    run.molecules = ReadCount(raw.molecules, "--molecules", kMinMolecules, kMaxMolecules);
    shape = {ReadCount(raw.branches, "--branches", kMinBranches, kMaxBranches),
             ReadCount(raw.units, "--units", kMinUnits, kMaxUnits)};
    if (!model.potential) throw UsageError{"--potential is missing; the electrode regime needs the electrode's potential"};
    run.potential = *model.potential;
    run.formalPotential = model.FormalPotential();
    CheckOutput(raw.output);
  } else {
    const SimulationParameters parameters = ReadParameters(raw, false);
    CheckOutput(raw.output);
    if (model.regime == models::Regime::kNone) {
      // As placed: the statistical theory's own rows, to the last digit.
      const theory::QuantityExpectation expectation = ExpectationFor(parameters);
      if (expectation.Refusal) return Refused(*expectation.Refusal);
      rows = expectation.Rows;
    } else {
      if (auto refusal = ParameterRefusal(parameters)) return Refused(*refusal);
      run.molecules = parameters.MoleculeCount;
      run.reduced = ReductionTarget(ParseReal(parameters.TN_Rad), parameters.MoleculeCount);
      shape = {parameters.BranchCount, parameters.UnitsPerBranch};
    }
  }
  if (model.regime != models::Regime::kNone) {
    const models::ModelTheory theory{shape, energies, model.temperature};
    const models::ModelLaws laws = theory.Laws(model.regime, run);
    rows = theory::QuantityRows(laws.counts, laws.observables, shape.branches, shape.units);
  }
  EndAtOnceOnSignal();
  return Write(raw.output, TheoryTable(rows, format, ModelColumns(model)));
}

}  // namespace

int RunTheory(const RawOptions& raw) {
  if (const std::optional<ModelChoice> model = ReadModelChoice(raw); model || raw.potentials) {
    return RunModelTheory(raw, model.value_or(ModelChoice{}));
  }
  const SimulationParameters parameters = ReadParameters(raw, false);
  const TableFormat format = ReadFormat(raw);
  CheckOutput(raw.output);
  const theory::QuantityExpectation expectation = ExpectationFor(parameters);
  if (expectation.Refusal) return Refused(*expectation.Refusal);
  EndAtOnceOnSignal();
  return Write(raw.output, TheoryTable(expectation.Rows, format));
}

int RunCompare(const RawOptions& raw) {
  const SimulationParameters parameters = ReadParameters(raw, true);
  const TableFormat format = ReadFormat(raw);
  CheckOutput(raw.output);
  // The theory first: a bad TN_Rad or a refusal of the parameters ends the command before any run.
  const theory::QuantityExpectation expectation = ExpectationFor(parameters);
  if (expectation.Refusal) return Refused(*expectation.Refusal);

  SimulationState state;
  StartFresh(state, raw);
  WarnIfClassicSourceUnfaithful(parameters);
  BatchView view{!raw.quiet && isatty(STDERR_FILENO) == 1};
  ApplyMonteCarlo(state, parameters, view);
  view.EndProgress();
  if (view.refusal()) return Refused(*view.refusal());

  // Means, sigmas and z from the exact counts of every run, not from the run table's texts.
  const std::vector<theory::ComparedQuantity> rows =
      theory::CompareQuantities(expectation, state.SeriesCounts, parameters.MoleculeCount, parameters.BranchCount,
                                parameters.UnitsPerBranch);
  const SeriesOrigin origin{ReadSeed(raw), state.SeriesSource.value_or(RandomSourceKind::kClassic)};
  EndAtOnceOnSignal();
  return Write(raw.output, CompareTable(rows, origin, format));
}

}  // namespace mvsim::cli
