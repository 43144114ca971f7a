// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the windows as the user's closing them would.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace mvsim::app {

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT close every window, which ends the event loop the way closing
// the main window does, so main returns and what the program tidies at its end is tidied (the save
// dialog's throwaway settings folder; "dirinfo" is only ever written by a save). A save under way
// finishes first: the handler only writes the signal's number into a pipe, and the event loop acts
// on it once the running event is done. A long action is stopped first, its state put back, and
// the windows close once it has ended.
class CloseOnSignal : public QObject {
 public:
  CloseOnSignal();
  ~CloseOnSignal() override;
  CloseOnSignal(const CloseOnSignal&) = delete;
  CloseOnSignal& operator=(const CloseOnSignal&) = delete;

  // The status main returns: 128 + the signal's number after a signal, as a shell reports a program
  // a signal ended; `status` otherwise.
  int ExitStatus(int status) const { return received_ != 0 ? 128 + received_ : status; }

 private:
  void CloseWindows();

  QSocketNotifier* notifier_{nullptr};
  int received_{0};
};

}  // namespace mvsim::app
