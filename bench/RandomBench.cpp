// SPDX-License-Identifier: GPL-3.0-or-later
// The sound random source's draws, one per iteration: a Philox word, and hypergeometric counts from
// the placement's smallest blocks (a few molecules' sites) to its largest (10,000,000 x 120 sites),
// with the laws on either side of the switch between inversion and ratio of uniforms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/random/Hypergeometric.h"
#include "core/random/PhiloxStream.h"

namespace mvsim::bench {
namespace {

using random::DrawHypergeometric;
using random::PhiloxStream;
using random::StreamId;

void BM_PhiloxWord(benchmark::State& run) {
  PhiloxStream stream{StreamId{1, 0, 0, 0}};
  for (auto _ : run) benchmark::DoNotOptimize(stream.NextWord());
}
BENCHMARK(BM_PhiloxWord);

void Hypergeometric(benchmark::State& run, std::int64_t population, std::int64_t successes, std::int64_t draws) {
  PhiloxStream stream{StreamId{1, 0, 0, 0}};
  for (auto _ : run) benchmark::DoNotOptimize(DrawHypergeometric(stream, population, successes, draws));
}

// A molecule's or a few molecules' sites, half reduced: variance 15 (inversion), 30 and 60 (ratio
// of uniforms from the log-factorial table).
BENCHMARK_CAPTURE(Hypergeometric, Sites240_Half, 240, 120, 120);
BENCHMARK_CAPTURE(Hypergeometric, Sites480_Half, 480, 240, 240);
BENCHMARK_CAPTURE(Hypergeometric, Sites960_Half, 960, 480, 480);
BENCHMARK_CAPTURE(Hypergeometric, Sites10_Tiny, 10, 3, 4);
// Variance 15.75 and 16 among 1.2e9 sites: the last law drawn by inversion and the first by ratio
// of uniforms with Stirling differences.
BENCHMARK_CAPTURE(Hypergeometric, Sites1200M_Variance15, 1200000000, 600000000, 63);
BENCHMARK_CAPTURE(Hypergeometric, Sites1200M_Variance16, 1200000000, 600000000, 64);
// Small means among many sites.
BENCHMARK_CAPTURE(Hypergeometric, Sites1200M_Mean1, 1200000000, 600000000, 2);
BENCHMARK_CAPTURE(Hypergeometric, Sites1200M_FewMarked, 1200000000, 1000, 1000000);
// The top of the placement's split: half of 10,000,000 x 120 sites, and large draws.
BENCHMARK_CAPTURE(Hypergeometric, Sites1200M_Half, 1200000000, 600000000, 600000000);
BENCHMARK_CAPTURE(Hypergeometric, Sites1200M_Draws65536, 1200000000, 600000000, 65536);
BENCHMARK_CAPTURE(Hypergeometric, Sites2e40_Half, std::int64_t{1} << 40, std::int64_t{1} << 39, std::int64_t{1} << 39);

}  // namespace
}  // namespace mvsim::bench
