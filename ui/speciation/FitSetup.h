// SPDX-License-Identifier: GPL-3.0-or-later
// What the fit and the inversion of the titration tab work on: the curve of the titration shown
// (N, B, V, the regime, T, and x as TN_Rad or, at the electrode, its potential E), the model's
// values of its "Model" panel as the start of a fit, and the one row of the chart the measured data
// follow (the quantity shown and its class chosen). Also the numbers of the fit's and the
// inversion's fields, read and written in the program's decimal separator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/fit/ExpectedCurve.h"
#include "core/sweep/Titration.h"
#include "core/theory/Quantities.h"

namespace mvsim::ui::speciation {

struct FitSetup {
  fit::CurveSetting curve;
  fit::ModelValues model;
  fit::RowChoice row;
};

struct FitSetupOrRefusal {
  std::optional<FitSetup> setup;
  std::string refusal;
};

// `classNumber` is the class chosen of a quantity with classes, none for every class; a fit and an
// inversion need one row, so every class of such a quantity is refused, as is a titration not yet
// drawn or a model whose texts are refused (in ReadModel's words).
FitSetupOrRefusal FitSetupOf(const sweep::Titration& titration, theory::Quantity quantity,
                             std::optional<int> classNumber);

// A number of a field: blanks around it allowed, the program's decimal separator; nothing when the
// text is not a finite number.
std::optional<double> ReadFieldNumber(std::string_view text);
// A result as the panels show it: six significant digits, the program's decimal separator.
std::string ResultText(double value);

}  // namespace mvsim::ui::speciation
