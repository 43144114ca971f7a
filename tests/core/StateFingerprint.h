// SPDX-License-Identifier: GPL-3.0-or-later
// The whole state of the program as one text, for tests that compare states before and after.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/SimulationState.h"
#include "tests/core/TestSupport.h"

namespace mvsim::testing {

// Every table (extent and cells in it; the site table by its packed words and labels) and every value
// of the state, as one text.
inline std::string Fingerprint(const SimulationState& state) {
  std::string text;
  // Appends to the captured text: name, extent, then the cells with a tab after each and a newline
  // after each row. A table of 2 rows and 3 columns opens with "2x3:", so tables of different
  // shape stay apart even when their cells are empty.
  const auto addTable = [&](const char* name, const CellTable& table) {
    text += std::string{name} + ' ' + std::to_string(table.RowCount()) + 'x' + std::to_string(table.ColCount()) + ':';
    for (const auto& row : Rows(table)) {
      for (const std::string& cell : row) text += cell + '\t';
      text += '\n';
    }
  };
  const CellTable& sites = state.SiteTable;
  text += "sites " + std::to_string(sites.RowCount()) + 'x' + std::to_string(sites.ColCount()) + ':';
  // The site table enters as one running 64-bit hash instead of cell by cell. Each word is xored
  // in before the multiplication, which wraps modulo 2^64, so the order of the words counts as
  // well as their values.
  std::uint64_t hash = 1469598103934665603u;
  const auto mix = [&hash](std::uint64_t word) { hash = (hash ^ word) * 1099511628211u; };
  // The bound is inclusive so that a partly filled last page is reached. When the row count is an
  // exact multiple of the page size, one index past the last full page is asked for too.
  for (std::size_t p = 0; p <= static_cast<std::size_t>(sites.RowCount()) / CellTable::kRowsPerPage; ++p) {
    const CellTable::Page* page = sites.PageAt(p);
    if (page == nullptr) {
      // A page that is absent still mixes a marker, so its place in the sequence shows in the
      // hash.
      mix(0xDEAD);
      continue;
    }
    // Masking keeps value bits of unwritten cells out of the hash. Mixing the written bits as well
    // separates a cell written as 0 from one not written.
    for (int w = 0; w < CellTable::kWordsPerPage; ++w) mix(page->value[w] & page->written[w]), mix(page->written[w]);
    for (int w = 0; w < CellTable::kLabelWordsPerPage; ++w) mix(page->label[w]);
  }
  text += std::to_string(hash) + " row0 " + sites.Cell(1, 0) + '\n';
  addTable("species", state.SpeciesTable);
  addTable("branch", state.BranchSpeciesTable);
  addTable("runs", state.RunTable);
  addTable("statistics", state.StatisticsTable);
  text += "histogram";
  for (const std::int32_t count : state.SiteCountHistogram) text += ' ' + std::to_string(count);
  text += "\nbranch counts";
  for (const std::int32_t count : state.BranchSpeciesCounts) text += ' ' + std::to_string(count);
  text += "\nrandom " + std::to_string(state.random.state) + " philox " + std::to_string(state.philox.seed) + ' ' +
          std::to_string(state.philox.point) + ' ' + std::to_string(state.philox.reductions);
  // Optional parts add text only when they are set, so a state that gained or lost one gives
  // another fingerprint.
  if (state.seriesSource) text += " series source " + std::string{random::RandomSourceKeyword(*state.seriesSource)};
  if (state.reducedShape) {
    text += " shape " + std::to_string(state.reducedShape->molecules) + ' ' +
            std::to_string(state.reducedShape->branches) + ' ' + std::to_string(state.reducedShape->units);
  }
  if (state.seriesParameters) {
    const SimulationParameters& p = *state.seriesParameters;
    text += " series " + std::to_string(p.shape.molecules) + ' ' + std::to_string(p.shape.branches) + ' ' +
            std::to_string(p.shape.units) + ' ' + std::to_string(p.shape.Sites()) + ' ' + p.TN_Rad + ' ' +
            std::to_string(p.SamplingPoints);
  }
  for (const RowStatistics& row : state.seriesStatistics) {
    char numbers[64];
    // %a prints a double's exact value in hexadecimal, so a change in the last bit shows, where
    // std::to_string would round to six decimals.
    std::snprintf(numbers, sizeof numbers, " %a %a", row.mean, row.sigma);
    text += '\n' + row.label + numbers;
  }
  return text;
}

}  // namespace mvsim::testing
