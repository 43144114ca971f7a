// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BatchView.h"

#include <cstdio>

#include "cli/Signals.h"

namespace mvsim {

BatchView::BatchView(bool showProgress) : showProgress_{showProgress}, started_{std::chrono::steady_clock::now()} {}

BatchView::~BatchView() { EndProgress(); }

void BatchView::ShowReductionResult(const std::string& after, const std::string& perMolecule) {
  after_ = after;
  perMolecule_ = perMolecule;
}

void BatchView::ShowRefusal(const std::string& message) {
  if (!refusal_) refusal_ = message;
}

void BatchView::ShowRunProgress(int run, int runs) {
  run_ = run;
  runs_ = runs;
  ShowProgressLine(0.0);
}

void BatchView::ShowPlacementProgress(double share) { ShowProgressLine(share); }

bool BatchView::StopRequested() { return cli::StopSignal() != 0; }

void BatchView::ShowProgressLine(double share) {
  // Quiet runs stay quiet; a long one says how far it has come, on one line that it rewrites.
  if (!showProgress_ || std::chrono::steady_clock::now() - started_ < std::chrono::seconds{1}) return;
  std::fprintf(stderr, "\rrun %d of %d, placement %3d%%", run_, runs_, static_cast<int>(share * 100));
  std::fflush(stderr);
  progressShown_ = true;
}

void BatchView::EndProgress() {
  if (!progressShown_) return;
  std::fprintf(stderr, "\r%40s\r", "");
  std::fflush(stderr);
  progressShown_ = false;
}

}  // namespace mvsim
