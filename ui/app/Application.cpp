// SPDX-License-Identifier: GPL-3.0-or-later
// The application object.
#include "ui/app/Application.h"

#include "ui/app/ErrorReporting.h"
#include "ui/widgets/StringGridAccessible.h"

namespace mvsim::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) { InstallStringGridAccessibility(); }

bool Application::notify(QObject* receiver, QEvent* event) {
  // What the handler throws goes to the error box, and the event counts as not handled.
  bool handled = false;
  RunHandler([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace mvsim::ui
