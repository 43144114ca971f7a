// SPDX-License-Identifier: GPL-3.0-or-later
// `sweep` under an energy model: a titration over TN_Rad, or at the electrode over its potential, with
// the model's theory at every point and, with --samples M, the model's own exact runs beside it.
#pragma once

#include "cli/Options.h"

namespace mvsim::cli {

// Whether the sweep's options ask for an energy model (any model option, or a sweep over potential).
bool AsksForModelSweep(const SweepOptions& options);

// The model sweep's CSV, one header line, then one line per point and row:
//   electrons,potential_volts,species,mean_percent,sigma_percent,expected_percent,expected_sigma_percent,z,
//   samples,molecules,branches,units,quantity,class,electrons_per_molecule,wave_per_volt,equilibrium,
//   pairing_energy_kj_per_mol,interaction_energy_kj_per_mol,temperature_kelvin,formal_potential_volts
// electrons is the TN_Rad of the point (empty at the electrode), potential_volts its potential (empty
// elsewhere); the measured columns are empty with --samples 0, the wave outside the electrode. Where
// the runs of some point came from the population's chain, every line ends with the five columns of
// ChainColumns (cli/ModelOptions.h), "exact" and empty on the points drawn exactly.
int RunModelSweep(const SweepOptions& options);

}  // namespace mvsim::cli
