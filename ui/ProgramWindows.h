// SPDX-License-Identifier: GPL-3.0-or-later
// The program's windows, created in start-up order and made known to each other: the main window,
// then the notes window and the Monte Carlo window, both hidden until asked for, and last the
// speciation window, hidden until the main window or the Monte Carlo window opens it.
#pragma once

#include "core/SimulationState.h"
#include "ui/MainWindow.h"
#include "ui/MonteCarloWindow.h"
#include "ui/NotesWindow.h"
#include "ui/SpeciationWindow.h"

namespace mvsim::ui {

struct ProgramWindows {
  explicit ProgramWindows(SimulationState& state)
      : mainWindow(state),
        monteCarloWindow(state, [this] { return mainWindow.ReadParameters(); }),
        speciationWindow(state, [this] { return mainWindow.ReadParameters(); }) {
    mainWindow.SetSecondaryWindows(&notesWindow, &monteCarloWindow);
    mainWindow.SetSpeciationWindow(&speciationWindow);
    monteCarloWindow.SetSpeciationWindow(&speciationWindow);
  }

  MainWindow mainWindow;
  NotesWindow notesWindow;
  MonteCarloWindow monteCarloWindow;
  SpeciationWindow speciationWindow;
};

}  // namespace mvsim::ui
