// SPDX-License-Identifier: GPL-3.0-or-later
// The application object of the program and of its window tests.
#pragma once

#include <QApplication>

namespace mvsim::ui {

// Event handlers run through RunHandler (ErrorReporting.h); an error that leaves some other piece of
// event handling still ends in the error box here rather than ending the program. The application
// also makes the string grids readable to screen readers (StringGridAccessible.h).
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace mvsim::ui
