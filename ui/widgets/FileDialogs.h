// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file dialogs: every file name the user picks goes through here.
//
// A dialog opens in the remembered folder, the current directory that start-up set from "dirinfo"
// (files/Report.h), unless it offers a name of its own. Qt's dialog keeps its view settings in a
// settings file; the program keeps nothing but "dirinfo", so those settings go to a folder that is
// removed when the program ends.
#pragma once

#include <QString>

class QWidget;

namespace mvsim::ui {

struct FileQuestion {
  QString title;        // empty: Qt's own title
  QString filters;      // "CSV table (*.csv);;Any file (*)"; empty: every file
  QString offeredName;  // a full name to offer; empty: the remembered folder
  // Whether the dialog asks before it replaces a file (saving only).
  bool confirmOverwrite{true};
};

// The name of a file to write; the empty text when the user cancels. `chosenFilter`, when given,
// names the filter the dialog opens with and receives the one the user chose.
QString AskForFileToSave(QWidget* parent, const FileQuestion& question, QString* chosenFilter = nullptr);
// The name of an existing file to read; the empty text when the user cancels.
QString AskForFileToOpen(QWidget* parent, const FileQuestion& question);

}  // namespace mvsim::ui
