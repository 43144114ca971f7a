// SPDX-License-Identifier: GPL-3.0-or-later
// What the core tests share: a monitor that remembers what the core reported and returned, the texts
// of a table row by row, and limits on the address space and thread stacks for running out of memory.
#pragma once

#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "core/CellTable.h"
#include "core/LongAction.h"

namespace mvsim::testing {

// Every result field a reduction reports, in order, and what the results given to Note say.
class RecordingView : public ActionMonitor {
 public:
  void Report(const ActionProgress& progress) override {
    const ReductionTexts& told = progress.told;
    if (!told.expected.empty()) expected.push_back(told.expected);
    if (!told.reduced.empty()) {
      after.push_back(told.reduced);
      perMolecule.push_back(told.perMolecule);
    }
  }
  // Records the refusal and the finished series of an action's result, and returns it.
  const ActionResult& Note(const ActionResult& result) {
    if (result.refusal) refusals.push_back(*result.refusal);
    if (result.seriesDone) ++seriesDone;
    return result;
  }

  std::vector<std::string> expected;
  std::vector<std::string> after;
  std::vector<std::string> perMolecule;
  std::vector<std::string> refusals;
  int seriesDone{0};
};

// Every cell of a table's extent, row by row.
inline std::vector<std::vector<std::string>> Rows(const CellTable& table) {
  std::vector<std::vector<std::string>> rows;
  for (std::int32_t r = 0; r < table.RowCount(); ++r) {
    auto& row = rows.emplace_back();
    for (std::int32_t c = 0; c < table.ColCount(); ++c) row.push_back(table.Cell(c, r));
  }
  return rows;
}

// The address space this process has mapped, in bytes.
inline rlim_t AddressSpaceInUse() {
  std::ifstream status{"/proc/self/status"};
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) << 10;
  }
  return 0;
}

// Runs `action` with the address space limited to `bytes`. AddressSanitizer needs far more address
// space than such limits leave, so tests that set them skip themselves under it.
template <typename Action>
void WithAddressSpace(rlim_t bytes, Action action) {
  rlimit previous{};
  ::getrlimit(RLIMIT_AS, &previous);
  rlimit limited = previous;
  limited.rlim_cur = bytes;
  ::setrlimit(RLIMIT_AS, &limited);
  try {
    action();
  } catch (...) {
    ::setrlimit(RLIMIT_AS, &previous);
    throw;
  }
  ::setrlimit(RLIMIT_AS, &previous);
}

// While it lives, new threads get stacks of `bytes`: larger than the stacks the system keeps from
// threads that ended, so each new thread maps a stack of its own (and fails to start when the
// address space has no room for it).
class ThreadStackSize {
 public:
  explicit ThreadStackSize(std::size_t bytes) {
    ::pthread_getattr_default_np(&previous_);
    pthread_attr_t larger;
    ::pthread_getattr_default_np(&larger);
    ::pthread_attr_setstacksize(&larger, bytes);
    ::pthread_setattr_default_np(&larger);
    ::pthread_attr_destroy(&larger);
  }
  ~ThreadStackSize() {
    ::pthread_setattr_default_np(&previous_);
    ::pthread_attr_destroy(&previous_);
  }
  ThreadStackSize(const ThreadStackSize&) = delete;
  ThreadStackSize& operator=(const ThreadStackSize&) = delete;

 private:
  pthread_attr_t previous_{};
};

}  // namespace mvsim::testing
