// What the core tests share: a view that remembers what the core asked to show, and the texts of a
// table row by row.
#pragma once

#include <string>
#include <vector>

#include "core/CellTable.h"
#include "core/SimulationView.h"

namespace mvsim::testing {

class RecordingView : public SimulationView {
 public:
  void ShowExpected(const std::string& text) override { expected.push_back(text); }
  void ShowReductionResult(const std::string& afterText, const std::string& perMoleculeText) override {
    after.push_back(afterText);
    perMolecule.push_back(perMoleculeText);
  }
  void ShowRefusal(const std::string& message) override { refusals.push_back(message); }
  void ShowMonteCarloWindow() override { ++monteCarloWindowShown; }

  std::vector<std::string> expected;
  std::vector<std::string> after;
  std::vector<std::string> perMolecule;
  std::vector<std::string> refusals;
  int monteCarloWindowShown{0};
};

// Every cell of a table's extent, row by row.
inline std::vector<std::vector<std::string>> Rows(const CellTable& table) {
  std::vector<std::vector<std::string>> rows;
  for (std::int32_t r = 0; r < table.RowCount(); ++r) {
    auto& row = rows.emplace_back();
    for (std::int32_t c = 0; c < table.ColCount(); ++c) row.push_back(table.Cell(c, r));
  }
  return rows;
}

}  // namespace mvsim::testing
