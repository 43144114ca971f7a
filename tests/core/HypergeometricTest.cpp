// SPDX-License-Identifier: GPL-3.0-or-later
// The hypergeometric sampler against the exact law: chi-square of many draws with fixed streams, on
// both methods and every exchange of roles; the far tails; the certain and invalid arguments; the
// soundness of the ratio-of-uniforms hat; and the log-factorials it all rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/random/Hypergeometric.h"

namespace mvsim::random {
namespace {

// Under the sanitizers every draw costs many times more; the laws are the same, with fewer draws.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t kDrawScale = 4;
#else
constexpr std::int64_t kDrawScale = 1;
#endif

constexpr std::int64_t kTwoTo40 = std::int64_t{1} << 40;

struct Law {
  std::int64_t population{0};
  std::int64_t successes{0};
  std::int64_t draws{0};

  std::int64_t Lowest() const { return std::max<std::int64_t>(0, draws + successes - population); }
  std::int64_t Highest() const { return std::min(draws, successes); }
  double Mean() const { return static_cast<double>(draws) * static_cast<double>(successes) / population; }
  double Sigma() const {
    const double n = static_cast<double>(population);
    if (population < 2) return 0.0;
    return std::sqrt(Mean() * (n - successes) / n * (n - draws) / (n - 1));
  }
};

std::string Describe(const Law& law) {
  return "population " + std::to_string(law.population) + ", successes " + std::to_string(law.successes) + ", draws " +
         std::to_string(law.draws);
}

// The exact probabilities of first .. first + size - 1, a window of the support that holds all but
// a negligible part of the mass (12 sigma either side of the mean).
struct ExactLaw {
  std::int64_t first{0};
  std::vector<double> probability;
};

std::int64_t WindowLow(const Law& law) {
  return std::max(law.Lowest(), static_cast<std::int64_t>(std::floor(law.Mean() - 12 * law.Sigma() - 10)));
}
std::int64_t WindowHigh(const Law& law) {
  return std::min(law.Highest(), static_cast<std::int64_t>(std::ceil(law.Mean() + 12 * law.Sigma() + 10)));
}

// Boost.Math's distribution, whose counts are unsigned ints.
ExactLaw BoostLaw(const Law& law) {
  const boost::math::hypergeometric_distribution<double> exact(
      static_cast<unsigned>(law.successes), static_cast<unsigned>(law.draws), static_cast<unsigned>(law.population));
  ExactLaw result{WindowLow(law), {}};
  for (std::int64_t k = result.first; k <= WindowHigh(law); ++k) {
    result.probability.push_back(boost::math::pdf(exact, static_cast<unsigned>(k)));
  }
  return result;
}

// The ratios P(k + 1) / P(k) in long double over the window,
// normalised by their sum.
ExactLaw RecurrenceLaw(const Law& law) {
  const long double s = static_cast<long double>(law.successes);
  const long double n = static_cast<long double>(law.draws);
  const long double rest = static_cast<long double>(law.population - law.successes - law.draws);
  ExactLaw result{WindowLow(law), {}};
  std::vector<long double> weight{1.0L};
  for (std::int64_t k = result.first; k < WindowHigh(law); ++k) {
    const long double x = static_cast<long double>(k);
    weight.push_back(weight.back() * (s - x) * (n - x) / ((x + 1) * (rest + x + 1)));
  }
  long double total = 0;
  for (long double w : weight) total += w;
  for (long double w : weight) result.probability.push_back(static_cast<double>(w / total));
  return result;
}

// Boost where it is quick; beyond 10^5 items its probabilities take milliseconds each, and the
// recurrence, checked against Boost below, serves.
ExactLaw ExactLawOf(const Law& law) { return law.population <= 100000 ? BoostLaw(law) : RecurrenceLaw(law); }

PhiloxStream StreamFor(std::uint64_t block) { return PhiloxStream{StreamId{0x48595045u, 24, 1, block}}; }

// Draws `samples` counts, each checked to lie in the support, and tallies them over the window; a
// count outside the window (beyond 12 sigma) fails the test.
std::vector<std::int64_t> Tally(const Law& law, const ExactLaw& exact, std::int64_t samples, PhiloxStream& stream) {
  std::vector<std::int64_t> observed(exact.probability.size(), 0);
  for (std::int64_t i = 0; i < samples; ++i) {
    const std::int64_t k = DrawHypergeometric(stream, law.population, law.successes, law.draws);
    const std::int64_t bin = k - exact.first;
    if (bin < 0 || bin >= static_cast<std::int64_t>(observed.size())) {
      ADD_FAILURE() << "count " << k << " outside " << exact.first << " .. "
                    << exact.first + static_cast<std::int64_t>(observed.size()) - 1;
      continue;
    }
    ++observed[static_cast<std::size_t>(bin)];
  }
  return observed;
}

struct ChiSquare {
  double statistic{0};
  int bins{0};
  double pValue{1};
};

// Neighbouring counts pooled from the left until each bin expects at least 5; the remainder joins
// the last bin.
ChiSquare ChiSquareOf(const std::vector<std::int64_t>& observed, const ExactLaw& exact, std::int64_t samples) {
  std::vector<double> expectedBins;
  std::vector<double> observedBins;
  double expected = 0;
  double seen = 0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    expected += exact.probability[i] * static_cast<double>(samples);
    seen += static_cast<double>(observed[i]);
    if (expected >= 5) {
      expectedBins.push_back(expected);
      observedBins.push_back(seen);
      expected = seen = 0;
    }
  }
  if (expectedBins.empty()) return {};
  expectedBins.back() += expected;
  observedBins.back() += seen;
  ChiSquare result;
  result.bins = static_cast<int>(expectedBins.size());
  for (std::size_t i = 0; i < expectedBins.size(); ++i) {
    const double difference = observedBins[i] - expectedBins[i];
    result.statistic += difference * difference / expectedBins[i];
  }
  if (result.bins > 1) {
    result.pValue = boost::math::gamma_q((result.bins - 1) / 2.0, result.statistic / 2.0);
  }
  return result;
}

// Which method a law reaches and which exchanges it goes through, as the sampler sees it.
enum class Method { kInversion, kRatioOfUniforms };

Method MethodOf(const Law& law) {
  return UsesInversion(Reduce(law.population, law.successes, law.draws)) ? Method::kInversion
                                                                         : Method::kRatioOfUniforms;
}

struct LawCase {
  const char* name;
  Law law;
  Method method;
  std::int64_t samples;
};

// Small, moderate and large laws; the switch between the methods from both sides; and each
// exchange: more than half drawn (left items), more than half marked (unmarked items), more marked
// than drawn (roles swapped), and their combinations.
const LawCase kLawCases[] = {
    {"tiny", {10, 3, 4}, Method::kInversion, 100000},
    {"tiny, more than half drawn", {10, 3, 8}, Method::kInversion, 100000},
    {"tiny, more than half marked", {10, 7, 4}, Method::kInversion, 100000},
    {"tiny, more marked than drawn", {10, 4, 2}, Method::kInversion, 100000},
    {"tiny, all three exchanges", {10, 8, 9}, Method::kInversion, 100000},
    {"two molecules' sites, half reduced", {240, 120, 120}, Method::kInversion, 200000},
    {"four molecules' sites, half reduced", {480, 240, 240}, Method::kRatioOfUniforms, 200000},
    {"moderate, small spread", {1000, 100, 50}, Method::kInversion, 100000},
    {"moderate", {1000, 400, 300}, Method::kRatioOfUniforms, 100000},
    {"moderate, all three exchanges", {1000, 700, 800}, Method::kRatioOfUniforms, 100000},
    {"just below the switch", {10000, 5000, 64}, Method::kInversion, 200000},
    {"just above the switch", {10000, 5000, 70}, Method::kRatioOfUniforms, 200000},
    {"just above the switch, exchanged", {10000, 9930, 5000}, Method::kRatioOfUniforms, 200000},
    {"large, half marked", {1200000000, 600000000, 65536}, Method::kRatioOfUniforms, 200000},
    {"large, mostly marked", {1200000000, 1100000000, 65536}, Method::kRatioOfUniforms, 200000},
    {"large, mostly drawn", {1200000000, 300000000, 1100000000}, Method::kRatioOfUniforms, 200000},
    {"large, few draws", {1200000000, 600000000, 20}, Method::kInversion, 200000},
    {"large, few marked, many draws", {1200000000, 1000, 1000000}, Method::kInversion, 200000},
    {"large, small mean from many of both", {1200000000, 5000000, 2000}, Method::kInversion, 200000},
    {"2^40, half marked", {kTwoTo40, kTwoTo40 / 2, 1 << 20}, Method::kRatioOfUniforms, 200000},
    {"2^40, small mean", {kTwoTo40, 1 << 20, 1 << 21}, Method::kInversion, 200000},
    {"2^40, mostly drawn and marked", {kTwoTo40, kTwoTo40 - 3000000, kTwoTo40 - 5000000}, Method::kInversion, 200000},
    {"2^40, all three exchanges",
     {kTwoTo40, kTwoTo40 - (1 << 30), kTwoTo40 - (1 << 29)},
     Method::kRatioOfUniforms,
     200000},
};

TEST(DrawHypergeometric, FollowsTheExactLawOnSmallModerateAndLargeLaws) {
  std::uint64_t block = 0;
  for (const LawCase& row : kLawCases) {
    SCOPED_TRACE(std::string{row.name} + ": " + Describe(row.law));
    EXPECT_EQ(MethodOf(row.law), row.method);
    const ExactLaw exact = ExactLawOf(row.law);
    PhiloxStream stream = StreamFor(block++);
    const std::int64_t samples = row.samples / kDrawScale;
    const ChiSquare test = ChiSquareOf(Tally(row.law, exact, samples, stream), exact, samples);
    EXPECT_GT(test.pValue, 1e-4) << "chi-square " << test.statistic << " over " << test.bins << " bins";
  }
}

// The long-double recurrence that serves the large laws agrees with Boost.
TEST(DrawHypergeometric, ReferenceRecurrenceAgreesWithBoost) {
  for (const Law law : {Law{1000, 400, 300}, Law{1200000000, 1100000000, 65536}, Law{1200000000, 1000, 1000000}}) {
    SCOPED_TRACE(Describe(law));
    const ExactLaw boost = BoostLaw(law);
    const ExactLaw recurrence = RecurrenceLaw(law);
    ASSERT_EQ(boost.probability.size(), recurrence.probability.size());
    for (std::size_t i = 0; i < boost.probability.size(); ++i) {
      if (boost.probability[i] < 1e-200) continue;
      EXPECT_NEAR(recurrence.probability[i] / boost.probability[i], 1.0, 1e-9) << "k " << boost.first + i;
    }
  }
}

// The mass beyond mean +- 3 and 4 sigma, where a wrong hat or a cut-off tail would show first.
TEST(DrawHypergeometric, TailsBeyondThreeAndFourSigmaHaveTheirExactMass) {
  const LawCase cases[] = {
      {"large, half marked", {1200000000, 600000000, 65536}, Method::kRatioOfUniforms, 2000000},
      {"moderate", {1000, 400, 300}, Method::kRatioOfUniforms, 2000000},
      {"just above the switch", {10000, 5000, 70}, Method::kRatioOfUniforms, 2000000},
      {"just below the switch", {10000, 5000, 64}, Method::kInversion, 2000000},
      {"large, few marked, many draws", {1200000000, 1000, 1000000}, Method::kInversion, 2000000},
  };
  std::uint64_t block = 100;
  for (const LawCase& row : cases) {
    SCOPED_TRACE(std::string{row.name} + ": " + Describe(row.law));
    EXPECT_EQ(MethodOf(row.law), row.method);
    const ExactLaw exact = ExactLawOf(row.law);
    PhiloxStream stream = StreamFor(block++);
    const std::int64_t samples = row.samples / kDrawScale;
    const std::vector<std::int64_t> observed = Tally(row.law, exact, samples, stream);
    for (const double sigmas : {3.0, 4.0}) {
      SCOPED_TRACE(std::to_string(sigmas) + " sigma");
      const double low = row.law.Mean() - sigmas * row.law.Sigma();
      const double high = row.law.Mean() + sigmas * row.law.Sigma();
      double probability = 0;
      std::int64_t count = 0;
      for (std::size_t i = 0; i < observed.size(); ++i) {
        const double k = static_cast<double>(exact.first + static_cast<std::int64_t>(i));
        if (k >= low && k <= high) continue;
        probability += exact.probability[i];
        count += observed[i];
      }
      const double expected = probability * static_cast<double>(samples);
      const double error = std::sqrt(expected * (1 - probability));
      EXPECT_GT(expected, 20.0);
      EXPECT_LE(std::abs(static_cast<double>(count) - expected), 4 * error + 1)
          << "observed " << count << ", expected " << expected;
    }
  }
}

TEST(DrawHypergeometric, CertainResultsComeWithoutDrawing) {
  struct Row {
    Law law;
    std::int64_t result;
  };
  const Row rows[] = {
      {{0, 0, 0}, 0},
      {{1, 0, 0}, 0},
      {{1, 1, 0}, 0},
      {{1, 0, 1}, 0},
      {{1, 1, 1}, 1},
      {{10, 0, 5}, 0},
      {{10, 5, 0}, 0},
      {{10, 4, 10}, 4},
      {{10, 10, 3}, 3},
      {{10, 10, 10}, 10},
      {{kTwoTo40, 0, kTwoTo40 / 3}, 0},
      {{kTwoTo40, kTwoTo40, kTwoTo40 / 3}, kTwoTo40 / 3},
      {{kMaxHypergeometricPopulation, kMaxHypergeometricPopulation / 2, kMaxHypergeometricPopulation},
       kMaxHypergeometricPopulation / 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.law));
    PhiloxStream stream = StreamFor(7);
    EXPECT_EQ(DrawHypergeometric(stream, row.law.population, row.law.successes, row.law.draws), row.result);
    PhiloxStream fresh = StreamFor(7);
    EXPECT_EQ(stream.NextWord(), fresh.NextWord());
  }
}

TEST(DrawHypergeometric, RejectsImpossibleArgumentsBeforeDrawing) {
  const Law rows[] = {
      {-1, 0, 0}, {10, -1, 3}, {10, 11, 3}, {10, 3, -1}, {10, 3, 11}, {kMaxHypergeometricPopulation + 1, 0, 0},
  };
  for (const Law& row : rows) {
    SCOPED_TRACE(Describe(row));
    PhiloxStream stream = StreamFor(8);
    EXPECT_THROW(DrawHypergeometric(stream, row.population, row.successes, row.draws), std::invalid_argument);
    PhiloxStream fresh = StreamFor(8);
    EXPECT_EQ(stream.NextWord(), fresh.NextWord());
  }
}

// The same stream gives the same counts; another block of the stream gives others. The pinned sums
// guard saved results: a change in the words a draw takes, or in how it reads them, moves them.
TEST(DrawHypergeometric, SameStreamGivesSameCounts) {
  struct Row {
    Law law;
    std::int64_t sum;
  };
  const Row rows[] = {
      {{10, 3, 4}, 1232},
      {{10000, 5000, 64}, 31925},
      {{1000, 400, 300}, 119819},
      {{1200000000, 600000000, 65536}, 32768169},
      {{kTwoTo40, 1 << 20, 1 << 21}, 2021},
  };
  for (const Row& row : rows) {
    const Law& law = row.law;
    SCOPED_TRACE(Describe(law));
    PhiloxStream first = StreamFor(9);
    PhiloxStream second = StreamFor(9);
    PhiloxStream other = StreamFor(10);
    int differences = 0;
    std::int64_t sum = 0;
    for (int i = 0; i < 1000; ++i) {
      const std::int64_t k = DrawHypergeometric(first, law.population, law.successes, law.draws);
      ASSERT_EQ(DrawHypergeometric(second, law.population, law.successes, law.draws), k);
      differences += DrawHypergeometric(other, law.population, law.successes, law.draws) != k;
      sum += k;
    }
    EXPECT_GT(differences, 100);
    EXPECT_EQ(first.NextWord(), second.NextWord());
    EXPECT_EQ(sum, row.sum);
  }
}

// Every point (u, (x - center) u) of the ratio-of-uniforms region lies inside the hat's rectangle,
// for every law the method serves in a sweep of small populations and for random large ones.
::testing::AssertionResult HatCovers(const ReducedLaw& law) {
  const RatioOfUniformsHat hat = HatOf(law);
  const std::int64_t mode = Mode(law);
  for (const int direction : {1, -1}) {
    for (std::int64_t k = mode; k >= 0 && k <= law.successes; k += direction) {
      const double logRatio = LogProbabilityToMode(law, k);
      if (logRatio > 1e-12) {
        return ::testing::AssertionFailure() << "P(" << k << ") above P(mode " << mode << ")";
      }
      if (logRatio < -300) break;  // |x - center| u below 2^51 e^-150 from here on
      const double u = std::exp(logRatio / 2);
      const double reach = std::max(std::abs(k - hat.center), std::abs(k + 1 - hat.center)) * u;
      if (reach > hat.width / 2) {
        return ::testing::AssertionFailure() << "k " << k << " reaches " << reach << " beyond " << hat.width / 2;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(RatioOfUniformsHat, CoversTheRegionOfEveryLawItServes) {
  int served = 0;
  for (const std::int64_t population : {100, 130, 200, 256, 301, 500, 1000, 2000}) {
    const std::int64_t step = population <= 500 ? 1 : population / 200;
    for (std::int64_t draws = 1; 2 * draws <= population; draws += step) {
      for (std::int64_t successes = 1; successes <= draws; successes += step) {
        const ReducedLaw law{population, successes, draws};
        if (UsesInversion(law)) continue;
        ++served;
        ASSERT_TRUE(HatCovers(law)) << "population " << population << ", successes " << successes << ", draws "
                                    << draws;
      }
    }
  }
  EXPECT_GT(served, 1000);
  // Random large laws with sigma up to 1000, so that each is walked count by count.
  PhiloxStream stream = StreamFor(11);
  for (int i = 0; i < 200 / kDrawScale; ++i) {
    const double scale = std::ldexp(1.0, 10 + static_cast<int>(stream.Below(41)));
    const auto population = static_cast<std::int64_t>(scale * (1 + stream.NextDouble()));
    const double sigmaWanted = std::exp(std::log(4.0) + stream.NextDouble() * std::log(250.0));
    // draws * p * q about sigma^2, with p drawn and draws following.
    const double p = 0.5 * std::max(stream.NextDouble(), 1e-3);
    const auto draws =
        std::min<std::int64_t>(population / 2, static_cast<std::int64_t>(sigmaWanted * sigmaWanted / (p * (1 - p))));
    const auto successes = std::min(draws, static_cast<std::int64_t>(p * static_cast<double>(population)));
    const ReducedLaw law = Reduce(population, successes, draws);
    if (law.successes == 0 || UsesInversion(law)) continue;
    ASSERT_TRUE(HatCovers(law)) << "population " << law.population << ", successes " << law.successes << ", draws "
                                << law.draws;
  }
}

// The sampler's own logarithms and exponential against the library's, within two ulp, over the
// ranges it uses them on.
TEST(PortableMath, AgreesWithTheLibraryWithinTwoUlp) {
  PhiloxStream stream = StreamFor(12);
  for (int i = 0; i < 100000; ++i) {
    const double u = stream.NextOpenDouble();
    const double x = std::ldexp(1.0 + stream.NextDouble(), static_cast<int>(stream.Below(120)) - 60);
    const double t = std::ldexp(stream.NextDouble(), -static_cast<int>(stream.Below(50))) * (i % 2 ? 1.0 : -1.0);
    const double e = -700.0 + 1400.0 * stream.NextDouble();
    ASSERT_NEAR(Log(u), std::log(u), 4.5e-16 * std::abs(std::log(u))) << "u " << u;
    ASSERT_NEAR(Log(x), std::log(x), 4.5e-16 * std::abs(std::log(x)) + 1e-300) << "x " << x;
    ASSERT_NEAR(Log1p(t), std::log1p(t), 4.5e-16 * std::abs(std::log1p(t))) << "t " << t;
    ASSERT_NEAR(Log1p(x), std::log1p(x), 4.5e-16 * std::abs(std::log1p(x))) << "t " << x;
    ASSERT_NEAR(Exp(e), std::exp(e), 4.5e-16 * std::exp(e)) << "x " << e;
  }
  EXPECT_EQ(Log(1.0), 0.0);
  EXPECT_EQ(Log1p(0.0), 0.0);
  EXPECT_EQ(Exp(0.0), 1.0);
}

long double ExactLogFactorial(std::int64_t x) {
  int sign = 0;
  return lgammal_r(static_cast<long double>(x) + 1, &sign);
}

TEST(LogFactorial, MatchesTheGammaFunctionOnTheTableAndBeyond) {
  for (const std::int64_t x : {std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, std::int64_t{10}, std::int64_t{170},
                               std::int64_t{1022}, std::int64_t{1023}, std::int64_t{1024}, std::int64_t{1025},
                               std::int64_t{5000}, std::int64_t{1000000}, kTwoTo40}) {
    const long double exact = ExactLogFactorial(x);
    EXPECT_NEAR(LogFactorial(x), static_cast<double>(exact), 4e-16 * std::max(1.0L, exact)) << "x " << x;
  }
}

// ln(x!) - ln(y!) as a sum of logarithms in long double, against the difference the sampler forms:
// its error must stay near |x - y| ulp even where x! itself is about e^(3 10^13).
TEST(LogFactorial, DifferencesKeepTheirPrecisionAtLargeArguments) {
  struct Row {
    std::int64_t y;
    std::int64_t d;
  };
  const Row rows[] = {
      {1000, 1},       {1000, 30},       {1023, 1},         {5000, 3000},          {5000, -4000},
      {1200000000, 1}, {1200000000, -1}, {1200000000, 700}, {1200000000, -2500},   {kTwoTo40, 1},
      {kTwoTo40, -1},  {kTwoTo40, 123},  {kTwoTo40, -5000}, {kTwoTo40 / 3, 40000},
  };
  for (const Row& row : rows) {
    const std::int64_t x = row.y + row.d;
    long double exact = 0;
    for (std::int64_t i = std::min(x, row.y) + 1; i <= std::max(x, row.y); ++i)
      exact += logl(static_cast<long double>(i));
    if (x < row.y) exact = -exact;
    const double scale = std::abs(static_cast<double>(exact)) + 1;
    // Below 1024 both come from the table, each within half an ulp of about 6000.
    EXPECT_NEAR(LogFactorialDifference(x, row.y), static_cast<double>(exact), 8e-16 * scale + 2e-12)
        << "x " << x << ", y " << row.y;
  }
}

}  // namespace
}  // namespace mvsim::random
