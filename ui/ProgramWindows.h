// The program's three windows, created in start-up order and made known to each other: the main
// window, then the notes window and the Monte Carlo window, both hidden until asked for.
#pragma once

#include "core/SimulationState.h"
#include "ui/MainWindow.h"
#include "ui/MonteCarloWindow.h"
#include "ui/NotesWindow.h"

namespace mvsim::ui {

struct ProgramWindows {
  explicit ProgramWindows(SimulationState& state) : mainWindow(state), monteCarloWindow(state, mainWindow) {
    mainWindow.SetSecondaryWindows(&notesWindow, &monteCarloWindow);
  }

  MainWindow mainWindow;
  NotesWindow notesWindow;
  MonteCarloWindow monteCarloWindow;
};

}  // namespace mvsim::ui
