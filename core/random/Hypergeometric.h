// SPDX-License-Identifier: GPL-3.0-or-later
// Exact hypergeometric draws from a Philox stream: how many of the reduced sites a block of the site
// table receives when K sites are chosen uniformly among all of them.
#pragma once

#include <cstdint>

#include "core/random/PhiloxStream.h"

namespace mvsim::random {

// The largest population DrawHypergeometric accepts: every count up to it, and every product of
// counts the sampler forms, stays exact or correctly rounded in doubles.
inline constexpr std::int64_t kMaxHypergeometricPopulation = std::int64_t{1} << 50;

// Accepts 0 <= population <= kMaxHypergeometricPopulation, 0 <= successes <= population and
// 0 <= draws <= population. Returns the number of marked items among `draws` items taken without
// replacement from `population` items of which `successes` are marked: a value k between
// max(0, draws + successes - population) and min(draws, successes), with probability
//   C(successes, k) * C(population - successes, draws - k) / C(population, draws).
// Throws std::invalid_argument for any other arguments, before drawing. Allocates nothing and keeps
// no state outside `stream`, so threads with their own streams never meet; the same stream state
// and arguments give the same result on every x86-64 machine. When the result is certain (no marked
// items, nothing drawn, everything drawn, ...) it draws no words.
//
// Inversion searching outward from the mode serves small spreads; Stadlober's ratio-of-uniforms
// method with the hypergeometric hat serves the rest, in time that does not grow with the arguments.
// Either way the work is done on the smaller half: marked and unmarked items, drawn and left items,
// and the roles of marked and drawn items are exchanged until successes <= draws <= population / 2.
std::int64_t DrawHypergeometric(PhiloxStream& stream, std::int64_t population, std::int64_t successes,
                                std::int64_t draws);

// What the tests inspect of the sampler's inner workings.

// ln x for positive normal x, ln(1 + t) for t > -1 and e^x for x in [-700, 700], to a few ulp, in
// plain double arithmetic: the library's functions may take other paths on other processors and
// round some results differently, which would change a draw now and then.
double Log(double x);
double Log1p(double t);
double Exp(double x);

// ln(x!) for 0 <= x <= kMaxHypergeometricPopulation: from a table below 1024, from Stirling's series
// above.
double LogFactorial(std::int64_t x);

// ln(x!) - ln(y!), with an error that grows with |x - y| rather than with x and y: the sampler
// compares probabilities of neighbouring counts in populations of 2^40 through such differences.
double LogFactorialDifference(std::int64_t x, std::int64_t y);

// The arguments after the exchanges above: successes <= draws <= population / 2, so the count runs
// over 0 .. successes.
struct ReducedLaw {
  std::int64_t population{0};
  std::int64_t successes{0};
  std::int64_t draws{0};
};

ReducedLaw Reduce(std::int64_t population, std::int64_t successes, std::int64_t draws);

// Whether a reduced law is drawn by inversion (small spread) or by ratio of uniforms.
bool UsesInversion(const ReducedLaw& law);

// The most likely count of a reduced law, floor((draws + 1) (successes + 1) / (population + 2)).
std::int64_t Mode(const ReducedLaw& law);

// ln P(k) - ln P(mode) of a reduced law, for 0 <= k <= successes.
double LogProbabilityToMode(const ReducedLaw& law, std::int64_t k);

// The ratio-of-uniforms hat: candidates center + width (v - 1/2) / u for uniform u and v. It is
// sound when every point (u, (x - center) u) with u^2 <= P(floor(x)) / P(mode) has |x - center| u
// within width / 2.
struct RatioOfUniformsHat {
  double center{0};
  double width{0};
};

RatioOfUniformsHat HatOf(const ReducedLaw& law);

}  // namespace mvsim::random
