// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/ModelSweepCsv.h"

#include "core/NumberText.h"
#include "files/CsvField.h"

namespace mvsim::files {
namespace {

// Builds a model sweep as CSV text: one header, then one line per compared quantity of each point.
// ModelSweepHeader and ModelSweepLines spell out the same column order separately, so a column
// added or moved in one must change in the other. Both must also be given the same `trailing`
// columns. Nothing is written to a file here; the caller joins the returned texts.
std::string Number(double value) { return FormatShortest(value); }

}  // namespace

std::vector<ConstantColumn> ModelColumns(const models::ModelChoice& model) {
  const auto optional = [](const std::optional<double>& value) {
    return value ? FormatShortest(*value) : std::string{};
  };
  // ModelSweepLines takes these in this order, and the header names them in the same order after
  // wave_per_volt. A potential that is not set becomes an empty value, so its column stays in
  // place.
  return {{"equilibrium", std::string{models::RegimeKeyword(model.regime)}},
          {"pairing_energy_kj_per_mol", FormatShortest(model.pairing)},
          {"interaction_energy_kj_per_mol", FormatShortest(model.interaction)},
          {"temperature_kelvin", FormatShortest(model.temperature)},
          {"formal_potential_volts", optional(model.formalPotential)},
          {"potential_volts", optional(model.potential)}};
}

std::string ModelSweepHeader(const std::vector<ConstantColumn>& trailing) {
  std::string header =
      "electrons,potential_volts,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,"
      "samples,molecules,branches,units,quantity,class,electrons_per_molecule,wave_per_volt,equilibrium,"
      "pairing_energy_kj_per_mol,interaction_energy_kj_per_mol,temperature_kelvin,formal_potential_volts";
  for (const ConstantColumn& column : trailing) header += ',' + column.name;
  return header + '\n';
}

std::string ModelSweepLines(const ModelSweepPoint& point, const std::vector<theory::ComparedQuantity>& rows,
                            const ModelSweepRun& run, const std::vector<ConstantColumn>& trailing) {
  std::string constants;
  for (const ConstantColumn& column : ModelColumns(run.model)) {
    // Matched by name: if the column is renamed in ModelColumns alone, it slips in here and shifts
    // the ones after it.
    if (column.name == "potential_volts") continue;  // a column of its own, per point
    constants += ',' + CsvField(column.value);
  }
  for (const ConstantColumn& column : trailing) constants += ',' + CsvField(column.value);
  const std::string pointFields =
      CsvField(point.electrons) + ',' + (point.potential ? Number(*point.potential) : std::string{});
  // The wave is left empty together with the potential, so a 0 there is a real value.
  const std::string perPoint =
      Number(point.electronsPerMolecule) + ',' + (point.potential ? Number(point.wave) : std::string{});
  std::string lines;
  for (const theory::ComparedQuantity& row : rows) {
    // The measured mean, its sigma and z may be missing; their commas are written all the same,
    // which keeps later fields under their headings.
    const theory::QuantityRow& e = row.expected;
    const bool measured = row.measured.has_value();
    lines += pointFields + ',' + CsvField(e.label) + ',' + (measured ? Number(row.measured->mean) : "") + ',' +
             (measured ? Number(row.measured->sigma) : "") + ',' + Number(e.expected) + ',' + Number(e.expectedSigma) +
             ',' + (row.z ? Number(*row.z) : "") + ',' + FormatInteger(run.samples) + ',' +
             FormatInteger(run.shape.molecules) + ',' + FormatInteger(run.shape.branches) + ',' +
             FormatInteger(run.shape.units) + ',' + std::string{theory::QuantityName(e.quantity)} + ',' +
             (e.classNumber ? FormatInteger(*e.classNumber) : std::string{}) + ',' + perPoint + constants + '\n';
  }
  return lines;
}

}  // namespace mvsim::files
