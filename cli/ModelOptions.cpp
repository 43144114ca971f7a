// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ModelOptions.h"

#include <charconv>
#include <cmath>

#include "core/NumberText.h"

namespace mvsim::cli {
namespace {

// A decimal number written with ".", within [low, high] (above low when `aboveLow`).
double ReadNumber(const std::string& text, const char* name, double low, double high, bool aboveLow,
                  const char* range) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  const bool inRange = aboveLow ? value > low && value <= high : value >= low && value <= high;
  if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(value) || !inRange) {
    throw UsageError{std::string{name} + " takes " + range + ", not \"" + text + "\""};
  }
  return value;
}

}  // namespace

std::optional<ModelChoice> ReadModelChoice(const RawOptions& raw) {
  if (!raw.equilibrium && !raw.pairingEnergy && !raw.interactionEnergy && !raw.temperature && !raw.formalPotential &&
      !raw.potential) {
    return std::nullopt;
  }
  ModelChoice model;
  if (raw.equilibrium) {
    bool known = false;
    for (const models::Regime regime :
         {models::Regime::kNone, models::Regime::kMolecule, models::Regime::kPopulation, models::Regime::kElectrode}) {
      if (*raw.equilibrium == models::RegimeKeyword(regime)) {
        model.regime = regime;
        known = true;
      }
    }
    if (!known) {
      throw UsageError{"--equilibrium takes none, molecule, population or electrode, not \"" + *raw.equilibrium + "\""};
    }
  }
  const char* energyRange = "a free energy in kJ/mol from -1000 to 1000";
  if (raw.pairingEnergy)
    model.pairing = ReadNumber(*raw.pairingEnergy, "--pairing-energy", -1000, 1000, false, energyRange);
  if (raw.interactionEnergy) {
    model.interaction = ReadNumber(*raw.interactionEnergy, "--interaction-energy", -1000, 1000, false, energyRange);
  }
  if (raw.temperature) {
    model.temperature =
        ReadNumber(*raw.temperature, "--temperature", 0, 10000, true, "a temperature in K above 0 up to 10000");
  }
  const char* potentialRange = "a potential in volts from -100 to 100";
  if (raw.formalPotential) {
    model.formalPotential = ReadNumber(*raw.formalPotential, "--formal-potential", -100, 100, false, potentialRange);
  }
  if (raw.potential) model.potential = ReadNumber(*raw.potential, "--potential", -100, 100, false, potentialRange);
  return model;
}

std::vector<ConstantColumn> ModelColumns(const ModelChoice& model) {
  const auto optional = [](const std::optional<double>& value) {
    return value ? FormatShortest(*value) : std::string{};
  };
  return {{"equilibrium", std::string{models::RegimeKeyword(model.regime)}},
          {"pairing_energy_kj_per_mol", FormatShortest(model.pairing)},
          {"interaction_energy_kj_per_mol", FormatShortest(model.interaction)},
          {"temperature_kelvin", FormatShortest(model.temperature)},
          {"formal_potential_volts", optional(model.formalPotential)},
          {"potential_volts", optional(model.potential)}};
}

std::vector<ConstantColumn> ChainColumns(const models::ChainSchedule& chain, std::int32_t samples) {
  return {{"sampling", "metropolis"},
          {"autocorrelation_sweeps", FormatShortest(chain.autocorrelationSweeps)},
          {"burn_in_sweeps", FormatInteger(chain.burnInSweeps)},
          {"spacing_sweeps", FormatInteger(chain.spacingSweeps)},
          {"effective_samples", FormatShortest(chain.EffectiveSamples(samples))}};
}

std::vector<ConstantColumn> ExactColumns() {
  return {{"sampling", "exact"},
          {"autocorrelation_sweeps", ""},
          {"burn_in_sweeps", ""},
          {"spacing_sweeps", ""},
          {"effective_samples", ""}};
}

}  // namespace mvsim::cli
