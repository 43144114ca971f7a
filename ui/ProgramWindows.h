// The program's three windows, created in start-up order and made known to each other: the main
// window, then the notes window and the Monte Carlo window, both hidden until asked for.
#pragma once

#include "core/SimulationState.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace mvsim::ui {

struct ProgramWindows {
  explicit ProgramWindows(SimulationState& state) : form1(state), form3(state, form1) {
    form1.SetSecondaryWindows(&form2, &form3);
  }

  TForm1 form1;
  TForm2 form2;
  TForm3 form3;
};

}  // namespace mvsim::ui
