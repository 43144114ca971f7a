// SPDX-License-Identifier: GPL-3.0-or-later
// The theory against exact rational arithmetic (GMP) for tables up to the largest the windows allow.
// The reference takes the plain formulas with falling factorials x^(j) = x (x - 1) .. (x - j + 1),
//   p_k  = C(S, k) K^(k) L^(S-k) / T^(S),   p_kk = C(S, k)^2 K^(2k) L^(2S-2k) / T^(2S),
// (T sites, K reduced, L = T - K vacant, S sites per group), and the variance with the covariance of
// two groups as the difference p_kk - p_k^2 itself: exact, so no cancellation can hide there.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/theory/CountLaws.h"
#include "core/theory/ObservableLaws.h"
#include "core/theory/Theory.h"

namespace mvsim::theory {
namespace {

// A GMP rational that frees itself.
class Rational {
 public:
  Rational() { mpq_init(q_); }
  explicit Rational(long double value) : Rational() { Set(value); }
  Rational(const Rational& other) : Rational() { mpq_set(q_, other.q_); }
  Rational& operator=(const Rational& other) {
    mpq_set(q_, other.q_);
    return *this;
  }
  ~Rational() { mpq_clear(q_); }
  mpq_ptr Get() { return q_; }
  mpq_srcptr Get() const { return q_; }

  static Rational Integer(std::int64_t value) {
    Rational r;
    mpq_set_si(r.q_, value, 1);
    return r;
  }
  // The exact value of a finite extended real: its 64-bit significand times a power of two.
  void Set(long double value) {
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(value), &exponent);
    const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    mpq_set_ui(q_, significand, 1);
    if (exponent >= 64) {
      mpq_mul_2exp(q_, q_, static_cast<mp_bitcnt_t>(exponent - 64));
    } else {
      mpq_div_2exp(q_, q_, static_cast<mp_bitcnt_t>(64 - exponent));
    }
    if (value < 0) mpq_neg(q_, q_);
  }

  friend Rational operator+(const Rational& a, const Rational& b) { return Apply(mpq_add, a, b); }
  friend Rational operator-(const Rational& a, const Rational& b) { return Apply(mpq_sub, a, b); }
  friend Rational operator*(const Rational& a, const Rational& b) { return Apply(mpq_mul, a, b); }
  friend Rational operator/(const Rational& a, const Rational& b) { return Apply(mpq_div, a, b); }
  bool IsZero() const { return mpq_sgn(q_) == 0; }
  double ToDouble() const { return mpq_get_d(q_); }

 private:
  template <typename Op>
  static Rational Apply(Op op, const Rational& a, const Rational& b) {
    Rational r;
    op(r.q_, a.q_, b.q_);
    return r;
  }
  mpq_t q_;
};

// x^(0) .. x^(count) as exact integers.
std::vector<Rational> FallingFactorials(std::int64_t x, std::int32_t count) {
  std::vector<Rational> falling(static_cast<std::size_t>(count) + 1);
  falling[0] = Rational::Integer(1);
  for (std::int32_t j = 1; j <= count; ++j) falling[j] = falling[j - 1] * Rational::Integer(x - j + 1);
  return falling;
}

Rational Binomial(std::int32_t n, std::int32_t k) {
  Rational r = Rational::Integer(1);
  for (std::int32_t i = 0; i < k; ++i) r = r * Rational::Integer(n - i) / Rational::Integer(i + 1);
  return r;
}

// The law of one group of `marked` sites and of two different ones, exactly.
struct ExactGroups {
  std::int32_t marked;
  std::vector<Rational> reducedFalling, vacantFalling, totalFalling;

  ExactGroups(std::int64_t total, std::int32_t sites, std::int64_t reduced)
      : marked{sites},
        reducedFalling{FallingFactorials(reduced, 2 * sites)},
        vacantFalling{FallingFactorials(total - reduced, 2 * sites)},
        totalFalling{FallingFactorials(total, 2 * sites)} {}

  Rational One(std::int32_t a) const {
    return Binomial(marked, a) * reducedFalling[a] * vacantFalling[marked - a] / totalFalling[marked];
  }
  Rational Two(std::int32_t a, std::int32_t b) const {
    return Binomial(marked, a) * Binomial(marked, b) * reducedFalling[a + b] * vacantFalling[2 * marked - a - b] /
           totalFalling[2 * marked];
  }
};

struct ExactLaws {
  std::vector<Rational> mean, variance;  // V x B + 1 molecule shares, then the three site shares
};

ExactLaws Exact(const ReductionSize& size) {
  const std::int32_t perMolecule = size.shape.branches * size.shape.units;
  const std::int64_t total = size.shape.molecules * perMolecule;
  ExactLaws exact;
  const Rational molecules = Rational::Integer(size.shape.molecules);
  const ExactGroups molecule{total, perMolecule, size.reduced};
  for (std::int32_t k = 0; k <= perMolecule; ++k) {
    const Rational p = molecule.One(k);
    exact.mean.push_back(p);
    const Rational covariance = molecule.Two(k, k) - p * p;
    exact.variance.push_back((p * (Rational::Integer(1) - p) + (molecules - Rational::Integer(1)) * covariance) /
                             molecules);
  }
  const ExactGroups branch{total, size.shape.units, size.reduced};
  Rational odd, paired, covariance;
  for (std::int32_t s = 0; s <= size.shape.units; ++s) {
    const Rational q = branch.One(s);
    if (s % 2 == 1) odd = odd + q;
    paired = paired + q * Rational::Integer(2 * (s / 2));
    if (s % 2 == 0) continue;
    for (std::int32_t t = 1; t <= size.shape.units; t += 2)
      covariance = covariance + branch.Two(s, t) - q * branch.One(t);
  }
  const Rational units = Rational::Integer(size.shape.units);
  const Rational branches = Rational::Integer(size.shape.molecules * size.shape.branches);
  const Rational siteVariance = (odd * (Rational::Integer(1) - odd) + (branches - Rational::Integer(1)) * covariance) /
                                (branches * units * units);
  exact.mean.push_back(Rational::Integer(total - size.reduced) / Rational::Integer(total));
  exact.variance.emplace_back();
  exact.mean.push_back(odd / units);
  exact.variance.push_back(siteVariance);
  exact.mean.push_back(paired / units);
  exact.variance.push_back(siteVariance);
  return exact;
}

// |actual - exact| / exact as a double; an exact 0 must be met exactly.
double RelativeError(const Rational& actual, const Rational& exact) {
  if (exact.IsZero()) return actual.IsZero() ? 0 : INFINITY;
  return std::fabs(((actual - exact) / exact).ToDouble());
}

struct Case {
  const char* name;
  ReductionSize size;
};

constexpr std::int64_t kLargest = 10000000LL * 120;

const Case kCases[] = {
    {"the defaults", {{10000, 2, 2}, 22000}},
    {"largest table, half filled", {{10000000, 12, 10}, kLargest / 2}},
    {"largest table, a third filled", {{10000000, 12, 10}, kLargest / 3 + 7}},
    {"largest table, one site per molecule", {{10000000, 12, 10}, 10000000}},
    {"largest table, as many sites as one molecule has", {{10000000, 12, 10}, 120}},
    {"largest table, two sites", {{10000000, 12, 10}, 2}},
    {"largest table, three sites", {{10000000, 12, 10}, 3}},
    {"largest table, one site", {{10000000, 12, 10}, 1}},
    {"largest table, all but one site", {{10000000, 12, 10}, kLargest - 1}},
    {"largest table, all but two sites", {{10000000, 12, 10}, kLargest - 2}},
    {"largest table, all but one molecule's worth", {{10000000, 12, 10}, kLargest - 120}},
    {"largest table, every site", {{10000000, 12, 10}, kLargest}},
    {"many molecules of one short branch", {{10000000, 1, 2}, 11999999}},
    {"odd branches", {{9999991, 5, 3}, 74999933}},
    {"fewest molecules, nearly full", {{100, 12, 10}, 11997}},
    {"fewest molecules, few sites", {{100, 12, 10}, 5}},
    {"fewest molecules, long branches", {{100, 1, 10}, 501}},
};

// Every row's mean and variance from LawsOfCounts against the exact rationals.
void ExpectLawsMatchExactRationals(const ReductionSize& size) {
  const CountLaws laws = LawsOfCounts(size);
  const ExactLaws exact = Exact(size);
  std::vector<ShareLaw> rows = laws.molecules;
  rows.insert(rows.end(), laws.branchSites.begin(), laws.branchSites.end());
  ASSERT_EQ(rows.size(), exact.mean.size());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_LE(RelativeError(Rational{rows[row].mean}, exact.mean[row]), 1e-16);
    EXPECT_LE(RelativeError(Rational{rows[row].variance}, exact.variance[row]), 1e-10);
  }
}

TEST(LawsOfCounts, MatchExactRationalsUpToTheLargestTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectLawsMatchExactRationals(c.size);
  }
}

// A seeded sweep over the whole range of sizes finds what the hand-picked cases miss: K anywhere,
// and within a few sites of empty or full, where the counts barely vary.
TEST(LawsOfCounts, MatchExactRationalsOverASeededSweep) {
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  const auto next = [&seed](std::uint64_t range) {  // splitmix64, the same numbers everywhere
    std::uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (z ^ (z >> 31)) % range;
  };
  for (int i = 0; i < 40; ++i) {
    // N log-uniform over 100 .. 10,000,000.
    const auto molecules = static_cast<std::int64_t>(std::pow(10.0, 2 + static_cast<double>(next(5001)) / 1000));
    const auto branches = static_cast<std::int32_t>(1 + next(12));
    const auto units = static_cast<std::int32_t>(2 + next(9));
    const std::int64_t total = molecules * branches * units;
    const std::uint64_t edge = next(8);
    const std::int64_t reduced =
        next(3) == 0 ? (next(2) == 0 ? static_cast<std::int64_t>(edge) : total - static_cast<std::int64_t>(edge))
                     : static_cast<std::int64_t>(next(static_cast<std::uint64_t>(total) + 1));
    const ReductionSize size{Shape{static_cast<std::int32_t>(molecules), branches, units}, reduced};
    SCOPED_TRACE("N " + std::to_string(molecules) + ", B " + std::to_string(branches) + ", V " + std::to_string(units) +
                 ", K " + std::to_string(reduced));
    ExpectLawsMatchExactRationals(size);
  }
}

// The new quantities against exact rationals. A molecule's ways to hold s unpaired spins with m reduced
// sites come from a count over its branches one by one (not from the generating function), and
//   P(s) = sum_m ways(s, m) K^(m) L^(S-m) / T^(S),
//   P(s, s) = sum_{a, b} ways(s, a) ways(s, b) K^(a+b) L^(2S-a-b) / T^(2S)
// for two molecules; branches by j are the molecule rows' formulas with groups of V sites.
struct ExactClassLaws {
  std::vector<Rational> mean, variance;
};

// ways[s][m] of one molecule, exact integers.
std::vector<std::vector<Rational>> SpinWays(std::int32_t branches, std::int32_t units) {
  const std::int32_t sites = branches * units;
  std::vector<std::vector<Rational>> ways(branches + 1u, std::vector<Rational>(sites + 1u));
  ways[0][0] = Rational::Integer(1);
  for (std::int32_t b = 0; b < branches; ++b) {
    std::vector<std::vector<Rational>> next(branches + 1u, std::vector<Rational>(sites + 1u));
    for (std::int32_t s = 0; s <= b; ++s) {
      for (std::int32_t m = 0; m <= b * units; ++m) {
        if (ways[s][m].IsZero()) continue;
        for (std::int32_t j = 0; j <= units; ++j) {
          next[s + j % 2][m + j] = next[s + j % 2][m + j] + ways[s][m] * Binomial(units, j);
        }
      }
    }
    ways = std::move(next);
  }
  return ways;
}

ExactClassLaws ExactClasses(const ReductionSize& size, const std::vector<std::vector<Rational>>& ways) {
  const std::int32_t sites = size.shape.branches * size.shape.units;
  const std::int64_t total = size.shape.molecules * sites;
  const ExactGroups molecule{total, sites, size.reduced};
  const Rational molecules = Rational::Integer(size.shape.molecules);
  ExactClassLaws exact;
  for (const std::vector<Rational>& given : ways) {
    Rational one, two;
    for (std::int32_t a = 0; a <= sites; ++a) {
      if (given[a].IsZero()) continue;
      one = one +
            given[a] * molecule.reducedFalling[a] * molecule.vacantFalling[sites - a] / molecule.totalFalling[sites];
      for (std::int32_t b = 0; b <= sites; ++b) {
        if (given[b].IsZero()) continue;
        two = two + given[a] * given[b] * molecule.reducedFalling[a + b] * molecule.vacantFalling[2 * sites - a - b] /
                        molecule.totalFalling[2 * sites];
      }
    }
    exact.mean.push_back(one);
    exact.variance.push_back(
        (one * (Rational::Integer(1) - one) + (molecules - Rational::Integer(1)) * (two - one * one)) / molecules);
  }
  return exact;
}

// Pairs: r pairs are the ways of s = m - 2 r spins.
std::vector<std::vector<Rational>> PairWays(const std::vector<std::vector<Rational>>& spins, std::int32_t branches,
                                            std::int32_t units) {
  const std::int32_t sites = branches * units;
  std::vector<std::vector<Rational>> ways(branches * (units / 2) + 1u, std::vector<Rational>(sites + 1u));
  for (std::size_t r = 0; r < ways.size(); ++r) {
    for (std::int32_t m = 0; m <= sites; ++m) {
      const std::int32_t s = m - 2 * static_cast<std::int32_t>(r);
      if (s >= 0 && s <= branches) ways[r][m] = spins[s][m];
    }
  }
  return ways;
}

void ExpectClassLaws(const std::vector<ShareLaw>& laws, const ExactClassLaws& exact) {
  ASSERT_EQ(laws.size(), exact.mean.size());
  for (std::size_t c = 0; c < laws.size(); ++c) {
    SCOPED_TRACE("class " + std::to_string(c));
    EXPECT_LE(RelativeError(Rational{laws[c].mean}, exact.mean[c]), 1e-15);
    EXPECT_LE(RelativeError(Rational{laws[c].variance}, exact.variance[c]), 1e-9);
  }
}

TEST(LawsOfObservables, MatchExactRationalsOnLargeTables) {
  const Case kObservableCases[] = {
      {"the defaults", {{10000, 2, 2}, 22000}},
      {"the README's example", {{10000, 4, 3}, 50000}},
      {"largest table, a third filled", {{10000000, 12, 10}, kLargest / 3 + 7}},
      {"largest table, two sites", {{10000000, 12, 10}, 2}},
      {"largest table, all but three sites", {{10000000, 12, 10}, kLargest - 3}},
      {"odd branches", {{9999991, 5, 3}, 74999933}},
      {"fewest molecules, few sites", {{100, 12, 10}, 5}},
      {"fewest molecules, long branches", {{100, 1, 10}, 501}},
  };
  for (const Case& c : kObservableCases) {
    SCOPED_TRACE(c.name);
    const ReductionSize& size = c.size;
    const ObservableLaws laws = LawsOfObservables(size);
    const auto spins = SpinWays(size.shape.branches, size.shape.units);
    {
      SCOPED_TRACE("molecules by unpaired spins");
      ExpectClassLaws(laws.moleculesByUnpaired, ExactClasses(size, spins));
    }
    {
      SCOPED_TRACE("molecules by radical pairs");
      ExpectClassLaws(laws.moleculesByPairs,
                      ExactClasses(size, PairWays(spins, size.shape.branches, size.shape.units)));
    }
    {
      SCOPED_TRACE("branches by radicals");
      // A branch is a molecule of one branch in a table of N x B such molecules.
      const ReductionSize branches{{size.shape.molecules * size.shape.branches, 1, size.shape.units}, size.reduced};
      std::vector<std::vector<Rational>> identity(size.shape.units + 1u, std::vector<Rational>(size.shape.units + 1u));
      for (std::int32_t j = 0; j <= size.shape.units; ++j) identity[j][j] = Binomial(size.shape.units, j);
      ExpectClassLaws(laws.branchesByRadicals, ExactClasses(branches, identity));
    }
  }
}

// The doubles of ExpectedAbundances: within 1e-9 of the exact percentages where a double holds them
// with full precision, the nearest double (a subnormal or 0) below that.
TEST(ExpectedAbundances, MatchExactRationalsAsDoubles) {
  struct PublicCase {
    std::int32_t molecules, branches, units;
    const char* tnRad;
    std::int64_t reduced;
  };
  const PublicCase kPublicCases[] = {
      {10000000, 12, 10, "60", kLargest / 2},
      {10000000, 12, 10, "0.0000002", 2},
      {10000000, 12, 10, "0.000012", 120},  // one molecule with every site: about 1e-891
      {10000, 12, 10, "1", 10000},          // shares down to about 1e-250 %
      {100, 12, 10, "119.97", 11997},
      {5000, 12, 10, "0.3", 1500},  // the smallest share a subnormal, about 4e-313 %
      {100, 4, 10, "8.3", 830},
  };
  const Rational hundred = Rational::Integer(100);
  const Rational smallest{static_cast<long double>(DBL_MIN)};
  const Rational halfSubnormalStep{std::ldexp(1.0L, -1075)};
  for (const PublicCase& c : kPublicCases) {
    SCOPED_TRACE(c.tnRad);
    const Expectation theory = ExpectedAbundances({c.molecules, c.branches, c.units}, c.tnRad);
    const ExactLaws exact = Exact({{c.molecules, c.branches, c.units}, c.reduced});
    ASSERT_EQ(theory.rows.size(), exact.mean.size());
    for (std::size_t row = 0; row < theory.rows.size(); ++row) {
      SCOPED_TRACE(theory.rows[row].label);
      const Rational expected = hundred * exact.mean[row];
      const Rational actual{static_cast<long double>(theory.rows[row].expectedPercent)};
      if (mpq_cmp(expected.Get(), smallest.Get()) >= 0) {
        EXPECT_LE(RelativeError(actual, expected), 1e-9);
      } else {
        Rational gap = actual - expected;
        mpq_abs(gap.Get(), gap.Get());
        EXPECT_LE(mpq_cmp(gap.Get(), halfSubnormalStep.Get()), 0) << theory.rows[row].expectedPercent;
      }
      // sigma^2 against the exact variance in percent squared: 2e-9 there is 1e-9 on sigma.
      const Rational variance = hundred * hundred * exact.variance[row];
      const Rational sigma{static_cast<long double>(theory.rows[row].sigmaPercent)};
      if (mpq_cmp(variance.Get(), smallest.Get()) >= 0) {
        EXPECT_LE(RelativeError(sigma * sigma, variance), 2e-9);
      }
    }
  }
}

}  // namespace
}  // namespace mvsim::theory
