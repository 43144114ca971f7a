// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/speciation/TitrationRun.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QWidget>

#include <memory>
#include <utility>

#include "core/ThreadBudget.h"
#include "core/sweep/ModelTitration.h"
#include "core/sweep/TitrationSweep.h"
#include "ui/app/ErrorReporting.h"

namespace mvsim::ui::speciation {

TitrationRun::TitrationRun(QWidget* window, FieldsEnabled fieldsEnabled)
    : window_{window}, fieldsEnabled_{std::move(fieldsEnabled)}, points_{window}, theory_{window} {}

void TitrationRun::Cancel() {
  points_.RequestStop();
  theory_.RequestStop();
}

bool TitrationRun::RunTheoryWork(ActionRunner::RunWording wording, ActionRunner::Work work) {
  const bool fieldsHeld = points_.Busy();  // the Monte Carlo points hold them already
  fieldsEnabled_(false);
  theory_.SetRunWording(std::move(wording));
  // The window lives as long as the program, so it is still there when the loop ends.
  QEventLoop waiting;
  ActionOutcome outcome{ActionOutcome::kFailed};
  theory_.Start(std::move(work), [&waiting, &outcome](ActionOutcome ended, const QString& message) {
    outcome = ended;
    if (ended == ActionOutcome::kResourceFailed || ended == ActionOutcome::kFailed) ShowErrorMessage(message);
    waiting.quit();
  });
  waiting.exec();
  if (!fieldsHeld) fieldsEnabled_(true);
  return outcome == ActionOutcome::kCompleted;
}

std::optional<sweep::Titration> TitrationRun::ComputeTheory(const sweep::TitrationSettings& settings) {
  if (!settings.model.UsesEnergies()) {
    sweep::TitrationOrRefusal theory = sweep::TheoryOfTitration(settings);
    if (!theory.result) ShowRefusalMessage(QString::fromStdString(theory.refusal));
    return std::move(theory.result);
  }
  // The panel's texts are refused at once; the model's laws take their time on the worker thread.
  if (const sweep::ModelReading reading = sweep::ReadModel(settings); !reading.choice) {
    ShowRefusalMessage(QString::fromStdString(reading.refusal));
    return std::nullopt;
  }
  auto theory = std::make_shared<sweep::TitrationOrRefusal>();
  const bool computed = RunTheoryWork(
      [](int point, int points) { return QStringLiteral("Model theory: point %1 of %2").arg(point).arg(points); },
      [theory, settings](ActionMonitor& monitor) { *theory = sweep::ModelTheoryOfTitration(settings, monitor); });
  if (computed && !theory->result) ShowRefusalMessage(QString::fromStdString(theory->refusal));
  return computed ? std::move(theory->result) : std::nullopt;
}

bool TitrationRun::CompleteQuantities(sweep::Titration& titration, const QuantityCompletion& complete) {
  if (sweep::HasEveryQuantity(titration)) return true;
  if (theory_.Busy()) return false;
  // Up to seconds for 41 points of 121 species on a busy machine: computed on a copy.
  auto completed = std::make_shared<sweep::Titration>(titration);
  const bool done = RunTheoryWork(
      [](int point, int points) {
        return QStringLiteral("Theory of the branches, spins and pairs: point %1 of %2").arg(point).arg(points);
      },
      [completed, complete](ActionMonitor& monitor) { complete(*completed, monitor); });
  if (!done || !(completed->settings == titration.settings) || completed->points.size() != titration.points.size()) {
    return false;
  }
  // Points whose series ended meanwhile keep their statistics.
  for (std::size_t i = 0; i < titration.points.size(); ++i) {
    sweep::TitrationPoint& point = titration.points[i];
    if (point.quantities.size() <= point.theory.rows.size()) {
      point.quantities = std::move(completed->points[i].quantities);
    }
  }
  return true;
}

void TitrationRun::StartMonteCarlo(const sweep::Titration& titration, const PointsSweep& pointsSweep,
                                   const PointFinished& pointFinished, MonteCarloFinished finished) {
  sweep::SweepRequest request = sweep::SweepRequestOf(titration);
  // As many points at once as the process may keep cores busy; the sweep shares them with each point's
  // placement threads (ThreadBudget.h).
  request.jobs = ThreadBudget::Process().Cores();
  fieldsEnabled_(false);
  // The sweep counts point i's run k as run i x M + k of the titration's points x M.
  const int runsPerPoint = request.samples;
  points_.SetRunWording([runsPerPoint](int run, int runs) {
    return QStringLiteral("Point %1 of %2, run %3 of %4")
        .arg((run - 1) / runsPerPoint + 1)
        .arg(runs / runsPerPoint)
        .arg((run - 1) % runsPerPoint + 1)
        .arg(runsPerPoint);
  });
  const sweep::PointFinished queued = [window = window_, pointFinished](std::size_t point, sweep::PointResult result) {
    // Told on the user-interface thread, in the order the points were handed over, before the end of
    // the action is told.
    QMetaObject::invokeMethod(
        window,
        [pointFinished, point, result = std::move(result)]() mutable { pointFinished(point, std::move(result)); },
        Qt::QueuedConnection);
  };
  auto refusal = std::make_shared<std::optional<std::string>>();
  points_.Start(
      [request = std::move(request), queued, refusal, pointsSweep,
       modelled =
           titration.settings.model.UsesEnergies() ? std::optional(titration) : std::nullopt](ActionMonitor& monitor) {
        *refusal =
            modelled ? sweep::RunModelTitration(*modelled, monitor, queued) : pointsSweep(request, monitor, queued);
      },
      [finished = std::move(finished), refusal](ActionOutcome outcome, const QString& message) {
        finished(outcome, message, *refusal);
      });
}

}  // namespace mvsim::ui::speciation
