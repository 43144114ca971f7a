// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/fit/LeastSquares.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_cdf.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace mvsim::fit {
namespace {

// GSL's default answer to an error is to abort the program; ours reads the status instead.
void QuietGslErrors() {
  // The error handler is one setting for the whole process, so fits that start on several threads
  // at once must set it a single time.
  static std::once_flag once;
  std::call_once(once, [] { gsl_set_error_handler_off(); });
}

struct VectorFree {
  void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct MatrixFree {
  void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
struct WorkspaceFree {
  void operator()(gsl_multifit_nlinear_workspace* w) const { gsl_multifit_nlinear_free(w); }
};
using Vector = std::unique_ptr<gsl_vector, VectorFree>;
using Matrix = std::unique_ptr<gsl_matrix, MatrixFree>;

std::vector<double> Copy(const gsl_vector* v) {
  std::vector<double> out(v->size);
  for (std::size_t i = 0; i < v->size; ++i) out[i] = gsl_vector_get(v, i);
  return out;
}

// What GSL's callback reaches: the problem, and an exception the evaluation threw, kept to be thrown
// again once GSL has returned (no exception may cross its C frames).
struct Call {
  // Borrowed, not owned: the problem has to outlive the solve.
  const LeastSquaresProblem* problem{nullptr};
  // Sized from the start values, because Residuals overwrites the entries and does not resize.
  std::vector<double> parameters;
  std::vector<double> residuals;
  std::exception_ptr failure;
  bool stopped{false};
  // Counts the calls made through Residuals; SolveLeastSquares adds those it makes itself.
  std::size_t evaluations{0};
};

// With no analytic derivative set, GSL calls this for the finite-difference Jacobian as well as
// for trial points, so one iteration can come through here several times.
int Residuals(const gsl_vector* x, void* data, gsl_vector* f) {
  auto& call = *static_cast<Call*>(data);
  if (call.problem->stopRequested && call.problem->stopRequested()) {
    // A stop and a failed evaluation return the same GSL code; this flag lets SolveLeastSquares
    // tell them apart.
    call.stopped = true;
    return GSL_EBADFUNC;
  }
  try {
    for (std::size_t i = 0; i < x->size; ++i) call.parameters[i] = gsl_vector_get(x, i);
    call.problem->evaluate(call.parameters, call.residuals);
    ++call.evaluations;
  } catch (...) {
    call.failure = std::current_exception();
    return GSL_EBADFUNC;
  }
  for (std::size_t i = 0; i < f->size; ++i) {
    // A NaN or infinite residual rejects the whole point, so it does not enter GSL's sums. The
    // entries of f before it have been written by then.
    if (!std::isfinite(call.residuals[i])) return GSL_EBADFUNC;
    gsl_vector_set(f, i, call.residuals[i]);
  }
  return GSL_SUCCESS;
}

// The Jacobian at `at` by central differences, each step scaled to its parameter.
Matrix CentralJacobian(Call& call, const std::vector<double>& at) {
  const std::size_t n = call.problem->residuals, p = at.size();
  Matrix jacobian{gsl_matrix_alloc(n, p)};
  std::vector<double> shifted = at, up(n), down(n);
  for (std::size_t j = 0; j < p; ++j) {
    // The floor of 1 keeps the step, and so the divisor below, above zero for a parameter at 0. A
    // parameter of 0.2 moves by 1e-5, one of 250 by 2.5e-3.
    const double step = 1e-5 * std::max(1.0, std::abs(at[j]));
    shifted[j] = at[j] + step;
    call.problem->evaluate(shifted, up);
    shifted[j] = at[j] - step;
    call.problem->evaluate(shifted, down);
    // Put back from the original value, not by undoing the step, so that no rounding is left and
    // the next column varies its own parameter alone.
    shifted[j] = at[j];
    for (std::size_t i = 0; i < n; ++i) gsl_matrix_set(jacobian.get(), i, j, (up[i] - down[i]) / (2 * step));
  }
  return jacobian;
}

}  // namespace

LeastSquaresSolution SolveLeastSquares(const LeastSquaresProblem& problem, const std::vector<double>& start) {
  const std::size_t n = problem.residuals, p = start.size();
  if (p == 0) throw std::invalid_argument("A fit needs at least one free parameter");
  if (n < p) throw std::invalid_argument("A fit needs at least as many points as free parameters");
  QuietGslErrors();
  // The fields follow the order of Call's declaration. The residuals get their n entries here,
  // since the evaluation expects a vector already sized.
  Call call{&problem, start, std::vector<double>(n), nullptr, false, 0};

  gsl_multifit_nlinear_parameters settings = gsl_multifit_nlinear_default_parameters();
  settings.trs = gsl_multifit_nlinear_trs_lm;
  settings.scale = gsl_multifit_nlinear_scale_more;
  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = Residuals;
  fdf.df = nullptr;   // finite differences
  fdf.fvv = nullptr;  // the acceleration's second derivative, by finite differences too
  fdf.n = n;
  fdf.p = p;
  // GSL keeps pointers to fdf and, through it, to call; both must stay alive and in place while
  // the workspace is in use.
  fdf.params = &call;
  const std::unique_ptr<gsl_multifit_nlinear_workspace, WorkspaceFree> workspace{
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &settings, n, p)};
  Vector x{gsl_vector_alloc(p)};
  for (std::size_t j = 0; j < p; ++j) gsl_vector_set(x.get(), j, start[j]);

  LeastSquaresSolution solution;
  int info = 0;
  // This already evaluates the residuals and the Jacobian at the start values, so a start where
  // the theory fails shows up here and the iterations are skipped.
  int status = gsl_multifit_nlinear_init(x.get(), &fdf, workspace.get());
  if (status == GSL_SUCCESS) {
    // The tolerances are, in order, for the step, the gradient and the change of the sum of
    // squares.
    status =
        gsl_multifit_nlinear_driver(problem.maxIterations, 1e-8, 1e-8, 0.0, nullptr, nullptr, &info, workspace.get());
  }
  // Has to come before the results are read: after an exception the workspace holds no solution
  // worth reporting.
  if (call.failure) std::rethrow_exception(call.failure);
  solution.stopped = call.stopped;
  solution.iterations = gsl_multifit_nlinear_niter(workspace.get());
  // No further progress is GSL's word for a point that finite differences cannot improve on.
  solution.converged = status == GSL_SUCCESS || status == GSL_ENOPROG;
  // The position belongs to the workspace, which is freed on return, hence the copy.
  solution.parameters = Copy(gsl_multifit_nlinear_position(workspace.get()));
  // A stopped solve reports where it had got to, but leaves residuals and covariance empty and
  // chiSquare at 0.
  if (solution.stopped) {
    solution.evaluations = call.evaluations;
    return solution;
  }
  // The residuals and the covariance at the solution itself.
  problem.evaluate(solution.parameters, call.residuals);
  // Evaluated afresh because the buffer held whatever point GSL asked for last, which may be a
  // rejected trial or a shifted parameter.
  solution.residuals = call.residuals;
  for (const double r : solution.residuals) solution.chiSquare += r * r;
  const Matrix jacobian = CentralJacobian(call, solution.parameters);
  const Matrix covariance{gsl_matrix_alloc(p, p)};
  gsl_multifit_nlinear_covar(jacobian.get(), 0.0, covariance.get());
  solution.covariance.resize(p * p);
  for (std::size_t i = 0; i < p; ++i) {
    for (std::size_t j = 0; j < p; ++j) solution.covariance[i * p + j] = gsl_matrix_get(covariance.get(), i, j);
  }
  // One evaluation at the solution and two per parameter for the central differences: 30 during
  // the solve with p = 3 give 37.
  solution.evaluations = call.evaluations + 1 + 2 * p;
  return solution;
}

double FDistributionUpperTail(double f, double numerator, double denominator) {
  // Taking the upper tail directly keeps small probabilities that 1 - P would round to 0.
  return gsl_cdf_fdist_Q(f, numerator, denominator);
}

}  // namespace mvsim::fit
