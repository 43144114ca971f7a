// SPDX-License-Identifier: GPL-3.0-or-later
// How far the classic source's placements stray from the exact law, measured without the program's
// own code: build/bin/mvsim_classic_spread N B V TN_RAD RUNS [--start STATE] [--source classic|splitmix].
//
// It runs RUNS reductions in a row, as a series does (the random state carries on from run to run),
// each one placing round(TN_RAD x N) sites over the N x S table (S = B x V) by the classic rejection
// scheme: a column from S + 1, a row from N + 1, pairs with column 0, row 0 or a reduced cell
// discarded. Pooled over the runs it prints the mean and the variance of k (reduced sites per
// molecule) against the exact values of a uniform choice of sites, and the share of every species.
//
// Standard errors. Placing K of N x S sites uniformly is the same as reducing every site on its own
// with chance p = K/(N S) and keeping only the outcomes with K sites in all. For per-molecule
// counts that are independent given the total, a sum of g(k) over the molecules has variance
// N (Var g - Cov(g, k)^2 / Var k) to leading order. For g = (k - mean)^2 and binomial k this gives
// the variance of one run's variance of k:  2 S (S - 1) p^2 q^2 / N  (q = 1 - p); for g = [k = j],
// the variance of one run's share of species j: (P_j (1 - P_j) - P_j^2 (j - mean)^2 / Var k) / N.
// Runs of a sound source are independent, so the pooled values' errors shrink as 1/sqrt(RUNS).
// `--source splitmix` runs the same placement on a 64-bit generator as a control: its z values
// must look like draws from the standard normal law.
//
// "z at 1000" scales a bias measured over RUNS runs to what a series of 1,000 runs would show:
// z x sqrt(1000 / RUNS). It is an extrapolation, and only meaningful where z itself stands well
// clear of the noise (|z| above about 4).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr double kPairCycle = 2147483648.0;  // draw pairs in the classic source's cycle

// The classic source: state x 134775813 + 1 modulo 2^32, a draw from n is the upper half of state x n.
struct ClassicDraws {
  std::uint32_t state{0};
  std::uint64_t Draw(std::uint64_t n) {
    state = state * 134775813u + 1u;
    return (static_cast<std::uint64_t>(state) * n) >> 32;
  }
};

// SplitMix64, a well-tested 64-bit generator, as the control.
struct SplitMixDraws {
  std::uint64_t state{0};
  std::uint64_t Draw(std::uint64_t n) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::uint64_t>((static_cast<Uint128>(z) * n) >> 64);
  }
};

struct Table {
  std::uint64_t molecules{0};
  std::uint64_t sites{0};
  std::vector<std::uint64_t> bits;
};

// One placement of `target` sites; returns the draw pairs it took.
template <typename Source>
std::uint64_t Place(Table& table, std::int64_t target, Source& source) {
  std::fill(table.bits.begin(), table.bits.end(), 0);
  const std::uint64_t columns = table.sites + 1;
  const std::uint64_t rows = table.molecules + 1;
  std::uint64_t pairs = 0;
  std::int64_t count = 0;
  while (count < target) {
    const std::uint64_t c = source.Draw(columns);
    const std::uint64_t r = source.Draw(rows);
    ++pairs;
    if (c == 0 || r == 0) continue;
    const std::uint64_t pos = (r - 1) * table.sites + (c - 1);
    const std::uint64_t mask = 1ull << (pos & 63);
    if (table.bits[pos >> 6] & mask) continue;
    table.bits[pos >> 6] |= mask;
    ++count;
  }
  return pairs;
}

// The harmonic number H(m): summed for small m, by its asymptotic series beyond (error below 1e-19).
long double Harmonic(std::uint64_t m) {
  if (m < 64) {
    long double sum = 0;
    for (std::uint64_t i = 1; i <= m; ++i) sum += 1.0L / static_cast<long double>(i);
    return sum;
  }
  const long double x = static_cast<long double>(m);
  return std::log(x) + 0.57721566490153286061L + 1 / (2 * x) - 1 / (12 * x * x) + 1 / (120 * x * x * x * x);
}

// Exact law of k for one molecule: hypergeometric, S of N x S sites, K of them reduced.
std::vector<double> ExactShares(std::uint64_t molecules, std::uint64_t sites, std::int64_t target) {
  const long double all = static_cast<long double>(molecules * sites);
  const long double reduced = static_cast<long double>(target);
  const long double s = static_cast<long double>(sites);
  auto lchoose = [](long double n, long double k) {
    return std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1);
  };
  std::vector<double> shares(sites + 1, 0.0);
  for (std::uint64_t k = 0; k <= sites; ++k) {
    const long double kk = static_cast<long double>(k);
    if (kk > reduced || s - kk > all - reduced) continue;
    shares[k] = static_cast<double>(std::exp(lchoose(reduced, kk) + lchoose(all - reduced, s - kk) - lchoose(all, s)));
  }
  return shares;
}

int Usage() {
  std::fprintf(stderr, "usage: mvsim_classic_spread N B V TN_RAD RUNS [--start STATE] [--source classic|splitmix]\n");
  return 2;
}

template <typename Source>
int Measure(std::uint64_t molecules, std::uint64_t branches, std::uint64_t units, long double tnRad, std::uint64_t runs,
            Source source, const char* sourceName, std::uint64_t start) {
  Table table;
  table.molecules = molecules;
  table.sites = branches * units;
  const std::uint64_t sites = table.sites;
  table.bits.assign((molecules * sites + 63) / 64, 0);
  const std::int64_t target = std::llrintl(tnRad * static_cast<long double>(molecules));
  if (target <= 0 || static_cast<std::uint64_t>(target) > molecules * sites) {
    std::fprintf(stderr, "target %lld is outside 1 .. N x S\n", static_cast<long long>(target));
    return 2;
  }
  const double all = static_cast<double>(molecules * sites);
  // (N + 1)(S + 1) sum_{i<K} 1/(NS - i): each placed site takes (N + 1)(S + 1)/(vacant sites) pairs on average.
  const double expectedPairs = static_cast<double>(molecules + 1) * static_cast<double>(sites + 1) *
                               static_cast<double>(Harmonic(molecules * sites) -
                                                   Harmonic(molecules * sites - static_cast<std::uint64_t>(target)));
  const double p = static_cast<double>(target) / all;
  const double q = 1.0 - p;
  const double meanK = static_cast<double>(target) / static_cast<double>(molecules);
  const double exactVar = static_cast<double>(sites) * p * q * (all - static_cast<double>(sites)) / (all - 1.0);
  const std::vector<double> exact = ExactShares(molecules, sites, target);

  double sumMean = 0, sumVar = 0, sumVarSq = 0, sumPairs = 0;
  std::vector<double> shareSum(sites + 1, 0.0);
  std::vector<std::uint64_t> histogram(sites + 1);
  const auto began = std::chrono::steady_clock::now();
  for (std::uint64_t run = 0; run < runs; ++run) {
    sumPairs += static_cast<double>(Place(table, target, source));
    std::fill(histogram.begin(), histogram.end(), 0);
    std::uint64_t pos = 0;
    for (std::uint64_t r = 0; r < molecules; ++r) {
      std::uint64_t k = 0;
      for (std::uint64_t c = 0; c < sites; ++c, ++pos) k += (table.bits[pos >> 6] >> (pos & 63)) & 1;
      ++histogram[k];
    }
    double kSum = 0, devSum = 0;
    for (std::uint64_t k = 0; k <= sites; ++k) {
      const double n = static_cast<double>(histogram[k]);
      kSum += n * static_cast<double>(k);
      devSum += n * (static_cast<double>(k) - meanK) * (static_cast<double>(k) - meanK);
      shareSum[k] += n / static_cast<double>(molecules);
    }
    const double runVar = devSum / static_cast<double>(molecules);
    sumMean += kSum / static_cast<double>(molecules);
    sumVar += runVar;
    sumVarSq += runVar * runVar;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double n = static_cast<double>(runs);
  const double pooledVar = sumVar / n;
  const double runVarSe = std::sqrt(2.0 * static_cast<double>(sites) * static_cast<double>(sites - 1) * p * p * q * q /
                                    static_cast<double>(molecules));
  const double zVar = (pooledVar - exactVar) / (runVarSe / std::sqrt(n));
  const double spreadOfRuns =
      runs > 1 ? std::sqrt(std::max(0.0, (sumVarSq - n * pooledVar * pooledVar) / (n - 1))) : 0.0;

  std::printf("source %s start %llu  N %llu B %llu V %llu S %llu TN_Rad %.6Lg K %lld fill %.4f runs %llu\n", sourceName,
              static_cast<unsigned long long>(start), static_cast<unsigned long long>(molecules),
              static_cast<unsigned long long>(branches), static_cast<unsigned long long>(units),
              static_cast<unsigned long long>(sites), tnRad, static_cast<long long>(target), p,
              static_cast<unsigned long long>(runs));
  std::printf("pairs per run: expected %.6g, measured %.6g; share of the cycle f = %.6g\n", expectedPairs, sumPairs / n,
              expectedPairs / kPairCycle);
  std::printf("mean of k: %.9g (exact %.9g)\n", sumMean / n, meanK);
  std::printf("variance of k: %.9g (exact %.9g), deficit %.4g (%.4g %%)\n", pooledVar, exactVar, pooledVar - exactVar,
              100.0 * (pooledVar - exactVar) / exactVar);
  std::printf("  one run's sd: theory %.4g, over these runs %.4g; z %.3f; z at 1000 %.3f\n", runVarSe, spreadOfRuns,
              zVar, zVar * std::sqrt(1000.0 / n));
  // Species above 0.1 %, as compare shows them.
  double sumZ2 = 0, worstZ = 0;
  std::uint64_t rows = 0, worstK = 0;
  for (std::uint64_t k = 0; k <= sites; ++k) {
    if (exact[k] <= 0.001) continue;
    const double kd = static_cast<double>(k) - meanK;
    const double oneRun =
        std::sqrt(std::max(0.0, exact[k] * (1 - exact[k]) - exact[k] * exact[k] * kd * kd / exactVar) /
                  static_cast<double>(molecules));
    const double z = (shareSum[k] / n - exact[k]) / (oneRun / std::sqrt(n));
    sumZ2 += z * z;
    ++rows;
    if (std::fabs(z) > std::fabs(worstZ)) {
      worstZ = z;
      worstK = k;
    }
  }
  std::printf(
      "species above 0.1 %%: %llu rows, rms z %.3f, largest |z| %.3f at k = %llu (share %.6g, exact %.6g); at 1000: "
      "rms %.3f, largest %.3f\n",
      static_cast<unsigned long long>(rows), std::sqrt(sumZ2 / static_cast<double>(rows)), std::fabs(worstZ),
      static_cast<unsigned long long>(worstK), shareSum[worstK] / n, exact[worstK],
      std::sqrt(sumZ2 / static_cast<double>(rows)) * std::sqrt(1000.0 / n), std::fabs(worstZ) * std::sqrt(1000.0 / n));
  std::printf("time %.2f s\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return Usage();
  const std::uint64_t molecules = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t branches = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t units = std::strtoull(argv[3], nullptr, 10);
  const long double tnRad = std::strtold(argv[4], nullptr);
  const std::uint64_t runs = std::strtoull(argv[5], nullptr, 10);
  std::uint64_t start = 0;
  std::string source = "classic";
  for (int i = 6; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--start") == 0) {
      start = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--source") == 0) {
      source = argv[i + 1];
    } else {
      return Usage();
    }
  }
  if (argc % 2 != 0 || molecules == 0 || branches * units < 1 || runs == 0) return Usage();
  if (source == "classic") {
    return Measure(molecules, branches, units, tnRad, runs, ClassicDraws{static_cast<std::uint32_t>(start)}, "classic",
                   start);
  }
  if (source == "splitmix") {
    return Measure(molecules, branches, units, tnRad, runs, SplitMixDraws{start}, "splitmix", start);
  }
  return Usage();
}
