// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/speciation/ModelTitrationCsv.h"

#include "core/sweep/ModelTitration.h"
#include "files/ModelSweepCsv.h"

namespace mvsim::ui::speciation {

std::string ModelTitrationCsv(const sweep::Titration& titration) {
  const sweep::TitrationSettings& settings = titration.Settings;
  files::ModelSweepRun run{0, settings.shape, sweep::ReadModel(settings).Choice.value()};
  std::string csv = files::ModelSweepHeader();
  for (const sweep::TitrationPoint& point : titration.Points) {
    const sweep::ModelPoint& model = point.Model.value();
    run.samples = point.Series ? settings.Samples : 0;
    csv += files::ModelSweepLines({model.Potential ? std::string{} : sweep::CommandLineNumber(point.Electrons),
                                   model.Potential, model.ElectronsPerMolecule, model.Wave},
                                  point.Quantities, run);
  }
  return csv;
}

}  // namespace mvsim::ui::speciation
