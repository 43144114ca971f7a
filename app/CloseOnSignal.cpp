// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CloseOnSignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>

namespace mvsim::app {
namespace {

// SIGHUP (a closed terminal or session) and SIGQUIT end the windows as SIGTERM does, so that the
// program tidies what it made (the dialog's settings folder) before it ends.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The pipe from the handler to the event loop: [0] is read by the loop, [1] written by the handler.
int wakeUp[2] = {-1, -1};

void WakeTheEventLoop(int signalNumber) {
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t ignored = ::write(wakeUp[1], &number, 1);
  errno = saved;
}

}  // namespace

CloseOnSignal::CloseOnSignal() {
  if (::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0) return;  // without it the signals keep their default
  notifier_ = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CloseOnSignal::CloseWindows);
  struct sigaction action {};
  action.sa_handler = &WakeTheEventLoop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : kSignals) ::sigaction(signalNumber, &action, nullptr);
}

CloseOnSignal::~CloseOnSignal() {
  if (notifier_ == nullptr) return;
  for (const int signalNumber : kSignals) ::signal(signalNumber, SIG_DFL);
  ::close(wakeUp[0]);
  ::close(wakeUp[1]);
  wakeUp[0] = wakeUp[1] = -1;
}

void CloseOnSignal::CloseWindows() {
  unsigned char number = 0;
  while (::read(wakeUp[0], &number, 1) == 1) received_ = number;
  // Dialogs and message boxes close as their window's close button would close them, so the loops
  // they run return before the main window's closing ends the program's loop. A running action's
  // progress dialog asks the action to stop and steps aside; the main window then closes once the
  // action has ended with the state put back.
  QApplication::closeAllWindows();
}

}  // namespace mvsim::app
