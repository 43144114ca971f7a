// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's ActionMonitor: shows the progress of a reduction or a series on a terminal and
// passes SIGINT and SIGTERM on as a stop request.
#pragma once

#include <chrono>

#include "core/LongAction.h"

namespace mvsim::cli {

class BatchView : public ActionMonitor {
 public:
  explicit BatchView(bool showProgress);
  ~BatchView() override;

  void Report(const ActionProgress& progress) override;
  // True once SIGINT or SIGTERM has arrived (see Signals.h).
  bool StopRequested() override;

  // Erases the progress line, if one is shown, so that what is printed next starts on a clean line.
  void EndProgress();

 private:
  bool showProgress_;
  bool progressShown_{false};
  std::chrono::steady_clock::time_point started_;
};

}  // namespace mvsim::cli
