// SPDX-License-Identifier: GPL-3.0-or-later
// The whole theory table (every species row, expected value and sigma) at the default size and for
// the largest table the windows allow, from nearly empty to nearly full.
#include <benchmark/benchmark.h>

#include "core/theory/Theory.h"

namespace mvsim::bench {
namespace {

void Theory(benchmark::State& run, std::int32_t molecules, std::int32_t branches, std::int32_t units,
            const char* tnRad) {
  for (auto _ : run) {
    theory::Expectation expectation = theory::ExpectedAbundances({molecules, branches, units}, tnRad);
    benchmark::DoNotOptimize(expectation);
    if (expectation.refusal) run.SkipWithError("refused");
  }
}

void BM_TheoryDefault(benchmark::State& run) { Theory(run, 10000, 2, 2, "2.2"); }
BENCHMARK(BM_TheoryDefault)->Unit(benchmark::kMicrosecond);

// TN_Rad 60 of 120 sites is half full; 0.37, 2 and 118 are the other ends of the range.
void BM_Theory_N10M_B12_V10_Half(benchmark::State& run) { Theory(run, 10000000, 12, 10, "60"); }
BENCHMARK(BM_Theory_N10M_B12_V10_Half)->Unit(benchmark::kMicrosecond);

void BM_Theory_N10M_B12_V10_Low(benchmark::State& run) { Theory(run, 10000000, 12, 10, "0.37"); }
BENCHMARK(BM_Theory_N10M_B12_V10_Low)->Unit(benchmark::kMicrosecond);

void BM_Theory_N10M_B12_V10_Two(benchmark::State& run) { Theory(run, 10000000, 12, 10, "2"); }
BENCHMARK(BM_Theory_N10M_B12_V10_Two)->Unit(benchmark::kMicrosecond);

void BM_Theory_N10M_B12_V10_NearlyFull(benchmark::State& run) { Theory(run, 10000000, 12, 10, "118"); }
BENCHMARK(BM_Theory_N10M_B12_V10_NearlyFull)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mvsim::bench
