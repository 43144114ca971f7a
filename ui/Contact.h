// SPDX-License-Identifier: GPL-3.0-or-later
// Who the program's users can write to. The address and the contact lines are whatever the packager
// set when building (the CMake cache variables MVSIM_CONTACT_EMAIL and MVSIM_CONTACT_LINES, see the
// README); the program shows no address the build was not given.
#pragma once

#include <QString>
#include <QStringList>

namespace mvsim::ui {

struct ContactSettings {
  QString email;      // may be empty
  QStringList lines;  // the notes' contact block as given; may be empty
  QString version;    // the program's version
};

// The settings this program was built with.
ContactSettings BuiltContact();

// What the main window's caption shows in parentheses: the address, or "mvsim <version>".
QString CaptionContact(const ContactSettings& contact);

// The notes' contact block, always seven lines: the given lines, or "mvsim <version>" and, with an
// address, "E-mail: <address>"; empty lines after them.
QStringList ContactBlock(const ContactSettings& contact);

inline constexpr int kContactBlockLines = 7;

}  // namespace mvsim::ui
