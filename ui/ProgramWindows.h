// SPDX-License-Identifier: GPL-3.0-or-later
// The program's document and windows, created in start-up order: the document, which owns the
// state and its running action, then the main window, the notes window and the Monte Carlo window,
// both hidden until asked for, and last the speciation window, hidden until the main window or the
// Monte Carlo window opens it. The windows follow the document's signals; what one window knows of
// another is only which window a button opens.
#pragma once

#include <QObject>

#include "core/SimulationState.h"
#include "ui/MainWindow.h"
#include "ui/MonteCarloWindow.h"
#include "ui/NotesWindow.h"
#include "ui/ProgramDocument.h"
#include "ui/SpeciationWindow.h"

namespace mvsim::ui {

struct ProgramWindows {
  explicit ProgramWindows(SimulationState& state)
      : document(state),
        mainWindow(document),
        monteCarloWindow(document, [this] { return mainWindow.ReadParameters(); }),
        speciationWindow(state, [this] { return mainWindow.ReadParameters(); }) {
    mainWindow.SetSecondaryWindows(&notesWindow, &monteCarloWindow);
    mainWindow.SetSpeciationWindow(&speciationWindow);
    monteCarloWindow.SetSpeciationWindow(&speciationWindow);
    // The speciation window follows the last series, shown or not.
    QObject::connect(&document, &ProgramDocument::SeriesFinished, &speciationWindow, &SpeciationWindow::ShowLastSeries);
  }

  // Declared first: the windows observe it, and it outlives them.
  ProgramDocument document;
  MainWindow mainWindow;
  NotesWindow notesWindow;
  MonteCarloWindow monteCarloWindow;
  SpeciationWindow speciationWindow;
};

}  // namespace mvsim::ui
