// SPDX-License-Identifier: GPL-3.0-or-later
// Exact hypergeometric draws: inversion from the mode for small spreads, Stadlober's ratio of uniforms
// (E. Stadlober, "The ratio of uniforms approach for generating discrete random variates", J. Comput.
// Appl. Math. 31 (1990) 181-189) for the rest.
#include "core/random/Hypergeometric.h"

#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/random/LogFactorialTable.h"

namespace mvsim::random {
namespace {

// Below this variance a search outward from the mode takes fewer steps than the ratio-of-uniforms
// method spends on its logarithms (bench/RandomBench.cpp).
constexpr double kInversionMaxVariance = 16.0;

// 2 sqrt(2/e) and 3 - 2 sqrt(3/e): the width of the hat is kHatScale * sqrt(variance + 1/2) +
// kHatSlack (Stadlober 1990).
constexpr double kHatScale = 1.7155277699214135;
constexpr double kHatSlack = 0.8989161620588988;

// 1/2 ln(2 pi).
constexpr double kHalfLogTwoPi = 0.91893853320467274178;

// Stirling's correction ln Gamma(z) - ((z - 1/2) ln z - z + 1/2 ln(2 pi)) for z > 1024, to well below
// an ulp of the values it is added to.
double StirlingCorrection(double z) {
  const double r = 1.0 / z;
  const double r2 = r * r;
  return r * (1.0 / 12 - r2 * (1.0 / 360 - r2 * (1.0 / 1260)));
}

// ln 2 in two parts; the first has trailing zero bits, so that its products with exponents are exact.
constexpr double kLogTwoHigh = 0x1.62e42feep-1;
constexpr double kLogTwoLow = 0x1.a39ef35793c76p-33;

// 2 atanh(s) = ln((1 + s) / (1 - s)) for |s| <= 3 - 2 sqrt(2), to about an ulp: the terms after
// s^21 / 21 lie below 2^-60 of the sum.
double TwiceAtanh(double s) {
  const double s2 = s * s;
  double sum = 1.0 / 21;
  sum = sum * s2 + 1.0 / 19;
  sum = sum * s2 + 1.0 / 17;
  sum = sum * s2 + 1.0 / 15;
  sum = sum * s2 + 1.0 / 13;
  sum = sum * s2 + 1.0 / 11;
  sum = sum * s2 + 1.0 / 9;
  sum = sum * s2 + 1.0 / 7;
  sum = sum * s2 + 1.0 / 5;
  sum = sum * s2 + 1.0 / 3;
  return 2.0 * s + 2.0 * s * (sum * s2);
}

}  // namespace

double Log(double x) {
  // x = m 2^e with m in [sqrt(1/2), sqrt(2)); m - 1 is exact there.
  const auto bits = std::bit_cast<std::uint64_t>(x);
  int exponent = static_cast<int>(bits >> 52) - 1022;
  double m = std::bit_cast<double>((bits & 0x000fffffffffffffu) | 0x3fe0000000000000u);
  if (m < 0x1.6a09e667f3bcdp-1) {
    m *= 2.0;
    --exponent;
  }
  const double e = static_cast<double>(exponent);
  return e * kLogTwoHigh + (TwiceAtanh((m - 1.0) / (m + 1.0)) + e * kLogTwoLow);
}

double Log1p(double t) {
  // ln(1 + t) = 2 atanh(t / (2 + t)) near 0; farther out, 1 + t is rounded and the rounding is
  // taken back to first order.
  if (t > -0.25 && t < 0.25) return TwiceAtanh(t / (2.0 + t));
  const double u = 1.0 + t;
  return Log(u) - ((u - 1.0) - t) / u;
}

double Exp(double x) {
  // x = k ln 2 + r with |r| <= ln 2 / 2; e^r from its Taylor series to r^14 / 14!.
  constexpr auto kInverseFactorials = [] {
    std::array<double, 15> inverse{};
    double factorial = 1.0;
    for (int i = 0; i < 15; ++i) {
      if (i > 0) factorial *= i;
      inverse[static_cast<std::size_t>(i)] = 1.0 / factorial;
    }
    return inverse;
  }();
  const double k = std::floor(x * 0x1.71547652b82fep0 + 0.5);
  const double r = (x - k * kLogTwoHigh) - k * kLogTwoLow;
  double sum = kInverseFactorials[14];
  for (int i = 13; i >= 0; --i) sum = sum * r + kInverseFactorials[static_cast<std::size_t>(i)];
  return std::ldexp(sum, static_cast<int>(k));
}

double LogFactorial(std::int64_t x) {
  if (x < kLogFactorialTableSize) return kLogFactorials[x];
  const double z = static_cast<double>(x) + 1.0;
  return (z - 0.5) * Log(z) - z + kHalfLogTwoPi + StirlingCorrection(z);
}

double LogFactorialDifference(std::int64_t x, std::int64_t y) {
  if (x == y) return 0.0;
  if (x < kLogFactorialTableSize || y < kLogFactorialTableSize) return LogFactorial(x) - LogFactorial(y);
  // With z1 = x + 1, z2 = y + 1 and d = z1 - z2, the difference of Stirling's forms is
  //   (z2 - 1/2) ln(z1 / z2) + d (ln z1 - 1) + correction(z1) - correction(z2),
  // whose terms are of the size of d, not of z1 ln z1.
  const double z1 = static_cast<double>(x) + 1.0;
  const double z2 = static_cast<double>(y) + 1.0;
  const double d = static_cast<double>(x - y);
  return (z2 - 0.5) * Log1p(d / z2) + d * (Log(z1) - 1.0) + StirlingCorrection(z1) - StirlingCorrection(z2);
}

ReducedLaw Reduce(std::int64_t population, std::int64_t successes, std::int64_t draws) {
  if (2 * draws > population) draws = population - draws;
  if (2 * successes > population) successes = population - successes;
  if (successes > draws) std::swap(successes, draws);
  return {population, successes, draws};
}

bool UsesInversion(const ReducedLaw& law) {
  const double population = static_cast<double>(law.population);
  const double mean = static_cast<double>(law.draws) * (static_cast<double>(law.successes) / population);
  // The variance is below the mean, so small means need no more arithmetic.
  if (mean < kInversionMaxVariance) return true;
  const double variance = mean * (static_cast<double>(law.population - law.successes) / population) *
                          (static_cast<double>(law.population - law.draws) / (population - 1.0));
  return variance < kInversionMaxVariance;
}

std::int64_t Mode(const ReducedLaw& law) {
  __extension__ typedef unsigned __int128 Wide;
  const Wide product = static_cast<Wide>(law.draws + 1) * static_cast<Wide>(law.successes + 1);
  return static_cast<std::int64_t>(product / static_cast<Wide>(law.population + 2));
}

namespace {

// P(k) is proportional to 1 / (k! (s - k)! (n - k)! (N - s - n + k)!); each factor is compared with its
// value at the mode through a difference, which keeps the error small at any population.
double LogProbabilityToMode(const ReducedLaw& law, std::int64_t mode, std::int64_t k) {
  const std::int64_t rest = law.population - law.successes - law.draws;
  return LogFactorialDifference(mode, k) + LogFactorialDifference(law.successes - mode, law.successes - k) +
         LogFactorialDifference(law.draws - mode, law.draws - k) + LogFactorialDifference(rest + mode, rest + k);
}

}  // namespace

double LogProbabilityToMode(const ReducedLaw& law, std::int64_t k) { return LogProbabilityToMode(law, Mode(law), k); }

RatioOfUniformsHat HatOf(const ReducedLaw& law) {
  const double population = static_cast<double>(law.population);
  const double mean = static_cast<double>(law.draws) * (static_cast<double>(law.successes) / population);
  const double variance = mean * (static_cast<double>(law.population - law.successes) / population) *
                          (static_cast<double>(law.population - law.draws) / (population - 1.0));
  return {mean + 0.5, kHatScale * std::sqrt(variance + 0.5) + kHatSlack};
}

namespace {

// ln P(mode) itself: ln C(n, m) + ln C(N - n, s - m) - ln C(N, s), written with differences whose
// offsets are at most s, the smaller of the two counts.
double LogProbabilityOfMode(const ReducedLaw& law, std::int64_t mode) {
  const std::int64_t population = law.population;
  const std::int64_t s = law.successes;
  const std::int64_t n = law.draws;
  return LogFactorialDifference(n, n - mode) - LogFactorial(mode) +
         LogFactorialDifference(population - n, population - n - s + mode) + LogFactorialDifference(s, s - mode) -
         LogFactorialDifference(population, population - s);
}

// Chop-down inversion: a uniform u loses P(mode), P(mode + 1), P(mode - 1), P(mode + 2), ... until it
// falls below zero, the probabilities following each other by their ratios. Should rounding leave u
// above the whole computed mass, a fresh u is drawn: the result then follows the computed
// probabilities, normalised.
std::int64_t DrawByInversion(PhiloxStream& stream, const ReducedLaw& law) {
  const std::int64_t mode = Mode(law);
  const double top = Exp(LogProbabilityOfMode(law, mode));
  const double s = static_cast<double>(law.successes);
  const double n = static_cast<double>(law.draws);
  const double rest = static_cast<double>(law.population - law.successes - law.draws);
  for (;;) {
    double u = stream.NextDouble() - top;
    if (u < 0) return mode;
    std::int64_t high = mode;
    std::int64_t low = mode;
    double highProbability = top;
    double lowProbability = top;
    for (;;) {
      bool added = false;
      if (high < law.successes && highProbability > 0) {
        const double k = static_cast<double>(high);
        highProbability *= (s - k) * (n - k) / ((k + 1.0) * (rest + k + 1.0));
        ++high;
        u -= highProbability;
        if (u < 0) return high;
        added = true;
      }
      if (low > 0 && lowProbability > 0) {
        const double k = static_cast<double>(low);
        lowProbability *= k * (rest + k) / ((s - k + 1.0) * (n - k + 1.0));
        --low;
        u -= lowProbability;
        if (u < 0) return low;
        added = true;
      }
      if (!added) break;
    }
  }
}

// Ratio of uniforms: a candidate k = floor(center + width (v - 1/2) / u) is kept when
// u^2 <= P(k) / P(mode). Two bounds on 2 ln u decide most candidates without a logarithm:
//   u - 1/u <= 2 ln u <= u (4 - u) - 3   for 0 < u <= 1.
std::int64_t DrawByRatioOfUniforms(PhiloxStream& stream, const ReducedLaw& law) {
  const RatioOfUniformsHat hat = HatOf(law);
  const std::int64_t mode = Mode(law);
  const double end = static_cast<double>(law.successes) + 1.0;
  for (;;) {
    const double u = stream.NextOpenDouble();
    const double v = stream.NextDouble();
    const double x = hat.center + hat.width * (v - 0.5) / u;
    if (!(x >= 0.0 && x < end)) continue;
    const auto k = static_cast<std::int64_t>(x);
    const double t = LogProbabilityToMode(law, mode, k);
    if (u * (4.0 - u) - 3.0 <= t) return k;
    if (u * (u - t) >= 1.0) continue;
    if (2.0 * Log(u) <= t) return k;
  }
}

}  // namespace

std::int64_t DrawHypergeometric(PhiloxStream& stream, std::int64_t population, std::int64_t successes,
                                std::int64_t draws) {
  if (population < 0 || population > kMaxHypergeometricPopulation || successes < 0 || successes > population ||
      draws < 0 || draws > population) {
    throw std::invalid_argument("hypergeometric draw needs 0 <= successes, draws <= population <= 2^50");
  }
  const bool leftItems = 2 * draws > population;
  const std::int64_t drawn = leftItems ? population - draws : draws;
  const bool unmarkedItems = 2 * successes > population;
  const ReducedLaw law = Reduce(population, successes, draws);
  std::int64_t count = 0;
  if (law.successes > 0) {
    count = UsesInversion(law) ? DrawByInversion(stream, law) : DrawByRatioOfUniforms(stream, law);
  }
  // Back through the exchanges: unmarked among the drawn, then marked among the left items.
  if (unmarkedItems) count = drawn - count;
  if (leftItems) count = successes - count;
  return count;
}

}  // namespace mvsim::random
