// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/Electrode.h"

#include "core/models/EnergyModel.h"
#include "core/models/MoleculePartition.h"
#include "core/models/RadicalLaws.h"

namespace mvsim::models {

Real ElectrodeDrive(double potential, double formalPotential, double temperature) {
  // Positive below the formal potential, where states with more radicals gain weight; 0.1 V below
  // it at 298.15 K gives about 3.89.
  return kFaraday * (static_cast<Real>(formalPotential) - potential) / ThermalEnergy(temperature);
}

ElectrodePoint ElectrodeAt(const LogPolynomial& weights, double potential, double formalPotential, double temperature) {
  const RadicalLaw law = ElectrodeLaw(1, weights, ElectrodeDrive(potential, formalPotential, temperature));
  Real mean = 0;
  for (std::size_t k = 0; k < law.probability.size(); ++k) mean += law.probability[k] * static_cast<Real>(k);
  // A second pass around the mean avoids the cancellation of a difference of two large moments
  // when one k dominates.
  Real variance = 0;
  for (std::size_t k = 0; k < law.probability.size(); ++k) {
    const Real d = static_cast<Real>(k) - mean;
    variance += law.probability[k] * d * d;
  }
  // A single unit at its formal potential is half reduced: the variance is 0.25 and the wave about
  // 9.7 per volt at 298.15 K.
  return ElectrodePoint{static_cast<double>(mean),
                        static_cast<double>(kFaraday * variance / ThermalEnergy(temperature))};
}

std::vector<double> FormalPotentials(const LogPolynomial& weights, double formalPotential, double temperature) {
  const Real volts = ThermalEnergy(temperature) / kFaraday;  // RT / F
  std::vector<double> potentials;
  for (std::size_t k = 1; k < weights.size(); ++k) {
    // For weights 1, 2, 1 the two potentials lie RT/F ln 2, about 17.8 mV at 298.15 K, above and
    // below the formal one.
    potentials.push_back(static_cast<double>(formalPotential + volts * (weights[k] - weights[k - 1])));
  }
  return potentials;
}

}  // namespace mvsim::models
