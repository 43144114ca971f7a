// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/speciation/ModelTitrationCsv.h"

#include "core/sweep/ModelTitration.h"
#include "files/ModelSweepCsv.h"

namespace mvsim::ui::speciation {

// Writes one header and then the lines of each point in order, reading the model again from the
// settings' texts; both value() calls throw when there is no model, so the titration must have
// been computed under one that can be read.
std::string ModelTitrationCsv(const sweep::Titration& titration) {
  const sweep::TitrationSettings& settings = titration.settings;
  files::ModelSweepRun run{0, settings.shape, sweep::ReadModel(settings).choice.value()};
  std::string csv = files::ModelSweepHeader();
  for (const sweep::TitrationPoint& point : titration.points) {
    const sweep::ModelPoint& model = point.model.value();
    run.samples = point.series ? settings.samples : 0;
    // A point with a potential leaves the electrons' text empty.
    csv += files::ModelSweepLines({model.potential ? std::string{} : sweep::CommandLineNumber(point.electrons),
                                   model.potential, model.electronsPerMolecule, model.wave},
                                  point.quantities, run);
  }
  return csv;
}

}  // namespace mvsim::ui::speciation
