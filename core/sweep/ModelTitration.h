// SPDX-License-Identifier: GPL-3.0-or-later
// A titration under an energy model: its model read from the panel's texts, the exact theory of every
// point from the model's partition functions (core/models), the model's own exact runs, and the
// CSV of `mvsim-batch sweep` under the same model (ui/speciation/ModelTitrationCsv.h writes it). At
// the electrode the points run over its potential E; in the other regimes over TN_Rad, the same points
// as the statistical titration's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/LongAction.h"
#include "core/models/ModelInputs.h"
#include "core/sweep/Titration.h"
#include "core/sweep/TitrationSweep.h"

namespace mvsim::sweep {

// The names of the panel's fields, as its labels show them and its refusals name them.
inline constexpr const char* kPairingName = "Pairing energy P";
inline constexpr const char* kInteractionName = "Interaction energy J";
inline constexpr const char* kTemperatureName = "Temperature T";
inline constexpr const char* kFormalPotentialName = "Formal potential E0";
inline constexpr const char* kPotentialFromName = "Potential E from";
inline constexpr const char* kPotentialToName = "Potential E to";

// The model's numbers, or the refusal of the first text out of range in the words the command line
// uses for its options (core/models/ModelInputs.h), naming the panel's field: e.g.
//   Pairing energy P takes a free energy in kJ/mol from -1000 to 1000, not "2000"
// Blanks around a text are ignored; the program's decimal separator is read as the number's.
struct ModelReading {
  std::optional<models::ModelChoice> choice;  // the formal potential only at the electrode
  std::vector<double> potentials;             // at the electrode: E of every point, in order
  std::string refusal;
};
ModelReading ReadModel(const TitrationSettings& settings);

// A number text as the command line writes it: blanks around it dropped, the program's decimal
// separator back to ".".
std::string CommandLineNumber(std::string text);

// The theory of every point under the model, on a long action's worker thread: tells `monitor` of the
// points done and throws ActionCancelled when it asks to stop. The first TN_Rad the reduction refuses
// is returned as the refusal ("TN_Rad <text>: " and its reason), as TheoryOfTitration does; a model
// out of range, as ReadModel words it. Throws ConversionError for a TN_Rad that is not a number.
// Every point has every quantity at once.
TitrationOrRefusal ModelTheoryOfTitration(const TitrationSettings& settings, ActionMonitor& monitor);

// The model's M runs of every point, drawn exactly from its law with the Philox source (seed 0, the
// point's number, the run), handed to `pointFinished` point by point beside the theory. Progress goes
// to `monitor` as runs of the whole titration; a stop throws ActionCancelled. A point whose runs the
// model cannot draw (a population too large to sample exactly) ends the work and is returned as
// "TN_Rad <text>: " (or "E <text> V: ") and the reason, for the user to read.
std::optional<std::string> RunModelTitration(const Titration& titration, ActionMonitor& monitor,
                                             const PointFinished& pointFinished);

}  // namespace mvsim::sweep
