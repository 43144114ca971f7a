// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks share: parameters, a monitor that shows nothing, and a fingerprint of a site table.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/CellTable.h"
#include "core/LongAction.h"
#include "core/NumberText.h"
#include "core/SimulationState.h"
#include "core/placement/PlainPlacement.h"

namespace mvsim::bench {

// Shows nothing, never stops, and counts the refusals of the results it is given.
class QuietView : public ActionMonitor {
 public:
  void Note(const ActionResult& result) {
    if (result.refusal) ++refusals;
  }
  int refusals{0};
};

// Clears the value bits of every page holding rows 0 .. N, making the pages first.
inline void ClearValueBits(CellTable& table, std::int32_t molecules) {
  table.ReservePackedRows(molecules);
  for (std::size_t p = 0; p <= static_cast<std::size_t>(molecules) / CellTable::kRowsPerPage; ++p) {
    std::memset(table.PageAt(p)->value, 0, CellTable::kWordsPerPage * sizeof(std::uint64_t));
  }
}

// FNV-1a over the value words of the pages holding rows 0 .. N.
inline std::uint64_t Fingerprint(const CellTable& table, std::int32_t molecules) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t p = 0; p <= static_cast<std::size_t>(molecules) / CellTable::kRowsPerPage; ++p) {
    const std::uint64_t* words = table.PageAt(p)->value;
    for (std::size_t w = 0; w < CellTable::kWordsPerPage; ++w) hash = (hash ^ words[w]) * 1099511628211ull;
  }
  return hash;
}

template <typename Work>
double SecondsOf(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace mvsim::bench
