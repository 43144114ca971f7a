// SPDX-License-Identifier: GPL-3.0-or-later
// `sweep` under an energy model: a titration over TN_Rad, or at the electrode over its potential, with
// the model's theory at every point and, with --samples M, the model's own exact runs beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/ModelOptions.h"
#include "cli/Options.h"
#include "core/LongAction.h"
#include "core/Shape.h"
#include "core/theory/Quantities.h"
#include "files/ModelSweepCsv.h"

namespace mvsim::cli {

// Whether the sweep's options ask for an energy model (any model option, or a sweep over potential).
bool AsksForModelSweep(const SweepOptions& options);

// One point of the sweep: a TN_Rad text, or a potential at the electrode.
struct ModelPoint {
  std::string electrons;
  std::optional<double> potential;
};

struct ModelSweepRequest {
  ModelChoice model;
  Shape shape;
  std::int32_t samples{0};  // 0 for the theory alone
  std::vector<ModelPoint> points;
  std::uint32_t seed{0};
};

// The model sweep's options read and checked; UsageError for a bad one.
ModelSweepRequest ReadModelSweep(const SweepOptions& options);

struct ModelPointResult {
  files::ModelSweepPoint point;  // with K / N, or n(E) and the wave -dn/dE at the electrode
  std::vector<theory::ComparedQuantity> rows;
  std::optional<models::ChainSchedule> chain;  // where the population's chain drew the runs
};

// A point the simulation refuses; what() is the line printed after "mvsim-batch: ".
class ModelSweepRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every point in order: the model's theory and, with samples, its own runs from the Philox streams
// (seed, point), exact or, for a population beyond the exact table, from its chain. After each point
// `monitor` is told the points done and asked whether to stop, and while a chain runs it is asked
// after every sweep; a yes throws ActionCancelled.
std::vector<ModelPointResult> ComputeModelSweep(const ModelSweepRequest& request, ActionMonitor& monitor);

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
