// SPDX-License-Identifier: GPL-3.0-or-later
// PlaceUniformSubset: the target split over blocks of rows by hypergeometric draws, then each block
// filled with independent choices and brought to its count one site at a time.
#include "core/placement/UniformSubset.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "core/WorkThreads.h"
#include "core/random/Hypergeometric.h"

namespace mvsim::placement {
namespace {

// Sites of a block: 8 KiB of bits, which stay in the first-level cache while a block is brought to
// its count one site at a time.
constexpr std::int64_t kBlockSites = std::int64_t{1} << 16;
// A block with fewer chosen (or vacant) sites than this share of its sites gets them one at a time:
// about one word a site, against up to seven words per 64 sites for the independent choices.
constexpr double kDirectShare = 1.0 / 16;
// The probability of the independent choices is a multiple of 2^-kMostShareBits.
constexpr int kMostShareBits = 10;
// The words a block's independent choices take per 64 sites hardly exceed this, however many bits
// the probability has: the comparison of 64 uniform numbers with it ends once all 64 are decided.
constexpr double kMostWordsPerChoiceWord = 7.5;
// The words one site added or dropped takes: a draw of its place, and again when the place is taken.
constexpr double kWordsPerCorrection = 1.5;
// One thread sets about 64 sites a nanosecond on a half fill; a second thread pays from about
// kTwoThreadWorkNs (WorkThreads.h).
constexpr double kSitesPerNs = 64;

// The stream that splits the target over the blocks; block b draws from stream b + 1.
constexpr std::uint64_t kSplitStream = 0;

// A probability numerator / 2^bits.
struct Share {
  std::uint32_t numerator{0};
  int bits{0};
};

// The probability for `chosen` of `sites` (0 < chosen < sites) that costs the fewest words: few bits
// take few words per 64 sites, but leave more sites to add or drop afterwards.
Share CheapestShare(std::int64_t chosen, std::int64_t sites) {
  Share best;
  double bestCost = 0;
  const double words = static_cast<double>(sites) / 64.0;
  for (int bits = 1; bits <= kMostShareBits; ++bits) {
    const double scale = std::ldexp(1.0, bits);
    const auto numerator = static_cast<std::uint32_t>(
        std::clamp(std::nearbyint(static_cast<double>(chosen) * scale / static_cast<double>(sites)), 1.0, scale - 1.0));
    const int usedBits = bits - std::countr_zero(numerator);
    const double expectedChosen = static_cast<double>(sites) * numerator / scale;
    const double cost = words * std::min<double>(usedBits, kMostWordsPerChoiceWord) +
                        kWordsPerCorrection * std::abs(expectedChosen - static_cast<double>(chosen));
    if (best.bits == 0 || cost < bestCost) {
      best = Share{numerator >> (bits - usedBits), usedBits};
      bestCost = cost;
    }
  }
  return best;
}

// 64 independent choices, each 1 with probability share: bit by bit from the top, a uniform number
// per lane is compared with the share; lanes still equal to it after its last 1 bit are not below it.
std::uint64_t ChoiceWord(random::PhiloxStream& stream, Share share) {
  std::uint64_t chosen = 0;
  std::uint64_t undecided = ~std::uint64_t{0};
  for (int bit = share.bits - 1; bit >= 0; --bit) {
    const std::uint64_t uniform = stream.NextWord();
    if ((share.numerator >> bit) & 1u) {
      chosen |= undecided & ~uniform;
      undecided &= uniform;
    } else {
      undecided &= ~uniform;
    }
    const std::uint32_t lowerBits = share.numerator & ((std::uint32_t{1} << bit) - 1u);
    if (undecided == 0 || lowerBits == 0) break;
  }
  return chosen;
}

// The chosen sites of one block, one bit a site, and the block's streams.
class BlockBits {
 public:
  BlockBits() : words_(static_cast<std::size_t>(kBlockSites / 64) + 1u) {}

  // Makes `chosen` of `sites` bits a uniform choice, from `stream`.
  void Choose(random::PhiloxStream& stream, std::int64_t sites, std::int64_t chosen) {
    const auto wordCount = static_cast<std::size_t>((sites + 63) / 64);
    const std::uint64_t lastMask = sites % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (sites % 64)) - 1u;
    std::int64_t set = 0;
    if (chosen <= static_cast<std::int64_t>(kDirectShare * static_cast<double>(sites))) {
      std::fill_n(words_.begin(), wordCount + 1, std::uint64_t{0});
    } else if (sites - chosen <= static_cast<std::int64_t>(kDirectShare * static_cast<double>(sites))) {
      std::fill_n(words_.begin(), wordCount, ~std::uint64_t{0});
      words_[wordCount - 1] = lastMask;
      words_[wordCount] = 0;
      set = sites;
    } else {
      const Share share = CheapestShare(chosen, sites);
      for (std::size_t w = 0; w < wordCount; ++w) words_[w] = ChoiceWord(stream, share);
      words_[wordCount - 1] &= lastMask;
      words_[wordCount] = 0;
      for (std::size_t w = 0; w < wordCount; ++w) set += std::popcount(words_[w]);
    }
    // Given how many are set, the set bits are a uniform choice; dropping (or adding) uniformly
    // chosen ones keeps it uniform at every size.
    const bool adding = set < chosen;
    while (set != chosen) {
      const std::uint64_t site = stream.Below(static_cast<std::uint64_t>(sites));
      std::uint64_t& word = words_[site / 64];
      const std::uint64_t bit = std::uint64_t{1} << (site % 64);
      if (((word & bit) != 0) == adding) continue;
      word ^= bit;
      set += adding ? 1 : -1;
    }
  }

  // `count` (1 .. 64) bits from bit `first` on, as the low bits of a word.
  std::uint64_t BitsAt(std::int64_t first, int count) const {
    const auto word = static_cast<std::size_t>(first / 64);
    const int offset = static_cast<int>(first % 64);
    std::uint64_t bits = words_[word] >> offset;
    if (offset != 0 && offset + count > 64) bits |= words_[word + 1] << (64 - offset);
    return count == 64 ? bits : bits & ((std::uint64_t{1} << count) - 1u);
  }

 private:
  std::vector<std::uint64_t> words_;  // one word more than a block needs, always 0 past its sites
};

// Sets the block's bits into rows firstRow .. firstRow + rows - 1: a row's sites, columns 1 ..
// V x B, are its bits 1 .. 63 of the first word and 0 .. of the second.
void SetRows(CellTable& table, const BlockBits& bits, std::int32_t firstRow, std::int32_t rows,
             std::int32_t sitesPerMolecule) {
  const int inFirstWord = std::min(sitesPerMolecule, 63);
  const int inSecondWord = sitesPerMolecule - inFirstWord;
  for (std::int32_t j = 0; j < rows; ++j) {
    const std::int32_t row = firstRow + j;
    CellTable::Page* page = table.PageAt(static_cast<std::size_t>(row / CellTable::kRowsPerPage));
    std::uint64_t* words =
        page->value + static_cast<std::size_t>(row % CellTable::kRowsPerPage) * CellTable::kWordsPerRow;
    const std::int64_t first = std::int64_t{j} * sitesPerMolecule;
    words[0] |= bits.BitsAt(first, inFirstWord) << 1;
    if (inSecondWord > 0) words[1] |= bits.BitsAt(first + inFirstWord, inSecondWord);
  }
}

}  // namespace

std::int32_t SubsetBlockRows(std::int32_t sitesPerMolecule, std::int64_t blockSites) {
  const std::int64_t sites = blockSites > 0 ? std::min(blockSites, kBlockSites) : kBlockSites;
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, sites / sitesPerMolecule));
}

void PlaceUniformSubset(CellTable& table, PlacementGrid grid, std::int64_t target, const random::StreamId& run,
                        const SubsetOptions& options) {
  const std::int32_t blockRows = SubsetBlockRows(grid.sitesPerMolecule, options.blockSites);
  const std::int32_t blockCount = (grid.molecules + blockRows - 1) / blockRows;
  const auto rowsOf = [&](std::int32_t block) { return std::min(blockRows, grid.molecules - block * blockRows); };

  // The target over the blocks: each block's count given the counts before it.
  std::vector<std::int64_t> counts(static_cast<std::size_t>(blockCount));
  {
    random::StreamId splitId = run;
    splitId.block = kSplitStream;
    random::PhiloxStream split{splitId};
    std::int64_t sitesLeft = std::int64_t{grid.molecules} * grid.sitesPerMolecule;
    std::int64_t chosenLeft = target;
    for (std::int32_t block = 0; block < blockCount; ++block) {
      const std::int64_t sites = std::int64_t{rowsOf(block)} * grid.sitesPerMolecule;
      const std::int64_t chosen = random::DrawHypergeometric(split, sitesLeft, chosenLeft, sites);
      counts[static_cast<std::size_t>(block)] = chosen;
      sitesLeft -= sites;
      chosenLeft -= chosen;
    }
  }

  const double sites = static_cast<double>(grid.molecules) * grid.sitesPerMolecule;
  const int parts = WorkThreads(sites / kSitesPerNs, options.threads);
  RunParts(parts, [&](int part) {
    const std::int32_t first = static_cast<std::int32_t>(std::int64_t{blockCount} * part / parts);
    const std::int32_t end = static_cast<std::int32_t>(std::int64_t{blockCount} * (part + 1) / parts);
    BlockBits bits;
    for (std::int32_t block = first; block < end; ++block) {
      if (options.action != nullptr) {
        // The calling thread alone asks whether to stop; the other one reads the answer.
        if (part == 0 ? options.action->Poll() : options.action->Stopped()) return;
      }
      random::StreamId blockId = run;
      blockId.block = static_cast<std::uint64_t>(block) + 1u;
      random::PhiloxStream stream{blockId};
      const std::int32_t rows = rowsOf(block);
      bits.Choose(stream, std::int64_t{rows} * grid.sitesPerMolecule, counts[static_cast<std::size_t>(block)]);
      SetRows(table, bits, 1 + block * blockRows, rows, grid.sitesPerMolecule);
      if (part == 0 && options.action != nullptr && (block - first) % 64 == 63) {
        options.action->Placed(static_cast<double>(block + 1 - first) / static_cast<double>(end - first));
      }
    }
  });
  if (options.action != nullptr) options.action->ThrowIfStopped();
}

}  // namespace mvsim::placement
