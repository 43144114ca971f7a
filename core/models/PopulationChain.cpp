// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/PopulationChain.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mvsim::models {
namespace {

// Moves whose molecules are drawn ahead, so that their bytes are on their way from memory while the
// moves before them are made: the population of ten million molecules is far larger than the caches.
constexpr std::int64_t kMovesAhead = 32;

}  // namespace

// The tables built here depend on the weights alone, so later moves only read them. Every weight
// must be finite, since one total's terms are normalised together and an infinite one would spoil
// that whole law.
PopulationChain::PopulationChain(const LogPolynomial& weights, std::int64_t molecules, std::int64_t reduced)
    : sites_{static_cast<std::int32_t>(weights.size()) - 1}, reduced_{reduced} {
  if (sites_ < 1 || sites_ > 255 || molecules < 1 || reduced < 0 || reduced > molecules * sites_) {
    throw std::invalid_argument("The population's chain takes 1 to 255 sites, N >= 1 and K from 0 to N S");
  }
  for (const Real w : weights) {
    if (!std::isfinite(w)) throw std::invalid_argument("The population's chain takes finite molecule weights");
  }
  // With S = 3 and t = 4, first is 1 and size is 3: molecule i can hold 1, 2 or 3, because fewer
  // would leave its partner more than 3. The start is taken before this law is appended.
  for (std::int32_t t = 0; t <= 2 * sites_; ++t) {
    Split split{std::max(0, t - sites_), std::min(t, sites_) - std::max(0, t - sites_) + 1, cumulative_.size()};
    std::vector<Real> logs;
    for (std::int32_t a = split.first; a < split.first + split.size; ++a) logs.push_back(weights[a] + weights[t - a]);
    // Subtracting the log of the sum before exponentiating keeps large weights from overflowing.
    const Real total = LogSum(logs);
    Real running = 0;
    for (const Real term : logs) {
      running += std::exp(term - total);
      cumulative_.push_back(static_cast<double>(running));
    }
    const auto begin = cumulative_.begin() + static_cast<std::ptrdiff_t>(split.start);
    // One guide entry is pushed per cumulative entry, so split.start serves both tables. With size
    // 4, entry 2 marks the first cumulative value above just under 0.5.
    for (std::int32_t g = 0; g < split.size; ++g) {
      const double low = static_cast<double>(g) / split.size - 1e-9;
      const auto found = std::upper_bound(begin, begin + split.size, low);
      guide_.push_back(static_cast<std::int32_t>(std::min<std::ptrdiff_t>(found - begin, split.size - 1)));
    }
    splits_.push_back(split);
  }
  // For N = 4 and K = 10 all molecules get 2, then the first 10 mod 4 = 2 get 3. A full population
  // has remainder 0, so none exceeds S.
  radicals_.assign(static_cast<std::size_t>(molecules), static_cast<std::uint8_t>(reduced / molecules));
  std::fill_n(radicals_.begin(), reduced % molecules, static_cast<std::uint8_t>(reduced / molecules + 1));
  byRadicals_.assign(static_cast<std::size_t>(sites_) + 1, 0);
  for (const std::uint8_t k : radicals_) ++byRadicals_[k];
}

void PopulationChain::Restart(const std::vector<std::uint8_t>& radicals) {
  std::int64_t total = 0;
  for (const std::uint8_t k : radicals) total += k;
  // All checks come before the state is touched, so a rejected one changes nothing. The bound S
  // also keeps the counts below within byRadicals_.
  const bool fits = std::all_of(radicals.begin(), radicals.end(), [&](std::uint8_t k) { return k <= sites_; });
  if (radicals.size() != radicals_.size() || !fits || total != reduced_) {
    throw std::invalid_argument("A state of the population has N molecules of 0 to S radicals, K in all");
  }
  radicals_ = radicals;
  std::fill(byRadicals_.begin(), byRadicals_.end(), 0);
  for (const std::uint8_t k : radicals_) ++byRadicals_[k];
}

std::vector<double> PopulationChain::SplitLaw(std::int32_t total) const {
  const Split& split = splits_[static_cast<std::size_t>(total)];
  const auto begin = cumulative_.begin() + static_cast<std::ptrdiff_t>(split.start);
  return {begin, begin + split.size};
}

inline void PopulationChain::Move(std::uint8_t& ki, std::uint8_t& kj, double u) {
  const std::int32_t t = ki + kj;
  const Split& split = splits_[static_cast<std::size_t>(t)];
  const double* cumulative = cumulative_.data() + split.start;
  // The first entry above u, or the last where rounding left the sum below 1.
  std::int32_t e = guide_[split.start + static_cast<std::size_t>(u * split.size)];
  while (e < split.size - 1 && cumulative[e] <= u) ++e;
  // The old counts must go before ki and kj are overwritten, as they are the indices.
  --byRadicals_[ki];
  --byRadicals_[kj];
  ki = static_cast<std::uint8_t>(split.first + e);
  // The partner takes the rest, which conserves K; the split's bounds keep it within 0 to S.
  kj = static_cast<std::uint8_t>(t - ki);
  ++byRadicals_[ki];
  ++byRadicals_[kj];
}

void PopulationChain::Exchange(std::int64_t i, std::int64_t j, double u) {
  Move(radicals_[static_cast<std::size_t>(i)], radicals_[static_cast<std::size_t>(j)], u);
}

void PopulationChain::Sweep(random::PhiloxStream& stream) {
  const auto molecules = static_cast<std::int64_t>(radicals_.size());
  if (molecules < 2) return;
  const std::int64_t moves = (molecules + 1) / 2;
  std::int64_t first[kMovesAhead], second[kMovesAhead];
  double share[kMovesAhead];
  for (std::int64_t done = 0; done < moves; done += kMovesAhead) {
    const std::int64_t batch = std::min(kMovesAhead, moves - done);
    for (std::int64_t m = 0; m < batch; ++m) {
      first[m] = static_cast<std::int64_t>(stream.Below(static_cast<std::uint64_t>(molecules)));
      // Drawing from N - 1 values and stepping over the first keeps the pair distinct and uniform:
      // for N = 5 and first 2, draws 0, 1, 2, 3 become 0, 1, 3, 4.
      second[m] = static_cast<std::int64_t>(stream.Below(static_cast<std::uint64_t>(molecules - 1)));
      if (second[m] >= first[m]) ++second[m];
      share[m] = stream.NextDouble();
      __builtin_prefetch(radicals_.data() + first[m], 1);
      __builtin_prefetch(radicals_.data() + second[m], 1);
    }
    // A molecule may occur twice in a batch. Only indices and uniforms were drawn ahead, and Move
    // reads the current radicals, so the result equals making each move as drawn.
    for (std::int64_t m = 0; m < batch; ++m) {
      Move(radicals_[static_cast<std::size_t>(first[m])], radicals_[static_cast<std::size_t>(second[m])], share[m]);
    }
  }
}

}  // namespace mvsim::models
