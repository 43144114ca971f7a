// SPDX-License-Identifier: GPL-3.0-or-later
// The site cells as the placement reads and writes them: the value bits of columns 0 .. 127 of the
// site table, a row being two 64-bit words (see CellTable). Here a cell is one number, its key, and
// a row's sites are a mask of its two words.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "core/CellTable.h"

namespace mvsim::placement {

// A cell as one number: row x 128 + column. As a row is two 64-bit words, the key also names the
// cell's word among all the words of the value bits, key / 64 (row x 2 + column / 64), and its bit
// there, key % 64.
struct CellKey {
  static constexpr int kColumnBits = 7;
  static_assert(1 << kColumnBits == CellTable::kPackedColumns);
  static_assert(CellTable::kWordsPerRow == 2);

  static constexpr std::uint32_t Of(std::uint32_t row, std::uint32_t column) { return row << kColumnBits | column; }
  static constexpr std::uint32_t Row(std::uint32_t key) { return key >> kColumnBits; }
  static constexpr std::uint32_t Column(std::uint32_t key) { return key & (CellTable::kPackedColumns - 1u); }
  // The cell's word among all words of the value bits, and its bit in that word.
  static constexpr std::uint32_t Word(std::uint32_t key) { return key >> 6; }
  static constexpr std::uint64_t Bit(std::uint32_t key) { return std::uint64_t{1} << (key & 63u); }
};

// The bits of a row's sites, columns 1 .. sitesPerMolecule, in its two words.
inline CellTable::RowWords SiteMaskOf(std::int32_t sitesPerMolecule) {
  CellTable::RowWords mask{};
  for (std::int32_t c = 1; c <= sitesPerMolecule && c < CellTable::kPackedColumns; ++c) {
    mask[static_cast<std::size_t>(c / 64)] |= std::uint64_t{1} << (c % 64);
  }
  return mask;
}

// Calls visit(column) for each column whose bit is set in a row's two words, in column order.
template <typename Visit>
void ForEachColumn(const std::uint64_t (&words)[CellTable::kWordsPerRow], Visit visit) {
  for (int w = 0; w < CellTable::kWordsPerRow; ++w) {
    for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
      visit(static_cast<std::uint32_t>(64 * w + std::countr_zero(bits)));
    }
  }
}

// The word `word` of the value bits of the table whose pages are `pages` (the word of a cell key).
inline std::uint64_t& ValueWord(const std::vector<CellTable::Page*>& pages, std::uint32_t word) {
  return pages[word / CellTable::kWordsPerPage]->value[word % CellTable::kWordsPerPage];
}

}  // namespace mvsim::placement
