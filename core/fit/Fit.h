// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting the energy models to measured titrations: one or several datasets that share the model's
// parameters, each with its own quantity and signal, fitted by weighted nonlinear least squares with
// the exact theory (ExpectedCurve) as the model function. docs/fitting.md gives the statistics.
//
// A dataset's signal is linear in one or two rows of the theory's table:
//   y = scale x quantity_1 (+ second_scale x quantity_2) + offset,
// with scale 1, second scale 0 and offset 0 the quantity itself, in the theory's unit. Each
// parameter is free or fixed at its given value; the model's parameters are shared by every dataset,
// the signal's each dataset's own. The efficiency is fitted as its logarithm, so it stays above 0.
//
// Each point weighs 1/u^2 when its dataset gives u. Then the standard errors come from the covariance
// at the optimum as it is, the u taken as the measurement's true spread. Without u every point weighs
// 1 and the covariance is scaled by the reduced chi-square, the scatter of the residuals standing for
// the unknown spread. Datasets with and without u are not mixed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/LongAction.h"
#include "core/fit/ExpectedCurve.h"
#include "core/fit/MeasuredData.h"

namespace mvsim::fit {

enum class Parameter {
  kPairingEnergy,      // P, kJ/mol: across the population, within the molecules or at an electrode
  kInteractionEnergy,  // J, kJ/mol: across the population or at an electrode
  kEfficiency,         // electrons per equivalent: on the equivalents axis
  kFormalPotential,    // E0, volts: at an electrode
  kScale,              // each dataset's
  kSecondScale,        // each dataset's with a second quantity
  kOffset,             // each dataset's
};

// "pairing_energy", "interaction_energy", "efficiency", "formal_potential", "scale", "second_scale",
// "offset": the command line's words.
std::string_view ParameterKeyword(Parameter parameter);
std::optional<Parameter> ParameterByKeyword(std::string_view keyword);

// y = scale x quantity + secondScale x secondQuantity + offset.
struct Signal {
  RowChoice quantity;
  std::optional<RowChoice> secondQuantity;
  double scale{1};
  double secondScale{0};
  double offset{0};
};

struct FitDataset {
  MeasuredData data;
  Signal signal;  // the starting or fixed values of its coefficients
};

struct FitProblem {
  CurveSetting setting;
  ModelValues model;  // the starting or fixed values
  std::vector<FitDataset> datasets;
  // The free parameters; a signal parameter is free in every dataset.
  std::vector<Parameter> free;
  // Whether to fit again without the pairing energy and compare (when it is free).
  bool testPairing{true};
};

struct FittedParameter {
  Parameter parameter{Parameter::kPairingEnergy};
  std::optional<std::size_t> dataset;  // of a signal parameter
  std::string name;                    // the keyword; "scale_2" for the second dataset's where there are several
  double value{0};
  double standardError{0};
};

struct FitMinimum {
  std::vector<FittedParameter> parameters;  // the free ones
  std::vector<double> correlation;          // between them, row by row
  ModelValues model;                        // every model value at the minimum, the fixed ones too
  std::vector<Signal> datasetSignals;       // every dataset's signal at the minimum (not "signals": Qt takes that word)
  double chiSquare{0};                      // sum of the weighted squared residuals
  double reducedChiSquare{0};               // over the degrees of freedom
  std::size_t points{0};
  std::size_t degreesOfFreedom{0};
  std::vector<std::vector<double>> fitted;     // per dataset and point
  std::vector<std::vector<double>> residuals;  // y - fitted
  bool converged{false};
};

// The statistical model (no pairing) against the model with the fitted pairing energy.
struct PairingTest {
  double chiSquareWithout{0};
  std::size_t degreesOfFreedomWithout{0};
  double fStatistic{0};
  double pValue{1};  // P(F > f) under the model without pairing
  double aicWithout{0}, aicWith{0};
  double bicWithout{0}, bicWith{0};
  bool pairingWarranted{false};  // p below kPairingLevel
  std::string verdict;           // "pairing warranted" or "no pairing needed"
};
inline constexpr double kPairingLevel = 0.01;

struct FitResult {
  FitMinimum best;
  // Further distinct minima that fit about as well (chi-square within 1 of the best's, on the scale
  // of the best's reduced chi-square where the errors are scaled), best first.
  std::vector<FitMinimum> others;
  bool errorsScaled{false};  // standard errors scaled by the root of the reduced chi-square
  std::optional<PairingTest> pairingTest;
  std::size_t starts{0};
};

// Throws std::invalid_argument for a problem that cannot be fitted: no dataset, no free parameter, a
// free parameter the regime or axis gives no role (the energies as placed, J within the molecules, E0
// away from an electrode, the efficiency away from the equivalents), a second scale without a second
// quantity, datasets with and without u, or fewer points than free parameters.
//
// A long action (core/LongAction.h) of one part whose runs are the solves, one per start and the
// nested test's: each solve is told as it ends, as run k of all once k are done (the window's "Fit:
// solve k of n"). The stop request is asked before every evaluation of the theory; a yes throws
// ActionCancelled.
FitResult FitData(const FitProblem& problem, ActionMonitor& monitor);
FitResult FitData(const FitProblem& problem);

// The signal of a dataset at each x, with these model values.
std::vector<double> SignalAt(ExpectedCurve& curve, const Signal& signal, const ModelValues& model,
                             const std::vector<double>& x);

}  // namespace mvsim::fit
