// The Monte Carlo points of a titration, computed by the sweep (`mvsim-batch sweep`'s own code) away
// from the user-interface thread: every point is one series from a fresh start, on all cores, so its
// numbers are those of the command for the same parameters. Points are handed to the user-interface
// thread as they finish, a few at a time (as many as run at once); after a stop request nothing more
// is handed over.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "core/sweep/Sweep.h"

namespace mvsim::ui::speciation {

class TitrationRunner : public QObject {
  Q_OBJECT

 public:
  // What the user-interface thread is told, in this order. A point's rows are its series beside the
  // theory, in run-table order. Progress: what runs now, in the program's words, and the share of the
  // whole work done, 0 .. 1. The end comes once: stopped (after a stop request), or with the refusal
  // or the error that ended the work (both empty when every point is done).
  struct Callbacks {
    std::function<void(std::size_t point, std::vector<theory::ComparedSpecies> rows)> pointFinished;
    std::function<void(const QString& doing, double share)> progress;
    std::function<void(bool stopped, const QString& refusal, const QString& error)> finished;
  };

  explicit TitrationRunner(QObject* parent = nullptr);
  // Stops the work and waits for the worker to end.
  ~TitrationRunner() override;

  // Starts the sweep of `request` (its shard is ignored: every point is computed); false when work is
  // running already.
  bool Start(sweep::SweepRequest request, Callbacks callbacks);
  // Asks the sweep to stop at its next check; the end is told at once.
  void RequestStop();
  bool Running() const { return running_; }

 private:
  void Work(const sweep::SweepRequest& request, unsigned generation);
  void Post(unsigned generation, std::function<void()> call);
  void Join();

  Callbacks callbacks_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> generation_{0};
  bool running_{false};
};

}  // namespace mvsim::ui::speciation
