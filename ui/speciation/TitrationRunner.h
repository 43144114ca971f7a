// The Monte Carlo series of a titration's points, computed away from the user-interface thread: each
// point is one series from a fresh start of the program's state (random state 0), so its numbers are
// those of a series with that TN_Rad right after start-up. Finished points, progress and the end are
// handed to the user-interface thread in order; after a stop request nothing more is handed over.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/SimulationState.h"

namespace mvsim::ui::speciation {

class TitrationRunner : public QObject {
  Q_OBJECT

 public:
  struct Job {
    std::int32_t MoleculeCount{0};
    std::int32_t BranchCount{0};
    std::int32_t UnitsPerBranch{0};
    std::int32_t Samples{0};
    std::vector<std::string> Electrons;  // the points' TN_Rad texts
  };
  // What the user-interface thread is told. A point's rows are the series' numeric statistics in
  // run-table order. The end comes once: stopped (after a stop request), or with the refusal or the
  // error that ended the work (both empty when every point is done).
  struct Callbacks {
    std::function<void(int point, std::vector<RowStatistics> rows)> pointFinished;
    std::function<void(int pointsDone, int points, int run, int runs)> progress;
    std::function<void(bool stopped, const QString& refusal, const QString& error)> finished;
  };

  explicit TitrationRunner(QObject* parent = nullptr);
  // Stops the work and waits for the worker to end.
  ~TitrationRunner() override;

  // Starts the work; false when work is running already.
  bool Start(Job job, Callbacks callbacks);
  // Asks the worker to stop at its next check (between runs, and during a placement).
  void RequestStop();
  bool Running() const { return running_; }

 private:
  void Work(const Job& job, unsigned generation);
  void Post(unsigned generation, std::function<void()> call);
  void Join();

  Callbacks callbacks_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> generation_{0};
  bool running_{false};
};

}  // namespace mvsim::ui::speciation
