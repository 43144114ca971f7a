// SPDX-License-Identifier: GPL-3.0-or-later
// `fit` and `invert`: measured data against the exact theory. `fit` fits the energy model and the
// signal coefficients to one or several data files; `invert` turns one measured value into every
// TN_Rad that gives it. docs/fitting.md shows both with their output.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "core/fit/Fit.h"
#include "core/fit/Inversion.h"

namespace mvsim::cli {

// The option texts of `fit` and `invert` as typed.
struct FitOptions {
  RawOptions parameters;  // N, B, V and the model options
  // fit: the data files, and their quantities: one --quantity for every file, or one for all.
  std::vector<std::string> data, quantities, secondQuantities;
  std::optional<std::string> axis, free, efficiency, scale, secondScale, offset, curves;
  // invert: the one quantity is quantities.front().
  std::optional<std::string> value, uncertainty;
};

struct FitCommands {
  CLI::App* fit;
  CLI::App* invert;
};

FitCommands AddFitCommands(CLI::App& app, FitOptions& options);

// The problem `fit` solves: its options checked and its data files read; UsageError for a bad
// option or file.
fit::FitProblem ReadFitProblem(const FitOptions& options);

// What `invert` inverts, its options checked; UsageError for a bad one.
struct InvertRequest {
  fit::CurveSetting curve;
  fit::ModelValues model;
  fit::RowChoice row;
  double value{0};
  double uncertainty{0};
};
InvertRequest ReadInvertRequest(const FitOptions& options);
// The refusal of a value the curve never takes, e.g. "the value 120 cannot be reached: the largest
// reachable value is 100, at TN_Rad 4".
std::string UnreachableValue(double value, const fit::Inversion& inversion);

// The fitted parameters as `parameter<TAB>value<TAB>standard_error`, then "#" lines with the
// statistics; status 2 for a bad option or data file, 3 when the data cannot be fitted.
int RunFit(const FitOptions& options);
// `electrons<TAB>low<TAB>high`, one line per root; status 3 when the value cannot be reached.
int RunInvert(const FitOptions& options);

}  // namespace mvsim::cli
