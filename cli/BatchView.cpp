// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BatchView.h"

#include <algorithm>
#include <cstdio>

#include "cli/Signals.h"

namespace mvsim::cli {

BatchView::BatchView(bool showProgress) : showProgress_{showProgress}, started_{std::chrono::steady_clock::now()} {}

BatchView::~BatchView() { EndProgress(); }

void BatchView::Report(const ActionProgress& progress) {
  // Quiet runs stay quiet; a long one says how far it has come, on one line that it rewrites.
  if (!showProgress_ || progress.running.empty() ||
      std::chrono::steady_clock::now() - started_ < std::chrono::seconds{1}) {
    return;
  }
  // A lone reduction counts as run 1 of 1.
  const ActionProgress::Part& part = progress.running.front();
  const int run = part.runs > 0 ? part.run : 1;
  const int runs = part.runs > 0 ? part.runs : 1;
  std::fprintf(stderr, "\rrun %d of %d, placement %3d%%", run, runs,
               static_cast<int>(std::max(part.placed, 0.0) * 100));
  std::fflush(stderr);
  progressShown_ = true;
}

bool BatchView::StopRequested() { return cli::StopSignal() != 0; }

void BatchView::EndProgress() {
  if (!progressShown_) return;
  std::fprintf(stderr, "\r%40s\r", "");
  std::fflush(stderr);
  progressShown_ = false;
}

}  // namespace mvsim::cli
