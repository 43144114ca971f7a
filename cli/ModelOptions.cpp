// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ModelOptions.h"

namespace mvsim::cli {
namespace {

// A decimal number written with ".", within the program's range for `input`.
double ReadNumber(const std::string& text, const char* name, models::ModelInput input) {
  // Text that is no number and a number out of range both come back empty, so one refusal covers
  // the two.
  if (const std::optional<double> value = models::ReadModelInput(text, input)) return *value;
  throw UsageError{models::ModelInputRefusal(name, input, text)};
}

}  // namespace

// A single model option is enough for a result; the others keep the defaults of ModelChoice. With
// only --temperature 310, the temperature is 310 and the regime is the default one. An explicit
// "--equilibrium none" therefore also gives a value, unlike giving no option, and callers can tell
// the two apart.
std::optional<ModelChoice> ReadModelChoice(const RawOptions& raw) {
  if (!raw.equilibrium && !raw.pairingEnergy && !raw.interactionEnergy && !raw.temperature && !raw.formalPotential &&
      !raw.potential) {
    return std::nullopt;
  }
  ModelChoice model;
  if (raw.equilibrium) {
    const std::optional<models::Regime> regime = models::RegimeNamed(*raw.equilibrium);
    if (!regime) {
      throw UsageError{"--equilibrium takes none, molecule, population or electrode, not \"" + *raw.equilibrium + "\""};
    }
    model.regime = *regime;
  }
  using models::ModelInput;
  if (raw.pairingEnergy) model.pairing = ReadNumber(*raw.pairingEnergy, "--pairing-energy", ModelInput::kEnergy);
  if (raw.interactionEnergy) {
    model.interaction = ReadNumber(*raw.interactionEnergy, "--interaction-energy", ModelInput::kEnergy);
  }
  if (raw.temperature) model.temperature = ReadNumber(*raw.temperature, "--temperature", ModelInput::kTemperature);
  if (raw.formalPotential) {
    model.formalPotential = ReadNumber(*raw.formalPotential, "--formal-potential", ModelInput::kPotential);
  }
  if (raw.potential) model.potential = ReadNumber(*raw.potential, "--potential", ModelInput::kPotential);
  return model;
}

// The names and their order have to match ExactColumns, because points of one sweep may use either
// and share a header. Only the effective samples depend on the number of runs.
std::vector<files::ConstantColumn> ChainColumns(const models::ChainSchedule& chain, std::int32_t samples) {
  return {{"sampling", "metropolis"},
          {"autocorrelation_sweeps", FormatShortest(chain.autocorrelationSweeps)},
          {"burn_in_sweeps", FormatInteger(chain.burnInSweeps)},
          {"spacing_sweeps", FormatInteger(chain.spacingSweeps)},
          {"effective_samples", FormatShortest(chain.EffectiveSamples(samples))}};
}

// Empty fields instead of zeros: an exact draw has no chain, and a 0 would read as a measured
// time.
std::vector<files::ConstantColumn> ExactColumns() {
  return {{"sampling", "exact"},
          {"autocorrelation_sweeps", ""},
          {"burn_in_sweeps", ""},
          {"spacing_sweeps", ""},
          {"effective_samples", ""}};
}

}  // namespace mvsim::cli
