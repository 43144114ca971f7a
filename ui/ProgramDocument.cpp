// SPDX-License-Identifier: GPL-3.0-or-later
// The simulation the windows show and its running action.
#include "ui/ProgramDocument.h"

#include <memory>
#include <utility>

#include "ui/widgets/StringGrid.h"

namespace mvsim::ui {

ProgramDocument::ProgramDocument(SimulationState& state) : state_(state) {
  runner_.SetFieldsShown([this](const ReductionTexts& told) { emit ResultFieldsTold(told); });
}

bool ProgramDocument::Run(CoreAction action) {
  if (runner_.Busy()) return false;
  emit BusyChanged(true);
  auto result = std::make_shared<ActionResult>();
  runner_.Start([result, action = std::move(action)](ActionMonitor& monitor) { *result = action(monitor); },
                [this, result](ActionOutcome outcome, const QString& message) {
                  // The refusal is answered while the windows are still held, as the action ends with it.
                  if (result->refusal) emit ActionRefused(QString::fromUtf8(*result->refusal));
                  emit BusyChanged(false);
                  if (outcome == ActionOutcome::kCancelled || outcome == ActionOutcome::kResourceFailed) {
                    emit StatePutBack();
                  }
                  // The grids show what the action wrote, also when it stopped part-way.
                  emit TablesChanged();
                  if (result->seriesDone) emit SeriesFinished();
                  if (outcome == ActionOutcome::kResourceFailed || outcome == ActionOutcome::kFailed) {
                    emit ActionFailed(message);
                  }
                  emit ActionEnded();
                });
  return true;
}

void ProgramDocument::KeepCurrent(StringGrid* grid) {
  connect(this, &ProgramDocument::BusyChanged, grid, &StringGrid::SetTableBusy);
  connect(this, &ProgramDocument::TablesChanged, grid, &StringGrid::Refresh);
}

}  // namespace mvsim::ui
