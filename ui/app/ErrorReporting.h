// SPDX-License-Identifier: GPL-3.0-or-later
// How messages reach the user: the error box for whatever ends an action, the refusal box the core
// asks for, and the one place where an action's error is caught and shown.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace mvsim::ui {

// The program's name as the title of every message box: the executable's file name without its
// extension ("mvsim").
QString ProgramName();

// An error message as the error box shows it: a full stop is added when the last character's code
// is above that of the full stop, so "Disk full" gets one and "Cannot save (disk full)" does not.
QString WithFullStop(const QString& message);

// A modal box titled with the program's name, error icon, one OK button, the message with the full
// stop rule applied. Returns when the user has dismissed it.
void ShowErrorMessage(const QString& message);

// The refusal of an action (as the core returns it): a modal box centred on the screen, titled
// with the program's name, no icon, one OK button, the message as given.
void ShowRefusalMessage(const QString& message);

// Runs one event handler. Whatever it throws is shown in the error box and the program carries on
// with whatever the handler had already written; no handler catches anything itself.
void RunHandler(const std::function<void()>& handler);

}  // namespace mvsim::ui
