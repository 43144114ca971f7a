// SPDX-License-Identifier: GPL-3.0-or-later
// The columns that carry an energy model in every table it changes, and the CSV of a titration under
// a model, as `mvsim-batch sweep` writes it and the speciation window exports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Shape.h"
#include "core/models/ModelInputs.h"
#include "core/theory/Quantities.h"
#include "files/QuantityTable.h"

namespace mvsim::files {

//   equilibrium  pairing_energy_kj_per_mol  interaction_energy_kj_per_mol  temperature_kelvin
//   formal_potential_volts  potential_volts
// (the two potentials empty where not given).
std::vector<ConstantColumn> ModelColumns(const models::ModelChoice& model);

// The header line of the titration's CSV:
//   electrons,potential_volts,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,
//   samples,molecules,branches,units,quantity,class,electrons_per_molecule,wave_per_volt,equilibrium,
//   pairing_energy_kj_per_mol,interaction_energy_kj_per_mol,temperature_kelvin,formal_potential_volts
// then the names of `trailing`, the columns some sweeps add after these.
std::string ModelSweepHeader(const std::vector<ConstantColumn>& trailing = {});

// One point of the titration: its TN_Rad text written with "." (empty at the electrode) or its
// potential, the mean electrons per molecule there and, at the electrode, the wave -dn/dE.
struct ModelSweepPoint {
  std::string electrons;
  std::optional<double> potential;
  double electronsPerMolecule{0};
  double wave{0};
};

// What every line of the titration names beside its point: M, N, B, V and the model.
struct ModelSweepRun {
  std::int32_t samples{0};
  Shape shape;
  models::ModelChoice model;
};

// The point's lines, one per row (theory::CompareQuantities' rows, measured or not), numbers in the
// shortest text that reads back to the same double; the measured columns empty without runs, the
// wave empty away from the electrode; the values of `trailing` end every line.
std::string ModelSweepLines(const ModelSweepPoint& point, const std::vector<theory::ComparedQuantity>& rows,
                            const ModelSweepRun& run, const std::vector<ConstantColumn>& trailing = {});

}  // namespace mvsim::files
