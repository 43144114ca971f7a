// SPDX-License-Identifier: GPL-3.0-or-later
// The speciation window's long titration work, each on a worker thread with the program's progress
// dialog and Cancel: the theory under an energy model, the theory of the branches, spins and pairs,
// and the Monte Carlo points. While one runs the window's titration fields are held.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/LongAction.h"
#include "core/sweep/Sweep.h"
#include "core/sweep/Titration.h"
#include "core/sweep/TitrationSweep.h"
#include "ui/actions/ActionRunner.h"

class QWidget;

namespace mvsim::ui::speciation {

class TitrationRun {
 public:
  // Holds the window's titration fields (false) and lets them go (true).
  using FieldsEnabled = std::function<void(bool enabled)>;
  // Computes the theory of the branches, spins and pairs of a titration on the worker thread.
  using QuantityCompletion = std::function<void(sweep::Titration& titration, ActionMonitor& monitor)>;
  // A Monte Carlo point that ended, told on the user-interface thread in the order of the points.
  using PointFinished = std::function<void(std::size_t point, sweep::PointResult result)>;
  // Runs the Monte Carlo points of a titration without an energy model on the worker thread
  // (sweep::RunTitrationSweep).
  using PointsSweep = std::function<std::optional<std::string>(
      const sweep::SweepRequest& request, ActionMonitor& monitor, const sweep::PointFinished& pointFinished)>;
  // The end of the Monte Carlo points, with the refusal of a point, if any.
  using MonteCarloFinished =
      std::function<void(ActionOutcome outcome, const QString& message, const std::optional<std::string>& refusal)>;

  // `window` owns the progress dialogs and hears of the points.
  TitrationRun(QWidget* window, FieldsEnabled fieldsEnabled);

  // The Monte Carlo points, or the theory of the branches, spins and pairs, at work.
  bool Running() const { return points_.Busy() || theory_.Busy(); }
  // The progress dialog while it is shown, else null.
  ProgressDialog* Progress() const { return theory_.Busy() ? theory_.Dialog() : points_.Dialog(); }
  // Stops whatever runs; the points already told stay.
  void Cancel();

  // The theory of a titration of `settings`, under the model chosen or not; nothing after a refusal
  // (shown), a failure or a Cancel.
  std::optional<sweep::Titration> ComputeTheory(const sweep::TitrationSettings& settings);
  // Adds the theory of the branches, spins and pairs to `titration` when it lacks it, computed on a
  // copy while the window keeps repainting; returns once it has ended, false when it was cancelled or
  // failed, or `titration` became another meanwhile.
  bool CompleteQuantities(sweep::Titration& titration, const QuantityCompletion& complete);
  // Starts the Monte Carlo points of `titration` (its runs per point not 0) on every core the process
  // may keep busy.
  void StartMonteCarlo(const sweep::Titration& titration, const PointsSweep& pointsSweep,
                       const PointFinished& pointFinished, MonteCarloFinished finished);

 private:
  // Runs `work` on the theory's worker thread with the fields held; returns once it has ended, false
  // when it was cancelled or failed (the failure shown).
  bool RunTheoryWork(ActionRunner::RunWording wording, ActionRunner::Work work);

  QWidget* window_;
  FieldsEnabled fieldsEnabled_;
  ActionRunner points_;
  ActionRunner theory_;
};

}  // namespace mvsim::ui::speciation
