// SPDX-License-Identifier: GPL-3.0-or-later
// How the long loops of an action learn that the user wants it stopped.
//
// The thread that runs the action polls the request now and then; the helper threads it starts only
// read what the polls found, so the front end's answer is asked for from one thread alone. Once a
// poll says yes, every loop stops at its next check and the action throws ActionCancelled.
#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "core/SimulationView.h"

namespace mvsim {

class StopCheck {
 public:
  // Asks `requested` whether to stop; an empty function never asks to.
  explicit StopCheck(std::function<bool()> requested = {}) : requested_{std::move(requested)} {}
  StopCheck(const StopCheck&) = delete;
  StopCheck& operator=(const StopCheck&) = delete;

  // From the action's own thread: asks again and remembers a yes.
  bool Poll() {
    if (!stopped_.load(std::memory_order_relaxed) && requested_ && requested_()) {
      stopped_.store(true, std::memory_order_relaxed);
    }
    return Stopped();
  }
  // From any thread: whether a poll has said yes.
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // Polls, and throws ActionCancelled on a yes.
  void ThrowIfRequested() {
    if (Poll()) throw ActionCancelled{};
  }
  void ThrowIfStopped() const {
    if (Stopped()) throw ActionCancelled{};
  }

 private:
  std::function<bool()> requested_;
  std::atomic<bool> stopped_{false};
};

}  // namespace mvsim
