// SPDX-License-Identifier: GPL-3.0-or-later
// Nonlinear least squares by GSL's trust-region Levenberg-Marquardt (gsl_multifit_nlinear), behind
// plain C++ types: the only file that sees GSL's C interface. GSL's geodesic acceleration is left
// off: without an analytic second derivative it costs one more evaluation of the theory in every
// iteration, and on these problems of one to a few parameters it saved none (a fit of the largest
// molecules took 260 ms of processor time with it, 180 ms without).
//
// The residuals are already weighted (r_i = (y_i - f_i) / u_i where u is known), so the solver
// minimises sum r_i^2. The Jacobian comes from finite differences during the iterations; at the
// optimum it is taken again by central differences, and its (J^T J)^-1 is the covariance, unscaled.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mvsim::fit {

struct LeastSquaresProblem {
  std::size_t residuals{0};
  // Fills `residuals` (already sized) at `parameters`.
  std::function<void(const std::vector<double>& parameters, std::vector<double>& residuals)> evaluate;
  // Asked before every evaluation; a yes ends the solve as stopped.
  std::function<bool()> stopRequested;
  std::size_t maxIterations{200};
};

struct LeastSquaresSolution {
  std::vector<double> parameters;
  std::vector<double> residuals;
  double chiSquare{0};             // sum of the squared residuals
  std::vector<double> covariance;  // (J^T J)^-1, row by row; empty when the solve was stopped
  bool converged{false};
  bool stopped{false};  // the stop request ended it
  std::size_t iterations{0};
  std::size_t evaluations{0};
};

// Throws std::invalid_argument for no parameters or fewer residuals than parameters.
LeastSquaresSolution SolveLeastSquares(const LeastSquaresProblem& problem, const std::vector<double>& start);

// P(F > f) for Fisher's F with the given degrees of freedom (the nested models' test).
double FDistributionUpperTail(double f, double numerator, double denominator);

}  // namespace mvsim::fit
