// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a long action of the core talks with its front end: it reports how far it has come
// and asks whether to stop through an ActionMonitor, and it returns what happened as a value.
//
// A reduction, an analysis, a series, a sweep, a titration and a picture export all take an
// ActionMonitor; the windows (ui/actions/ActionRunner) and the command line (cli/BatchView, the
// sweep's progress line) each adapt it once. The core never shows anything itself.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mvsim {

// The three result fields of the main window, as a reduction fills them: the reduced sites it aims
// at, the recount and the reduced sites per molecule. An empty text is one not known yet.
struct ReductionTexts {
  std::string expected;
  std::string reduced;
  std::string perMolecule;

  // Takes the texts `told` knows and keeps the others.
  void Update(const ReductionTexts& told);
};

// How far a long action has come. A reduction, an analysis or a series is one part; a sweep has one
// part per point of its shard.
struct ActionProgress {
  struct Part {
    std::size_t point{0};  // a sweep's point (its number in the whole sweep); 0 for an action of one part
    int run{0};            // the run under way, 1 .. runs; 0 outside a series or before its first run
    int runs{0};
    double placed{-1};  // share of the running placement done, 0 .. 1; -1 while none has told
  };
  std::size_t partsDone{0};
  std::size_t parts{1};
  std::vector<Part> running;
  // The result fields the running reduction tells with this report; the others are empty.
  ReductionTexts told;

  // The share of the work done, 0 .. 1, counting every run of a part as an equal share of it.
  double Share() const;
};

// What a front end does with a running action. Both may be called from the action's threads.
class ActionMonitor {
 public:
  virtual ~ActionMonitor() = default;
  // Now and then as runs start, placements advance and results are found; never two calls at once.
  virtual void Report(const ActionProgress& progress) { (void)progress; }
  // Asked now and then; once it answers true the action stops at its next check, leaves the
  // program's state as it was before it started and throws ActionCancelled. Must be safe from any
  // thread.
  virtual bool StopRequested() { return false; }
};

// What a reduction, an analysis or a series did; the front end decides from it what to show.
struct ActionResult {
  // The program's own refusal of the action (the first one, for a series), for the user to read.
  std::optional<std::string> refusal;
  // The result fields as the last reduction of the action left them; empty for an analysis.
  ReductionTexts reduction;
  // A series ran all its runs: the run and statistics tables are new.
  bool seriesDone{false};

  // An action refused before it changed anything.
  static ActionResult Refused(std::string reason) {
    ActionResult result;
    result.refusal = std::move(reason);
    return result;
  }
};

// A long action that stopped because its monitor asked it to; nothing of the action remains.
class ActionCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "The action was cancelled"; }
};

}  // namespace mvsim
