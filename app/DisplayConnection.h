// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says when its windows find no display.
#pragma once

namespace mvsim::app {

// Qt ends a program that cannot connect to any display with an abort (status 134) and advice meant
// for a broken installation ("Reinstalling the application may fix this problem"). From its
// construction until Connected() (or its end), this turns that into one line on standard error that
// says what to do instead, and exit status 1. The platform's own messages of those moments are held
// back and passed on only once the connection has succeeded.
class DisplayConnection {
 public:
  DisplayConnection();
  ~DisplayConnection();
  DisplayConnection(const DisplayConnection&) = delete;
  DisplayConnection& operator=(const DisplayConnection&) = delete;

  // The application object exists: Qt's messages go where they went before, the held ones first.
  void Connected();

 private:
  bool watching_{true};
};

}  // namespace mvsim::app
