// SPDX-License-Identifier: GPL-3.0-or-later
// FitData: the parameter vector, the starting points, the solves, and the statistics of the minima.
#include "core/fit/Fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "core/LongAction.h"
#include "core/RunningAction.h"
#include "core/fit/LeastSquares.h"

namespace mvsim::fit {
namespace {

// This order fixes the head of the solver's vector, whatever order the caller listed the free
// parameters in: with J and P both free, P is entry 0 and J entry 1.
constexpr std::array<Parameter, 4> kModelParameters{Parameter::kPairingEnergy, Parameter::kInteractionEnergy,
                                                    Parameter::kEfficiency, Parameter::kFormalPotential};
constexpr std::array<Parameter, 3> kSignalParameters{Parameter::kScale, Parameter::kSecondScale, Parameter::kOffset};

bool Contains(const std::vector<Parameter>& list, Parameter p) {
  return std::find(list.begin(), list.end(), p) != list.end();
}

// One entry of the solver's vector: which parameter, of which dataset, and whether it is held as
// its logarithm.
struct Slot {
  Parameter parameter{Parameter::kPairingEnergy};
  // Empty for a parameter of the model, which all datasets share; Read and Write choose between
  // the model and a dataset's signal by this alone.
  std::optional<std::size_t> dataset;
  bool logarithmic{false};
};

// Returns a reference, so that one mapping serves reading and writing. Whatever is not one of the
// first three falls to the formal potential, so p must be a model parameter.
double& ModelValue(ModelValues& model, Parameter p) {
  switch (p) {
    case Parameter::kPairingEnergy:
      return model.pairing;
    case Parameter::kInteractionEnergy:
      return model.interaction;
    case Parameter::kEfficiency:
      return model.efficiency;
    default:
      return model.formalPotential;
  }
}

// As with ModelValue, the last branch takes everything else: p must be one of kSignalParameters,
// or the offset is touched by mistake.
double& SignalValue(Signal& signal, Parameter p) {
  return p == Parameter::kScale ? signal.scale : p == Parameter::kSecondScale ? signal.secondScale : signal.offset;
}

// The problem's values, the free ones read from the solver's vector.
struct Values {
  ModelValues model;
  std::vector<Signal> signals;
};

// Translates between the solver's flat vector and named values, and evaluates the theory for them.
// It keeps a reference to the FitProblem, which must outlive it. Its one curve serves every
// dataset and start, so tables made for one call can serve the next; the evaluating methods are
// therefore not const.
class Problem {
 public:
  Problem(const FitProblem& problem, const std::vector<Parameter>& free) : problem_{problem}, curve_{problem.setting} {
    for (const Parameter p : kModelParameters) {
      if (Contains(free, p)) slots_.push_back({p, std::nullopt, p == Parameter::kEfficiency});
    }
    // Signal slots follow the model's, dataset by dataset. With P, scale and offset free over two
    // datasets the vector is P, scale 1, offset 1, scale 2, offset 2.
    for (std::size_t d = 0; d < problem.datasets.size(); ++d) {
      for (const Parameter p : kSignalParameters) {
        if (Contains(free, p)) slots_.push_back({p, d, false});
      }
    }
    for (const FitDataset& dataset : problem.datasets) points_ += dataset.data.Size();
  }

  const std::vector<Slot>& Slots() const { return slots_; }
  std::size_t Points() const { return points_; }
  ExpectedCurve& Curve() { return curve_; }

  // `values` comes in by copy and supplies what is fixed; only the slots are overwritten. It needs
  // one signal per dataset, and the vector one entry per slot.
  Values Read(const std::vector<double>& vector, Values values) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const Slot& slot = slots_[i];
      const double value = slot.logarithmic ? std::exp(vector[i]) : vector[i];
      if (slot.dataset) {
        SignalValue(values.signals[*slot.dataset], slot.parameter) = value;
      } else {
        ModelValue(values.model, slot.parameter) = value;
      }
    }
    return values;
  }

  // The inverse of Read. The copy is needed because SignalValue and ModelValue hand out mutable
  // references. The logarithm needs an efficiency above 0, which Check demands of the given value
  // and Starts keeps by halving and doubling.
  std::vector<double> Write(Values values) const {
    std::vector<double> vector;
    for (const Slot& slot : slots_) {
      const double value = slot.dataset ? SignalValue(values.signals[*slot.dataset], slot.parameter)
                                        : ModelValue(values.model, slot.parameter);
      vector.push_back(slot.logarithmic ? std::log(value) : value);
    }
    return vector;
  }

  // The fitted values of every dataset's points.
  std::vector<std::vector<double>> Fitted(const Values& values) {
    std::vector<std::vector<double>> fitted;
    for (std::size_t d = 0; d < problem_.datasets.size(); ++d) {
      fitted.push_back(SignalAt(curve_, values.signals[d], values.model, problem_.datasets[d].data.x));
    }
    return fitted;
  }

  // `residuals` must already hold Points() entries, since they are written by index. One index i
  // runs on across the datasets, so the second dataset's residuals follow the first's.
  void Residuals(const Values& values, std::vector<double>& residuals) {
    std::size_t i = 0;
    for (std::size_t d = 0; d < problem_.datasets.size(); ++d) {
      const MeasuredData& data = problem_.datasets[d].data;
      const std::vector<double> fitted = SignalAt(curve_, values.signals[d], values.model, data.x);
      for (std::size_t j = 0; j < data.Size(); ++j, ++i) {
        // Dividing by u makes the square weigh 1/u^2: a gap of 0.4 at u = 0.2 gives the residual 2
        // and adds 4 to the chi-square.
        residuals[i] = (data.y[j] - fitted[j]) / (data.Weighted() ? data.uncertainty[j] : 1.0);
      }
    }
  }

  // The free signal coefficients at these model values by linear least squares, a start the
  // nonlinear solve does not have to find.
  void StartSignals(Values& values) {
    for (std::size_t d = 0; d < problem_.datasets.size(); ++d) {
      std::vector<Parameter> linear;
      for (const Slot& slot : slots_) {
        // An empty optional never equals an index, so the model's slots are left out here.
        if (slot.dataset == d) linear.push_back(slot.parameter);
      }
      if (linear.empty()) continue;
      const MeasuredData& data = problem_.datasets[d].data;
      Signal& signal = values.signals[d];
      std::vector<double> first(data.Size()), second(data.Size(), 0);
      for (std::size_t j = 0; j < data.Size(); ++j) {
        // The quantities depend on the model values but not on the signal's coefficients, so they
        // are evaluated once per point and reused as columns below.
        first[j] = curve_.At(signal.quantity, values.model, data.x[j]);
        if (signal.secondQuantity) second[j] = curve_.At(*signal.secondQuantity, values.model, data.x[j]);
      }
      // Normal equations of y - fixed part = sum_c coefficient_c column_c, at most three unknowns.
      const std::size_t m = linear.size();
      std::vector<double> matrix(m * m, 0), right(m, 0);
      for (std::size_t j = 0; j < data.Size(); ++j) {
        // The same weight as the squared residuals have, so that this start minimises the solver's
        // own chi-square for the given model values.
        const double w = data.Weighted() ? 1 / (data.uncertainty[j] * data.uncertainty[j]) : 1;
        const auto column = [&](Parameter p) {
          return p == Parameter::kScale ? first[j] : p == Parameter::kSecondScale ? second[j] : 1.0;
        };
        // The fixed terms go to the left side: y = 12 with the offset fixed at 2 leaves 10 for the
        // scale to explain. Without a second quantity its column is 0, and its fixed scale takes
        // nothing away.
        double rest = data.y[j];
        for (const Parameter p : kSignalParameters) {
          if (!Contains(linear, p)) rest -= SignalValue(signal, p) * column(p);
        }
        for (std::size_t a = 0; a < m; ++a) {
          right[a] += w * column(linear[a]) * rest;
          for (std::size_t b = 0; b < m; ++b) matrix[a * m + b] += w * column(linear[a]) * column(linear[b]);
        }
      }
      const std::optional<std::vector<double>> solved = SolveSmall(matrix, right);
      // Scale and offset cannot be told apart when the quantity is the same at every x, as their
      // columns are then proportional.
      if (!solved) continue;  // a flat quantity: the starting values stand
      for (std::size_t a = 0; a < m; ++a) SignalValue(signal, linear[a]) = (*solved)[a];
    }
  }

 private:
  // Gaussian elimination with partial pivoting; nothing for a singular system.
  static std::optional<std::vector<double>> SolveSmall(std::vector<double> a, std::vector<double> b) {
    const std::size_t m = b.size();
    for (std::size_t c = 0; c < m; ++c) {
      std::size_t pivot = c;
      for (std::size_t r = c + 1; r < m; ++r) {
        // The largest entry left in the column becomes the pivot, which keeps the factors below at
        // most 1 in size and limits the growth of rounding errors.
        if (std::abs(a[r * m + c]) > std::abs(a[pivot * m + c])) pivot = r;
      }
      // Written as a negated comparison so that a NaN pivot counts as singular too.
      if (!(std::abs(a[pivot * m + c]) > 1e-300)) return std::nullopt;
      for (std::size_t k = 0; k < m; ++k) std::swap(a[c * m + k], a[pivot * m + k]);
      std::swap(b[c], b[pivot]);
      for (std::size_t r = c + 1; r < m; ++r) {
        const double factor = a[r * m + c] / a[c * m + c];
        for (std::size_t k = c; k < m; ++k) a[r * m + k] -= factor * a[c * m + k];
        b[r] -= factor * b[c];
      }
    }
    std::vector<double> x(m);
    // Back substitution from the last unknown up, since each needs those after it. The test comes
    // before the decrement, so the unsigned index visits m - 1 down to 0 and ends there.
    for (std::size_t c = m; c-- > 0;) {
      double sum = b[c];
      for (std::size_t k = c + 1; k < m; ++k) sum -= a[c * m + k] * x[k];
      x[c] = sum / a[c * m + c];
    }
    return x;
  }

  const FitProblem& problem_;
  ExpectedCurve curve_;
  std::vector<Slot> slots_;
  std::size_t points_{0};
};

// Runs before any curve or solver is built. The test for an empty list must come first, because
// the first dataset is read further down as the reference for the weighting.
void Check(const FitProblem& problem) {
  if (problem.datasets.empty()) throw std::invalid_argument("A fit needs at least one dataset");
  if (problem.free.empty()) throw std::invalid_argument("A fit needs at least one free parameter");
  const models::Regime regime = problem.setting.regime;
  const auto refuse = [](Parameter p, const char* why) {
    throw std::invalid_argument(std::string{ParameterKeyword(p)} + " cannot be free: " + why);
  };
  for (const Parameter p : problem.free) {
    // As placed, the law of k depends on no energy, so the residuals would not change with P and
    // nothing could determine it.
    if (p == Parameter::kPairingEnergy && regime == models::Regime::kNone) {
      refuse(p, "as placed the energies play no role; choose an equilibrium");
    }
    if (p == Parameter::kInteractionEnergy &&
        (regime == models::Regime::kNone || regime == models::Regime::kMolecule)) {
      refuse(p, "the interaction counts only across the population or at an electrode");
    }
    if (p == Parameter::kEfficiency && problem.setting.axis != Axis::kEquivalents) {
      refuse(p, "the efficiency belongs to an axis of equivalents");
    }
    if (p == Parameter::kFormalPotential && regime != models::Regime::kElectrode) {
      refuse(p, "the formal potential counts only at an electrode");
    }
    if (p == Parameter::kSecondScale) {
      // A signal parameter is free in every dataset, so a single dataset without a second quantity
      // is enough to refuse.
      for (const FitDataset& dataset : problem.datasets) {
        if (!dataset.signal.secondQuantity) refuse(p, "a dataset has no second quantity");
      }
    }
  }
  // Demanded even when the efficiency is fixed; the negated form refuses NaN as well.
  if (!(problem.model.efficiency > 0)) throw std::invalid_argument("The efficiency must be above 0");
  const bool weighted = problem.datasets.front().data.Weighted();
  for (const FitDataset& dataset : problem.datasets) {
    const MeasuredData& data = dataset.data;
    if (data.Weighted() != weighted) {
      throw std::invalid_argument("Either every dataset gives its uncertainties u or none does");
    }
    // The lengths are compared before the loop below, which indexes y and u by the positions of x.
    if (data.y.size() != data.Size() || (data.Weighted() && data.uncertainty.size() != data.Size())) {
      throw std::invalid_argument("A dataset has as many y and u as x");
    }
    for (std::size_t j = 0; j < data.Size(); ++j) {
      if (!std::isfinite(data.x[j]) || !std::isfinite(data.y[j]) || (data.Weighted() && !(data.uncertainty[j] > 0))) {
        throw std::invalid_argument("Every x and y is finite and every u above 0");
      }
    }
  }
}

// The starting points: the given values, then each free model parameter moved on its own to either
// side, since the curves of a share that rises and falls again can be met from two sides.
std::vector<ModelValues> Starts(const ModelValues& given, const std::vector<Parameter>& free) {
  // The given values always come first, and each free model parameter adds two starts, not a grid:
  // P and J free give 1 + 2 + 2 = 5. Free signal parameters add none, since StartSignals finds
  // theirs.
  std::vector<ModelValues> starts{given};
  const auto add = [&](Parameter p, double low, double high) {
    if (!Contains(free, p)) return;
    for (const double value : {low, high}) {
      // A fresh copy each time, so that only one parameter differs from the given values.
      ModelValues start = given;
      ModelValue(start, p) = value;
      starts.push_back(start);
    }
  };
  add(Parameter::kPairingEnergy, given.pairing - 10, given.pairing + 10);
  add(Parameter::kInteractionEnergy, given.interaction - 5, given.interaction + 5);
  // Moved by a factor, not a step, to match its logarithm and stay above 0: 0.8 gives 0.4 and 1.6.
  add(Parameter::kEfficiency, given.efficiency / 2, given.efficiency * 2);
  add(Parameter::kFormalPotential, given.formalPotential - 0.1, given.formalPotential + 0.1);
  return starts;
}

struct Solved {
  FitMinimum minimum;
  std::vector<double> covariance;  // of the free parameters in their own units, scaled where it is
};

// Turns one solution of the solver into the reported minimum; `fixed` supplies the values that
// were not free. `scaled` is true when the data give no u.
Solved Minimum(Problem& problem, const FitProblem& fit, const LeastSquaresSolution& solution, const Values& fixed,
               bool scaled) {
  Solved solved;
  FitMinimum& minimum = solved.minimum;
  const Values values = problem.Read(solution.parameters, fixed);
  minimum.model = values.model;
  minimum.datasetSignals = values.signals;
  minimum.chiSquare = solution.chiSquare;
  minimum.points = problem.Points();
  const std::size_t p = problem.Slots().size();
  // An unsigned difference: it relies on SolveFromStarts having refused fewer points than slots.
  minimum.degreesOfFreedom = minimum.points - p;
  // A chi-square of 8 from 5 points and 3 parameters gives 8 / 2 = 4, and scaled errors then
  // double. With no degrees of freedom it is 0, and so are the scaled errors.
  minimum.reducedChiSquare =
      minimum.degreesOfFreedom > 0 ? minimum.chiSquare / static_cast<double>(minimum.degreesOfFreedom) : 0;
  minimum.converged = solution.converged;
  minimum.fitted = problem.Fitted(values);
  for (std::size_t d = 0; d < fit.datasets.size(); ++d) {
    std::vector<double> residuals;
    for (std::size_t j = 0; j < minimum.fitted[d].size(); ++j) {
      // Kept in the unit of y, not divided by u as the solver's residuals are.
      residuals.push_back(fit.datasets[d].data.y[j] - minimum.fitted[d][j]);
    }
    minimum.residuals.push_back(std::move(residuals));
  }
  // The covariance in the parameters' own units: a logarithm's row and column times the value
  // (the delta method); the correlations are the same in either.
  const double factor = scaled ? minimum.reducedChiSquare : 1.0;
  std::vector<double> derivative(p, 1);
  for (std::size_t i = 0; i < p; ++i) {
    // d exp(v) / dv is exp(v) itself: an efficiency of 0.8 whose logarithm has the error 0.05 gets
    // the error 0.04.
    if (problem.Slots()[i].logarithmic) derivative[i] = std::exp(solution.parameters[i]);
  }
  solved.covariance.assign(p * p, 0);
  for (std::size_t i = 0; i < p; ++i) {
    for (std::size_t j = 0; j < p; ++j) {
      solved.covariance[i * p + j] = factor * derivative[i] * derivative[j] * solution.covariance[i * p + j];
    }
  }
  const bool several = fit.datasets.size() > 1;
  for (std::size_t i = 0; i < p; ++i) {
    const Slot& slot = problem.Slots()[i];
    FittedParameter fitted;
    fitted.parameter = slot.parameter;
    fitted.dataset = slot.dataset;
    fitted.name = std::string{ParameterKeyword(slot.parameter)};
    // Indices count from 0 and names from 1, so dataset 1 gives "scale_2"; a lone dataset keeps
    // the bare keyword.
    if (slot.dataset && several) fitted.name += "_" + std::to_string(*slot.dataset + 1);
    fitted.value = slot.logarithmic ? std::exp(solution.parameters[i]) : solution.parameters[i];
    // The floor keeps a negative diagonal entry from turning into a NaN error.
    fitted.standardError = std::sqrt(std::max(0.0, solved.covariance[i * p + i]));
    minimum.parameters.push_back(fitted);
  }
  minimum.correlation.assign(p * p, 0);
  for (std::size_t i = 0; i < p; ++i) {
    for (std::size_t j = 0; j < p; ++j) {
      const double scale = minimum.parameters[i].standardError * minimum.parameters[j].standardError;
      // The diagonal is 1 even for a zero error; elsewhere a zero error gives 0 instead of a
      // division by zero.
      minimum.correlation[i * p + j] = i == j ? 1.0 : scale > 0 ? solved.covariance[i * p + j] / scale : 0.0;
    }
  }
  return solved;
}

// Whether two minima are the same one: every parameter within half a standard error of the best's
// (or a relative 1e-6 where that is 0).
bool SameMinimum(const FitMinimum& a, const FitMinimum& b) {
  // Both minima come from the same slots, so their parameters match by index. The tolerance is a's
  // alone, so the better minimum goes first: with a at 10 and an error of 2, 10.8 is the same
  // minimum and 11.5 another.
  for (std::size_t i = 0; i < a.parameters.size(); ++i) {
    const double gap = std::abs(a.parameters[i].value - b.parameters[i].value);
    const double error = a.parameters[i].standardError;
    const double tolerance = error > 0 ? error / 2 : 1e-6 * (1 + std::abs(a.parameters[i].value));
    if (gap > tolerance) return false;
  }
  return true;
}

struct Search {
  std::vector<FitMinimum> minima;  // distinct, best first
  std::size_t starts{0};
};

// Every start solved; the distinct minima sorted by chi-square.
Search SolveFromStarts(const FitProblem& fit, const std::vector<Parameter>& free, bool scaled, RunningAction& running,
                       std::size_t& done, std::size_t total) {
  Problem problem{fit, free};
  Values given;
  given.model = fit.model;
  for (const FitDataset& dataset : fit.datasets) given.signals.push_back(dataset.signal);
  // Tested here because it takes the slots, not the listed parameters: a scale free in three
  // datasets counts three. As many points as slots is allowed.
  if (problem.Points() < problem.Slots().size()) {
    throw std::invalid_argument("A fit needs at least as many points as free parameters");
  }
  LeastSquaresProblem least;
  least.residuals = problem.Points();
  // `given` can supply the fixed values for every start, since the starts differ from it only in
  // free parameters, which the vector overwrites. Both captured objects outlive the solves.
  least.evaluate = [&problem, &given](const std::vector<double>& vector, std::vector<double>& residuals) {
    problem.Residuals(problem.Read(vector, given), residuals);
  };
  least.stopRequested = [&running] { return running.Poll(); };

  Search search;
  std::vector<FitMinimum> found;
  for (const ModelValues& start : Starts(fit.model, free)) {
    Values from = given;
    // The model values must be set before StartSignals, which solves for the coefficients that
    // suit them; only then is the vector written.
    from.model = start;
    problem.StartSignals(from);
    const LeastSquaresSolution solution = SolveLeastSquares(least, problem.Write(from));
    if (solution.stopped) throw ActionCancelled{};
    ++search.starts;
    // `done` belongs to the caller, so the count runs on into the nested test's solves. It rises
    // before the test for finite values, so a discarded solve still counts.
    running.StartRun(static_cast<int>(++done), static_cast<int>(total));
    if (!std::all_of(solution.parameters.begin(), solution.parameters.end(),
                     [](double v) { return std::isfinite(v); })) {
      continue;
    }
    found.push_back(Minimum(problem, fit, solution, given, scaled).minimum);
  }
  if (found.empty()) throw std::invalid_argument("No start led to a minimum: the data do not fit this model");
  // Stable, so that on equal chi-squares the earlier start wins, the given values first.
  std::stable_sort(found.begin(), found.end(),
                   [](const FitMinimum& a, const FitMinimum& b) { return a.chiSquare < b.chiSquare; });
  for (FitMinimum& minimum : found) {
    // Going from best to worst, the first of a group of equal minima, which is kept, has the
    // group's lowest chi-square.
    const bool seen = std::any_of(search.minima.begin(), search.minima.end(),
                                  [&](const FitMinimum& kept) { return SameMinimum(kept, minimum); });
    if (!seen) search.minima.push_back(std::move(minimum));
  }
  return search;
}

// The information criteria of a least-squares fit with k free parameters over n points: with known u
// the chi-square is -2 ln L up to a constant; without, the Gaussian likelihood at the fitted spread.
double Criterion(double chiSquare, std::size_t n, std::size_t k, bool weighted, double perParameter) {
  // The floor keeps the logarithm finite for a perfect fit. Without u, a chi-square of 5 over 20
  // points gives 20 ln(0.25) = -27.7; three parameters at 2 each raise it to -21.7.
  const double fit =
      weighted ? chiSquare : static_cast<double>(n) * std::log(std::max(chiSquare, 1e-300) / static_cast<double>(n));
  return fit + perParameter * static_cast<double>(k);
}

}  // namespace

std::string_view ParameterKeyword(Parameter parameter) {
  switch (parameter) {
    case Parameter::kPairingEnergy:
      return "pairing_energy";
    case Parameter::kInteractionEnergy:
      return "interaction_energy";
    case Parameter::kEfficiency:
      return "efficiency";
    case Parameter::kFormalPotential:
      return "formal_potential";
    case Parameter::kScale:
      return "scale";
    case Parameter::kSecondScale:
      return "second_scale";
    case Parameter::kOffset:
      return "offset";
  }
  return "";
}

std::optional<Parameter> ParameterByKeyword(std::string_view keyword) {
  // Searching through ParameterKeyword keeps the words in one place, but a new parameter must be
  // added to this list too or its keyword is not found.
  for (const Parameter p :
       {Parameter::kPairingEnergy, Parameter::kInteractionEnergy, Parameter::kEfficiency, Parameter::kFormalPotential,
        Parameter::kScale, Parameter::kSecondScale, Parameter::kOffset}) {
    if (ParameterKeyword(p) == keyword) return p;
  }
  return std::nullopt;
}

std::vector<double> SignalAt(ExpectedCurve& curve, const Signal& signal, const ModelValues& model,
                             const std::vector<double>& x) {
  std::vector<double> values;
  values.reserve(x.size());
  for (const double at : x) {
    // With scale 2, quantity 30 and offset 1 the value is 61; a second quantity of 10 at scale 0.5
    // makes it 66.
    double value = signal.scale * curve.At(signal.quantity, model, at) + signal.offset;
    if (signal.secondQuantity) value += signal.secondScale * curve.At(*signal.secondQuantity, model, at);
    values.push_back(value);
  }
  return values;
}

namespace {

// The fit, reporting to and polling through `running`.
FitResult FitDataWith(const FitProblem& problem, RunningAction& running) {
  Check(problem);
  const bool weighted = problem.datasets.front().data.Weighted();
  std::vector<Parameter> free;
  for (const Parameter p : problem.free) {
    if (!Contains(free, p)) free.push_back(p);
  }
  const bool testPairing = problem.testPairing && Contains(free, Parameter::kPairingEnergy);
  std::vector<Parameter> withoutPairing;
  for (const Parameter p : free) {
    if (p != Parameter::kPairingEnergy) withoutPairing.push_back(p);
  }
  // Counted ahead for the progress report: P and J free give 5 starts and 3 more for the nested
  // test. With P alone free the test needs no solve and adds none.
  const std::size_t total = Starts(problem.model, free).size() +
                            (testPairing && !withoutPairing.empty() ? Starts(problem.model, withoutPairing).size() : 0);
  std::size_t done = 0;

  FitResult result;
  result.errorsScaled = !weighted;
  Search search = SolveFromStarts(problem, free, !weighted, running, done, total);
  result.starts = search.starts;
  result.best = search.minima.front();
  // Brings the chi-square gap to units of the data's variance: without u, a best of 50 with a
  // reduced value of 2 admits others up to 52. The floor avoids dividing by 0.
  const double spread = weighted ? 1.0 : std::max(result.best.reducedChiSquare, 1e-300);
  for (std::size_t i = 1; i < search.minima.size(); ++i) {
    if ((search.minima[i].chiSquare - result.best.chiSquare) / spread <= 1) result.others.push_back(search.minima[i]);
  }
  if (!testPairing) return result;

  // The statistical model: P = 0, everything else as free as before.
  PairingTest test;
  const std::size_t n = result.best.points;
  const std::size_t kWith = result.best.parameters.size();
  const std::size_t kWithout = kWith - 1;
  if (withoutPairing.empty()) {
    // A copy, so the caller's problem keeps its own P; it must live as long as fixedProblem, which
    // refers to it.
    FitProblem plain = problem;
    plain.model.pairing = 0;
    // With nothing free there is nothing to solve: the problem has no slots and only evaluates the
    // residuals at the fixed values.
    Problem fixedProblem{plain, {}};
    Values values;
    values.model = plain.model;
    for (const FitDataset& dataset : plain.datasets) values.signals.push_back(dataset.signal);
    std::vector<double> residuals(n);
    fixedProblem.Residuals(values, residuals);
    for (const double r : residuals) test.chiSquareWithout += r * r;
  } else {
    FitProblem plain = problem;
    // P is not in withoutPairing, so it has no slot and stays at this 0 throughout the solves.
    plain.model.pairing = 0;
    test.chiSquareWithout =
        SolveFromStarts(plain, withoutPairing, !weighted, running, done, total).minima.front().chiSquare;
  }
  test.degreesOfFreedomWithout = n - kWithout;
  const double chiWith = result.best.chiSquare;
  const auto dofWith = static_cast<double>(result.best.degreesOfFreedom);
  // The model without pairing is a special case of the other and cannot truly fit better; a solve
  // that ends slightly off its minimum could still make the difference negative.
  const double gain = std::max(0.0, test.chiSquareWithout - chiWith);
  if (dofWith > 0 && chiWith > 0) {
    // One parameter separates the models, hence 1 degree of freedom above: chi-squares of 60 and
    // 50 with 25 left give 10 / 2 = 5, judged on 1 and 25.
    test.fStatistic = gain / (chiWith / dofWith);
    test.pValue = FDistributionUpperTail(test.fStatistic, 1, dofWith);
  } else {
    test.pValue = gain > 0 ? 0 : 1;
  }
  // The Bayesian criterion charges ln n per parameter against Akaike's 2, so it is the stricter
  // one from 8 points on.
  const double logN = std::log(static_cast<double>(n));
  test.aicWithout = Criterion(test.chiSquareWithout, n, kWithout, weighted, 2);
  test.aicWith = Criterion(chiWith, n, kWith, weighted, 2);
  test.bicWithout = Criterion(test.chiSquareWithout, n, kWithout, weighted, logN);
  test.bicWith = Criterion(chiWith, n, kWith, weighted, logN);
  // The p-value alone decides the verdict; the criteria are reported beside it and do not enter.
  test.pairingWarranted = test.pValue < kPairingLevel;
  test.verdict = test.pairingWarranted ? "pairing warranted" : "no pairing needed";
  result.pairingTest = test;
  return result;
}

}  // namespace

FitResult FitData(const FitProblem& problem) {
  RunningAction unmonitored;
  return FitDataWith(problem, unmonitored);
}

FitResult FitData(const FitProblem& problem, ActionMonitor& monitor) {
  RunningAction running{monitor};
  return FitDataWith(problem, running);
}

}  // namespace mvsim::fit
